// Chat records as a receiver gets them from relay channel 4: the part of a
// packet it keeps, read against a plain reading of the layout; the format
// it hands on is safe to apply; a record rebuilt from what was read reads
// back the same; and a format block survives a read and a write whole.
#include "conference/ChatPacket.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

namespace {

char16_t UnitAt(const uint8_t* p)
{
    return char16_t(p[0] | p[1] << 8);
}

// The units from p up to the first zero unit, at most count of them.
std::u16string Units(const uint8_t* p, size_t count)
{
    std::u16string text;
    for (size_t i = 0; i < count && UnitAt(p + 2 * i) != u'\0'; ++i)
        text += UnitAt(p + 2 * i);
    return text;
}

bool SameFormat(const ChatFormat& a, const ChatFormat& b)
{
    uint8_t blockA[CHAT_FORMAT_BYTES], blockB[CHAT_FORMAT_BYTES];
    WriteChatFormat(a, blockA);
    WriteChatFormat(b, blockB);
    return memcmp(blockA, blockB, CHAT_FORMAT_BYTES) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What the receiver keeps of the packet, in an allocation of its own size.
    const size_t kept = ChatReceiveLength(size);
    FUZZ_CHECK(kept <= size && (size <= CHAT_RECORD_BUFFER ? kept == size : kept == CHAT_RECEIVE_CUT));
    std::vector<uint8_t> bytes(data, data + kept);
    ChatRecord record;
    const bool read = ParseChatRecord(bytes.data(), bytes.size(), record);
    FUZZ_CHECK(read == (kept >= CHAT_HEADER));
    if (!read)
        return 0;

    FUZZ_CHECK(record.room == int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16
                                      | uint32_t(data[3]) << 24));
    FUZZ_CHECK(record.userId == Units(data + CHAT_ID_OFFSET, CHAT_ID_UNITS));
    const size_t textUnits = (kept - CHAT_HEADER) / 2;
    FUZZ_CHECK(record.text == Units(data + CHAT_HEADER, textUnits < CHAT_MAX_TEXT_UNITS ? textUnits
                                                                                         : CHAT_MAX_TEXT_UNITS));

    // The format as it will be applied.
    const ChatFormat& format = record.format;
    bool terminated = false;
    for (char16_t unit : format.faceName)
        terminated = terminated || unit == u'\0';
    FUZZ_CHECK(terminated);
    FUZZ_CHECK(format.height >= -CHAT_MAX_FONT_HEIGHT && format.height <= CHAT_MAX_FONT_HEIGHT);
    FUZZ_CHECK(format.width >= -CHAT_MAX_FONT_HEIGHT && format.width <= CHAT_MAX_FONT_HEIGHT);
    FUZZ_CHECK(format.weight >= 0 && format.weight <= 1000);
    FUZZ_CHECK(format.italic <= 1 && format.underline <= 1 && format.strikeOut <= 1);
    FUZZ_CHECK(format.colour <= 0x00FFFFFFu);
    FUZZ_CHECK(SameFormat(SafeChatFormat(format), format));

    // The raw format block reads and writes back byte for byte.
    uint8_t block[CHAT_FORMAT_BYTES];
    WriteChatFormat(ReadChatFormat(data + CHAT_FORMAT_OFFSET), block);
    FUZZ_CHECK(memcmp(block, data + CHAT_FORMAT_OFFSET, CHAT_FORMAT_BYTES) == 0);

    // Sent again, as the sender assembles it, the record reads back the same
    // (an identifier that filled all 50 units keeps 49).
    std::vector<uint8_t> rebuilt = BuildChatRecord(record.room, record.userId, format, record.text);
    FUZZ_CHECK(rebuilt.size() == CHAT_HEADER + 2 * record.text.size());
    ChatRecord again;
    FUZZ_CHECK(ParseChatRecord(rebuilt.data(), rebuilt.size(), again));
    FUZZ_CHECK(again.room == record.room && again.text == record.text);
    FUZZ_CHECK(again.userId == record.userId.substr(0, CHAT_ID_UNITS - 1));
    FUZZ_CHECK(SameFormat(again.format, format));
    return 0;
}
