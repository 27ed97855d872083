// Stream framer throughput: packets per second when each received piece of
// 38,400 bytes holds many small packets (58-byte voice payloads, 1.2 KB chat
// records, 3,198-byte video chunks), for CPacketVerifier and for the framer
// it replaced (each packet copied out, the rest moved to the buffer's front),
// and their ratio. Both take the same stream, built before the clock, the
// same number of rounds; every packet carries its sequence number and
// payload bytes of its own, so that a packet cut at the wrong place, lost,
// doubled or altered shows. What the two deliver is compared once, outside
// the timed runs: a difference names the packet and byte and ends the run
// with status 1.
#include "media/proxy/RelayPacket.h"

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"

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


// Feeds the stream to a framer piece by piece, as the receive loop does, and
// hands each whole packet taken out to take(packet, length). The timed runs
// count the packets, the comparison keeps them: the framing is the same code.
template <class Take>
void FrameWithVerifier(const std::vector<unsigned char>& stream, size_t piece, Take take)
{
    CPacketVerifier framer;
    for (size_t at = 0; at < stream.size(); at += piece) {
        framer.Append(stream.data() + at, std::min(piece, stream.size() - at));
        const unsigned char* packet;
        size_t length;
        while (framer.NextPacket(packet, length) == CPacketVerifier::Packet)
            take(packet, length);
    }
}

template <class Take>
void FrameWithMoveToFront(const std::vector<unsigned char>& stream, size_t piece, std::vector<unsigned char>& out,
                          Take take)
{
    MoveToFrontFramer framer;
    for (size_t at = 0; at < stream.size(); at += piece) {
        framer.Append(stream.data() + at, std::min(piece, stream.size() - at));
        size_t length;
        while (framer.GetPacket(out.data(), length))
            take(out.data(), length);
    }
}

// The packets one framer delivered, back to back, and the length of each.
struct Delivered
{
    std::vector<unsigned char> bytes;
    std::vector<size_t> lengths;

    void Take(const unsigned char* packet, size_t length)
    {
        bytes.insert(bytes.end(), packet, packet + length);
        lengths.push_back(length);
    }
};

// A packet's sequence number: the first four payload bytes, little-endian.
const size_t kSequenceAt = RUD_HEADER_SIZE;

long Sequence(const unsigned char* packet, size_t length)
{
    if (length < kSequenceAt + 4)
        return -1;
    return static_cast<long>(packet[kSequenceAt] | packet[kSequenceAt + 1] << 8 | packet[kSequenceAt + 2] << 16
                             | static_cast<unsigned long>(packet[kSequenceAt + 3]) << 24);
}

