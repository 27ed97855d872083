/*
 * Packs an engine packet into a relay payload, unpacks it again, and decides which short packets
 * and level reports go through. The packet functions keep no state. The two rules count in their
 * own objects, so each object must see a single stream, in order.
 */
#include "media/audio/VoicePacket.h"

#include <cstring>

size_t WriteVoicePacket(uint8_t* buffer, uint32_t sequence, int level, const void* enginePacket, int length)
{
    if (buffer == nullptr || enginePacket == nullptr || length <= 0 || length > VOICE_MAX_ENGINE_PACKET)
        return 0;
    uint8_t header[VOICE_HEADER_SIZE] = {
        static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence >> 16),
        static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(level & 0xFF), 0,
        static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    std::memcpy(buffer, header, VOICE_HEADER_SIZE);
    std::memcpy(buffer + VOICE_HEADER_SIZE, enginePacket, static_cast<size_t>(length));
    return VOICE_HEADER_SIZE + static_cast<size_t>(length);
}

bool ReadVoicePacket(const void* payload, size_t payloadLength, VoicePacketView& view)
{
    view = VoicePacketView();
    if (payload == nullptr || payloadLength < VOICE_HEADER_SIZE)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    uint16_t length = static_cast<uint16_t>(p[6] | (p[7] << 8));
    // The size check above keeps this subtraction from wrapping. A smaller header length is
    // accepted and the extra bytes are ignored.
    if (length > payloadLength - VOICE_HEADER_SIZE)
        return false;
    view.sequence = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    view.level = static_cast<uint16_t>(p[4] | (p[5] << 8));
    view.length = length;
    // Points into the payload, so the view must not outlive it.
    view.enginePacket = p + VOICE_HEADER_SIZE;
    return true;
}

bool CShortPacketRun::Pass(int length)
{
    if (length > VOICE_SHORT_PACKET) {
        m_run = 0;
        return true;
    }
    if (m_run >= VOICE_SHORT_RUN_LIMIT)
        return false;
    ++m_run;
    return true;
}

bool CLevelReport::Report(int headerLevel)
{
    int level = headerLevel <= 1 ? 0 : headerLevel;
    // The counter moves only on an equal level: repeats 1 to 20 return false, and the 21st falls
    // through and resets it.
    if (level == m_last && ++m_repeats <= VOICE_LEVEL_REPEAT_LIMIT)
        return false;
    m_last = level;
    m_repeats = 0;
    return true;
}
