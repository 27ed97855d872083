/*
 * Turns PCM into G.729 frames and back with one encoder and one decoder context shared by every
 * codec object of the process. Init replaces both contexts, so it also resets streams running
 * through other objects. Encode and Decode carry state from frame to frame and hold their side's
 * lock for the whole buffer.
 */
#include "codec/sonexa/WaveCodecG729A.h"

#include "codec/sonexa/G729Packing.h"

// The coder's headers declare C functions without saying so.
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <cstdint>
#include <cstring>
#include <mutex>

namespace sonexa {

namespace {

// The process's coder. Two capture streams (or two playback streams) on
// G.729 share one state; each side is locked so that they only mix their
// sound, never corrupt the coder's memory.
struct G729State
{
    std::mutex encoderLock;  // guards encoder
    bcg729EncoderChannelContextStruct* encoder = nullptr;
    std::mutex decoderLock;  // guards decoder
    bcg729DecoderChannelContextStruct* decoder = nullptr;
};

G729State& State()
{
    static G729State state;
    return state;
}

}  // namespace

void CWaveCodecG729A::Init()
{
    G729State& state = State();
    {
        // Taking the lock keeps the old context from being closed while another thread is still
        // coding with it.
        std::lock_guard<std::mutex> guard(state.encoderLock);
        if (state.encoder != nullptr)
            closeBcg729EncoderChannel(state.encoder);
        // The 0 turns the coder's voice activity detection off, so each frame comes out at the
        // full 10 bytes that Encode's output offsets count on.
        state.encoder = initBcg729EncoderChannel(0);
    }
    std::lock_guard<std::mutex> guard(state.decoderLock);
    if (state.decoder != nullptr)
        closeBcg729DecoderChannel(state.decoder);
    state.decoder = initBcg729DecoderChannel();
}

int CWaveCodecG729A::Encode(const void* pcm, unsigned long length, void* out)
{
    G729State& state = State();
    std::lock_guard<std::mutex> guard(state.encoderLock);
    if (state.encoder == nullptr)
        return 0;
    // Whole frames only: 400 bytes of PCM give 2 frames, 20 coded bytes, and the last 80 bytes are
    // not coded.
    unsigned long frames = length / kG729PcmFrameBytes;
    const uint8_t* in = static_cast<const uint8_t*>(pcm);
    uint8_t* coded = static_cast<uint8_t*>(out);
    for (unsigned long f = 0; f < frames; ++f) {
        int16_t samples[kG729PcmFrameBytes / 2];
        // The copy gives the coder aligned 16-bit samples whatever the alignment of the caller's
        // buffer.
        std::memcpy(samples, in + f * kG729PcmFrameBytes, sizeof samples);
        uint8_t bitStream[kG729FrameBytes] = {};
        uint8_t bitStreamLength = 0;
        bcg729Encoder(state.encoder, samples, bitStream, &bitStreamLength);
        PackG729Frame(UnpackG729Frame(bitStream), coded + f * kG729FrameBytes);
    }
    return static_cast<int>(frames * kG729FrameBytes);
}

int CWaveCodecG729A::Decode(const void* coded, unsigned long length, void* out, size_t capacity)
{
    unsigned long frames = length / kG729FrameBytes;
    // The room is checked before anything is decoded, so a refused block leaves the decoder state
    // as it was: 20 coded bytes need 320.
    if (frames * kG729PcmFrameBytes > capacity)
        return 0;
    G729State& state = State();
    std::lock_guard<std::mutex> guard(state.decoderLock);
    if (state.decoder == nullptr)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(coded);
    uint8_t* pcm = static_cast<uint8_t*>(out);
    for (unsigned long f = 0; f < frames; ++f) {
        uint8_t bitStream[kG729FrameBytes];
        PackG729Frame(UnpackG729Frame(in + f * kG729FrameBytes), bitStream);
        int16_t samples[kG729PcmFrameBytes / 2];
        bcg729Decoder(state.decoder, bitStream, kG729FrameBytes, 0, 0, 0, samples);
        std::memcpy(pcm + f * kG729PcmFrameBytes, samples, sizeof samples);
    }
    return static_cast<int>(frames * kG729PcmFrameBytes);
}

}  // namespace sonexa
