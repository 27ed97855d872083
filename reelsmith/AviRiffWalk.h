// Walks the RIFF structure of a recorded AVI segment before the platform's
// AVIFile library is given it. That library trusts the sizes, offsets and
// counts it reads: a damaged segment (a temporary file left by a crash) whose
// index claims a chunk far past the file's end makes the save grow a buffer
// to that size and hang; headers that declare streams the file lacks, or
// frames its index lacks, crash the open or the reading, and so does a
// segment without an index (the index is written last: a recording cut short
// has none). The walk reads only
// headers and index entries, a few bytes at a time, and allocates nothing by
// what the file claims. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

enum class AviSegmentFault
{
    None,             // every chunk, stream and index entry is where the file says
    NotAvi,           // no RIFF 'AVI ' list at the start: a file of another kind
    ChunkOutside,     // a chunk, or its header, runs past the list or file that holds it
    TooDeep,          // lists nested deeper than any writer nests them
    BadHeaders,       // no 'hdrl' list with its 'avih', or 'strl' lists other than 'avih'
                      // counts, or one without its 'strh' and 'strf'
    NoIndex,          // no 'movi' list with an idx1 index after it
    IndexOutside,     // an index entry names bytes outside the 'movi' list or the file,
                      // or a stream no header declares
    StreamPastIndex,  // a stream read frame by frame starts or ends past the frames its index holds
};

// Reads length bytes at offset into out; false when they cannot be read.
typedef std::function<bool(uint64_t offset, uint8_t* out, size_t length)> RiffReader;

// Checks the first RIFF list of a file of fileLength bytes: every chunk and
// list inside its parent; the main header's stream count met by stream
// lists, each with its header and format; the idx1 entries inside the 'movi'
// list (with their offsets counted from the list's type or from the file's
// start, as readers take them) and of declared streams; the OpenDML indexes
// ('indx', 'ix##') inside the file; and each stream of frames (no sample size)
// with an index entry for every frame its header counts.
AviSegmentFault CheckAviSegment(uint64_t fileLength, const RiffReader& read);
