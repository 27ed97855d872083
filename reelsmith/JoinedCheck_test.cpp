// The check of a joined file before the recording's inputs are deleted: a
// join that holds the video's pictures and the sound's samples, each in its
// format, passes; one that lost a stream, a frame, a sound block or a format,
// or whose walk found a fault, keeps the inputs.
#include "reelsmith/JoinedCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// 8 kHz 16-bit mono PCM, as the recorders write it.
const std::string kPcm("\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0", 16);

struct Join
{
    JoinedInputs inputs;
    AviSegmentFacts joined;

    Join()
    {
        // A 64x48 H.264 picture format, its biSizeImage bytes 'v'.
        inputs.videoFormat = Bytes(std::string("\x28\0\0\0\x40\0\0\0\x30\0\0\0\x01\0\x18\0H264", 20) +
                                   std::string(20, 'v'));
        inputs.frames = 25;
        inputs.firstPicture = Bytes(std::string("\0\0\0\x01\x67", 5));
        inputs.lastPicture = Bytes(std::string("\0\0\0\x01\x41", 5));
        inputs.soundFormat = Bytes(kPcm);
        inputs.soundBlocks = 20000;
        AviStreamFacts pictures;
        pictures.type = FourCc("vids");
        pictures.length = 25;
        pictures.indexEntries = 25;
        pictures.format = inputs.videoFormat;
        pictures.firstData = inputs.firstPicture;
        pictures.lastData = inputs.lastPicture;
        pictures.smallestData = 100;
        pictures.largestData = 900;
        AviStreamFacts samples;
        samples.type = FourCc("auds");
        samples.length = 25;  // Wine's library counts chunks there
        samples.sampleSize = 2;
        samples.indexEntries = 25;
        samples.indexedBytes = 40000;
        samples.format = Bytes(kPcm + std::string(2, '\0'));  // the library writes the extra bytes' count
        joined.streams = {pictures, samples};
    }
};

TEST(JoinedCheck, KeepsTheInputsUnlessTheJoinHoldsThemWhole)
{
    const struct
    {
        const char* what;
        std::function<void(Join&)> change;
        bool withSound;
        AviSegmentFault walk;
        JoinedFault fault;
    } cases[] = {
        {"as joined", [](Join&) {}, true, AviSegmentFault::None, JoinedFault::None},
        {"the video alone", [](Join& j) { j.joined.streams.pop_back(); }, false, AviSegmentFault::None,
         JoinedFault::None},
        {"a sound format with extra bytes", [](Join& j) { j.joined.streams[1].format[16] = 1; }, true,
         AviSegmentFault::None, JoinedFault::SoundFormatChanged},
        {"a walk that found no index", [](Join&) {}, true, AviSegmentFault::NoIndex, JoinedFault::NotWhole},
        {"a walk that found a chunk outside", [](Join&) {}, true, AviSegmentFault::ChunkOutside,
         JoinedFault::NotWhole},
        {"the sound stream lost", [](Join& j) { j.joined.streams.pop_back(); }, true, AviSegmentFault::None,
         JoinedFault::StreamsChanged},
        {"a sound stream not joined", [](Join&) {}, false, AviSegmentFault::None, JoinedFault::StreamsChanged},
        {"the streams swapped", [](Join& j) { std::swap(j.joined.streams[0], j.joined.streams[1]); }, true,
         AviSegmentFault::None, JoinedFault::StreamsChanged},
        {"no streams", [](Join& j) { j.joined.streams.clear(); }, false, AviSegmentFault::None,
         JoinedFault::StreamsChanged},
        {"no picture format", [](Join& j) { j.joined.streams[0].format.clear(); }, true, AviSegmentFault::None,
         JoinedFault::VideoFormatChanged},
        {"another picture format", [](Join& j) { j.joined.streams[0].format[20] = 'x'; }, true,
         AviSegmentFault::None, JoinedFault::VideoFormatChanged},
        {"a picture format cut short", [](Join& j) { j.joined.streams[0].format.resize(39); }, true,
         AviSegmentFault::None, JoinedFault::VideoFormatChanged},
        {"a picture format with zero bytes more", [](Join& j) { j.joined.streams[0].format.resize(44); }, true,
         AviSegmentFault::None, JoinedFault::None},
        {"a frame lost", [](Join& j) { j.joined.streams[0].length = 24; }, true, AviSegmentFault::None,
         JoinedFault::FramesChanged},
        {"another sound rate", [](Join& j) { j.joined.streams[1].format[4] = 0x41; }, true, AviSegmentFault::None,
         JoinedFault::SoundFormatChanged},
        {"a sound format cut short", [](Join& j) { j.joined.streams[1].format.resize(15); }, true,
         AviSegmentFault::None, JoinedFault::SoundFormatChanged},
        // Pictures counted in bytes, or from another than the first, are no longer the frames joined.
        {"pictures counted by the byte", [](Join& j) { j.joined.streams[0].sampleSize = 1; }, true,
         AviSegmentFault::None, JoinedFault::FramesChanged},
        {"pictures from 1", [](Join& j) { j.joined.streams[0].start = 1; }, true, AviSegmentFault::None,
         JoinedFault::FramesChanged},
        {"another first picture", [](Join& j) { j.joined.streams[0].firstData[4] = 0x68; }, true,
         AviSegmentFault::None, JoinedFault::FramesChanged},
        {"another last picture", [](Join& j) { j.joined.streams[0].lastData[4] = 0x61; }, true,
         AviSegmentFault::None, JoinedFault::FramesChanged},
        {"a last picture of another coding, as the input's",
         [](Join& j) { j.inputs.lastPicture = j.joined.streams[0].lastData = Bytes("\xFF\xD8\xFF"); }, true,
         AviSegmentFault::None, JoinedFault::FramesChanged},
        {"a frame's index entry lost", [](Join& j) { j.joined.streams[0].indexEntries = 24; }, true,
         AviSegmentFault::None, JoinedFault::FramesChanged},
        {"a sound block lost", [](Join& j) { j.joined.streams[1].indexedBytes = 39998; }, true,
         AviSegmentFault::None, JoinedFault::SoundChanged},
        {"sound counted in other units", [](Join& j) { j.joined.streams[1].sampleSize = 1; }, true,
         AviSegmentFault::None, JoinedFault::SoundChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Join join;
        c.change(join);
        if (!c.withSound)
            join.inputs.soundFormat.clear();
        EXPECT_EQ(int(c.fault), int(CheckJoinedAvi(c.walk, join.joined, join.inputs)));
    }
}

}  // namespace
