// Codec 3: G.729 Annex A at 8 kbit/s. 160 bytes of PCM (80 samples) make one
// 10-byte frame. The coder is bcg729; the frames leave and enter through
// Sonexa's own packing. One encoder and one decoder state serve the process.
#pragma once

#include "codec/sonexa/WaveCodec.h"

namespace sonexa {

constexpr unsigned long kG729PcmFrameBytes = 160;

class CWaveCodecG729A : public CWaveCodec
{
public:
    // Resets the process's encoder and decoder.
    void Init() override;
    int Encode(const void* pcm, unsigned long length, void* out) override;
    int Decode(const void* coded, unsigned long length, void* out, size_t capacity) override;
};

}  // namespace sonexa
