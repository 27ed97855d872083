// A sound held in memory: the PCM data of a RIFF WAVE resource ("WAVE" type)
// of a module, read through a memory file. The wizard plays it in its own
// fixed format, which is the test sound's.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <memory>

class CRscWaveOut
{
public:
    CRscWaveOut() : m_length(0), m_format() {}
    virtual ~CRscWaveOut() {}

    // True when the sound was loaded; false leaves the record empty.
    bool Load(UINT resourceId, HMODULE module);
    void Free();

    const char* Data() const { return m_data.get(); }
    int Length() const { return m_length; }

private:
    std::unique_ptr<char[]> m_data;
    int m_length;
    WAVEFORMATEX m_format;  // stays zero: the format chunk is read and not kept
};
