// Codec 4: speex narrowband at 8 kHz (complexity 3, quality 8), with the
// echo canceller and the preprocessor (denoise, dereverberation) of speexdsp.
// One 160-sample frame is coded from each captured buffer.
#pragma once

#include "codec/sonexa/WaveCodec.h"

#include <speex/speex_bits.h>

#include <cstdint>
#include <mutex>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace sonexa {

class CWaveCodecSpeex : public CWaveCodec
{
public:
    // flags are the process's VAD and AEC flags, read at Init and kept
    // up to date by SetVAD and SetAEC.
    explicit CWaveCodecSpeex(CodecFlags& flags);
    ~CWaveCodecSpeex() override;
    CWaveCodecSpeex(const CWaveCodecSpeex&) = delete;
    CWaveCodecSpeex& operator=(const CWaveCodecSpeex&) = delete;

    void Init() override;
    int Encode(const void* pcm, unsigned long length, void* out) override;
    int Decode(const void* coded, unsigned long length, void* out, size_t capacity) override;
    void SetFormat(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer) override;
    void SetVAD(int on) override;
    void SetAEC(int on) override;
    void ApplyTuning() override;

    int FrameSize() const { return m_frameSize; }

private:
    static constexpr int kMaxFrame = 640;

    CodecFlags& m_flags;
    SpeexBits m_encodeBits;
    SpeexBits m_decodeBits;
    bool m_bitsReady = false;
    void* m_encoder = nullptr;
    void* m_decoder = nullptr;
    SpeexEchoState_* m_echo = nullptr;
    SpeexPreprocessState_* m_preprocess = nullptr;
    // Two capture streams (or two playback streams) may share the codec:
    // each coder is used by one thread at a time. The echo canceller is fed
    // by both sides; its lock is taken after a coder's.
    std::mutex m_encodeLock;  // guards m_encoder, m_encodeBits, m_preprocess
    std::mutex m_decodeLock;  // guards m_decoder, m_decodeBits
    std::mutex m_echoLock;    // guards m_echo, m_echoOutput
    int16_t m_echoOutput[kMaxFrame] = {};
    int m_frameSize = 160;
    int m_sampleRate = 8000;
    unsigned short m_bitsPerSample = 2;
    unsigned long m_samplesPerBuffer = 160;
};

}  // namespace sonexa
