/*
 * Passes each call on to the CWaveIn or CWaveOut object given and keeps no state of its own. The
 * Create functions hand out objects that the caller owns and must give back once to the matching
 * Delete function. A recorder's device is best chosen before it starts, since a device set while
 * recording counts only from the next start.
 */
#include "devcheck/WaveDeviceApi.h"

#include "devcheck/WaveIn.h"
#include "devcheck/WaveOut.h"

namespace WaveDeviceApi {

CWaveIn* CreateRecorder(HWND parent, Sonexa_transport* data, Sonexa_error* error)
{
    CWaveIn* recorder = new CWaveIn();
    // The window comes first because Start refuses to run without one; on failure the half-made
    // recorder is freed here and the caller has nothing to release.
    if (!recorder->CreateNotifyWindow(parent)) {
        delete recorder;
        return nullptr;
    }
    recorder->SetSinks(data, error);
    return recorder;
}

void DeleteRecorder(CWaveIn* recorder)
{
    if (recorder == nullptr)
        return;
    // Stopping comes before the window goes, because Stop also clears the buffer messages queued
    // for that window.
    recorder->Stop();
    recorder->DestroyNotifyWindow();
    delete recorder;
}

int StartRecorder(CWaveIn* recorder, UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer)
{
    return recorder != nullptr ? recorder->Start(samplesPerSecond, bitsPerSample, samplesPerBuffer) : 0;
}

int IsRecorderStarted(CWaveIn* recorder)
{
    return recorder != nullptr ? recorder->IsStarted() : 0;
}

void StopRecorder(CWaveIn* recorder)
{
    if (recorder != nullptr)
        recorder->Stop();
}

void SetRecorderDevice(CWaveIn* recorder, UINT device)
{
    if (recorder != nullptr)
        recorder->SetDevice(device);
}

CWaveOut* CreatePlayer()
{
    return new CWaveOut();
}

void DeletePlayer(CWaveOut* player)
{
    delete player;
}

int StartPlayer(CWaveOut* player, UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer)
{
    return player != nullptr ? player->Start(samplesPerSecond, bitsPerSample, samplesPerBuffer) : 0;
}

int StopPlayer(CWaveOut* player)
{
    return player != nullptr ? player->Stop() : 0;
}

int IsPlayerStarted(CWaveOut* player)
{
    return player != nullptr ? player->IsPlaying() : 0;
}

void SetPlayerDevice(CWaveOut* player, UINT device)
{
    if (player != nullptr)
        player->SetDevice(device);
}

void QueueData(CWaveOut* player, const void* data, DWORD bytes)
{
    if (player != nullptr)
        player->QueueData(data, bytes);
}

void PlayLoop(CWaveOut* player, const void* data, DWORD bytes)
{
    if (player != nullptr)
        player->PlayLoop(data, bytes);
}

}  // namespace WaveDeviceApi
