// The codec of the process: the one object that every capture callback
// encodes with and every playback thread decodes with. Coding runs under a
// shared lock and a switch or a setting under the exclusive one, so a codec
// is never replaced while a thread is inside it.
//
// Pure code: no Windows header.
#pragma once

#include "codec/sonexa/WaveCodec.h"

#include <cstddef>
#include <memory>
#include <shared_mutex>

namespace sonexa {

class G722Library;

class CodecSlot
{
public:
    explicit CodecSlot(G722Library* g722 = nullptr) : m_g722(g722) {}

    // Releases the current codec and creates and initialises the one of type
    // (none for an unknown type).
    void SetCodec(int type);
    void Release();
    bool HasCodec() const;

    void SetVAD(int on);
    void SetAEC(int on);
    void Test(float a, float b);
    void SetFormat(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer);

    // 0 without a codec.
    int Encode(const void* pcm, unsigned long length, void* out);
    int Decode(const void* coded, unsigned long length, void* out, size_t capacity);

    CodecFlags Flags() const;

private:
    mutable std::shared_mutex m_lock;  // guards m_codec and m_flags
    std::unique_ptr<CWaveCodec> m_codec;
    CodecFlags m_flags;
    G722Library* m_g722;
};

// Makes the codec of a type, not yet initialised; null for an unknown type.
std::unique_ptr<CWaveCodec> CreateWaveCodec(int type, CodecFlags& flags, G722Library* g722);

}  // namespace sonexa
