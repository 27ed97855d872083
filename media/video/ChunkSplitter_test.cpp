// Chunking of a coded frame and the packet format the chunks travel in: the
// round trip through FrameAssembly, the boundaries of the 3,096-byte chunks,
// and frames that no receiver can assemble.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "media/video/ChunkSplitter.h"
#include "media/video/FrameAssembly.h"
#include "media/video/VideoPacket.h"

namespace {

// The second term shifts the sequence, which would otherwise repeat after 256 bytes. Byte 0 is 0
// and byte 3,096 is 180, so a chunk copied from the wrong offset does not match.
std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> data(length);
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return data;
}

// Sender and receiver copy these structs to and from packets byte for byte, so the memory layout
// is the packet format. Moving a field would break the exchange with a peer built with the old
// layout.
TEST(VideoPacketFormat, FieldsSitAtTheirWireOffsets)
{
    EXPECT_EQ(0u, offsetof(VideoPacketHeader, frameKind));
    EXPECT_EQ(1u, offsetof(VideoPacketHeader, camera));
    EXPECT_EQ(2u, offsetof(VideoPacketHeader, source));
    EXPECT_EQ(3u, offsetof(VideoPacketHeader, rotation));
    EXPECT_EQ(4u, offsetof(VideoPacketHeader, videoDataId));
    EXPECT_EQ(8u, offsetof(VideoPacketHeader, rawSize));
    EXPECT_EQ(12u, offsetof(VideoPacketHeader, format));
    EXPECT_EQ(56u, offsetof(VideoPacketHeader, frameSequence));
    EXPECT_EQ(60u, offsetof(VideoPacketHeader, chunkRecordLength));
    EXPECT_EQ(2u, offsetof(VideoChunkHeader, length));
    // 64 bytes of packet header, 4 of chunk header and 3,096 of data.
    EXPECT_EQ(3164, VIDEO_PACKET_MAX);
}

TEST(ChunkSplitter, ChunkBoundaries)
{
    // lastData is the size of the final chunk. For the largest frame, 71 full chunks cover 219,816
    // bytes and leave 184 for the 72nd.
    struct Case {
        const char* what;
        size_t length;
        int chunks;
        size_t lastData;
    } cases[] = {
        {"empty frame sends nothing", 0, 0, 0},
        {"one byte", 1, 1, 1},
        {"exactly one full chunk", 3096, 1, 3096},
        {"one byte past a chunk", 3097, 2, 1},
        {"largest frame a receiver holds", 220000, 72, 220000 - 71 * 3096},
        {"one byte past the receiver's buffer is dropped", 220001, 0, 0},
        {"past the 8-bit chunk count is dropped", 256 * 3096 + 1, 0, 0},
        {"past the splitter's old buffer is dropped", 1048576, 0, 0},
    };
    ChunkSplitter splitter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> frame = Pattern(c.length);
        ASSERT_EQ(c.chunks, splitter.Split(c.length, frame.data()));
        ASSERT_EQ(c.chunks, VideoChunkCountFor(c.length));
        uint8_t record[VIDEO_CHUNK_RECORD_MAX];
        size_t length = 0;
        size_t offset = 0;
        for (int i = 0; i < c.chunks; ++i) {
            ASSERT_TRUE(splitter.NextChunk(i, record, length));
            VideoChunkHeader header;
            memcpy(&header, record, sizeof(header));
            EXPECT_EQ(c.chunks, header.chunkCount);
            EXPECT_EQ(i, header.chunkIndex);
            // Chunks before the last are full, which lets the offset be found from the index
            // alone.
            size_t expected = i + 1 < c.chunks ? 3096 : c.lastData;
            ASSERT_EQ(expected, header.length);
            ASSERT_EQ(expected + 4, length);
            EXPECT_EQ(0, memcmp(record + 4, frame.data() + offset, expected));
            offset += expected;
        }
        // The first index past the end is refused and the length set to 0. For a refused frame the
        // count is 0, so this also shows that index 0 is not available.
        EXPECT_FALSE(splitter.NextChunk(c.chunks, record, length));
        EXPECT_EQ(0u, length);
        EXPECT_FALSE(splitter.NextChunk(-1, record, length));
    }
}

