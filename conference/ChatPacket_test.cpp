// Chat records: the bytes a sender builds, what a receiver keeps of a packet,
// and how a record with hostile fields is read.
#include "conference/ChatPacket.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "foundation/TextFormatInfo.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A format whose set fields are all within SafeChatFormat's limits, so it passes through a parse
// unchanged. The negative height also shows that the sign survives the unsigned write.
ChatFormat SampleFormat()
{
    ChatFormat format;
    format.height = -16;
    format.weight = 700;
    format.italic = 1;
    format.charSet = 129;
    format.pitchAndFamily = 0x22;
    // The array starts zeroed, so the units after the six copied here terminate the name.
    const std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), format.faceName);
    format.colour = 0x00332211;
    return format;
}

// Copies rather than casts, as an offset into a byte vector need not be aligned for an int32_t.
// The bytes are taken in the machine's own order, which on Windows is the record's little-endian
// one.
int32_t Int32At(const Bytes& bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
}

// The string has exactly count units, zeros included, so padding and terminators can be compared
// too. The caller must make sure that 2 * count bytes exist from the offset.
std::u16string UnitsAt(const Bytes& bytes, size_t offset, size_t count)
{
    std::u16string units(count, u'\0');
    std::memcpy(&units[0], &bytes[offset], 2 * count);
    return units;
}

TEST(ChatPacket, ThreeCharactersInRoomNineMakeA206ByteRecord)
{
    const Bytes record = BuildChatRecord(9, u"grp(kim)", SampleFormat(), u"abc");
    // Fatal on a mismatch, because the checks below index up to the record's last byte: 200 for
    // the header plus 2 * 3 for the text.
    ASSERT_EQ(206u, record.size());
    EXPECT_EQ(9, Int32At(record, 0));
    EXPECT_EQ(u"grp(kim)", UnitsAt(record, 4, 8));
    // Eight units of identifier take 16 bytes from offset 4, so the padding runs from 20 to 103.
    for (size_t i = 4 + 16; i < 104; ++i)
        EXPECT_EQ(0, record[i]) << "identifier padding at " << i;
    EXPECT_EQ(u"abc", UnitsAt(record, 200, 3));
}

// The block is the one a chat box holds: LOGFONTW and COLORREF, byte for byte.
TEST(ChatPacket, FormatBlockIsTheChatBoxFormatByteForByte)
{
    const ChatFormat format = SampleFormat();
    // Zeroed first because the comparison covers every byte, including fields not set here and the
    // units behind the face name's terminator.
    CTextFormatInfo info = {};
    info.font.lfHeight = -16;
    info.font.lfWeight = 700;
    info.font.lfItalic = 1;
    info.font.lfCharSet = 129;
    info.font.lfPitchAndFamily = 0x22;
    ::lstrcpynW(info.font.lfFaceName, L"Tahoma", LF_FACESIZE);
    info.colour = 0x00332211;

    uint8_t block[CHAT_FORMAT_BYTES] = {};
    WriteChatFormat(format, block);
    EXPECT_EQ(0, std::memcmp(block, &info, sizeof(info)));

    // Reads the Windows structure's own bytes instead of the block just written, so a mistake made
    // alike in writer and reader could not cancel out.
    const ChatFormat back = ReadChatFormat(reinterpret_cast<const uint8_t*>(&info));
    EXPECT_EQ(-16, back.height);
    EXPECT_EQ(700, back.weight);
    EXPECT_EQ(129, back.charSet);
    EXPECT_EQ(u"Tahoma", std::u16string(back.faceName));
    EXPECT_EQ(0x00332211u, back.colour);

    const Bytes record = BuildChatRecord(1, u"a", format, u"x");
    EXPECT_EQ(0, std::memcmp(&record[CHAT_FORMAT_OFFSET], &info, sizeof(info)));
}

