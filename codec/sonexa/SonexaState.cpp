/*
 * Owns the playback devices through a list and connects devices with the shared recorder. Outputs
 * enter the list when created, and a caller's pointer is looked up there before it is used, so one
 * that is not listed has no effect. A recording takes one capture device and one listed output:
 * the recorder starts before their recording flags go on, and gets its last captured buffer before
 * they go off.
 */
#include "codec/sonexa/SonexaState.h"

#include "foundation/LoggerBinding.h"

#include <algorithm>
#include <new>

namespace sonexa {

void SonexaState::ReleaseAll()
{
    // The outputs go first: they were made with a reference to the codec.
    StopAllOutputs();
    m_codec.Release();
}

WaveOutDevice* SonexaState::CreateOutput()
{
    WaveOutDevice* device = new (std::nothrow) WaveOutDevice(m_codec, m_recorder);
    if (device != nullptr)
        m_outputs.push_back(device);
    return device;
}

WaveOutDevice* SonexaState::FindOutput(void* handle) const
{
    auto found = std::find(m_outputs.begin(), m_outputs.end(), static_cast<WaveOutDevice*>(handle));
    return found != m_outputs.end() ? *found : nullptr;
}

void SonexaState::DeleteOutput(void* handle)
{
    WaveOutDevice* device = FindOutput(handle);
    if (device == nullptr)
        return;
    // Taken out before the delete, so the list never holds a dead pointer.
    m_outputs.erase(std::find(m_outputs.begin(), m_outputs.end(), device));
    delete device;
}

void SonexaState::StopAllOutputs()
{
    std::vector<WaveOutDevice*> outputs;
    // The list is already empty while the devices are being deleted.
    outputs.swap(m_outputs);
    for (WaveOutDevice* device : outputs)
        delete device;
}

bool SonexaState::AnyOutputPlaying() const
{
    return std::any_of(m_outputs.begin(), m_outputs.end(), [](WaveOutDevice* d) { return d->IsPlaying(); });
}

int SonexaState::RecordToFile(WaveInDevice* input, void* output, int on, const char* path)
{
    WaveOutDevice* playback = FindOutput(output);
    if (input == nullptr || playback == nullptr)
        return 0;
    if (on != 0) {
        const WAVEFORMATEX& f = input->Format();
        RecorderFormat format;
        format.formatTag = f.wFormatTag;
        format.channels = f.nChannels;
        format.samplesPerSec = f.nSamplesPerSec;
        format.bytesPerSec = f.nAvgBytesPerSec;
        format.blockAlign = f.nBlockAlign;
        format.bitsPerSample = f.wBitsPerSample;
        // A refused start leaves both devices' recording flags as they were.
        if (!m_recorder.Start(format, path))
            return 0;
        input->SetRecording(true);
        playback->SetRecording(true);
        return 1;
    }
    // Must come before the flags go off: it waits up to 200 ms for the buffer the microphone is
    // still filling.
    m_recorder.EndCapture();
    input->SetRecording(false);
    playback->SetRecording(false);
    if (!m_recorder.Stop()) {
        LogWriteln(0, L"Wave_RecordToFile : the recording %hs holds no sound", path != nullptr ? path : "");
        return 0;
    }
    if (m_recorder.CapturedBytes() == 0)
        LogWriteln(0, L"Wave_RecordToFile : nothing was captured; silence stands for the microphone");
    return 1;
}

}  // namespace sonexa