// The stream of about 64 pieces: packets of payloadLength bytes, each with
// its sequence number and payload bytes of its own.
std::vector<unsigned char> MakeStream(size_t payloadLength, size_t& packets)
{
    std::vector<unsigned char> stream, payload(payloadLength), packet;
    for (packets = 0; stream.size() < 64 * 38400; ++packets) {
        for (size_t k = 0; k < payloadLength; ++k)
            payload[k] = static_cast<unsigned char>(packets * 37 + k * 11 + (k >> 8));
        for (size_t k = 0; k < 4 && k < payloadLength; ++k)
            payload[k] = static_cast<unsigned char>(packets >> (8 * k));
        BuildRelayPacket(12, 1, 1, "bench", payload.data(), payload.size(), packet);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    return stream;
}

// Both framers must deliver every packet sent, in order, with its bytes.
void Compare(CBenchVerdict& verdict, size_t payloadLength, size_t sent, const Delivered& verifier,
             const Delivered& moveFront)
{
    const unsigned payload = static_cast<unsigned>(payloadLength);
    const size_t common = std::min(verifier.lengths.size(), moveFront.lengths.size());
    size_t atVerifier = 0, atMoveFront = 0;
    for (size_t i = 0; i < common; ++i) {
        const unsigned char* a = verifier.bytes.data() + atVerifier;
        const unsigned char* b = moveFront.bytes.data() + atMoveFront;
        const size_t aLength = verifier.lengths[i], bLength = moveFront.lengths[i];
        const long aSequence = Sequence(a, aLength), bSequence = Sequence(b, bLength);
        if (aSequence != bSequence) {
            verdict.Wrong("payload %u: delivered packet %zu is sequence %ld from the verifier, %ld from "
                          "move-to-front: a packet lost, doubled or out of order",
                          payload, i, aSequence, bSequence);
            return;
        }
        const size_t at = FirstDifference(a, aLength, b, bLength);
        if (at != kNoDifference) {
            char aByte[8] = "none", bByte[8] = "none";
            if (at < aLength)
                std::snprintf(aByte, sizeof(aByte), "0x%02X", a[at]);
            if (at < bLength)
                std::snprintf(bByte, sizeof(bByte), "0x%02X", b[at]);
            verdict.Wrong("payload %u: delivered packet %zu (sequence %ld) differs at byte %zu: verifier %s of %zu "
                          "bytes, move-to-front %s of %zu",
                          payload, i, aSequence, at, aByte, aLength, bByte, bLength);
            return;
        }
        atVerifier += aLength;
        atMoveFront += bLength;
    }
    if (verifier.lengths.size() != moveFront.lengths.size()) {
        const bool verifierMore = verifier.lengths.size() > moveFront.lengths.size();
        const Delivered& longer = verifierMore ? verifier : moveFront;
        const size_t at = verifierMore ? atVerifier : atMoveFront;
        verdict.Wrong("payload %u: verifier delivered %zu packets, move-to-front %zu: packet %zu (sequence %ld) "
                      "only from %s",
                      payload, verifier.lengths.size(), moveFront.lengths.size(), common,
                      Sequence(longer.bytes.data() + at, longer.lengths[common]),
                      verifierMore ? "the verifier" : "move-to-front");
        return;
    }
    if (common != sent)
        verdict.Wrong("payload %u: both framers delivered %zu packets of the %zu sent", payload, common, sent);
}

} // namespace

int main()
{
    const CBenchClock clock;
    CBenchVerdict verdict;
    std::printf("%-9s %9s %16s %16s %7s\n", "payload", "per_piece", "verifier_pkt_s", "movefront_pkt_s", "ratio");
    for (size_t payloadLength : { size_t(58), size_t(1200), size_t(3198) }) {
        size_t sent = 0;
        const std::vector<unsigned char> stream = MakeStream(payloadLength, sent);
        const size_t piece = 38400;
        const int rounds = 20;
        std::vector<unsigned char> out(RUD_MAX_PACKET);

        // Once, before the clock: what each framer delivers.
        Delivered verifierOut, moveFrontOut;
        FrameWithVerifier(stream, piece,
                          [&](const unsigned char* packet, size_t length) { verifierOut.Take(packet, length); });
        FrameWithMoveToFront(stream, piece, out,
                             [&](const unsigned char* packet, size_t length) { moveFrontOut.Take(packet, length); });
        Compare(verdict, payloadLength, sent, verifierOut, moveFrontOut);

        size_t taken = 0;
        LARGE_INTEGER a = clock.Now();
        for (int r = 0; r < rounds; ++r)
            FrameWithVerifier(stream, piece, [&](const unsigned char*, size_t) { ++taken; });
        LARGE_INTEGER b = clock.Now();
        const double verifier = taken / clock.Seconds(a, b);

        size_t moved = 0;
        a = clock.Now();
        for (int r = 0; r < rounds; ++r)
            FrameWithMoveToFront(stream, piece, out, [&](const unsigned char*, size_t) { ++moved; });
        b = clock.Now();
        const double moveFront = moved / clock.Seconds(a, b);
        std::printf("%-9u %9u %16.0f %16.0f %6.2fx\n", static_cast<unsigned>(payloadLength),
                    static_cast<unsigned>(piece / (RUD_HEADER_SIZE + payloadLength)), verifier, moveFront,
                    verifier / moveFront);
        if (taken != sent * rounds || moved != sent * rounds)
            verdict.Wrong("payload %u: the timed runs took %zu packets (verifier) and %zu (move-to-front) of %zu "
                          "sent in %d rounds",
                          static_cast<unsigned>(payloadLength), taken, moved, sent * rounds, rounds);
    }
    std::printf("ratio: verifier packets/s / move-to-front's\n");
    return verdict.Status();
}
