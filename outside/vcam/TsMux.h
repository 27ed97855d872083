// MPEG-2 transport stream writer of the Qel test camera: each H.264 access
// unit becomes one PES packet (with a PTS) on one PID, cut into whole
// 188-byte packets whose continuity counter runs on from packet to packet.
// The last packet of a PES is filled up through its adaptation field, so
// every PES starts a packet of its own. Pure core: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CTsMux
{
public:
    static constexpr size_t kPacketSize = 188;
    static constexpr uint16_t kVideoPid = 0x401;
    static constexpr uint8_t kVideoStreamId = 0xE0;

    explicit CTsMux(uint16_t pid = kVideoPid, uint8_t streamId = kVideoStreamId) : m_pid(pid), m_streamId(streamId) {}

    // Appends the access unit's packets to out. pts is in 90 kHz units
    // (33 bits are kept).
    void WriteAccessUnit(const uint8_t* data, size_t length, uint64_t pts, std::vector<uint8_t>& out);

    // Appends one packet with an adaptation field only, carrying a PCR
    // (90 kHz base; the 27 MHz extension is 0). It carries no payload, so
    // it repeats the counter of the packet before it.
    void WritePcrPacket(uint64_t pcr, std::vector<uint8_t>& out);

    // The counter the next packet with payload carries.
    uint8_t NextContinuityCounter() const { return m_counter; }

private:
    uint16_t m_pid;
    uint8_t m_streamId;
    uint8_t m_counter = 0;
};
