// The texts and numbers vantcamx hands its callers: bounded list output,
// capability entries, frame durations, frame sizes and GUID texts.
// Pure core: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The buffers the callers pass, whose sizes the interface does not carry:
// device and capability lists get 2,048 bytes, dialog names 200.
constexpr size_t kListCapacity = 2048;
constexpr size_t kDialogNamesCapacity = 200;

// Writes whole entries one after another into out, which holds capacity
// bytes with the terminator; an entry that does not fit ends the text, so no
// entry is ever cut. Always terminated (unless capacity is 0). Returns the
// number of entries written. A null out writes nothing and counts nothing.
int WriteWholeEntries(const std::vector<std::string>& entries, char* out, size_t capacity);

// A list entry: the name followed by '|'.
inline std::string NameEntry(const std::string& name)
{
    return name + '|';
}

// One capability: width, 0x01, the height's absolute value, 0x01, the
// subtype's name, 0x02.
std::string CapabilityEntry(long width, long height, const std::string& subtypeName);

// Double to a 32-bit integer the way the processor truncates: toward zero,
// and INT32_MIN for what does not fit (NaN included).
int32_t TruncateToInt32(double value);

// The frame duration in 100 ns units of a frame rate: 10,000,000 / fps,
// truncated through two 32-bit steps (15 → 666666, 30 → 333333).
int64_t FrameDuration(double fps);

// The AVI multiplexer's master stream for a mode (0 none, 1 the first
// stream, 2 the audio stream when an audio device is selected): -1 none.
int MasterStreamIndex(int mode, bool audioSelected);

// Bytes of one uncompressed frame: rows padded to four bytes times the
// height's absolute value.
uint32_t FrameImageSize(long width, long height, int bitCount);

// A GUID in the 8-4-4-4-12 layout with upper-case digits and no braces.
std::string GuidText(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t data4[8]);
