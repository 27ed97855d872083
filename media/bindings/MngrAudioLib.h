// The main program's wrapper over the voice library, which the conference
// client and the camera view call.
#pragma once

#include <windows.h>

// Set once the voice library has first sent sound (its device-use callback).
extern volatile LONG g_bVoiceFlowing;

class CMngrAudioLib
{
public:
    CMngrAudioLib() : m_state(0) {}
    int Init();
    void Release();

    // Start with the AUDIO record's input and output devices.
    int StartConfigured();
    // Registers the device-use callback, then starts with echo cancelling.
    int Start(unsigned input, unsigned output);
    void Stop();
    int UserAdd(const wchar_t* userId);
    void UserRemoveAt(const wchar_t* userId);
    void SetSelfInfo(const wchar_t* userId);
    void SetDataSend(int on);

    // Each the export of the same name, its arguments unchanged.
    void SetCallbackDecibel(void* callback, int local);
    void UserRemoveAll();
    void SetMicVolume(int volume);
    int GetMicVolume();
    void MicMute(int on);
    int IsMicMute();
    void SetSpkVolume(int volume);
    int GetSpkVolume();
    void SpkMute(int on);
    int IsSpkMute();
    int IsDataSend();
    int StartRecording(wchar_t* path);
    void StopRecording();
    int SetAGCStatus(int on);
    void AlwaySend(int on);
    void IgnoreMicSpkMute(int on);

private:
    int m_state;
};

extern CMngrAudioLib g_mngrAudioLib;
