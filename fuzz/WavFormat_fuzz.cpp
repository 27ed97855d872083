// The voice engine stand-in's WAV reader on any file: the samples it finds
// lie inside the file, and the header written for what it read reads back
// the same.
#include "outside/gipsvoice/WavFormat.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = Exact(data, size);
    WavInfo info;
    if (!ParseWav(bytes.data(), bytes.size(), info))
        return 0;
    FUZZ_CHECK(info.dataOffset >= 20 && info.dataOffset <= size && info.dataSize <= size - info.dataOffset);
    FUZZ_CHECK(memcmp(data + info.dataOffset - 8, "data", 4) == 0);

    std::vector<uint8_t> file = MakeWavHeader(info.sampleRate, info.channels, info.bitsPerSample,
                                              uint32_t(info.dataSize));
    file.insert(file.end(), data + info.dataOffset, data + info.dataOffset + info.dataSize);
    WavInfo again;
    FUZZ_CHECK(ParseWav(file.data(), file.size(), again));
    FUZZ_CHECK(again.format == 1 && again.channels == info.channels && again.sampleRate == info.sampleRate);
    FUZZ_CHECK(again.bitsPerSample == info.bitsPerSample && again.dataSize == info.dataSize);
    FUZZ_CHECK(again.dataOffset == WAV_HEADER_SIZE);
    return 0;
}
