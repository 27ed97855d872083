// The G.729 frame packing on any frames: a received frame unpacks into the
// eleven parameters and packs back into the same ten bytes, and parameters
// pack into a frame that unpacks into them (bits above each width dropped).
#include "codec/sonexa/G729Packing.h"

#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + sonexa::kG729FrameBytes <= size; at += sonexa::kG729FrameBytes) {
        std::vector<uint8_t> frame(data + at, data + at + sonexa::kG729FrameBytes);
        sonexa::G729Parameters parameters = sonexa::UnpackG729Frame(frame.data());
        std::vector<uint8_t> packed(sonexa::kG729FrameBytes);
        sonexa::PackG729Frame(parameters, packed.data());
        FUZZ_CHECK(packed == frame);

        // Sixteen bits for every parameter, from the frame's bytes.
        sonexa::G729Parameters chosen;
        for (size_t i = 0; i < chosen.size(); ++i)
            chosen[i] = uint16_t(frame[i % 10] << 8 | frame[(i + 3) % 10]);
        sonexa::PackG729Frame(chosen, packed.data());
        sonexa::G729Parameters back = sonexa::UnpackG729Frame(packed.data());
        for (int i = 0; i < sonexa::kG729Parameters; ++i)
            FUZZ_CHECK(back[size_t(i)] == (chosen[size_t(i)] & ((1u << sonexa::kG729Widths[size_t(i)]) - 1)));
    }
    return 0;
}
