// Voice packets on relay channel 1 and the sending and level rules around
// them.
//
// A voice packet is the 8-byte VoicePacketHeader followed by one packet of
// the voice engine. Pure code: no Windows header. The reader checks the
// relay payload's length before it reads the header, and the header's
// length against what follows: the payload comes from any member of the room.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct VoicePacketHeader
{
    uint32_t sequence;   // 1 for the first packet after a start
    uint16_t level;      // the sender's input level (its low 8 bits)
    uint16_t length;     // bytes of engine packet that follow
};
#pragma pack(pop)
static_assert(sizeof(VoicePacketHeader) == 8, "the voice packet header is 8 bytes");

enum
{
    VOICE_HEADER_SIZE = 8,
    VOICE_MAX_ENGINE_PACKET = 2048,
    VOICE_MAX_PACKET = VOICE_HEADER_SIZE + VOICE_MAX_ENGINE_PACKET,
    VOICE_SHORT_PACKET = 25,       // engine packets of this size or less count as short
    VOICE_SHORT_RUN_LIMIT = 11,    // short packets sent in a row at most
    VOICE_LEVEL_REPEAT_LIMIT = 20, // an unchanged remote level is reported again after this many repeats
};

// Writes header and engine packet into buffer (at least VOICE_MAX_PACKET
// bytes) and returns the bytes written; 0, writing nothing, when the engine
// packet is empty or longer than VOICE_MAX_ENGINE_PACKET.
size_t WriteVoicePacket(uint8_t* buffer, uint32_t sequence, int level, const void* enginePacket, int length);

struct VoicePacketView
{
    uint32_t sequence = 0;
    uint16_t level = 0;
    const uint8_t* enginePacket = nullptr;
    uint16_t length = 0;
};

// False when the payload is shorter than a header or its header claims more
// bytes than follow it.
bool ReadVoicePacket(const void* payload, size_t payloadLength, VoicePacketView& view);

// At most VOICE_SHORT_RUN_LIMIT short packets in a row leave; a longer one
// starts the run again.
class CShortPacketRun
{
public:
    // True when the packet of this length may be sent.
    bool Pass(int length);
    void Reset() { m_run = 0; }

private:
    int m_run = 0;
};

// When a remote user's level is reported: on every change, and an unchanged
// level again on every 21st repeat. Levels of 1 or less count as 0.
class CLevelReport
{
public:
    // True when the header level is to be reported now.
    bool Report(int headerLevel);

private:
    int m_last = 0;
    int m_repeats = 0;
};
