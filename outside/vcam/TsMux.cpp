/*
 * Packs access units into transport packets appended to the caller's vector. Each unit gets a PES
 * header built on the stack, and the two are then cut up as one continuous byte sequence.
 * m_counter links the calls: packets with payload advance it, while clock packets only read it, so
 * calls must be made in stream order.
 */
#include "outside/vcam/TsMux.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kPayloadSize = CTsMux::kPacketSize - kHeaderSize;
constexpr size_t kPesHeaderSize = 14;   // start code, stream id, length, flags, header length, PTS

// Spreads the 33 bits over five bytes as 3, 15 and 15, each group closed by a marker bit of 1. A
// pts of 90000 becomes 21 00 05 BF 21 in hex.
void WritePts(uint64_t pts, uint8_t* out)
{
    pts &= 0x1FFFFFFFFull;
    out[0] = static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E));
    out[1] = static_cast<uint8_t>(pts >> 22);
    out[2] = static_cast<uint8_t>(((pts >> 14) & 0xFE) | 0x01);
    out[3] = static_cast<uint8_t>(pts >> 7);
    out[4] = static_cast<uint8_t>(((pts << 1) & 0xFE) | 0x01);
}

} // namespace

void CTsMux::WriteAccessUnit(const uint8_t* data, size_t length, uint64_t pts, std::vector<uint8_t>& out)
{
    uint8_t pes[kPesHeaderSize] = {0x00, 0x00, 0x01, m_streamId, 0, 0, 0x80, 0x80, 0x05};
    // A video PES may leave its length open (0) when it would not fit in 16 bits.
    size_t pesLength = 3 + 5 + length;
    // The length counts what follows its own field: three flag bytes, five PTS bytes and the data.
    // Beyond 65527 data bytes it stays 0.
    if (pesLength <= 0xFFFF) {
        pes[4] = static_cast<uint8_t>(pesLength >> 8);
        pes[5] = static_cast<uint8_t>(pesLength);
    }
    WritePts(pts, pes + 9);

    size_t total = kPesHeaderSize + length;
    size_t done = 0;
    while (done < total) {
        size_t left = total - done;
        size_t take = left < kPayloadSize ? left : kPayloadSize;
        size_t at = out.size();
        out.resize(at + kPacketSize);
        // Taken afresh for each packet, because resize may move the buffer.
        uint8_t* packet = out.data() + at;
        packet[0] = 0x47;
        packet[1] = static_cast<uint8_t>((done == 0 ? 0x40 : 0x00) | ((m_pid >> 8) & 0x1F));
        packet[2] = static_cast<uint8_t>(m_pid);
        packet[3] = static_cast<uint8_t>((take < kPayloadSize ? 0x30 : 0x10) | m_counter);
        m_counter = static_cast<uint8_t>((m_counter + 1) & 0x0F);
        uint8_t* payload = packet + kHeaderSize;
        if (take < kPayloadSize) {
            // Adaptation field: its length byte, then (when longer than 0) flags and stuffing.
            size_t fieldLength = kPayloadSize - take - 1;
            payload[0] = static_cast<uint8_t>(fieldLength);
            // With 183 bytes left the length byte alone fills the gap, and there is no room for
            // flags. With 30 left the field length is 153: flags and 152 stuffing bytes.
            if (fieldLength > 0) {
                payload[1] = 0x00;
                memset(payload + 2, 0xFF, fieldLength - 1);
            }
            payload += 1 + fieldLength;
        }
        // The payload may straddle the PES header and the access unit.
        for (size_t i = 0; i < take; ++i) {
            size_t n = done + i;
            payload[i] = n < kPesHeaderSize ? pes[n] : data[n - kPesHeaderSize];
        }
        done += take;
    }
}

void CTsMux::WritePcrPacket(uint64_t pcr, std::vector<uint8_t>& out)
{
    pcr &= 0x1FFFFFFFFull;
    size_t at = out.size();
    out.resize(at + kPacketSize, 0xFF);
    uint8_t* packet = out.data() + at;
    packet[0] = 0x47;
    packet[1] = static_cast<uint8_t>((m_pid >> 8) & 0x1F);
    packet[2] = static_cast<uint8_t>(m_pid);
    // Adding 15 modulo 16 steps back by one, so 0 becomes 15.
    packet[3] = static_cast<uint8_t>(0x20 | ((m_counter + 15) & 0x0F));
    packet[4] = static_cast<uint8_t>(kPayloadSize - 1);
    packet[5] = 0x10;   // PCR flag
    packet[6] = static_cast<uint8_t>(pcr >> 25);
    packet[7] = static_cast<uint8_t>(pcr >> 17);
    packet[8] = static_cast<uint8_t>(pcr >> 9);
    packet[9] = static_cast<uint8_t>(pcr >> 1);
    // Holds the lowest base bit, six reserved ones and the extension's top bit, 0.
    packet[10] = static_cast<uint8_t>(((pcr & 1) << 7) | 0x7E);
    packet[11] = 0x00;
}
