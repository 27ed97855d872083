// Chat records (ChatPacket) as they travel on relay channel 4:
//
//   offset   0  int32 room number of the sender
//            4  sender's user identifier, 50 UTF-16 units, terminated and
//               zero-padded
//          104  the sender's text format block (96 bytes): a font
//               description laid out as LOGFONTW, height in logical units,
//               then a COLORREF
//          200  the text, n UTF-16 units, no terminator
//
// Little-endian. A sender assembles a record in a zeroed buffer of
// CHAT_RECORD_BUFFER bytes and sends its first 200 + 2n. A receiver copies
// at most that many bytes of what arrived (only the first CHAT_RECEIVE_CUT
// of a longer packet) and reads it only through ParseChatRecord, which never
// reads past the bytes it is given and hands back a format block that is safe
// to show: its face name terminated, its height within bounds.
//
// Pure C++: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum
{
    CHAT_RECORD_BUFFER = 2208,
    CHAT_HEADER = 200,
    CHAT_ID_OFFSET = 4,
    CHAT_ID_UNITS = 50,
    CHAT_FORMAT_OFFSET = 104,
    CHAT_FORMAT_BYTES = 96,
    CHAT_FACE_UNITS = 32,
    // The input box takes at most this many characters.
    CHAT_INPUT_LIMIT = 500,
    // What a receiver keeps of a packet longer than the record buffer: the
    // header and CHAT_INPUT_LIMIT characters.
    CHAT_RECEIVE_CUT = CHAT_HEADER + 2 * CHAT_INPUT_LIMIT,
    // The most characters a record buffer holds.
    CHAT_MAX_TEXT_UNITS = (CHAT_RECORD_BUFFER - CHAT_HEADER) / 2,
    // Largest font height a received format may ask for, in logical units
    // (72 points at 160 pixels per inch).
    CHAT_MAX_FONT_HEIGHT = 160,
};

// The text format block, field by field as LOGFONTW and COLORREF lay it out.
struct ChatFormat
{
    int32_t height = 0;        // logical units; negative: the characters' height
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char16_t faceName[CHAT_FACE_UNITS] = {};
    uint32_t colour = 0;       // 0x00bbggrr
};

// The 96 bytes of a format block and back.
void WriteChatFormat(const ChatFormat& format, uint8_t* block);
ChatFormat ReadChatFormat(const uint8_t* block);

// A format as a receiver may apply it: the face name ends inside its 32
// units, the height's size is at most CHAT_MAX_FONT_HEIGHT (its sign kept),
// the weight lies in 0..1000, the flags are 0 or 1 and the colour is a plain
// red-green-blue value.
ChatFormat SafeChatFormat(const ChatFormat& format);

// The record of a room, a user and a text in a format: 200 + 2n bytes, n the
// text's length cut at CHAT_MAX_TEXT_UNITS. The identifier keeps at most 49
// units so that its field stays terminated.
std::vector<uint8_t> BuildChatRecord(int32_t room, const std::u16string& userId, const ChatFormat& format,
                                     const std::u16string& text);

// How many bytes of a packet of length bytes a receiver keeps.
size_t ChatReceiveLength(size_t length);

struct ChatRecord
{
    int32_t room = 0;
    std::u16string userId;     // the record's own field, for logging only
    ChatFormat format;         // already made safe
    std::u16string text;       // up to the first zero unit, within the record
};

// Reads a record of length bytes; false when it is shorter than its header.
// The text is bounded by length (an odd last byte is not a unit) and ends at
// its first zero unit, as the sender's zeroed buffer would end it.
bool ParseChatRecord(const uint8_t* data, size_t length, ChatRecord& record);
