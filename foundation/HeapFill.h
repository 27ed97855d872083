// What a write into freed heap memory leaves behind, read from a block's
// bytes. With Wine's free checking on, every freed block is filled with
// kFreedFill: a block held back after its free or a free block that holds
// anything else in its fill was written after it was freed. The runs of changed bytes, their offsets and values name the
// structure that was written through a stale pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace heapfill {

const uint32_t kFreedFill = 0xFEEEFEEE;

// Bytes [offset, offset + length) of a block that differ from the fill,
// compared a 32-bit word at a time (a last part word byte by byte).
struct Run
{
    size_t offset;
    size_t length;
};

// The changed runs of the bytes, at most maxRuns of them (the first ones).
std::vector<Run> ChangedRuns(const uint8_t* bytes, size_t size, size_t maxRuns);

// Whether any of a freed block's bytes differ from the fill. Allocates
// nothing: it runs under the heap's lock.
bool FillChanged(const uint8_t* bytes, size_t size);

// One line per changed run, at most maxLines: its offset and bytes in hex,
// and where the run covers whole aligned 8-byte words, those words as
// numbers ("+0x0010 8 bytes: 01 00 00 00 00 00 00 00 = 0x1"). A run longer
// than maxBytes shows its first maxBytes.
std::vector<std::string> DescribeRuns(const uint8_t* bytes, size_t size, size_t maxLines, size_t maxBytes);

}  // namespace heapfill
