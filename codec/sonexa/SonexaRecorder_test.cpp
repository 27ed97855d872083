// The two-way recorder: the mixing table, the pairing of captured and played
// blocks, and the WAV file it writes (its header sizes; Python's wave module
// reads it in sonexarecorder_wav).
#include "codec/sonexa/RecorderMix.h"
#include "codec/sonexa/TwoWayRecorder.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sonexa::PairBlocks;
using sonexa::RecorderBlock;
using Bytes = std::vector<uint8_t>;

// Fills the block with one repeated 16-bit sample; the last byte of an odd length stays zero.
Bytes Samples16(int16_t value, size_t bytes)
{
    Bytes block(bytes);
    for (size_t i = 0; i + 1 < bytes; i += 2)
        std::memcpy(&block[i], &value, 2);
    return block;
}

// The block must hold at least two bytes; memcpy avoids reading an int16_t through a byte pointer.
int16_t First16(const Bytes& block)
{
    int16_t value;
    std::memcpy(&value, block.data(), 2);
    return value;
}

struct MixCase
{
    const char* fault;
    int16_t capture;
    int16_t playback;
    int16_t mixed;
};

// Worked rows: 12345 - 345 = 12000, times 0.85 is 10200; 1 + 2 = 3 gives 2.55, cut to 2; 30000 +
// 30000 gives 51000, limited to 32767. The whole results are there because 0.85 has no exact
// binary form, so a product can land just under the whole number and lose one when cut.
const MixCase kMixes[] = {
    {"(a + b) x 0.85", 10000, 10000, 17000},
    {"a whole result is not truncated one short", 1000, 1000, 1700},
    {"a whole negative result neither", -10000, -10000, -17000},
    {"nor a small negative one", -1000, -1000, -1700},
    {"mixed signs", 12345, -345, 10200},
    {"the fraction is dropped toward zero", 1, 2, 2},
    {"negative fractions toward zero too", -1, -2, -2},
    {"the top is limited, not wrapped", 30000, 30000, 32767},
    {"the bottom is limited, not wrapped", -30000, -30000, -32768},
};

TEST(SonexaRecorderMix, MixingTable)
{
    for (const MixCase& c : kMixes) {
        Bytes capture = Samples16(c.capture, 320);
        // MixBlocks changes its first argument in place; the last one is the block align, 2 for
        // 16-bit mono.
        sonexa::MixBlocks(capture, Samples16(c.playback, 320), 2);
        EXPECT_EQ(c.mixed, First16(capture)) << c.fault;
        EXPECT_EQ(Samples16(c.mixed, 320), capture) << c.fault << ": not every sample";
    }
    // (200 + 100) / 2 = 150, without the 0.85 of the 16-bit mix.
    Bytes eight(100, 200);
    sonexa::MixBlocks(eight, Bytes(100, 100), 1);
    EXPECT_EQ(Bytes(100, 150), eight) << "8-bit blocks mix to the mean of the two";
    // Mixing would have made 170 of each sample, so an unchanged 100 shows that nothing was done.
    Bytes wide = Samples16(100, 24);
    sonexa::MixBlocks(wide, Samples16(100, 24), 4);
    EXPECT_EQ(Samples16(100, 24), wide) << "other block aligns must stay as captured";
}

// A played block is used up by the captured block it meets, even when their lengths differ and
// nothing is mixed. So the 160-byte block leaves the first capture at 1000, the second becomes
// (1000 + 1000) x 0.85 = 1700, and the third finds no partner.
TEST(SonexaRecorderMix, CapturedBlocksPairWithTheOldestPlayedBlock)
{
    std::deque<RecorderBlock> capture;
    std::deque<RecorderBlock> playback;
    capture.push_back({Samples16(1000, 320)});
    capture.push_back({Samples16(1000, 320)});
    capture.push_back({Samples16(1000, 320)});
    playback.push_back({Samples16(1000, 160)});
    playback.push_back({Samples16(1000, 320)});
    std::vector<RecorderBlock> output;
    PairBlocks(capture, playback, 2, output);
    ASSERT_EQ(3u, output.size());
    EXPECT_EQ(1000, First16(output[0].bytes)) << "a 160-byte played block was mixed into 320 captured bytes";
    EXPECT_EQ(1700, First16(output[1].bytes)) << "the short played block was not consumed";
    EXPECT_EQ(1000, First16(output[2].bytes)) << "a captured block without a partner was changed";
    EXPECT_TRUE(capture.empty());

    // Played blocks left over wait for later captures.
    playback.push_back({Samples16(2000, 320)});
    playback.push_back({Samples16(3000, 320)});
    // A silent capture shows which block it met: the older one gives 2000 x 0.85 = 1700, the newer
    // one would give 2550.
    capture.push_back({Samples16(0, 320)});
    // Emptied so that output[0] below belongs to the second call.
    output.clear();
    PairBlocks(capture, playback, 2, output);
    EXPECT_EQ(1700, First16(output[0].bytes));
    EXPECT_EQ(1u, playback.size());
}

TEST(SonexaRecorderMix, LongBuffersAreCutIntoBlocks)
{
    // 2500 bytes are cut as 1024 + 1024 + 452: the last block is shorter, not padded.
    Bytes buffer(2500, 7);
    std::vector<RecorderBlock> blocks = sonexa::SplitIntoBlocks(buffer.data(), buffer.size());
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ(1024u, blocks[0].bytes.size());
    EXPECT_EQ(452u, blocks[2].bytes.size());
}

