// Whether a joined file is whole, before the recording's inputs are deleted:
// its walk finds nothing wrong (every chunk and index entry inside the file,
// an index for every picture), its first stream holds the video input's
// pictures in their format, as many frames as were joined (by its header and
// its index, a stream of frames from the first), the first and last of them
// the video input's first and last, each of the size or coding its format
// gives (CheckPictureStream), and its second the sound input's blocks in their format, the
// bytes of as many blocks as were joined in its index, when sound was
// joined. No Windows header.
#pragma once

#include <cstdint>
#include <vector>

#include "reelsmith/AviRiffWalk.h"

enum class JoinedFault
{
    None,
    NotWhole,            // the walk of the joined file found a fault
    StreamsChanged,      // not the video stream, then the sound stream when there was sound
    VideoFormatChanged,  // the pictures' format is not the video input's
    FramesChanged,       // not as many frames as were joined, not an index entry for each, not
                         // counted in frames from the first, another first or last picture, or
                         // one not of its format's size or coding
    SoundFormatChanged,  // the sound's format is not the sound input's
    SoundChanged,        // not the bytes of as many sound blocks as were joined, or not counted in blocks
};

// What went into the join.
struct JoinedInputs
{
    std::vector<uint8_t> videoFormat;  // the video input's picture format
    uint32_t frames = 0;
    std::vector<uint8_t> firstPicture;  // the first bytes of the video input's first picture (AviStreamFacts)
    std::vector<uint8_t> lastPicture;   // and of its last
    std::vector<uint8_t> soundFormat;  // the sound input's format; empty when no sound was joined
    uint32_t soundBlocks = 0;
};

// walk and joined are the joined file's walk.
JoinedFault CheckJoinedAvi(AviSegmentFault walk, const AviSegmentFacts& joined, const JoinedInputs& inputs);
