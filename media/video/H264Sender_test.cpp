// The camera H.264 path's sending without the graph: the key-frame test on
// short samples, which samples enter the send queue, the numbering of access
// units when sends fail or nobody listens, and the send queue's byte bound.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "media/video/FrameAssembly.h"
#include "media/video/H264Sender.h"
#include "media/video/VideoPacket.h"
#include "media/video/VideoPacketQueue.h"

namespace {

// Builds a sample of the given length whose first five bytes decide its kind: a four-byte start
// code, then 0x67 for a key frame or 0x41 for a delta. The rest is filler.
std::vector<uint8_t> AccessUnit(size_t length, bool key)
{
    std::vector<uint8_t> unit(length, 0x5a);
    const uint8_t start[] = {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41)};
    // A unit shorter than five bytes gets only as much of the start as fits: length 3 yields 0, 0,
    // 0 and so has no byte 4 to test.
    memcpy(unit.data(), start, length < sizeof(start) ? length : sizeof(start));
    return unit;
}

TEST(H264KeyFrame, FifthByteDecidesAndShortSamplesAreDeltas)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool key;
    } cases[] = {
        {"sequence parameter set after a start code", {0, 0, 0, 1, 0x67, 0x42}, true},
        {"exactly five bytes is long enough", {0, 0, 0, 1, 0x67}, true},
        {"slice is a delta frame", {0, 0, 0, 1, 0x41, 0x9a}, false},
        {"picture parameter set is not a key frame", {0, 0, 0, 1, 0x68}, false},
        {"four bytes must not be read past", {0, 0, 0, 1}, false},
        {"one byte must not be read past", {0x67}, false},
        {"empty sample", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly the sample's length, so reading past it is caught by tools.
        std::vector<uint8_t> exact(c.bytes);
        // data() of an empty vector may or may not be null, so null is passed explicitly to make
        // the empty case the same with every library.
        EXPECT_EQ(c.key, IsH264KeyFrame(exact.empty() ? nullptr : exact.data(), exact.size()));
    }
    // The length of 10 passes the length test, so only the null check can give false here.
    EXPECT_FALSE(IsH264KeyFrame(nullptr, 10));
}

TEST(H264SendGate, DeltasWaitForAKeyFrameAndShedUnderLoad)
{
    std::vector<uint8_t> key = AccessUnit(100, true);
    std::vector<uint8_t> delta = AccessUnit(100, false);
    // The oversize sample is a key frame on purpose: the size test must win over the key-frame
    // test.
    std::vector<uint8_t> huge = AccessUnit(H264_SAMPLE_MAX_BYTES, true);
    std::vector<uint8_t> largest = AccessUnit(H264_SAMPLE_MAX_BYTES - 1, true);
    std::vector<uint8_t> shortDelta = AccessUnit(3, false);
    struct Step {
        const char* what;
        const std::vector<uint8_t>* sample;
        int waiting;
        H264SendGate::Decision decision;
    } steps[] = {
        {"delta after load is dropped", &delta, 0, H264SendGate::Drop},
        {"short sample before any key frame is dropped", &shortDelta, 0, H264SendGate::Drop},
        {"first key frame is queued", &key, 0, H264SendGate::Queue},
        {"delta after it is queued", &delta, 1, H264SendGate::Queue},
        {"delta with 50 waiting is queued", &delta, 50, H264SendGate::Queue},
        {"delta with 51 waiting is dropped", &delta, 51, H264SendGate::Drop},
        {"following deltas stay dropped though the queue drained", &delta, 0, H264SendGate::Drop},
        {"a key frame is queued even under load", &key, 60, H264SendGate::Queue},
        {"deltas flow again", &delta, 0, H264SendGate::Queue},
        {"220,000 bytes is too large", &huge, 0, H264SendGate::Oversize},
        {"one byte less is sent", &largest, 0, H264SendGate::Queue},
    };
    // One gate runs through all the steps, so their order matters: each row starts from the flag
    // the rows before it left. The row with 51 waiting clears it, which is why the next delta is
    // dropped with nothing waiting.
    H264SendGate gate;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.decision, gate.Admit(s.sample->data(), s.sample->size(), s.waiting));
    }
    // The last step queued a key frame, so the flag is set here and the drop below can only come
    // from Reset.
    gate.Reset();
    EXPECT_EQ(H264SendGate::Drop, gate.Admit(delta.data(), delta.size(), 0)) << "a cleared queue waits for a key frame";
}

// Records what the relay was asked to send and fails chosen sends.
class RecordingRelay
{
public:
    int failAt = -1;  // index of the send that fails, -1 for none
    std::vector<std::vector<uint8_t>> packets;

