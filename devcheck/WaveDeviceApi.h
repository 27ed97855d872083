// The stateless layer through which the device pack drives the recorder and
// the player: every function takes the object and does nothing (or gives 0)
// without one.
#pragma once

#include <windows.h>

#include "devcheck/SonexaSinks.h"

class CWaveIn;
class CWaveOut;

namespace WaveDeviceApi {

// A recorder whose hidden window is a child of parent; null when the window
// cannot be made.
CWaveIn* CreateRecorder(HWND parent, Sonexa_transport* data, Sonexa_error* error);
void DeleteRecorder(CWaveIn* recorder);
int StartRecorder(CWaveIn* recorder, UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer);
int IsRecorderStarted(CWaveIn* recorder);
void StopRecorder(CWaveIn* recorder);
void SetRecorderDevice(CWaveIn* recorder, UINT device);

CWaveOut* CreatePlayer();
void DeletePlayer(CWaveOut* player);
int StartPlayer(CWaveOut* player, UINT samplesPerSecond, UINT bitsPerSample, UINT samplesPerBuffer);
int StopPlayer(CWaveOut* player);
int IsPlayerStarted(CWaveOut* player);
void SetPlayerDevice(CWaveOut* player, UINT device);
void QueueData(CWaveOut* player, const void* data, DWORD bytes);
void PlayLoop(CWaveOut* player, const void* data, DWORD bytes);

}  // namespace WaveDeviceApi