std::wstring TestPath(const wchar_t* name)
{
    return testsupport::TestFolder() + L"\\" + name;
}

// Cuts each wide character to one char, so the test folder's path has to be plain ASCII.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Gives an empty vector when the file cannot be opened, so callers check the size before they read
// a field.
Bytes ReadAll(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The recorder writes its sizes low byte first, which is how a little-endian machine reads them
// here. The caller makes sure that four bytes exist at the offset.
uint32_t At32(const Bytes& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
}

TEST(SonexaRecorder, StoppingWritesWaitingBlocksAndPatchesTheHeader)
{
    // The file sonexarecorder_wav opens with Python's wave module.
    std::string path = Narrow(TestPath(L"sonexarecorder.wav"));
    sonexa::TwoWayRecorder recorder;
    sonexa::RecorderFormat format;
    // Taken before Start, and read again after Stop, so the measured time covers the whole
    // recording and can serve as the upper limit for the silence.
    const DWORD started = GetTickCount();
    ASSERT_TRUE(recorder.Start(format, path.c_str()));
    // The refusal comes before Start changes anything, so the running recording goes on
    // undisturbed.
    EXPECT_FALSE(recorder.Start(format, path.c_str())) << "a second recording started";
    for (int i = 0; i < 5; ++i) {
        // Each captured block has its own level, 1000 to 5000, against a played 1000: the first
        // mixes to 1700, the second to 2550.
        recorder.PutCapture(Samples16(static_cast<int16_t>(1000 * (i + 1)), 320).data(), 320);
        recorder.PutPlayback(Samples16(1000, 320).data(), 320);
    }
    recorder.Stop();
    const DWORD elapsedMs = GetTickCount() - started;
    EXPECT_FALSE(recorder.Recording());

    // The five blocks, mixed; the recording lasts as long as it ran, so a
    // machine slower than the blocks' 50 ms adds silence up to the stop.
    Bytes file = ReadAll(TestPath(L"sonexarecorder.wav"));
    ASSERT_GE(file.size(), 44u + 5 * 320);
    const size_t silence = file.size() - (44 + 5 * 320);
    // The extra 20 ms allow for the coarse steps of GetTickCount.
    EXPECT_LE(silence, (elapsedMs + 20) * format.bytesPerSec / 1000) << "more silence than the recording's time";
    for (size_t at = 44 + 5 * 320; at < file.size(); ++at)
        ASSERT_EQ(0, file[at]) << "not silence at byte " << at;
    EXPECT_EQ(0, std::memcmp(file.data(), "RIFF", 4));
    // The sound starts at byte 44. With no added silence the data size is 1600 and the RIFF size
    // 1636.
    EXPECT_EQ(file.size() - 44, At32(file, 40)) << "data size";
    EXPECT_EQ(At32(file, 40) + 36, At32(file, 4)) << "RIFF size is not data + 36";
    int16_t firstMixed;
    std::memcpy(&firstMixed, &file[44], 2);
    EXPECT_EQ(1700, firstMixed);
    for (int block = 1; block < 5; ++block) {
        int16_t mixed;
        // Offset 318 is the last sample of a 320-byte block, so a block that was cut short or
        // filled up with silence shows too.
        std::memcpy(&mixed, &file[44 + 320 * block + 318], 2);
        EXPECT_NE(0, mixed) << "block " << block << " is silence";
    }
}

// Each writer pass moves the waiting blocks to the output, which is written only when it holds
// more than twenty. A pass that falls between the puts therefore only delays the write, and all 21
// blocks go out together.
TEST(SonexaRecorder, ABurstIsWrittenOnceMoreThanTwentyBlocksWait)
{
    std::wstring wide = TestPath(L"sonexarecorder_burst.wav");
    std::string path = Narrow(wide);
    sonexa::TwoWayRecorder recorder;
    ASSERT_TRUE(recorder.Start(sonexa::RecorderFormat(), path.c_str()));
    for (int i = 0; i < 21; ++i)
        recorder.PutCapture(Samples16(5, 320).data(), 320);
    // The writer passes every 30 ms: the burst and its patched header follow.
    uint32_t patched = 0;
    // Waits about three seconds at most; a data size of zero counts as not written yet. The file
    // can be read meanwhile because the recorder shuts out only other writers.
    for (int wait = 0; wait < 300 && patched == 0; ++wait) {
        Sleep(10);
        Bytes file = ReadAll(wide);
        if (file.size() >= 44)
            patched = At32(file, 40);
    }
    // Checked before Stop, whose own final write would otherwise hide a missing burst.
    EXPECT_EQ(21u * 320, patched) << "an interrupted recording would not be a valid WAV up to its last burst";
    recorder.Stop();
}

TEST(SonexaRecorder, APathThatCannotBeCreatedIsRefused)
{
    // Opening a file creates no folders, so Start fails before it makes the writer thread. Stop
    // then finds neither thread nor file and just returns false.
    sonexa::TwoWayRecorder recorder;
    EXPECT_FALSE(recorder.Start(sonexa::RecorderFormat(), "Z:\\no\\such\\folder\\x.wav"));
    EXPECT_FALSE(recorder.Recording());
    recorder.Stop();
}

}  // namespace