    // The returned function holds a pointer to this relay, so the relay must outlive it and must
    // not be moved meanwhile. Changing failAt later also affects functions already handed out.
    H264PacketSend Sender()
    {
        return [this](const void* packet, size_t length) {
            int index = static_cast<int>(packets.size());
            const uint8_t* bytes = static_cast<const uint8_t*>(packet);
            // The packet is recorded before its result is chosen, so a failed send counts as an
            // attempt: failAt 1 leaves two packets, indexes 0 and 1.
            packets.emplace_back(bytes, bytes + length);
            // Send takes a result of 1 or more as success, so 0 stands for the failure and the
            // packet's length for a normal send.
            return index == failAt ? 0 : static_cast<int>(length);
        };
    }
    // The header lies at the front of each packet; it is copied out because a byte buffer need not
    // be aligned for the struct.
    uint32_t SequenceOf(size_t i) const
    {
        VideoPacketHeader header;
        memcpy(&header, packets[i].data(), sizeof(header));
        return header.frameSequence;
    }
};

// Camera, rotation, video data id, width and height, in the struct's order. All five values
// differ, so a mixed-up field shows in the header checks.
const H264PacketSettings kSettings = {3, 90, 0x1234, 1280, 720};

// Each case sends twice with one sender: first under the scripted condition, then without
// failures. Packets before the mark must carry number 0 and those after it number 1, whatever
// became of the first sample.
TEST(H264SampleSender, SequenceNumbering)
{
    // 3 chunks per sample: 3096 * 2 + 1 bytes.
    std::vector<uint8_t> sample = AccessUnit(2 * VIDEO_CHUNK_DATA_MAX + 1, true);
    struct Case {
        const char* what;
        bool remote;
        int failAt;
        H264SampleSender::Result result;
        size_t attempted;
    } cases[] = {
        {"all chunks sent", true, -1, H264SampleSender::Sent, 3},
        {"first send fails: the number still moves on", true, 0, H264SampleSender::SendFailed, 1},
        {"a middle send fails: later chunks are not sent, the number moves on", true, 1,
            H264SampleSender::SendFailed, 2},
        {"nobody to send to: nothing sent, the number moves on", false, -1, H264SampleSender::Sent, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H264SampleSender sender;
        RecordingRelay relay;
        relay.failAt = c.failAt;
        EXPECT_EQ(c.result, sender.Send(sample.data(), sample.size(), kSettings, c.remote, relay.Sender()));
        EXPECT_EQ(c.attempted, relay.packets.size());
        EXPECT_EQ(1u, sender.GetSequence());
        // The next access unit must not share the number of the broken one.
        relay.failAt = -1;
        // Marks where the second sample's packets begin. With nobody to send to it is 0, so the
        // first loop checks nothing and the second loop alone shows that number 0 was skipped.
        size_t before = relay.packets.size();
        sender.Send(sample.data(), sample.size(), kSettings, true, relay.Sender());
        for (size_t i = 0; i < before; ++i)
            EXPECT_EQ(0u, relay.SequenceOf(i));
        for (size_t i = before; i < relay.packets.size(); ++i)
            EXPECT_EQ(1u, relay.SequenceOf(i));
        EXPECT_EQ(2u, sender.GetSequence());
    }
}

TEST(H264SampleSender, UnsendableSamplesKeepTheNumber)
{
    H264SampleSender sender;
    RecordingRelay relay;
    // One byte beyond the frame limit. Send does not apply the gate's 220,000-byte limit itself;
    // it relies on the splitter returning no chunks.
    std::vector<uint8_t> huge = AccessUnit(VIDEO_FRAME_MAX_BYTES + 1, true);
    EXPECT_EQ(H264SampleSender::NotSendable, sender.Send(nullptr, 0, kSettings, true, relay.Sender()));
    EXPECT_EQ(H264SampleSender::NotSendable, sender.Send(huge.data(), huge.size(), kSettings, true, relay.Sender()));
    EXPECT_TRUE(relay.packets.empty());
    EXPECT_EQ(0u, sender.GetSequence());
}

TEST(H264SampleSender, PacketsCarryTheCameraPathHeaderAndReassemble)
{
    struct Case {
        const char* what;
        bool key;
        uint8_t kind;
    } cases[] = {
        {"key frame", true, VIDEO_FRAME_KEY},
        {"delta frame", false, VIDEO_FRAME_DELTA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> sample = AccessUnit(5000, c.key);
        // Starts at byte 5 so that the kind set by AccessUnit stays. The pattern repeats every 256
        // bytes, and the second chunk begins at 3096, which is 24 past a multiple of 256, so
        // swapped chunks would not compare equal.
        for (size_t i = 5; i < sample.size(); ++i)
            sample[i] = static_cast<uint8_t>(i * 13);
        H264SampleSender sender;
        RecordingRelay relay;
        // The receiver's assembly starts at sequence 0 and takes frames after it.
        RecordingRelay first;
        // This send only uses up number 0. Its packets go to a separate relay, so the assembly
        // below sees nothing but the sample numbered 1.
        sender.Send(sample.data(), sample.size(), kSettings, true, first.Sender());
        ASSERT_EQ(H264SampleSender::Sent, sender.Send(sample.data(), sample.size(), kSettings, true, relay.Sender()));
        // 5000 bytes make one full chunk of 3096 and one of 1904.
        ASSERT_EQ(2u, relay.packets.size());

        FrameAssembly assembly;
        std::vector<uint8_t> frame;
        for (const std::vector<uint8_t>& packet : relay.packets) {
            VideoPacketView view;
            ASSERT_TRUE(ReadVideoPacket(packet.data(), packet.size(), view));
            EXPECT_EQ(c.kind, view.header.frameKind);
            EXPECT_EQ(3, view.header.camera);
            EXPECT_EQ(VIDEO_SOURCE_CAMERA, view.header.source);
            EXPECT_EQ(90, view.header.rotation);
            EXPECT_EQ(0x1234u, view.header.videoDataId);
            EXPECT_EQ(5000u, view.header.rawSize);
            EXPECT_EQ(40u, view.header.format.biSize);
            EXPECT_EQ(1280, view.header.format.biWidth);
            EXPECT_EQ(720, view.header.format.biHeight);
            EXPECT_EQ(1, view.header.format.biPlanes);
            EXPECT_EQ(32, view.header.format.biBitCount);
            // Compares the bytes in memory order: 0x34363248 stored little-endian is 48 32 36 34,
            // the letters H264.
            EXPECT_EQ(0, memcmp(&view.header.format.biCompression, "H264", 4));
            EXPECT_EQ(5000u, view.header.format.biSizeImage);
            // Send never assigns this field, so a zero here shows that the header was cleared
            // first.
            EXPECT_EQ(0u, view.header.format.extra);
            EXPECT_TRUE(assembly.AddChunk(view.header.frameSequence, view.chunk, view.chunkBytes, 0x1234));
        }
        // The frame's length is known only after assembly, so the buffer starts at the largest
        // size and is then cut, which lets the vector comparison cover the length too.
        frame.resize(VIDEO_FRAME_MAX_BYTES);
        size_t length = 0;
        ASSERT_TRUE(assembly.Assemble(frame.data(), frame.size(), length, 0x1234));
        frame.resize(length);
        EXPECT_EQ(sample, frame);
    }
}

TEST(H264SendQueue, BoundedByBytesNotOnlyByCount)
{
    // Samples just under the send limit: the count bound alone would let
    // 1,001 of them (220 MB) wait.
    CVideoPacketQueue queue(H264_SEND_QUEUE_CAPACITY, H264_SEND_QUEUE_BYTES);
    std::vector<uint8_t> sample = AccessUnit(H264_SAMPLE_MAX_BYTES - 1, true);
    int accepted = 0;
    // As many pushes as the count bound alone would accept, so any refusal must come from the byte
    // bound.
    for (int i = 0; i < H264_SEND_QUEUE_CAPACITY + 1; ++i)
        accepted += queue.Push(nullptr, sample.data(), sample.size()) ? 1 : 0;
    EXPECT_LE(queue.GetBytes(), static_cast<size_t>(H264_SEND_QUEUE_BYTES));
    // 16,777,216 bytes divided by 219,999 gives 76 whole samples; a 77th would bring the total to
    // 16,939,923.
    EXPECT_EQ(static_cast<int>(H264_SEND_QUEUE_BYTES / sample.size()), accepted);
    // Small samples still reach the count bound.
    queue.Clear();
    std::vector<uint8_t> small = AccessUnit(100, false);
    for (int i = 0; i < H264_SEND_QUEUE_CAPACITY + 5; ++i)
        queue.Push(nullptr, small.data(), small.size());
    // 1,005 samples of 100 bytes come nowhere near the byte bound, so the count decides: 1,001
    // remain, one more than the capacity passed in.
    EXPECT_EQ(H264_SEND_QUEUE_CAPACITY + 1, queue.GetCount());
}

}  // namespace
