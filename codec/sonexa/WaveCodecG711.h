// Codecs 0 and 1: G.711 A-law and mu-law, no state but the law.
#pragma once

#include "codec/g711/G711Block.h"
#include "codec/sonexa/WaveCodec.h"

namespace sonexa {

class CWaveCodecG711 : public CWaveCodec
{
public:
    explicit CWaveCodecG711(g711::Law law) : m_law(law) {}

    int Encode(const void* pcm, unsigned long length, void* out) override
    {
        return g711::EncodeBlock(m_law, pcm, length, out);
    }
    int Decode(const void* coded, unsigned long length, void* out, size_t capacity) override
    {
        return g711::DecodeBlock(m_law, coded, length, out, capacity);
    }

private:
    g711::Law m_law;
};

}  // namespace sonexa
