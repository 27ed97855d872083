// Sonexa's speex codec on received blocks of any bytes, in turn with captured
// buffers of tones or any bytes, with the echo canceller on or off: a block decodes to one whole
// frame or to nothing, never into less room than a frame, and never past the
// room it is given; a captured frame codes into no more bytes than the buffer
// and decodes again. Two codecs fed the same run, one of them after the
// stack was filled with other bytes, code and decode the same: nothing of
// what a failed decode leaves unwritten reaches the echo canceller or the
// output.
#include "codec/sonexa/WaveCodecSpeex.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const size_t kFrameBytes = 320;  // 160 samples of 8 kHz speech

__attribute__((noinline)) void SoilStack(uint8_t pattern)
{
    volatile uint8_t area[16384];
    for (size_t i = 0; i < sizeof area; ++i)
        area[i] = pattern;
}

struct Step {
    bool capture;                 // a captured buffer to code, else a received block to decode
    std::vector<uint8_t> bytes;   // the buffer or the block
    size_t room = 0;              // decode: the room given for the samples
};

// What one codec gives for the run: every coded and decoded byte, with the
// lengths between them.
std::vector<uint8_t> Run(const std::vector<Step>& steps, bool echo, bool soil)
{
    sonexa::CodecFlags flags;
    flags.aec = echo ? 1 : 0;
    sonexa::CWaveCodecSpeex codec(flags);
    codec.Init();
    std::vector<uint8_t> log;
    for (const Step& step : steps) {
        if (step.capture) {
            // The out buffer is as long as the captured buffer, as the wave-in device gives it.
            std::vector<uint8_t> out(step.bytes.size());
            std::vector<uint8_t> pcm = step.bytes;
            if (soil)
                SoilStack(0xA5);
            const int n = codec.Encode(pcm.data(), static_cast<unsigned long>(pcm.size()), out.data());
            FUZZ_CHECK(pcm == step.bytes);
            FUZZ_CHECK(n >= 0 && size_t(n) <= out.size());
            FUZZ_CHECK(n == 0 || pcm.size() >= kFrameBytes);
            if (pcm.size() >= kFrameBytes)
                FUZZ_CHECK(n > 0);
            log.push_back(uint8_t(n));
            log.insert(log.end(), out.begin(), out.begin() + n);
            continue;
        }
        std::vector<uint8_t> block = step.bytes;
        std::vector<uint8_t> out(step.room);
        if (soil)
            SoilStack(0x5A);
        const int n = codec.Decode(block.data(), static_cast<unsigned long>(block.size()), out.data(), out.size());
        FUZZ_CHECK(n == 0 || (n == int(kFrameBytes) && step.room >= kFrameBytes && block.size() >= 10));
        log.push_back(uint8_t(n));
        log.insert(log.end(), out.begin(), out.begin() + n);
    }
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool echo = input.ConsumeBool();
    // As in a call, capture and playback take turns. The captured buffers are
    // mostly a tone, against which the echo canceller follows a steady far
    // end (against noise it leaves the capture as it was), else any bytes.
    const double amplitude = input.ConsumeIntegralInRange<int>(0, 32767);
    const double pace = input.ConsumeIntegralInRange<int>(1, 255) / 256.0;
    std::vector<Step> steps;
    while (input.remaining_bytes() > 0 && steps.size() < 60) {
        Step capture;
        capture.capture = true;
        if (input.ConsumeIntegralInRange<int>(0, 7) != 0) {
            std::vector<int16_t> tone(kFrameBytes / 2);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = int16_t(amplitude * std::sin(pace * double(steps.size() * tone.size() + i)));
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(tone.data());
            capture.bytes.assign(bytes, bytes + kFrameBytes);
        } else {
            capture.bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 2 * kFrameBytes));
        }
        steps.push_back(capture);
        Step playback;
        playback.capture = false;
        playback.bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 200));
        playback.room = input.ConsumeIntegralInRange<int>(0, 7) != 0 ? kFrameBytes
                                                                    : input.ConsumeIntegralInRange<size_t>(0, 2 * kFrameBytes);
        steps.push_back(playback);
    }
    FUZZ_CHECK(Run(steps, echo, false) == Run(steps, echo, true));

    // A captured frame of the input's samples comes back as one frame.
    std::vector<uint8_t> frame(data, data + std::min(size, kFrameBytes));
    frame.resize(kFrameBytes);
    sonexa::CodecFlags flags;
    sonexa::CWaveCodecSpeex codec(flags);
    codec.Init();
    std::vector<uint8_t> coded(kFrameBytes), pcm(kFrameBytes);
    const int n = codec.Encode(frame.data(), kFrameBytes, coded.data());
    FUZZ_CHECK(n >= 10);
    FUZZ_CHECK(codec.Decode(coded.data(), static_cast<unsigned long>(n), pcm.data(), pcm.size()) == int(kFrameBytes));
    return 0;
}
