/*
 * Turns chat records into little-endian bytes and back. BuildChatRecord cuts the identifier and
 * text to their limits and places them around the format block; on the other side
 * ChatReceiveLength says how much of a packet to keep and ParseChatRecord reads those bytes at the
 * same offsets. Formats are written exactly as given and limited only when a record is parsed,
 * through SafeChatFormat. No state is kept between calls.
 */
#include "conference/ChatPacket.h"

#include <algorithm>

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more never reaches the sign bit
// of an int. Reading byte by byte also works at any alignment.
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

char16_t Read16(const uint8_t* p)
{
    return char16_t(p[0] | p[1] << 8);
}

void Write32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

void Write16(uint8_t* p, char16_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// Byte offsets inside the format block.
enum
{
    kHeight = 0,
    kWidth = 4,
    kEscapement = 8,
    kOrientation = 12,
    kWeight = 16,
    kFlags = 20,     // italic, underline, strike-out, then five one-byte values
    // 32 units of two bytes fill 28 to 91, so the colour follows at 92 and the block ends at 96.
    kFace = 28,
    kColour = 92,
};

const int32_t kMaxWeight = 1000;

}  // namespace

// The block must have room for CHAT_FORMAT_BYTES; nothing here checks it.
void WriteChatFormat(const ChatFormat& format, uint8_t* block)
{
    Write32(block + kHeight, uint32_t(format.height));
    Write32(block + kWidth, uint32_t(format.width));
    Write32(block + kEscapement, uint32_t(format.escapement));
    Write32(block + kOrientation, uint32_t(format.orientation));
    Write32(block + kWeight, uint32_t(format.weight));
    // The order is the layout of bytes 20 to 27 and must match the indices in ReadChatFormat.
    const uint8_t flags[8] = {format.italic,  format.underline,    format.strikeOut, format.charSet,
                              format.outPrecision, format.clipPrecision, format.quality, format.pitchAndFamily};
    std::copy(flags, flags + 8, block + kFlags);
    for (int i = 0; i < CHAT_FACE_UNITS; ++i)
        Write16(block + kFace + 2 * i, format.faceName[i]);
    Write32(block + kColour, format.colour);
}

ChatFormat ReadChatFormat(const uint8_t* block)
{
    ChatFormat format;
    format.height = int32_t(Read32(block + kHeight));
    format.width = int32_t(Read32(block + kWidth));
    format.escapement = int32_t(Read32(block + kEscapement));
    format.orientation = int32_t(Read32(block + kOrientation));
    format.weight = int32_t(Read32(block + kWeight));
    const uint8_t* flags = block + kFlags;
    format.italic = flags[0];
    format.underline = flags[1];
    format.strikeOut = flags[2];
    format.charSet = flags[3];
    format.outPrecision = flags[4];
    format.clipPrecision = flags[5];
    format.quality = flags[6];
    format.pitchAndFamily = flags[7];
    for (int i = 0; i < CHAT_FACE_UNITS; ++i)
        format.faceName[i] = Read16(block + kFace + 2 * i);
    format.colour = Read32(block + kColour);
    return format;
}

ChatFormat SafeChatFormat(const ChatFormat& format)
{
    ChatFormat safe = format;
    // Overwrites the last unit whatever it holds, so a name filling all 32 units keeps 31.
    safe.faceName[CHAT_FACE_UNITS - 1] = u'\0';
    // Compared as 64-bit values: the size of INT32_MIN does not fit 32 bits.
    const int64_t height = format.height;
    if (height > CHAT_MAX_FONT_HEIGHT)
        safe.height = CHAT_MAX_FONT_HEIGHT;
    else if (height < -CHAT_MAX_FONT_HEIGHT)
        safe.height = -CHAT_MAX_FONT_HEIGHT;
    safe.width = std::max(-CHAT_MAX_FONT_HEIGHT, std::min<int32_t>(format.width, CHAT_MAX_FONT_HEIGHT));
    safe.weight = std::max(0, std::min(format.weight, kMaxWeight));
    safe.italic = format.italic ? 1 : 0;
    safe.underline = format.underline ? 1 : 0;
    safe.strikeOut = format.strikeOut ? 1 : 0;
    // Drops the byte above blue: 0xFF123456 becomes 0x00123456.
    safe.colour = format.colour & 0x00FFFFFFu;
    return safe;
}

std::vector<uint8_t> BuildChatRecord(int32_t room, const std::u16string& userId, const ChatFormat& format,
                                     const std::u16string& text)
{
    const size_t units = std::min<size_t>(text.size(), CHAT_MAX_TEXT_UNITS);
    // The zero fill also supplies the identifier's terminator and padding, as only its used units
    // are written below.
    std::vector<uint8_t> record(CHAT_HEADER + 2 * units, 0);
    Write32(&record[0], uint32_t(room));
    const size_t idUnits = std::min<size_t>(userId.size(), CHAT_ID_UNITS - 1);
    for (size_t i = 0; i < idUnits; ++i)
        Write16(&record[CHAT_ID_OFFSET + 2 * i], userId[i]);
    WriteChatFormat(format, &record[CHAT_FORMAT_OFFSET]);
    for (size_t i = 0; i < units; ++i)
        Write16(&record[CHAT_HEADER + 2 * i], text[i]);
    return record;
}

size_t ChatReceiveLength(size_t length)
{
    // 2208 bytes are kept whole, but 2209 fall to 1200, not to 2208.
    return length <= CHAT_RECORD_BUFFER ? length : size_t(CHAT_RECEIVE_CUT);
}

bool ParseChatRecord(const uint8_t* data, size_t length, ChatRecord& record)
{
    // Refused before the record is touched, so on false the caller's record keeps its old content.
    if (data == nullptr || length < CHAT_HEADER)
        return false;
    // Clears what an earlier parse left, because the strings below are appended to.
    record = ChatRecord();
    record.room = int32_t(Read32(data));
    // The field's size bounds the loop, so an identifier without a zero unit yields all 50 units
    // and never runs into the format block.
    for (int i = 0; i < CHAT_ID_UNITS; ++i) {
        const char16_t unit = Read16(data + CHAT_ID_OFFSET + 2 * i);
        if (unit == u'\0')
            break;
        record.userId += unit;
    }
    record.format = SafeChatFormat(ReadChatFormat(data + CHAT_FORMAT_OFFSET));
    // The length check above keeps the subtraction from wrapping. 207 bytes leave 7 after the
    // header, which halve to 3 units.
    const size_t units = std::min<size_t>((length - CHAT_HEADER) / 2, CHAT_MAX_TEXT_UNITS);
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = Read16(data + CHAT_HEADER + 2 * i);
        if (unit == u'\0')
            break;
        record.text += unit;
    }
    return true;
}
