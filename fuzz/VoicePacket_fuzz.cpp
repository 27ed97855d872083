// The voice packet reader on any relay payload: what it accepts lies inside
// the payload and writes back into a packet it reads the same way.
#include "media/audio/VoicePacket.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = Exact(data, size);
    VoicePacketView view;
    bool read = ReadVoicePacket(bytes.data(), bytes.size(), view);
    FUZZ_CHECK(read == (size >= VOICE_HEADER_SIZE && size_t(data[6] | data[7] << 8) <= size - VOICE_HEADER_SIZE));
    if (!read || view.length == 0)
        return 0;
    FUZZ_CHECK(view.enginePacket == bytes.data() + VOICE_HEADER_SIZE);
    std::vector<uint8_t> written(VOICE_MAX_PACKET);
    size_t length = WriteVoicePacket(written.data(), view.sequence, view.level, view.enginePacket, view.length);
    FUZZ_CHECK(length == (view.length <= VOICE_MAX_ENGINE_PACKET ? VOICE_HEADER_SIZE + view.length : 0u));
    if (length == 0)
        return 0;
    VoicePacketView again;
    FUZZ_CHECK(ReadVoicePacket(written.data(), length, again));
    // Only the level's low byte travels.
    FUZZ_CHECK(again.sequence == view.sequence && again.level == (view.level & 0xFF) && again.length == view.length);
    FUZZ_CHECK(memcmp(again.enginePacket, view.enginePacket, view.length) == 0);
    return 0;
}
