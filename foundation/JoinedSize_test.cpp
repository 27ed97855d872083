// The room a joined recording takes, against files Reelsmith joined under
// Wine: recordings of the H.264 camera (the raw stream, converted before the
// join) and of the screen component, and AVI segments of other shapes. The
// estimate is never below the joined file, and asks for no more than a few
// KB and a few dozen bytes a picture over the inputs.
#include <gtest/gtest.h>

#include "foundation/JoinedSize.h"

namespace {

struct JoinedCase
{
    const char* what;
    uint64_t videoBytes;
    bool videoIsAvi;
    uint64_t pictures;
    uint64_t soundBytes;
    uint64_t joinedBytes;  // what Reelsmith wrote
};

TEST(JoinedSize, IsAboveWhatTheJoinWrote)
{
    const JoinedCase cases[] = {
        {"H.264 camera, 600 pictures and 20 s of its sound", 170394, false, 600, 960044, 1161570},
        {"H.264 camera, 3,000 pictures and 100 s of its sound", 850023, false, 3000, 4800044, 5797588},
        {"screen component, 31 pictures and sound of its own", 97856, true, 31, 32364, 39188},
        {"600 pictures with as long a sound", 477276, true, 600, 320044, 811676},
        {"sound 10 s past the pictures, in 64 KB chunks", 477276, true, 600, 480044, 971748},
        {"sound for a quarter of the pictures", 477276, true, 600, 80044, 560876},
        {"15 pictures a second and 12 kHz stereo sound", 239676, true, 300, 960044, 1206876},
        {"599 pictures and 20 s of sound: a sound chunk more", 447732, true, 599, 441044, 903132},
        {"20,000 pictures, 13 minutes", 184802076, true, 20000, 12800044, 198082076},
    };
    for (const JoinedCase& c : cases) {
        SCOPED_TRACE(c.what);
        JoinInputSizes inputs;
        inputs.videoBytes = c.videoBytes;
        inputs.videoIsAvi = c.videoIsAvi;
        inputs.pictures = c.pictures;
        inputs.soundBytes = c.soundBytes;
        const uint64_t bound = JoinedFileBytesAtMost(inputs);
        EXPECT_GE(bound, c.joinedBytes);
        EXPECT_LE(bound, c.videoBytes + c.soundBytes + 64 * c.pictures + 8192);
    }
}

}  // namespace
