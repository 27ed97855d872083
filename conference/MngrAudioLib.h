// The conference client's wrapper over the voice library.
#pragma once

class CMngrAudioLib
{
public:
    CMngrAudioLib() : m_state(0) {}
    int Init();
    void Release();

private:
    int m_state;
};

extern CMngrAudioLib g_mngrAudioLib;
