/*
 * Finds where a block no longer holds the freed fill and describes it as text. The judgement lies
 * in Changed, which looks at one 4-byte word counted from the block's start. ChangedRuns joins
 * neighbouring changed words, and DescribeRuns prints the result; FillChanged asks the same
 * question without building a vector and stops at the first change.
 */
#include "foundation/HeapFill.h"

#include <cstdio>
#include <cstring>

namespace heapfill {

namespace {

// The fill's byte at an offset, lowest byte first: 0xEE at even offsets, 0xFE at odd ones.
uint8_t FillByte(size_t offset)
{
    return static_cast<uint8_t>(kFreedFill >> (8 * (offset % 4)));
}

uint32_t WordAt(const uint8_t* bytes, size_t offset)
{
    // Copied out, so bytes need not be aligned for a 32-bit read.
    uint32_t word;
    memcpy(&word, bytes + offset, sizeof(word));
    return word;
}

// Whether the word (or the part word at the end) starting at offset differs from the fill.
bool Changed(const uint8_t* bytes, size_t size, size_t offset)
{
    if (offset + 4 <= size)
        return WordAt(bytes, offset) != kFreedFill;
    for (size_t i = offset; i < size; ++i)
        if (bytes[i] != FillByte(i))
            return true;
    return false;
}

}  // namespace

std::vector<Run> ChangedRuns(const uint8_t* bytes, size_t size, size_t maxRuns)
{
    std::vector<Run> runs;
    for (size_t offset = 0; offset < size && runs.size() < maxRuns; offset += 4) {
        if (!Changed(bytes, size, offset))
            continue;
        size_t end = offset;
        while (end < size && Changed(bytes, size, end))
            end += 4;
        // A part word at the end was counted as four bytes: in a block of 162, a run from 160
        // reaches 164 and is cut to 162.
        if (end > size)
            end = size;
        runs.push_back(Run{offset, end - offset});
        // The word at end is unchanged or past the block, so the loop's own step may skip it.
        offset = end;
    }
    return runs;
}

bool FillChanged(const uint8_t* bytes, size_t size)
{
    for (size_t offset = 0; offset < size; offset += 4)
        if (Changed(bytes, size, offset))
            return true;
    return false;
}

std::vector<std::string> DescribeRuns(const uint8_t* bytes, size_t size, size_t maxLines, size_t maxBytes)
{
    std::vector<std::string> lines;
    for (const Run& run : ChangedRuns(bytes, size, maxLines)) {
        const size_t shown = run.length < maxBytes ? run.length : maxBytes;
        char part[32];
        snprintf(part, sizeof(part), "+0x%04zx %zu bytes:", run.offset, run.length);
        std::string line = part;
        for (size_t i = 0; i < shown; ++i) {
            snprintf(part, sizeof(part), " %02x", bytes[run.offset + i]);
            line += part;
        }
        if (shown < run.length)
            line += " ...";
        // Whole aligned 8-byte words read as numbers: pointers, sizes, counts.
        const char* separator = " =";
        // Rounds up to the next multiple of 8 from the block's start: a run at 0x14 of 12 bytes
        // gives the one word at 0x18. Bytes cut off by maxBytes do not count.
        for (size_t at = (run.offset + 7) / 8 * 8; at + 8 <= run.offset + shown; at += 8) {
            uint64_t value;
            memcpy(&value, bytes + at, sizeof(value));
            snprintf(part, sizeof(part), "%s 0x%llx", separator, static_cast<unsigned long long>(value));
            line += part;
            separator = ",";
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace heapfill
