// The process-wide state behind Sonexa's exports: the codec, the list of
// wave-out handles and the recorder. The exports are called from one
// controlling thread; the devices' threads reach only the codec and the
// recorder, which lock themselves.
#pragma once

#include "codec/sonexa/CodecSlot.h"
#include "codec/sonexa/TwoWayRecorder.h"
#include "codec/sonexa/WaveInDevice.h"
#include "codec/sonexa/WaveOutDevice.h"

#include <vector>

namespace sonexa {

class SonexaState
{
public:
    SonexaState() = default;
    ~SonexaState() = default;
    SonexaState(const SonexaState&) = delete;
    SonexaState& operator=(const SonexaState&) = delete;

    CodecSlot& Codec() { return m_codec; }
    TwoWayRecorder& Recorder() { return m_recorder; }

    // Stops and releases every wave-out handle and the codec.
    void ReleaseAll();

    WaveOutDevice* CreateOutput();
    // The handle when it is in the list, else null.
    WaveOutDevice* FindOutput(void* handle) const;
    void DeleteOutput(void* handle);
    void StopAllOutputs();
    bool AnyOutputPlaying() const;

    int RecordToFile(WaveInDevice* input, void* output, int on, const char* path);

    // True when nothing runs that tearing the state down would wait for.
    bool Idle() const { return m_outputs.empty() && !m_recorder.Recording(); }

private:
    CodecSlot m_codec;
    std::vector<WaveOutDevice*> m_outputs;
    TwoWayRecorder m_recorder;
};

}  // namespace sonexa