// Both inputs exceed their fields: 80 units against 49 and 1500 against 1004. The full record is
// 200 + 2 * 1004 = 2208 bytes.
TEST(ChatPacket, SenderCutsIdentifierAndTextToTheirFields)
{
    const std::u16string longId(80, u'i');
    const std::u16string longText(1500, u't');
    const Bytes record = BuildChatRecord(-3, longId, SampleFormat(), longText);
    ASSERT_EQ(size_t(CHAT_RECORD_BUFFER), record.size());
    EXPECT_EQ(std::u16string(49, u'i') + u'\0', UnitsAt(record, 4, 50));
    EXPECT_EQ(-3, Int32At(record, 0));

    // A default format is all zeros, so with room 0 and empty strings the record is a bare zero
    // header.
    const Bytes empty = BuildChatRecord(0, u"", ChatFormat(), u"");
    EXPECT_EQ(Bytes(CHAT_HEADER, 0), empty);
}

struct ReceiveCase {
    const char* name;
    size_t arrived;        // bytes of the packet
    size_t kept;           // bytes the receiver keeps
    size_t textUnits;      // characters read
};

// Packets full of 'x' after the header: what survives the copy and the read.
TEST(ChatPacket, ReceiverKeepsAndReadsWithinTheRecord)
{
    // The step at the buffer's size is the point: 2208 bytes hold 1004 characters, while one byte
    // more leaves (1200 - 200) / 2 = 500.
    const ReceiveCase cases[] = {
        {"three characters", 206, 206, 3},
        {"an odd last byte is no character", 207, 207, 3},
        {"header only", 200, 200, 0},
        {"exactly the record buffer is kept whole", 2208, 2208, 1004},
        {"one byte over is cut to the header and 500 characters", 2209, 1200, 500},
        {"3,000 bytes are cut to 1,200", 3000, 1200, 500},
        {"the relay's largest payload", 38400, 1200, 500},
    };
    for (const ReceiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty text yields just the header, which the resize then extends with zeros to the size
        // that arrives.
        Bytes packet = BuildChatRecord(4, u"peer", SampleFormat(), u"");
        packet.resize(c.arrived, 0);
        // Only low bytes are set, as the high ones are already zero. At 207 bytes the last unit
        // starts at 204 and the odd byte 206 stays zero.
        for (size_t i = CHAT_HEADER; i + 1 < c.arrived; i += 2)
            packet[i] = 'x';
        EXPECT_EQ(c.kept, ChatReceiveLength(c.arrived));
        ChatRecord record;
        // The vector still holds the whole packet, so a read beyond the kept length would show up
        // as extra characters instead of going unnoticed.
        ASSERT_TRUE(ParseChatRecord(packet.data(), ChatReceiveLength(c.arrived), record));
        EXPECT_EQ(4, record.room);
        EXPECT_EQ(u"peer", record.userId);
        EXPECT_EQ(std::u16string(c.textUnits, u'x'), record.text);
    }
}

// The lengths stop at nothing, after the room number, one byte before the format block and one
// byte before the header's end. The record itself is complete, so the length argument alone causes
// the refusal.
TEST(ChatPacket, RecordsShorterThanTheirHeaderAreRefused)
{
    const Bytes record = BuildChatRecord(4, u"peer", SampleFormat(), u"hello");
    ChatRecord parsed;
    for (size_t length : {size_t(0), size_t(4), size_t(103), size_t(199)})
        EXPECT_FALSE(ParseChatRecord(record.data(), length, parsed)) << length;
    EXPECT_FALSE(ParseChatRecord(nullptr, 206, parsed));
}

