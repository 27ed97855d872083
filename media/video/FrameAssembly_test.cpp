// Reassembly of coded frames from chunk records: order, loss, duplicates,
// older and newer frames, and hostile lengths, counts and identifiers; then
// the rule that decides which assembled frames are shown.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "media/video/FrameAssembly.h"

namespace {

const uint32_t DataId = 9;

// Builds a 4-byte chunk header followed by length bytes of one fill value. The vector is filled
// whole and the header then copied over its start.
std::vector<uint8_t> Record(int count, int index, size_t length, uint8_t fill)
{
    std::vector<uint8_t> record(4 + length, fill);
    VideoChunkHeader header;
    header.chunkCount = static_cast<uint8_t>(count);
    header.chunkIndex = static_cast<uint8_t>(index);
    header.length = static_cast<uint16_t>(length);
    memcpy(record.data(), &header, sizeof(header));
    return record;
}

class FrameAssemblyTest : public ::testing::Test
{
protected:
    // The fill value is the index plus 1, so a byte of the assembled frame tells which chunk it
    // came from and differs from the zeros that out starts with.
    bool Add(uint32_t sequence, int count, int index, size_t length = 100, uint32_t id = DataId)
    {
        std::vector<uint8_t> record = Record(count, index, length, static_cast<uint8_t>(index + 1));
        return assembly.AddChunk(sequence, record.data(), record.size(), id);
    }
    bool Assemble() { return assembly.Assemble(out.data(), out.size(), length, DataId); }

