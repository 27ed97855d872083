// The conference client's wrapper over the voice library.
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

private:
    int m_state;
};

extern CMngrAudioLib g_mngrAudioLib;
