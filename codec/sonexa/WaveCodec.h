// The codec interface of Sonexa: one object codes every captured buffer and
// decodes every received block of the process (see CodecSlot).
//
// Pure code: no Windows header.
#pragma once

#include <cstddef>

namespace sonexa {

// The argument of Wave_SetCodec.
enum CodecType {
    kCodecG711ALaw = 0,
    kCodecG711ULaw = 1,
    kCodecG722 = 2,
    kCodecG729A = 3,
    kCodecSpeex = 4,
};

// The process-wide flags that survive a codec switch; only the speex codec
// reads and stores them.
struct CodecFlags
{
    int vad = 0;
    int aec = 0;
};

class CWaveCodec
{
public:
    // Two tuning values set by Wave_Test; only speex applies them.
    float m_tuning1 = 0.0f;
    float m_tuning2 = 0.0f;

    virtual ~CWaveCodec() = default;

    virtual void Init() {}
    // Codes length bytes of PCM into out: the bytes written, 0 for nothing.
    virtual int Encode(const void* pcm, unsigned long length, void* out) = 0;
    // Decodes a block of length bytes into out, which holds capacity bytes:
    // the PCM bytes written, 0 for nothing (also when they would not fit).
    virtual int Decode(const void* coded, unsigned long length, void* out, size_t capacity) = 0;
    virtual void SetFormat(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer) {}
    virtual void SetVAD(int on) {}
    virtual void SetAEC(int on) {}
    virtual void ApplyTuning() {}
};

}  // namespace sonexa
