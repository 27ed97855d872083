// Stream framer throughput: packets per second when each received piece of
// 38,400 bytes holds many small packets (58-byte voice payloads, 1.2 KB chat
// records, 3,198-byte video chunks), for CPacketVerifier and for the framer
// it replaced (each packet copied out, the rest moved to the buffer's front).
#include "media/proxy/RelayPacket.h"

#include "bench/BenchClock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The replaced framer: a memmove of everything left after every packet.
class MoveToFrontFramer
{
public:
    MoveToFrontFramer() : m_count(0), m_buffer(76800) {}

    void Append(const unsigned char* data, size_t length)
    {
        if (length >= 1 && length <= 38400 && m_count + length < m_buffer.size()) {
            std::memcpy(m_buffer.data() + m_count, data, length);
            m_count += length;
        }
    }

    bool GetPacket(unsigned char* packet, size_t& length)
    {
        if (m_count < RUD_HEADER_SIZE)
            return false;
        size_t payload = m_buffer[32] | m_buffer[33] << 8;
        if (payload > RUD_MAX_PAYLOAD) {
            m_count = 0;
            return false;
        }
        if (m_count < RUD_HEADER_SIZE + payload)
            return false;
        length = RUD_HEADER_SIZE + payload;
        std::memcpy(packet, m_buffer.data(), length);
        std::memmove(m_buffer.data(), m_buffer.data() + length, m_count - length);
        m_count -= length;
        return true;
    }

private:
    size_t m_count;
    std::vector<unsigned char> m_buffer;
};


} // namespace

int main()
{
    const CBenchClock clock;
    std::printf("%-9s %9s %16s %16s\n", "payload", "per_piece", "verifier_pkt_s", "movefront_pkt_s");
    for (size_t payloadLength : { size_t(58), size_t(1200), size_t(3198) }) {
        std::vector<unsigned char> payload(payloadLength, 0x5A), packet;
        BuildRelayPacket(12, 1, 1, "bench", payload.data(), payload.size(), packet);
        std::vector<unsigned char> stream;
        while (stream.size() < 64 * 38400)
            stream.insert(stream.end(), packet.begin(), packet.end());
        const size_t piece = 38400;
        const int rounds = 20;

        size_t taken = 0;
        LARGE_INTEGER a, b;
        a = clock.Now();
        for (int r = 0; r < rounds; ++r) {
            CPacketVerifier framer;
            for (size_t at = 0; at < stream.size(); at += piece) {
                framer.Append(stream.data() + at, std::min(piece, stream.size() - at));
                const unsigned char* p;
                size_t length;
                while (framer.NextPacket(p, length) == CPacketVerifier::Packet)
                    ++taken;
            }
        }
        b = clock.Now();
        double verifier = taken / clock.Seconds(a, b);

        size_t moved = 0;
        std::vector<unsigned char> out(RUD_MAX_PACKET);
        a = clock.Now();
        for (int r = 0; r < rounds; ++r) {
            MoveToFrontFramer framer;
            for (size_t at = 0; at < stream.size(); at += piece) {
                framer.Append(stream.data() + at, std::min(piece, stream.size() - at));
                size_t length;
                while (framer.GetPacket(out.data(), length))
                    ++moved;
            }
        }
        b = clock.Now();
        double moveFront = moved / clock.Seconds(a, b);
        std::printf("%-9u %9u %16.0f %16.0f\n", static_cast<unsigned>(payloadLength),
                    static_cast<unsigned>(piece / packet.size()), verifier, moveFront);
    }
    return 0;
}
