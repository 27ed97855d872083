// Whether a joined file is whole, before the recording's inputs are deleted:
// its walk finds nothing wrong (every chunk and index entry inside the file,
// an index for every picture), its first stream holds the video input's
// pictures in their format, as many frames as were joined (by its header and
// its index, a stream of frames from the first), the first and last of them
// the video input's first and last, each of the size or coding its format
// gives (CheckPictureStream), and after it a stream for each sound joined
// (the sound input's, the video input's own), in order: its blocks in their
// format, the bytes of as many blocks as were joined in its index. No
// Windows header.
#pragma once

#include <cstdint>
#include <vector>

#include "reelsmith/AviRiffWalk.h"

enum class JoinedFault
{
    None,
    NotWhole,            // the walk of the joined file found a fault
    StreamsChanged,      // not the video stream, then a sound stream for each sound joined
    VideoFormatChanged,  // the pictures' format is not the video input's
    FramesChanged,       // not as many frames as were joined, not an index entry for each, not
                         // counted in frames from the first, another first or last picture, or
                         // one not of its format's size or coding
    SoundFormatChanged,  // a sound's format is not its input's
    SoundChanged,        // not the bytes of as many sound blocks as were joined, or not counted in blocks
};

// A sound that went into the join.
struct JoinedSound
{
    std::vector<uint8_t> format;
    uint32_t blocks = 0;
};

// What went into the join.
struct JoinedInputs
{
    std::vector<uint8_t> videoFormat;  // the video input's picture format
    uint32_t frames = 0;
    std::vector<uint8_t> firstPicture;  // the first bytes of the video input's first picture (AviStreamFacts)
    std::vector<uint8_t> lastPicture;   // and of its last
    std::vector<JoinedSound> sounds;    // in the order of their streams; none when no sound was joined
};

// walk and joined are the joined file's walk.
JoinedFault CheckJoinedAvi(AviSegmentFault walk, const AviSegmentFacts& joined, const JoinedInputs& inputs);

// The stream (its number) of a video input's own sound that a join carries
// into the joined file: the first sound stream with data, of a format
// players decode (SoundFormatIsPlayable) and counted in its blocks; -1 when
// there is none. everyStreamCarried tells whether the joined file then holds
// all the input's data: no stream but the first picture stream and that one
// has any.
int OwnSoundToCarry(const AviSegmentFacts& segment, bool& everyStreamCarried);
