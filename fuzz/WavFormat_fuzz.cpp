// The voice engine stand-in's WAV reader on any file: the file is read to
// its end from any position; the samples the reader finds lie inside the
// file, and the header written for what it read reads back the same.
#include "outside/gipsvoice/WavFormat.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = Exact(data, size);
    // The file as the engine reads it: every byte from a position to the end.
    if (size > 0) {
        FILE* file = fmemopen(bytes.data(), size, "rb");
        FUZZ_CHECK(file != nullptr);
        const size_t from = data[0] % (size + 1);
        FUZZ_CHECK(fseek(file, long(from), SEEK_SET) == 0);
        FUZZ_CHECK(ReadToEnd(file) == std::vector<uint8_t>(data + from, data + size));
        FUZZ_CHECK(ReadToEnd(file).empty());
        fclose(file);
    }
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
