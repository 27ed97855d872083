// G.711 on any bytes: received codes decode in blocks exactly as one by one
// and code back to themselves (mu-law's negative zero to positive zero);
// PCM codes in blocks as through the 14-bit table; the block length rules
// hold and nothing is written past what they allow.
#include "codec/g711/G711.h"
#include "codec/g711/G711Block.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

namespace {

void CheckLaw(g711::Law law, const std::vector<uint8_t>& bytes, size_t capacity)
{
    bool a = law == g711::Law::ALaw;
    std::vector<uint8_t> pcm(capacity);
    int decoded = g711::DecodeBlock(law, bytes.data(), (unsigned long)bytes.size(), pcm.data(), pcm.size());
    bool decodes = bytes.size() % 40 == 0 && 2 * bytes.size() <= capacity;
    FUZZ_CHECK(decoded == (decodes ? int(2 * bytes.size()) : 0));
    for (size_t i = 0; i < bytes.size(); ++i) {
        int16_t sample = a ? g711::ALawToLinear(bytes[i]) : g711::ULawToLinear(bytes[i]);
        if (decodes) {
            int16_t fromBlock;
            memcpy(&fromBlock, pcm.data() + 2 * i, 2);
            FUZZ_CHECK(fromBlock == sample);
        }
        uint8_t code = a ? g711::LinearToALaw(sample) : g711::LinearToULaw(sample);
        FUZZ_CHECK(code == (!a && bytes[i] == 0x7F ? 0xFF : bytes[i]));
    }

    // The same bytes as PCM.
    std::vector<uint8_t> codes(bytes.size() / 2);
    int encoded = g711::EncodeBlock(law, bytes.data(), (unsigned long)bytes.size(), codes.data());
    // Whole 80-byte blocks; a last odd byte is no sample.
    FUZZ_CHECK(encoded == (bytes.size() % 80 <= 1 ? int(bytes.size() / 2) : 0));
    for (int i = 0; i < encoded; ++i) {
        int16_t sample;
        memcpy(&sample, bytes.data() + 2 * i, 2);
        FUZZ_CHECK(codes[i] == g711::TableCode(law, sample));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = Exact(data, size);
    FuzzedDataProvider choices(data, size);
    size_t capacity = choices.ConsumeBool() ? 2 * size : choices.ConsumeIntegralInRange<size_t>(0, 2 * size);
    CheckLaw(g711::Law::ALaw, bytes, capacity);
    CheckLaw(g711::Law::ULaw, bytes, capacity);
    return 0;
}
