// Video packets both ways. Any packets read and assembled as remote
// reception does stay inside their bytes; and any coded frame sent by the
// camera H.264 path comes back whole, whatever order its chunks arrive in.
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

void ReceiveHostile(const Bytes& bytes, FuzzedDataProvider& choices)
{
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
        if (assembly.Assemble(out, capacity, length, view.header.videoDataId))
            FUZZ_CHECK(length <= capacity);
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
    FUZZ_CHECK(IsH264KeyFrame(bytes.data(), size) == (size > 4 && data[4] == 0x67));
    return 0;
}
