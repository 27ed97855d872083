// The most bytes the file Reelsmith joins from a recording's pictures and
// sound can take, from what the recorder knows when it hands the recording
// over: a volume with less room cannot take the joined file, which is larger
// than its inputs by its headers, its chunks' headers and padding, and its
// index (docs/platform.md, "Joining AVI files"). Pure C++: no Windows header.
#pragma once

#include <cstdint>

struct JoinInputSizes
{
    // The pictures' file as the recorder leaves it: the raw H.264 stream
    // that is converted into an AVI file before the join, or an AVI file,
    // whose chunks carry their headers and index entries already and may
    // hold sound of their own.
    uint64_t videoBytes = 0;
    bool videoIsAvi = false;
    uint64_t pictures = 0;  // the frames in it
    uint64_t soundBytes = 0;  // the WAV file
};

uint64_t JoinedFileBytesAtMost(const JoinInputSizes& inputs);