    FrameAssembly assembly;
    std::vector<uint8_t> out = std::vector<uint8_t>(VIDEO_FRAME_MAX_BYTES);
    size_t length = 0;
};

TEST_F(FrameAssemblyTest, LostChunkKeepsTheFrameIncompleteUntilItArrives)
{
    ASSERT_TRUE(Add(1, 3, 0));
    ASSERT_TRUE(Add(1, 3, 2));
    // Also shows that a failed attempt keeps the chunks: only the missing one is added before the
    // next try.
    EXPECT_FALSE(Assemble());
    ASSERT_TRUE(Add(1, 3, 1));
    ASSERT_TRUE(Assemble());
    // Three chunks of 100 bytes arrived in the order 0, 2, 1 but are joined by index, so byte 100
    // is the first of chunk 1 and byte 299 the last of chunk 2.
    ASSERT_EQ(300u, length);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(2, out[100]);
    EXPECT_EQ(3, out[299]);
    EXPECT_EQ(0u, assembly.GetSequence()) << "an assembled frame starts afresh";
}

TEST_F(FrameAssemblyTest, NewerFrameAbandonsTheCurrentOne)
{
    ASSERT_TRUE(Add(4, 2, 0));
    // Frame 5 uses the same entry as the chunk of frame 4 and expects one chunk where frame 4
    // expected two, so both the entries and the count must start over.
    ASSERT_TRUE(Add(5, 1, 0));
    EXPECT_FALSE(Add(4, 2, 1)) << "the rest of the abandoned frame is older now";
    ASSERT_TRUE(Assemble());
    EXPECT_EQ(100u, length);
}

// Both sides of the limit of 20, seen from frame 50: 50 - 30 = 20 keeps the frame, 50 - 29 = 21
// forgets it. The old chunk itself is refused either way.
TEST_F(FrameAssemblyTest, OlderChunks)
{
    struct Case {
        const char* what;
        uint32_t older;
        uint32_t sequenceAfter;
    } cases[] = {
        {"20 older is only dropped", 30, 50},
        {"21 older forgets the current frame", 29, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves frame 50 current, so the second needs a fresh start of its own.
        assembly.Reset();
        ASSERT_TRUE(Add(50, 2, 0));
        EXPECT_FALSE(Add(c.older, 1, 0));
        EXPECT_EQ(c.sequenceAfter, assembly.GetSequence());
    }
    // After forgetting, any later sequence starts a frame: a sender that started again is followed.
    EXPECT_TRUE(Add(3, 1, 0));
    EXPECT_TRUE(Assemble());
}

TEST_F(FrameAssemblyTest, FirstFrameWithSequenceZeroWaitsForAHigherOne)
{
    // Sequence 0 equals the value for having no frame, so the chunk is stored without counting as
    // a newer frame. The expected count stays 0 and Assemble refuses; sequence 1 then sets it.
    EXPECT_TRUE(Add(0, 1, 0));
    EXPECT_FALSE(Assemble());
    EXPECT_TRUE(Add(1, 1, 0));
    EXPECT_TRUE(Assemble());
}

TEST_F(FrameAssemblyTest, HostileChunksAreRefusedWithoutOverrun)
{
    // announced is written into the header after the record is built, while received is the number
    // of data bytes really there, so the two can disagree.
    struct Case {
        const char* what;
        int count;
        int index;
        uint16_t announced;
        size_t received;
    } cases[] = {
        {"length over 3,096", 1, 0, 3097, 3097},
        {"length at the field's maximum", 1, 0, 65535, 3096},
        {"length over the bytes received", 1, 0, 2000, 1000},
        {"chunk index 200", 201, 200, 10, 10},
        {"chunk index 255", 255, 255, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> record = Record(c.count, c.index, c.received, 0xAB);
        VideoChunkHeader header;
        memcpy(&header, record.data(), sizeof(header));
        header.length = c.announced;
        memcpy(record.data(), &header, sizeof(header));
        EXPECT_FALSE(assembly.AddChunk(7, record.data(), record.size(), DataId));
        EXPECT_FALSE(assembly.AddChunk(7, record.data(), 3, DataId)) << "shorter than a chunk header";
    }
    EXPECT_FALSE(assembly.AddChunk(7, nullptr, 0, DataId));
}

TEST_F(FrameAssemblyTest, FrameAnnouncing201ChunksNeverCompletes)
{
    // The 200 indexes that can be stored are all filled, but the frame expects 201. Assemble must
    // refuse before its loop would read an entry past the last.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Add(3, 201, i, 10));
    EXPECT_FALSE(Assemble());
}

TEST_F(FrameAssemblyTest, ChunksSummingPastTheFrameBufferAreThrownAway)
{
    // 200 full chunks are 619,200 bytes, far past the 220,000-byte frame buffer.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Add(3, 200, i, 3096));
    // The 16 extra bytes lie past the capacity given to Assemble and show whether anything was
    // written there.
    std::vector<uint8_t> guarded(VIDEO_FRAME_MAX_BYTES + 16, 0x5A);
    EXPECT_FALSE(assembly.Assemble(guarded.data(), VIDEO_FRAME_MAX_BYTES, length, DataId));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(0x5A, guarded[VIDEO_FRAME_MAX_BYTES]);
    // A count of 0 means the frame was discarded; if it were kept, each later attempt would fail
    // on the same size.
    EXPECT_EQ(0, assembly.GetExpectedCount());
}

TEST_F(FrameAssemblyTest, ChunkOfAnotherConferenceKeepsTheFrameIncomplete)
{
    ASSERT_TRUE(Add(2, 2, 0));
    // AddChunk stores the chunk whatever its identifier, and the comparison is made in Assemble.
    // Sending index 1 again with the right identifier replaces the entry and completes the frame.
    ASSERT_TRUE(Add(2, 2, 1, 100, DataId + 1));
    EXPECT_FALSE(Assemble());
    ASSERT_TRUE(Add(2, 2, 1));
    EXPECT_TRUE(Assemble());
}

TEST(FrameAcceptance, KeyFramesAlwaysDeltaFramesOnlyInSequence)
{
    // One object serves all the steps, so their order matters. The last accepted sequence stays 11
    // through both gaps, the key frame lowers it to 3, and delta 4 then follows on. With 301
    // waiting, delta 5 is dropped although it is next in sequence, because the backlog is checked
    // first.
    FrameAcceptance acceptance;
    struct Step {
        const char* what;
        int kind;
        uint32_t sequence;
        int waiting;
        FrameAcceptance::Result result;
    } steps[] = {
        {"key frame", VIDEO_FRAME_KEY, 10, 0, FrameAcceptance::Accepted},
        {"next delta", VIDEO_FRAME_DELTA, 11, 0, FrameAcceptance::Accepted},
        {"delta after a gap", VIDEO_FRAME_DELTA, 13, 0, FrameAcceptance::DroppedGap},
        {"delta after the gap still dropped", VIDEO_FRAME_DELTA, 14, 0, FrameAcceptance::DroppedGap},
        {"key frame lower than the last", VIDEO_FRAME_KEY, 3, 0, FrameAcceptance::Accepted},
        {"delta with 300 waiting", VIDEO_FRAME_DELTA, 4, 300, FrameAcceptance::Accepted},
        {"delta with 301 waiting", VIDEO_FRAME_DELTA, 5, 301, FrameAcceptance::DroppedBacklog},
        {"key frame with 301 waiting", VIDEO_FRAME_KEY, 6, 301, FrameAcceptance::Accepted},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.result, acceptance.Accept(s.kind, s.sequence, s.waiting));
    }
}

}  // namespace
