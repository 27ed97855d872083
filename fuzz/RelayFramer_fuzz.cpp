// The relay stream framer, fed a stream in pieces the input chooses, must cut
// the packets a plain reading of the whole stream finds, and break where it
// breaks: at the first header announcing more than 38,400 payload bytes.
#include "media/proxy/RelayPacket.h"

#include "fuzz/FuzzSupport.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct Framing
{
    std::vector<Bytes> packets;
    bool broken = false;
};

Framing ReadWhole(const Bytes& stream)
{
    Framing out;
    size_t at = 0;
    while (stream.size() - at >= RUD_HEADER_SIZE) {
        size_t payload = stream[at + 32] | stream[at + 33] << 8;
        if (payload > RUD_MAX_PAYLOAD) {
            out.broken = true;
            break;
        }
        if (stream.size() - at < RUD_HEADER_SIZE + payload)
            break;
        out.packets.emplace_back(stream.begin() + at, stream.begin() + at + RUD_HEADER_SIZE + payload);
        at += RUD_HEADER_SIZE + payload;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes stream = Exact(data, size);
    FuzzedDataProvider choices(data, size);
    Framing got;
    CPacketVerifier framer;
    size_t at = 0;
    for (size_t piece : PieceLengths(choices, stream.size(), RUD_MAX_PACKET)) {
        Bytes block(stream.begin() + at, stream.begin() + at + piece);
        at += piece;
        if (!framer.Append(block.data(), block.size())) {
            got.broken = true;
            break;
        }
        // Both ways of taking a packet out, as the proxy and the server do.
        bool copy = choices.ConsumeBool();
        for (;;) {
            CPacketVerifier::Result result;
            Bytes packet;
            if (copy) {
                result = framer.GetPacket(packet);
            } else {
                const unsigned char* p = nullptr;
                size_t length = 0;
                result = framer.NextPacket(p, length);
                if (result == CPacketVerifier::Packet)
                    packet.assign(p, p + length);
            }
            if (result == CPacketVerifier::Packet) {
                got.packets.push_back(packet);
                continue;
            }
            got.broken = result == CPacketVerifier::Broken;
            break;
        }
        if (got.broken)
            break;
    }
    Framing expected = ReadWhole(stream);
    FUZZ_CHECK(got.packets == expected.packets);
    FUZZ_CHECK(got.broken == expected.broken);
    FUZZ_CHECK(framer.IsBroken() == expected.broken);
    if (!expected.broken) {
        size_t cut = 0;
        for (const Bytes& packet : expected.packets)
            cut += packet.size();
        FUZZ_CHECK(framer.GetBufferedBytes() == stream.size() - cut);
    }
    return 0;
}
