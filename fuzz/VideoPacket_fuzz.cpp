// Video packets both ways. Any packets read and assembled as remote
// reception does stay inside their bytes, and an assembled frame is shown
// only as the acceptance rule allows; any coded frame sent by the camera
// H.264 path comes back whole, whatever order its chunks arrive in; and the
// send queue admits samples by their size, kind and the queue's length.
#include "media/video/FrameAssembly.h"
#include "media/video/H264Sender.h"
#include "media/video/VideoPacket.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

#include <algorithm>

namespace {

typedef std::vector<uint8_t> Bytes;

// The assembly, the sender and the frame buffer hold several hundred
// kilobytes each: they are made once and reset for every input.
FrameAssembly& Assembly()
{
    static FrameAssembly assembly;
    assembly.Reset();
    return assembly;
}

Bytes& FrameBuffer()
{
    static Bytes frame(VIDEO_FRAME_MAX_BYTES);
    return frame;
}

// Whether an assembled frame is shown: a key frame always; a delta frame
// only right after the last frame shown and while at most 300 packets wait;
// a frame not shown leaves the last one shown as it was.
void CheckAcceptance(FrameAcceptance& acceptance, int kind, uint32_t sequence, int waiting)
{
    const uint32_t last = acceptance.GetLast();
    const FrameAcceptance::Result result = acceptance.Accept(kind, sequence, waiting);
    if (kind == VIDEO_FRAME_KEY)
        FUZZ_CHECK(result == FrameAcceptance::Accepted);
    else if (waiting > FrameAcceptance::BacklogPackets)
        FUZZ_CHECK(result == FrameAcceptance::DroppedBacklog);
    else
        FUZZ_CHECK(result == (sequence == last + 1 ? FrameAcceptance::Accepted : FrameAcceptance::DroppedGap));
    FUZZ_CHECK(acceptance.GetLast() == (result == FrameAcceptance::Accepted ? sequence : last));
}

void ReceiveHostile(const Bytes& bytes, FuzzedDataProvider& choices)
{
    FrameAcceptance acceptance;
    FrameAssembly& assembly = Assembly();
    // A small output buffer is one allocation of its size, so writing past it shows.
    size_t capacity = choices.ConsumeBool() ? VIDEO_FRAME_MAX_BYTES : choices.ConsumeIntegralInRange<size_t>(0, 8000);
    Bytes small(capacity < VIDEO_FRAME_MAX_BYTES ? capacity : 0);
    uint8_t* out = small.empty() ? FrameBuffer().data() : small.data();
    size_t at = 0;
    for (size_t piece : PieceLengths(choices, bytes.size(), VIDEO_PACKET_MAX + 8)) {
        Bytes packet(bytes.begin() + at, bytes.begin() + at + piece);
        at += piece;
        VideoPacketView view;
        if (!ReadVideoPacket(packet.data(), packet.size(), view))
            continue;
        FUZZ_CHECK(view.chunk == packet.data() + VIDEO_PACKET_HEADER_SIZE);
        FUZZ_CHECK(view.chunkBytes <= packet.size() - VIDEO_PACKET_HEADER_SIZE);
        FUZZ_CHECK(view.chunkBytes <= view.header.chunkRecordLength && view.chunkBytes <= VIDEO_CHUNK_RECORD_MAX);
        // The chunk record in an allocation of its own: nothing past it is read.
        Bytes record(view.chunk, view.chunk + view.chunkBytes);
        VideoChunkHeader chunk;
        const uint8_t* data = nullptr;
        if (ReadVideoChunk(record.data(), record.size(), chunk, data))
            FUZZ_CHECK(data == record.data() + 4 && chunk.length <= VIDEO_CHUNK_DATA_MAX
                       && chunk.length <= record.size() - 4);
        assembly.AddChunk(view.header.frameSequence, record.data(), record.size(), view.header.videoDataId);
        size_t length = 0;
        if (assembly.Assemble(out, capacity, length, view.header.videoDataId)) {
            FUZZ_CHECK(length <= capacity);
            CheckAcceptance(acceptance, view.header.frameKind, view.header.frameSequence,
                            choices.ConsumeIntegralInRange<int>(0, 2 * FrameAcceptance::BacklogPackets));
        }
    }
}

// Samples of the camera's H.264 path offered to the send queue: too large
// ones never; key frames always; a delta frame only while the queue holds
// at most 50 samples and no sample was dropped since the last key frame.
void AdmitSamples(const Bytes& bytes, FuzzedDataProvider& choices)
{
    static Bytes large(H264_SAMPLE_MAX_BYTES + 16);
    H264SendGate gate;
    bool keyQueued = false;
    size_t at = 0;
    for (size_t piece : PieceLengths(choices, bytes.size(), 64)) {
        // The sample begins with the piece; a choice claims it larger, up to past the limit.
        const size_t length = choices.ConsumeBool() ? piece : choices.ConsumeIntegralInRange<size_t>(piece, large.size());
        memset(large.data(), 0, 8);
        memcpy(large.data(), bytes.data() + at, piece);
        at += piece;
        const int waiting = choices.ConsumeIntegralInRange<int>(0, 2 * H264_DELTA_QUEUE_LIMIT);
        const bool key = length > 4 && large[4] == 0x67;
        const H264SendGate::Decision decision = gate.Admit(large.data(), length, waiting);
        if (length >= H264_SAMPLE_MAX_BYTES) {
            FUZZ_CHECK(decision == H264SendGate::Oversize);
        } else if (key) {
            FUZZ_CHECK(decision == H264SendGate::Queue);
            keyQueued = true;
        } else {
            const bool queue = keyQueued && waiting <= H264_DELTA_QUEUE_LIMIT;
            FUZZ_CHECK(decision == (queue ? H264SendGate::Queue : H264SendGate::Drop));
            keyQueued = queue;
        }
        FUZZ_CHECK(gate.KeyFrameQueued() == keyQueued);
        if (choices.ConsumeIntegralInRange<int>(0, 15) == 0) {
            gate.Reset();
            keyQueued = false;
        }
    }
}

void SendAndReassemble(const Bytes& bytes, FuzzedDataProvider& choices)
{
    if (bytes.empty() || bytes.size() > VIDEO_FRAME_MAX_BYTES)
        return;
    H264PacketSettings settings = { 1, 0, choices.ConsumeIntegral<uint32_t>(), 320, 240 };
    std::vector<Bytes> packets;
    static H264SampleSender sender;
    H264PacketSend collect = [&packets](const void* packet, size_t length) {
        const uint8_t* p = static_cast<const uint8_t*>(packet);
        packets.emplace_back(p, p + length);
        return 1;
    };
    // The first sample carries sequence 0, which a receiver never assembles.
    if (sender.GetSequence() == 0)
        FUZZ_CHECK(sender.Send(bytes.data(), 1, settings, false, collect) == H264SampleSender::Sent);
    uint32_t sequence = sender.GetSequence();
    FUZZ_CHECK(sender.Send(bytes.data(), bytes.size(), settings, true, collect) == H264SampleSender::Sent);
    FUZZ_CHECK(packets.size() == size_t(VideoChunkCountFor(bytes.size())));
    for (size_t i = packets.size(); i > 1; --i)
        std::swap(packets[i - 1], packets[choices.ConsumeIntegralInRange<size_t>(0, i - 1)]);

    FrameAssembly& assembly = Assembly();
    Bytes& frame = FrameBuffer();
    for (size_t i = 0; i < packets.size(); ++i) {
        VideoPacketView view;
        FUZZ_CHECK(ReadVideoPacket(packets[i].data(), packets[i].size(), view));
        FUZZ_CHECK(view.header.frameSequence == sequence && view.header.videoDataId == settings.videoDataId);
        FUZZ_CHECK(view.header.frameKind == (IsH264KeyFrame(bytes.data(), bytes.size()) ? VIDEO_FRAME_KEY
                                                                                           : VIDEO_FRAME_DELTA));
        FUZZ_CHECK(assembly.AddChunk(view.header.frameSequence, view.chunk, view.chunkBytes, view.header.videoDataId));
        size_t length = 0;
        bool whole = assembly.Assemble(frame.data(), frame.size(), length, settings.videoDataId);
        FUZZ_CHECK(whole == (i + 1 == packets.size()));
        if (whole)
            FUZZ_CHECK(length == bytes.size() && memcmp(frame.data(), bytes.data(), length) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes = Exact(data, size);
    FuzzedDataProvider choices(data, size);
    ReceiveHostile(bytes, choices);
    SendAndReassemble(bytes, choices);
    AdmitSamples(bytes, choices);
    FUZZ_CHECK(IsH264KeyFrame(bytes.data(), size) == (size > 4 && data[4] == 0x67));
    return 0;
}