// A frame cut by the sender and put together by the receiver, with chunk
// records carried in packets the way they travel.
class ChunkRoundTrip : public ::testing::Test
{
protected:
    // Builds the packets by hand in the same layout as SendChunks, but keeps them, so that a test
    // can reorder, repeat or shorten them.
    std::vector<std::vector<uint8_t>> Packets(const std::vector<uint8_t>& frame, uint32_t sequence)
    {
        std::vector<std::vector<uint8_t>> packets;
        int count = splitter.Split(frame.size(), frame.data());
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> packet(VIDEO_PACKET_MAX);
            VideoPacketHeader header = {};
            header.frameKind = VIDEO_FRAME_KEY;
            header.videoDataId = 77;
            header.frameSequence = sequence;
            size_t length = 0;
            splitter.NextChunk(i, packet.data() + VIDEO_PACKET_HEADER_SIZE, length);
            header.chunkRecordLength = static_cast<uint32_t>(length);
            memcpy(packet.data(), &header, sizeof(header));
            // Drops the unused tail. A chunk with 500 data bytes leaves a packet of 64 + 4 + 500 =
            // 568 bytes.
            packet.resize(VIDEO_PACKET_HEADER_SIZE + length);
            packets.push_back(packet);
        }
        return packets;
    }

    // Takes the receiver's path: the packet is parsed first, then its chunk is stored. False can
    // come from either step.
    bool Feed(const std::vector<uint8_t>& packet)
    {
        VideoPacketView view;
        if (!ReadVideoPacket(packet.data(), packet.size(), view))
            return false;
        return assembly.AddChunk(view.header.frameSequence, view.chunk, view.chunkBytes, view.header.videoDataId);
    }

    ChunkSplitter splitter;
    FrameAssembly assembly;
    std::vector<uint8_t> out = std::vector<uint8_t>(VIDEO_FRAME_MAX_BYTES);
};

TEST_F(ChunkRoundTrip, ChunksInAnyOrderGiveTheFrameBack)
{
    std::vector<uint8_t> frame = Pattern(3 * 3096 + 500);
    // The sequence must be above 0, because FrameAssembly uses 0 for having no frame.
    std::vector<std::vector<uint8_t>> packets = Packets(frame, 5);
    ASSERT_EQ(4u, packets.size());
    size_t length = 0;
    // Chunk 1 is held back. The failed Assemble calls in between must keep the chunks already
    // stored, or the last one could not complete the frame.
    for (int i : {2, 0, 3}) {
        ASSERT_TRUE(Feed(packets[i]));
        EXPECT_FALSE(assembly.Assemble(out.data(), out.size(), length, 77)) << "incomplete after chunk " << i;
    }
    // The repeat overwrites the entry of its own index, so its bytes are not counted twice in the
    // assembled length.
    ASSERT_TRUE(Feed(packets[3])) << "a duplicated chunk is stored again";
    ASSERT_TRUE(Feed(packets[1]));
    ASSERT_TRUE(assembly.Assemble(out.data(), out.size(), length, 77));
    ASSERT_EQ(frame.size(), length);
    EXPECT_EQ(0, memcmp(frame.data(), out.data(), length));
}

TEST_F(ChunkRoundTrip, TruncatedPacketsAreNotStored)
{
    // 5,000 bytes make two chunks, so the first packet is a full one of 3,164 bytes and the last
    // case below cuts it to 3,163.
    std::vector<uint8_t> frame = Pattern(5000);
    std::vector<std::vector<uint8_t>> packets = Packets(frame, 5);
    struct Case {
        const char* what;
        size_t keep;
    } cases[] = {
        {"header only", 64},
        {"half a chunk header", 66},
        {"chunk header without its data", 68},
        {"data cut short by one byte", 64 + 4 + 3095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> cut(packets[0].begin(), packets[0].begin() + c.keep);
        EXPECT_FALSE(Feed(cut));
    }
}

}  // namespace
