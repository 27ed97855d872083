/*
 * Turns numbers, names and GUID parts into the texts and sizes passed on to callers. The functions
 * share no state and can be called in any order; the only link between them is that FrameDuration
 * relies on TruncateToInt32 for both of its steps.
 */
#include "capture/vantcamx/CaptureText.h"

#include <cmath>
#include <cstdio>

int WriteWholeEntries(const std::vector<std::string>& entries, char* out, size_t capacity)
{
    if (out == nullptr || capacity == 0)
        return 0;
    size_t used = 0;
    int written = 0;
    for (const std::string& entry : entries) {
        // The sum in used stays at or below capacity - 1, so this subtraction cannot wrap. "abc|"
        // and "de|" need capacity 8: 7 characters and the terminator.
        if (entry.size() > capacity - 1 - used)
            break;
        entry.copy(out + used, entry.size());
        used += entry.size();
        ++written;
    }
    out[used] = '\0';
    return written;
}

std::string CapabilityEntry(long width, long height, const std::string& subtypeName)
{
    long rows = height < 0 ? -height : height;
    return std::to_string(width) + '\x01' + std::to_string(rows) + '\x01' + subtypeName + '\x02';
}

int32_t TruncateToInt32(double value)
{
    // Written as a negated range test because NaN fails both comparisons and so lands here too.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t FrameDuration(double fps)
{
    // At 30 fps, 33333333.3 becomes 33333333, then 333333.33 becomes 333333.
    int32_t hundredths = TruncateToInt32(10000000.0 / fps * 100.0);
    return static_cast<int64_t>(TruncateToInt32(hundredths * 0.01));
}

int MasterStreamIndex(int mode, bool audioSelected)
{
    switch (mode) {
    case 0:
        return -1;
    case 1:
        return 0;
    case 2:
        return audioSelected ? 1 : 0;
    default:
        return -1;
    }
}

uint32_t FrameImageSize(long width, long height, int bitCount)
{
    long rows = height < 0 ? -height : height;
    // Width 174 at 24 bits is 4176 bits, rounded up to 131 words of 32 bits, or 524 bytes.
    uint64_t stride = ((static_cast<uint64_t>(width < 0 ? 0 : width) * static_cast<uint64_t>(bitCount) + 31) / 32) * 4;
    return static_cast<uint32_t>(stride * static_cast<uint64_t>(rows));
}

std::string GuidText(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t data4[8])
{
    char text[40];
    snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(data1),
             static_cast<unsigned>(data2), static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3],
             data4[4], data4[5], data4[6], data4[7]);
    return text;
}
