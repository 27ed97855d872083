// The check of a joined file before the recording's inputs are deleted: a
// join that holds the video's pictures and the sounds' samples, each in its
// format, passes; one that lost a stream, a frame, a sound block or a format,
// or whose walk found a fault, keeps the inputs.
#include "reelsmith/JoinedCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Copies by the string's length, so zero bytes inside it survive. A literal that holds zeros must
// therefore be made a std::string with its length given, or it would end at the first of them.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// 8 kHz 16-bit mono PCM, as the recorders write it.
const std::string kPcm("\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0", 16);

// Inputs and the facts of a joined file that agree, so that CheckJoinedAvi passes them as built
// and a case needs to spoil just one thing. The picture format ends in nonzero bytes on purpose:
// cut from 40 bytes to 39 it loses a 'v', which SameFormat refuses, while four zero bytes added at
// its end are let pass.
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
        // 20000 blocks of 2 bytes each, which is the 40000 indexed bytes of the joined sound
        // stream below.
        inputs.sounds = {{Bytes(kPcm), 20000}};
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
        // Must equal the block size in kPcm, 2 bytes (one 16-bit sample of one channel), or the
        // check gives SoundChanged.
        samples.sampleSize = 2;
        samples.indexEntries = 25;
        samples.indexedBytes = 40000;
        samples.format = Bytes(kPcm + std::string(2, '\0'));  // the library writes the extra bytes' count
        joined.streams = {pictures, samples};
    }

    // A second sound, the video input's own: 44.1 kHz stereo, 100 blocks.
    void AddOwnSound()
    {
        // The same 16-byte layout as kPcm: 2 channels, 0xAC44 = 44100 samples a second, 4 bytes a
        // block, and 44100 * 4 = 176400 = 0x2B110 bytes a second.
        const std::string stereo("\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0", 16);
        inputs.sounds.push_back({Bytes(stereo), 100});
        AviStreamFacts samples;
        samples.type = FourCc("auds");
        samples.sampleSize = 4;
        // 100 blocks of 4 bytes. The stream's length and index entries stay unset, as the check
        // reads neither for a sound.
        samples.indexedBytes = 400;
        samples.format = Bytes(stereo);
        joined.streams.push_back(samples);
    }
};

// Each case spoils a Join that would pass and names the fault expected. As the check stops at its
// first fault, a case shows that the steps before that one still passed. The sound format cut to
// 15 bytes loses only a zero byte, which SameFormat forgives, so its fault comes from
// ReadSoundFormat.
TEST(JoinedCheck, KeepsTheInputsUnlessTheJoinHoldsThemWhole)
{
    const struct
    {
        const char* what;
        // May alter the inputs as well as the joined facts; the case with a last picture of
        // another coding sets both alike, so that comparing them finds nothing and
        // CheckPictureStream has to refuse it.
        std::function<void(Join&)> change;
        // False empties the list of sounds joined but leaves the sound stream in the joined facts.
        // The case of the video alone therefore removes that stream itself, and the case of a
        // sound stream not joined leaves it there to be found.
        bool withSound;
        // Handed to the check as it is, since no file is walked here; the facts beside it stay
        // good, so a fault in it must be enough by itself.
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
        {"the video's own sound after the sound's", [](Join& j) { j.AddOwnSound(); }, true, AviSegmentFault::None,
         JoinedFault::None},
        {"the video's own sound lost",
         [](Join& j) {
             j.AddOwnSound();
             // Two streams are left where 1 + 2 are due, so the count alone gives the fault.
             j.joined.streams.pop_back();
         },
         true, AviSegmentFault::None, JoinedFault::StreamsChanged},
        {"a block of the video's own sound lost",
         [](Join& j) {
             j.AddOwnSound();
             // One block of 4 bytes: 396 are left where 100 * 4 = 400 are due.
             j.joined.streams[2].indexedBytes -= 4;
         },
         true, AviSegmentFault::None, JoinedFault::SoundChanged},
        {"the two sounds swapped",
         [](Join& j) {
             j.AddOwnSound();
             // The count and types still fit, but stream 1 now holds stereo where the first input
             // is mono, and formats are compared before bytes.
             std::swap(j.joined.streams[1], j.joined.streams[2]);
         },
         true, AviSegmentFault::None, JoinedFault::SoundFormatChanged},
        {"a third stream of pictures",
         [](Join& j) {
             j.AddOwnSound();
             // The count is still 3, so only the loop over the types after the first stream can
             // find this.
             j.joined.streams[2].type = FourCc("vids");
         },
         true, AviSegmentFault::None, JoinedFault::StreamsChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Join join;
        // Done before the change, so that a case's change has the last word on both sides.
        if (!c.withSound)
            join.inputs.sounds.clear();
        c.change(join);
        // Compared as int so that a failure prints the number of each fault.
        EXPECT_EQ(int(c.fault), int(CheckJoinedAvi(c.walk, join.joined, join.inputs)));
    }
}

// A video input's own sound is carried into the joined file when the join
// can hold it whole and check it: the first sound stream with data, of a
// format players decode, counted in its blocks. Any other stream with data
// is not carried, and the input is then not all in the joined file.
TEST(JoinedCheck, TheVideosOwnSoundCarried)
{
    // Sets the four facts that OwnSoundToCarry reads and leaves the others at their defaults. The
    // type is taken as an array of 5: four characters and the closing zero.
    auto stream = [](const char (&type)[5], const std::string& format, uint32_t sampleSize, uint64_t bytes) {
        AviStreamFacts facts;
        facts.type = FourCc(type);
        facts.format = Bytes(format);
        facts.sampleSize = sampleSize;
        facts.indexedBytes = bytes;
        return facts;
    };
    // Zeros will do for the format, as OwnSoundToCarry does not read that of pictures. The 9000
    // bytes matter when the stream is used twice: the first is passed over, the second counts as
    // data not carried.
    const AviStreamFacts pictures = stream("vids", std::string(40, '\0'), 0, 9000);
    const AviStreamFacts pcm = stream("auds", kPcm, 2, 16000);
    std::string mp3 = kPcm;
    // The format tag becomes 0x0055, MP3, and the other fields stay those of PCM.
    mp3[0] = 0x55;
    const struct
    {
        const char* what;
        std::vector<AviStreamFacts> streams;
        // Counted over all the streams, not over the sounds: 1 after the pictures, 0 when the
        // sound comes first.
        int carried;
        // False as soon as one more stream has data, even if a sound is carried: 10 bytes of text
        // are enough, while a sound stream of 0 bytes leaves it true.
        bool everyStream;
    } cases[] = {
        {"pictures alone", {pictures}, -1, true},
        {"pictures and sound", {pictures, pcm}, 1, true},
        {"sound before the pictures", {pcm, pictures}, 0, true},
        {"a sound stream without data", {pictures, stream("auds", kPcm, 2, 0)}, -1, true},
        {"two sound streams with data", {pictures, pcm, pcm}, 1, false},
        {"MP3 sound", {pictures, stream("auds", mp3, 1, 4000)}, -1, false},
        {"sound counted by the byte", {pictures, stream("auds", kPcm, 1, 16000)}, -1, false},
        {"a text stream with data", {pictures, pcm, stream("txts", "", 0, 10)}, 1, false},
        {"a second picture stream with data", {pictures, pictures}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AviSegmentFacts segment;
        segment.streams = c.streams;
        // Starts false, so the cases that expect true also show that the call sets it.
        bool everyStream = false;
        EXPECT_EQ(c.carried, OwnSoundToCarry(segment, everyStream));
        EXPECT_EQ(c.everyStream, everyStream);
    }
}

}  // namespace