TEST(ChatPacket, TextEndsAtItsFirstZeroAndIdentifierAtItsField)
{
    // The count of 5 is needed to carry the embedded zero into the string; without it the text
    // would end at "ab" before the parser saw it. The empty identifier leaves its field zero, so
    // setting low bytes alone below makes each unit a 'q'.
    Bytes record = BuildChatRecord(4, u"", SampleFormat(), std::u16string(u"ab\0cd", 5));
    // An identifier field without a terminator stops at its 50 units.
    for (size_t i = 4; i < 104; i += 2)
        record[i] = 'q';
    ChatRecord parsed;
    ASSERT_TRUE(ParseChatRecord(record.data(), record.size(), parsed));
    EXPECT_EQ(u"ab", parsed.text);
    // One unit more than BuildChatRecord ever writes, which is why the field is filled by hand.
    EXPECT_EQ(std::u16string(50, u'q'), parsed.userId);
    EXPECT_EQ(u"Tahoma", std::u16string(parsed.format.faceName));
}

// Plain function pointers suffice because the lambdas capture nothing. The first alters the format
// before it is sent, the second examines what the parser returned.
struct HostileCase {
    const char* name;
    void (*spoil)(ChatFormat&);
    void (*check)(const ChatFormat&);
};

// A format block from another participant is made safe before anything
// applies it.
TEST(ChatPacket, HostileFormatFieldsAreMadeSafe)
{
    const HostileCase cases[] = {
        {"face name without terminator",
         [](ChatFormat& f) { std::fill(f.faceName, f.faceName + CHAT_FACE_UNITS, u'W'); },
         [](const ChatFormat& f) { EXPECT_EQ(std::u16string(31, u'W'), std::u16string(f.faceName)); }},
        {"most negative height", [](ChatFormat& f) { f.height = INT_MIN; },
         [](const ChatFormat& f) { EXPECT_EQ(-CHAT_MAX_FONT_HEIGHT, f.height); }},
        {"huge height", [](ChatFormat& f) { f.height = INT_MAX; },
         [](const ChatFormat& f) { EXPECT_EQ(CHAT_MAX_FONT_HEIGHT, f.height); }},
        {"ordinary height kept", [](ChatFormat& f) { f.height = -12; },
         [](const ChatFormat& f) { EXPECT_EQ(-12, f.height); }},
        {"zero height kept", [](ChatFormat& f) { f.height = 0; },
         [](const ChatFormat& f) { EXPECT_EQ(0, f.height); }},
        {"largest height kept", [](ChatFormat& f) { f.height = -CHAT_MAX_FONT_HEIGHT; },
         [](const ChatFormat& f) { EXPECT_EQ(-CHAT_MAX_FONT_HEIGHT, f.height); }},
        {"wide characters", [](ChatFormat& f) { f.width = INT_MIN; },
         [](const ChatFormat& f) { EXPECT_EQ(-CHAT_MAX_FONT_HEIGHT, f.width); }},
        {"negative weight", [](ChatFormat& f) { f.weight = -5; },
         [](const ChatFormat& f) { EXPECT_EQ(0, f.weight); }},
        {"huge weight", [](ChatFormat& f) { f.weight = 5000; },
         [](const ChatFormat& f) { EXPECT_EQ(1000, f.weight); }},
        {"flags other than 0 and 1",
         [](ChatFormat& f) { f.italic = 7; f.underline = 255; f.strikeOut = 2; },
         [](const ChatFormat& f) {
             EXPECT_EQ(1, f.italic);
             EXPECT_EQ(1, f.underline);
             EXPECT_EQ(1, f.strikeOut);
         }},
        {"colour with a high byte", [](ChatFormat& f) { f.colour = 0xFF123456u; },
         [](const ChatFormat& f) { EXPECT_EQ(0x00123456u, f.colour); }},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one case's altered field does not carry into the next.
        ChatFormat format = SampleFormat();
        c.spoil(format);
        // The builder writes the altered fields as they are, so the limits that the check sees
        // come from ParseChatRecord.
        const Bytes record = BuildChatRecord(4, u"peer", format, u"hi");
        ChatRecord parsed;
        ASSERT_TRUE(ParseChatRecord(record.data(), record.size(), parsed));
        c.check(parsed.format);
        // Out-of-range format fields are corrected, not a reason to refuse the record: its text
        // still arrives.
        EXPECT_EQ(u"hi", parsed.text);
    }
}

}  // namespace
