// Walks the RIFF structure of a recorded AVI segment before the platform's
// AVIFile library is given it. That library trusts the sizes and offsets it
// reads: a damaged segment (a temporary file left by a crash) whose index
// claims a chunk far past the file's end makes the save grow a buffer to that
// size and hang, and damaged headers crash the open. The walk reads only
// chunk headers and index entries, a few bytes at a time, and allocates
// nothing by what the file claims. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

enum class AviSegmentFault
{
    None,          // every chunk lies inside its list and every index entry inside the file
    NotAvi,        // no RIFF 'AVI ' list at the start: a file of another kind
    ChunkOutside,  // a chunk, or its header, runs past the list or file that holds it
    IndexOutside,  // an index entry names bytes outside the 'movi' list or the file
    TooDeep,       // lists nested deeper than any writer nests them
};

// Reads length bytes at offset into out; false when they cannot be read.
typedef std::function<bool(uint64_t offset, uint8_t* out, size_t length)> RiffReader;

// Checks the first RIFF list of a file of fileLength bytes: every chunk and
// list inside its parent, the idx1 entries inside the 'movi' list (with their
// offsets counted from the list's type or from the file's start, as readers
// take them), and the OpenDML indexes ('indx', 'ix##') inside the file.
AviSegmentFault CheckAviSegment(uint64_t fileLength, const RiffReader& read);
