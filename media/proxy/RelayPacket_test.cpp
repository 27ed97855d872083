/*
 * Checks the relay packet readers, builders, tokenizer and stream framer against exact bytes and
 * length limits. Small helpers build packets through the real builder, or write raw headers by
 * hand where the builder would refuse the values. The stateless functions are tested by building,
 * reading back and comparing, often with a table of named cases. The framer tests share a fixture
 * that feeds pieces of a stream and drains it after a piece; the packets taken out gather in one
 * list, so a test can check their order, their number and the moment they appear.
 */
#include "media/proxy/RelayPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
// function that returns one. A refused build is therefore reported, but the test goes on with the
// packet the builder left.
Bytes Packet(int type, const std::string& sender, const Bytes& payload, uint32_t conference = 7,
             int direction = RUD_DIRECTION_CLIENT)
{
    Bytes packet;
    EXPECT_TRUE(BuildRelayPacket(type, direction, conference, sender.c_str(), payload.data(), payload.size(), packet));
    return packet;
}

// The cast wraps the pattern at 256: with first = 7, byte 248 is 255 and byte 249 is 0.
// Neighbouring bytes differ, so a payload shifted by one byte does not compare equal.
Bytes Filled(size_t length, unsigned char first)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// A header announcing payloadLength bytes, whatever the builder would allow.
Bytes RawHeader(int type, unsigned payloadLength)
{
    // The zero fill leaves the conference 0 and the sender empty, so a test needs to set just the
    // bytes it cares about.
    Bytes header(RUD_HEADER_SIZE, 0);
    header[0] = static_cast<unsigned char>(type);
    header[1] = 1;
    // Low byte first, as the header is little-endian: 40000 is 0x9C40 and is stored as 0x40, 0x9C.
    // Values above 65535 would lose their upper bits here.
    header[32] = static_cast<unsigned char>(payloadLength);
    header[33] = static_cast<unsigned char>(payloadLength >> 8);
    return header;
}

// Joins packets without any separator, which is how they follow one another on a stream.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST(RelayHeader, LaysOutFieldsLittleEndianAt34Bytes)
{
    Bytes payload = { 0xAA, 0xBB, 0xCC };
    Bytes packet;
    ASSERT_TRUE(BuildRelayPacket(15, 1, 0x11223344u, "alice", payload.data(), payload.size(), packet));
    // Written out byte by byte rather than built from the struct, so a change of field order,
    // padding or byte order shows up here. The sender takes 24 bytes, five letters and 19 zeros,
    // which puts the payload length at offset 32 and the payload at 34.
    Bytes expected = {
        15, 1, 0, 0,                 // type, direction, reserved
        0x44, 0x33, 0x22, 0x11,      // conference, little-endian
        'a', 'l', 'i', 'c', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        3, 0,                        // payload length
        0xAA, 0xBB, 0xCC,
    };
    EXPECT_EQ(expected, packet);
    // The last field starts at 32 and takes 2 bytes. The sender's offset of 8 is 1 + 1 + 2 + 4,
    // which holds only while the struct is packed without padding.
    EXPECT_EQ(34u, offsetof(RUDPacketHeader, payloadLength) + 2);
    EXPECT_EQ(8u, offsetof(RUDPacketHeader, senderId));
}

TEST(RelayHeader, LongSenderTravelsAsFirst23BytesAndZero)
{
    std::string sender(30, 'x');
    // Marks the last character that still travels. It must land at offset 8 + 22 = 30, with the
    // terminator at 31, the final byte of the field; the seven characters after it are cut.
    sender[22] = 'L';
    Bytes packet = Packet(12, sender, {});
    EXPECT_EQ('L', packet[8 + 22]);
    EXPECT_EQ(0, packet[8 + 23]);
    RelayPacketInfo info;
    ASSERT_TRUE(ReadRelayPacket(packet.data(), packet.size(), info));
    EXPECT_EQ(sender.substr(0, 23), info.senderId);
}

TEST(RelayHeader, HostileSenderFieldWithoutTerminatorReadsAs23Bytes)
{
    Bytes packet = RawHeader(12, 0);
    // Fills the whole 24-byte field, so there is no zero to stop at. A reader that looked for a
    // terminator without a bound would run on into the length field.
    std::memset(packet.data() + 8, 'z', 24);
    RelayPacketInfo info;
    ASSERT_TRUE(ReadRelayPacket(packet.data(), packet.size(), info));
    EXPECT_EQ(std::string(23, 'z'), info.senderId);
}

TEST(RelayPacket, RoundTripsEveryTypeAndDirection)
{
    // 45 and 47 are absent although they lie between the first and last fan-out type: no channel
    // maps to them.
    const int types[] = { 1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 17, 30, 31, 32, 40, 41, 42, 43, 44, 46, 48, 50 };
    Bytes payload = Filled(100, 1);
    for (int type : types) {
        for (int direction : { 1, 2 }) {
            Bytes packet = Packet(type, "bob", payload, 9, direction);
            RelayPacketInfo info;
            ASSERT_TRUE(ReadRelayPacket(packet.data(), packet.size(), info)) << type;
            EXPECT_EQ(type, info.type);
            EXPECT_EQ(direction, info.direction);
            EXPECT_EQ(9u, info.conferenceId);
            EXPECT_EQ("bob", info.senderId);
            ASSERT_EQ(payload.size(), info.payloadLength);
            // info.payload points into packet, so the comparison must come before packet goes out
            // of scope at the end of the loop body.
            EXPECT_EQ(0, std::memcmp(payload.data(), info.payload, payload.size()));
        }
    }
}

TEST(RelayPacket, BuildRefusesOversizedOrMissingPayload)
{
    Bytes packet;
    // One byte over the limit. The same buffer serves the accepted case below with its length
    // given as 38400, so the two calls differ in nothing but the length.
    Bytes big(RUD_MAX_PAYLOAD + 1);
    EXPECT_FALSE(BuildRelayPacket(12, 1, 0, "a", big.data(), big.size(), packet));
    EXPECT_TRUE(packet.empty());
    EXPECT_FALSE(BuildRelayPacket(12, 1, 0, "a", nullptr, 5, packet));
    EXPECT_TRUE(BuildRelayPacket(12, 1, 0, "a", big.data(), RUD_MAX_PAYLOAD, packet));
    EXPECT_EQ(size_t(RUD_MAX_PACKET), packet.size());
    // A null payload is allowed when its length is 0, and a null sender is accepted too; the
    // result is a bare 34-byte header.
    EXPECT_TRUE(BuildRelayPacket(30, 1, 0, nullptr, nullptr, 0, packet));
    EXPECT_EQ(size_t(RUD_HEADER_SIZE), packet.size());
}

TEST(RelayPacket, ReadersRefuseShortAndHostileInput)
{
    Bytes good = Packet(13, "carol", Filled(10, 0));
    // 38401 is 0x9601 and still fits the 16-bit length field. The buffer is then grown to really
    // hold that many bytes, so the refusal can come only from the limit and not from a short
    // packet.
    Bytes over = RawHeader(13, RUD_MAX_PAYLOAD + 1);
    over.resize(over.size() + RUD_MAX_PAYLOAD + 1);
    // The length is kept apart from the data so that a case can offer less than the buffer holds:
    // the good packet is 34 + 10 = 44 bytes, and the cut cases pass 33 and 43 of them.
    struct Case { const char* name; Bytes data; size_t length; bool ok; } cases[] = {
        { "empty", {}, 0, false },
        { "header cut short", good, 33, false },
        { "payload cut short", good, good.size() - 1, false },
        { "whole packet", good, good.size(), true },
        { "trailing bytes are not part of it", Concat({ good, { 9, 9 } }), good.size() + 2, true },
        { "payload length over 38400", over, over.size(), false },
        { "length field 0xFFFF", RawHeader(13, 0xFFFF), RUD_HEADER_SIZE, false },
    };
    for (const Case& c : cases) {
        RelayPacketInfo info;
        EXPECT_EQ(c.ok, ReadRelayPacket(c.data.empty() ? nullptr : c.data.data(), c.length, info)) << c.name;
        if (c.ok) {
            // Stays 10 for the case with two trailing bytes as well: the payload length comes from
            // the header, not from the number of bytes offered.
            EXPECT_EQ(10u, info.payloadLength) << c.name;
        }
    }
    RUDPacketHeader header;
    // The length alone would be enough for a header, so this call checks that the null pointer
    // itself is refused.
    EXPECT_FALSE(ReadRelayHeader(nullptr, 34, header));
}

TEST(RelayPacket, DatagramLongerThanReceiveBufferIsRefused)
{
    // A payload of 38366 bytes makes a datagram of exactly 38400, the longest accepted.
    Bytes packet = Packet(12, "d", Filled(RUD_MAX_DATAGRAM - RUD_HEADER_SIZE, 0));
    RelayPacketInfo info;
    EXPECT_TRUE(ReadRelayDatagram(packet.data(), packet.size(), info));
    // The header still announces 38366 bytes, so the added byte is mere trailing data that
    // ReadRelayPacket would tolerate. Only the datagram limit can refuse these 38401 bytes.
    packet.push_back(0);
    EXPECT_FALSE(ReadRelayDatagram(packet.data(), packet.size(), info));
}

TEST(RelayChannels, TypesMatchChannelsBothWays)
{
    // The list is needed because fan-out types are not simply 40 + channel: that holds up to
    // channel 4, but channel 5 is 46 and channel 6 is 48.
    const int fanOut[] = { 40, 41, 42, 43, 44, 46, 48 };
    for (int c = 0; c < RUD_CHANNEL_COUNT; ++c) {
        EXPECT_EQ(11 + c, RudDirectType(c));
        EXPECT_EQ(fanOut[c], RudFanOutType(c));
        EXPECT_EQ(c, RudChannelOfType(11 + c));
        EXPECT_EQ(c, RudChannelOfType(fanOut[c]));
        EXPECT_TRUE(RudIsDirectMediaType(11 + c));
        EXPECT_TRUE(RudIsFanOutType(fanOut[c]));
    }
    // 7 is the first channel past the range and -1 the last one before it; both must give 0, which
    // is no packet type.
    EXPECT_EQ(0, RudDirectType(7));
    EXPECT_EQ(0, RudFanOutType(-1));
    // Types that reach no callback.
    for (int type : { 0, 1, 10, 18, 30, 45, 47, 49, 50, 255 })
        EXPECT_EQ(-1, RudChannelOfType(type)) << type;
    // 15 - 11 gives channel 4, and 43 - 40 gives channel 3. This ties the numbers to the channel
    // macros the callers use.
    EXPECT_EQ(dfUPROXY_CH_CHAT, RudChannelOfType(15));
    EXPECT_EQ(dfUPROXY_CH_DRAW, RudChannelOfType(43));
}

TEST(RelayChannels, NetworkStatusKindsAndRelayRoutes)
{
    // Status kind and route are independent of each other and of the channel: 45 carries no
    // channel but has kind 0, 50 has no kind but still goes both ways, and 16 has a channel but no
    // kind.
    struct Case { int type; int kind; RudRelayRoute route; } cases[] = {
        { 1, 0, RUD_ROUTE_RELAY_THEN_NORMAL },  { 2, 0, RUD_ROUTE_RELAY_AND_NORMAL },
        { 3, 0, RUD_ROUTE_NORMAL_ONLY },        { 11, 0, RUD_ROUTE_NORMAL_ONLY },
        { 12, 1, RUD_ROUTE_NORMAL_ONLY },       { 13, 2, RUD_ROUTE_NORMAL_ONLY },
        { 14, 3, RUD_ROUTE_RELAY_ONLY },        { 15, 4, RUD_ROUTE_RELAY_ONLY },
        { 16, -1, RUD_ROUTE_NORMAL_ONLY },      { 30, 0, RUD_ROUTE_RELAY_AND_NORMAL },
        { 31, 0, RUD_ROUTE_RELAY_THEN_NORMAL }, { 32, 0, RUD_ROUTE_RELAY_THEN_NORMAL },
        { 40, 0, RUD_ROUTE_NORMAL_ONLY },       { 41, 1, RUD_ROUTE_NORMAL_ONLY },
        { 43, 3, RUD_ROUTE_RELAY_ONLY },        { 44, 4, RUD_ROUTE_RELAY_ONLY },
        { 45, 0, RUD_ROUTE_RELAY_AND_NORMAL },  { 46, -1, RUD_ROUTE_NORMAL_ONLY },
        { 50, -1, RUD_ROUTE_RELAY_AND_NORMAL },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, RudNetworkStatusKind(c.type)) << c.type;
        EXPECT_EQ(c.route, RudTcpRelayRoute(c.type)) << c.type;
        // Ties two functions together: a type sent through the relay alone must be taken as media
        // when it comes back from the relay stream, and no other type in the table may be.
        EXPECT_EQ(c.route == RUD_ROUTE_RELAY_ONLY, RudIsTcpRelayMedia(c.type)) << c.type;
    }
}

TEST(RelayFanOut, RoundTripsTargetsInNetworkOrder)
{
    RelayFanOutTarget targets[2];
    ASSERT_TRUE(ParseDottedIPv4("10.1.2.3", targets[0].address));
    // The two bytes differ, so a port written in the wrong order would show as 0x34, 0x12 in the
    // bytes compared below.
    targets[0].port = 0x1234;
    ASSERT_TRUE(ParseDottedIPv4("192.168.0.200", targets[1].address));
    targets[1].port = 7085;
    Bytes media = Filled(58, 0x40);
    Bytes payload;
    ASSERT_TRUE(BuildFanOutPayload(targets, 2, media.data(), media.size(), payload));
    // One count byte, two targets of 8 bytes and the media: 75 bytes.
    ASSERT_EQ(1u + 16u + 58u, payload.size());
    Bytes first(payload.begin(), payload.begin() + 9);
    // The count, then the first target: two zero bytes, the port and the address, both high byte
    // first, unlike the little-endian packet header.
    EXPECT_EQ(Bytes({ 2, 0, 0, 0x12, 0x34, 10, 1, 2, 3 }), first);

    RelayFanOut read;
    ASSERT_TRUE(ReadFanOutPayload(payload.data(), payload.size(), read));
    ASSERT_EQ(2u, read.targets.size());
    EXPECT_EQ("192.168.0.200", FormatDottedIPv4(read.targets[1].address));
    EXPECT_EQ(7085, read.targets[1].port);
    ASSERT_EQ(media.size(), read.mediaLength);
    EXPECT_EQ(0, std::memcmp(media.data(), read.media, media.size()));
}

TEST(RelayFanOut, RefusesBadCountsAndShortLists)
{
    std::vector<RelayFanOutTarget> targets(51);
    Bytes payload;
    EXPECT_FALSE(BuildFanOutPayload(targets.data(), 0, nullptr, 0, payload));
    EXPECT_FALSE(BuildFanOutPayload(targets.data(), 51, nullptr, 0, payload));
    EXPECT_TRUE(BuildFanOutPayload(targets.data(), 50, nullptr, 0, payload));
    Bytes media(RUD_MAX_PAYLOAD);
    // One target costs 1 + 8 = 9 bytes, so 38392 bytes of media make 38401 and are refused, while
    // 38391 make exactly 38400 and fit.
    EXPECT_FALSE(BuildFanOutPayload(targets.data(), 1, media.data(), RUD_MAX_PAYLOAD - 8, payload));
    EXPECT_TRUE(BuildFanOutPayload(targets.data(), 1, media.data(), RUD_MAX_PAYLOAD - 9, payload));

    RelayFanOut read;
    Bytes zeroCount = { 0, 1, 2, 3 };
    // Has room for the 51 entries it announces, so the count is the sole reason to refuse it.
    Bytes tooMany(1 + 8 * 51, 0);
    tooMany[0] = 51;
    // Announces two targets, which need 17 bytes, but holds 11: the second entry is cut after two
    // bytes.
    Bytes shortList = { 2, 0, 0, 0, 1, 127, 0, 0, 1, 0, 0 };
    EXPECT_FALSE(ReadFanOutPayload(zeroCount.data(), zeroCount.size(), read));
    EXPECT_FALSE(ReadFanOutPayload(tooMany.data(), tooMany.size(), read));
    EXPECT_FALSE(ReadFanOutPayload(shortList.data(), shortList.size(), read));
    EXPECT_FALSE(ReadFanOutPayload(nullptr, 0, read));
    // Ends right after its single target. That is valid and gives an empty media part, not a
    // failure.
    Bytes noMedia = { 1, 0, 0, 0, 1, 127, 0, 0, 1 };
    ASSERT_TRUE(ReadFanOutPayload(noMedia.data(), noMedia.size(), read));
    EXPECT_EQ(0u, read.mediaLength);
}

TEST(RelayNatAnswer, AcceptsOnlyShortDottedAddressAndDecimalPort)
{
    // The literals are split after \x01 because a hex escape takes in every hex digit that
    // follows: "\x0150123" would be read as one character.
    struct Case { const char* name; std::string text; bool ok; const char* address; unsigned port; } cases[] = {
        { "plain answer", "127.0.0.1\x01" "50123\x01", true, "127.0.0.1", 50123 },
        { "packet end separator", "10.0.0.2\x02" "80\x02", true, "10.0.0.2", 80 },
        { "longest address", "255.255.255.255\x01" "65535\x01", true, "255.255.255.255", 65535 },
        { "extra fields ignored", "1.2.3.4\x01" "5\x01xyz\x01", true, "1.2.3.4", 5 },
        { "single field", "127.0.0.1\x01", false, "", 0 },
        { "port not ended", "127.0.0.1\x01" "5000", false, "", 0 },
        { "47-character address overruns callers", std::string(47, '1') + "\x01" "80\x01", false, "", 0 },
        { "host name", "relay.example\x01" "80\x01", false, "", 0 },
        { "octet over 255", "1.2.3.256\x01" "80\x01", false, "", 0 },
        { "three octets", "1.2.3\x01" "80\x01", false, "", 0 },
        { "leading zeros too long", "0001.2.3.4\x01" "80\x01", false, "", 0 },
        { "port over 65535", "1.2.3.4\x01" "65536\x01", false, "", 0 },
        { "port not decimal", "1.2.3.4\x01" "80a\x01", false, "", 0 },
        { "empty port", "1.2.3.4\x01\x01", false, "", 0 },
    };
    for (const Case& c : cases) {
        RelayNatAnswer answer;
        // A mark that must survive a refused answer. It shows that a bad payload does not leave a
        // half-read port behind.
        answer.port = 4242;
        EXPECT_EQ(c.ok, ReadNatAnswer(c.text.data(), c.text.size(), answer)) << c.name;
        if (c.ok) {
            EXPECT_STREQ(c.address, answer.address) << c.name;
            EXPECT_EQ(c.port, answer.port) << c.name;
        } else {
            EXPECT_EQ(4242u, answer.port) << c.name;
        }
    }
}

TEST(RelayNatAnswer, BuiltAnswerReadsBackAndEndsTheWait)
{
    Bytes payload;
    ASSERT_TRUE(BuildNatAnswerPayload("192.168.1.20", 40001, payload));
    EXPECT_EQ(std::string("192.168.1.20\x01" "40001\x01"), std::string(payload.begin(), payload.end()));
    RelayNatAnswer answer;
    ASSERT_TRUE(ReadNatAnswer(payload.data(), payload.size(), answer));
    EXPECT_STREQ("192.168.1.20", answer.address);

    Bytes answerPacket = Packet(1, "srv", payload, 0, RUD_DIRECTION_ANSWER);
    Bytes requestPacket = Packet(1, "srv", payload, 0, RUD_DIRECTION_CLIENT);
    // Has the right type and direction but a single field, so it must not end the wait. For types
    // 31 and 32 no payload is needed, as the empty join answer shows.
    Bytes oneField = Packet(1, "srv", { '1', 0x01 }, 0, RUD_DIRECTION_ANSWER);
    Bytes join = Packet(31, "srv", {}, 5, RUD_DIRECTION_ANSWER);
    Bytes exitRequest = Packet(32, "srv", {}, 5, RUD_DIRECTION_CLIENT);
    Bytes media = Packet(15, "srv", {}, 5, RUD_DIRECTION_ANSWER);
    // Holds pointers to the packets above, which stay alive until the test ends; the payload
    // pointer in info relies on that as well.
    struct Case { const char* name; const Bytes* packet; bool answer; } cases[] = {
        { "NAT answer", &answerPacket, true },   { "NAT request", &requestPacket, false },
        { "NAT answer with one field", &oneField, false }, { "join answer", &join, true },
        { "exit with direction 1", &exitRequest, false },  { "media", &media, false },
    };
    for (const Case& c : cases) {
        RelayPacketInfo info;
        ASSERT_TRUE(ReadRelayPacket(c.packet->data(), c.packet->size(), info)) << c.name;
        EXPECT_EQ(c.answer, RudIsRelayAnswer(info)) << c.name;
    }
}

TEST(RelayPktParser, FixedSlotsLimitFieldsAndFieldLength)
{
    CRelayPktParser parser;
    // The 11 bytes are 2 + 3 + 2 for the three ended fields and 4 for "tail", which has no
    // separator behind it and so is not counted.
    EXPECT_EQ(3, parser.Parse("a\x01" "bb\x02" "c\x01" "tail", 11));
    EXPECT_STREQ("bb", parser.GetAt(1));
    EXPECT_EQ(nullptr, parser.GetAt(3));
    EXPECT_EQ("", parser.GetToken(-1));

    // A field of 1023 bytes is kept and one of 1024 ends the split, so the short "z" behind it is
    // lost too and the count is 1.
    std::string text = std::string(1023, 'x') + "\x01" + std::string(1024, 'y') + "\x01" "z\x01";
    EXPECT_EQ(1, parser.Parse(text.data(), text.size()));   // the over-long field ends the split

    std::string many;
    for (int i = 0; i < 150; ++i)
        many += std::to_string(i) + "\x01";
    // Fields "0" to "99" are kept and the other 50 dropped, so the last one reads "99".
    EXPECT_EQ(100, parser.Parse(many.data(), many.size()));
    EXPECT_EQ("99", parser.GetToken(99));

    // The explicit length of 6 is needed: without it the string would stop at the zero byte, and
    // the separator at the end would never reach the parser.
    std::string withZero("ab\0cd\x01", 6);
    EXPECT_EQ(1, parser.Parse(withZero.data(), withZero.size()));
    EXPECT_EQ("ab", parser.GetToken(0));
    EXPECT_EQ(0, parser.Parse(nullptr, 5));
}

// --- Stream framer -------------------------------------------------------

class PacketVerifierTest : public ::testing::Test
{
protected:
    // Takes every whole packet out; returns the last result.
    CPacketVerifier::Result Drain()
    {
        std::vector<unsigned char> packet;
        CPacketVerifier::Result result;
        // Stops at NoPacket as well as at Broken, and the caller tells them apart by the result.
        // GetPacket copies, so the collected packets stay valid when later pieces change the
        // framer's buffer.
        while ((result = framer.GetPacket(packet)) == CPacketVerifier::Packet)
            packets.push_back(packet);
        return result;
    }

    // Does no bounds check: from + length must lie within piece.
    bool Feed(const Bytes& piece, size_t from, size_t length)
    {
        return framer.Append(piece.data() + from, length);
    }

    // GoogleTest creates a new fixture for each test, so no buffered bytes or broken state carry
    // over from one test to the next.
    CPacketVerifier framer;
    std::vector<Bytes> packets;
};

TEST_F(PacketVerifierTest, TwoPacketsInOnePieceComeOutInOrder)
{
    Bytes a = Packet(12, "a", Filled(58, 0));
    Bytes b = Packet(15, "b", Filled(1200, 3));
    Bytes piece = Concat({ a, b });
    ASSERT_TRUE(Feed(piece, 0, piece.size()));
    EXPECT_EQ(CPacketVerifier::NoPacket, Drain());
    ASSERT_EQ(2u, packets.size());
    EXPECT_EQ(a, packets[0]);
    EXPECT_EQ(b, packets[1]);
    EXPECT_EQ(0u, framer.GetBufferedBytes());
}

TEST_F(PacketVerifierTest, PacketSplitOverThreePiecesComesOutWithTheLast)
{
    Bytes a = Packet(13, "video", Filled(3198, 7));
    // The first cut falls inside the header, so the length is not yet known.
    const size_t cuts[] = { 0, 20, 1000, a.size() };
    // The pieces are 20, 980 and 2232 bytes of a 3232-byte packet. Draining after each one shows
    // that an incomplete packet is neither handed out early nor lost.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Feed(a, cuts[i], cuts[i + 1] - cuts[i]));
        EXPECT_EQ(CPacketVerifier::NoPacket, Drain());
        EXPECT_EQ(i == 2 ? 1u : 0u, packets.size());
    }
    EXPECT_EQ(a, packets[0]);
}

TEST_F(PacketVerifierTest, EveryByteAsItsOwnPiece)
{
    Bytes stream = Concat({ Packet(30, "k", {}), Packet(14, "w", Filled(300, 1)), Packet(11, "v", Filled(5, 9)) });
    for (size_t i = 0; i < stream.size(); ++i) {
        ASSERT_TRUE(Feed(stream, i, 1));
        ASSERT_EQ(CPacketVerifier::NoPacket, Drain());
    }
    ASSERT_EQ(3u, packets.size());
    // Comparing the joined packets with the stream shows that no byte was dropped, repeated or
    // moved at a packet boundary.
    EXPECT_EQ(stream, Concat({ packets[0], packets[1], packets[2] }));
}

TEST_F(PacketVerifierTest, LargestPacketsBackToBackNeverOverflow)
{
    Bytes big = Packet(13, "v", Filled(RUD_MAX_PAYLOAD, 0));
    Bytes stream = Concat({ big, big, big, big });
    // Pieces of the receive size, drained after each, as the stream reader does.
    for (size_t at = 0; at < stream.size(); at += RUD_MAX_PAYLOAD) {
        // Four packets of 38434 bytes make 153736, so there are four full pieces and a last one of
        // 136 bytes. Each full piece is 34 bytes short of a packet: after the second, 76800 bytes
        // are buffered, one packet comes out and 38366 remain.
        size_t n = std::min<size_t>(RUD_MAX_PAYLOAD, stream.size() - at);
        ASSERT_TRUE(Feed(stream, at, n)) << at;
        ASSERT_EQ(CPacketVerifier::NoPacket, Drain());
    }
    ASSERT_EQ(4u, packets.size());
    EXPECT_EQ(big, packets[3]);
}

TEST_F(PacketVerifierTest, FullReceiveBehindAlmostWholeLargestPacketFits)
{
    Bytes big = Packet(13, "v", Filled(RUD_MAX_PAYLOAD, 0));
    Bytes stream = Concat({ big, big });
    ASSERT_TRUE(Feed(stream, 0, big.size() - 1));
    ASSERT_EQ(CPacketVerifier::NoPacket, Drain());
    // The tightest case the buffer is sized for: 38433 bytes left over plus 38400 received make
    // 76833 of its 76868 bytes. The last piece is then 35 bytes.
    ASSERT_TRUE(Feed(stream, big.size() - 1, RUD_MAX_PAYLOAD));
    ASSERT_EQ(CPacketVerifier::NoPacket, Drain());
    ASSERT_TRUE(Feed(stream, big.size() - 1 + RUD_MAX_PAYLOAD, stream.size() - (big.size() - 1 + RUD_MAX_PAYLOAD)));
    ASSERT_EQ(CPacketVerifier::NoPacket, Drain());
    ASSERT_EQ(2u, packets.size());
    EXPECT_EQ(big, packets[1]);
}

TEST_F(PacketVerifierTest, ImpossibleHeaderBreaksTheStreamForGood)
{
    Bytes good = Packet(15, "c", Filled(10, 0));
    Bytes hostile = RawHeader(15, 40000);
    // The bytes behind the hostile header look like a valid packet: framing
    // them afresh would hand garbage to the callbacks as media.
    Bytes piece = Concat({ good, hostile, good });
    // Append succeeds because the piece fits; the impossible length is found when the framer
    // reaches that header while draining. The good packet in front of it is still delivered.
    ASSERT_TRUE(Feed(piece, 0, piece.size()));
    EXPECT_EQ(CPacketVerifier::Broken, Drain());
    ASSERT_EQ(1u, packets.size());
    EXPECT_EQ(good, packets[0]);
    EXPECT_TRUE(framer.IsBroken());
    EXPECT_FALSE(Feed(good, 0, good.size()));
    EXPECT_EQ(CPacketVerifier::Broken, Drain());
    EXPECT_EQ(1u, packets.size());

    framer.Reset();
    // After Reset the same bytes that were refused above are accepted. The list was not cleared,
    // so the count goes from 1 to 2.
    ASSERT_TRUE(Feed(good, 0, good.size()));
    EXPECT_EQ(CPacketVerifier::NoPacket, Drain());
    EXPECT_EQ(2u, packets.size());
}

TEST_F(PacketVerifierTest, HostileHeaderSplitAcrossPiecesIsSeenWhenComplete)
{
    Bytes hostile = RawHeader(12, 0xFFFF);
    // Leaves out just the high byte of the length field. With 33 bytes the framer cannot judge the
    // length yet and must ask for more instead of reporting a broken stream.
    ASSERT_TRUE(Feed(hostile, 0, 33));
    EXPECT_EQ(CPacketVerifier::NoPacket, Drain());
    ASSERT_TRUE(Feed(hostile, 33, 1));
    EXPECT_EQ(CPacketVerifier::Broken, Drain());
    EXPECT_TRUE(packets.empty());
}

TEST_F(PacketVerifierTest, OverflowBreaksTheStreamInsteadOfDroppingAPiece)
{
    // A header announcing the largest payload and a reader that never gets
    // it: pieces pile up until one would overflow the buffer.
    Bytes header = RawHeader(13, RUD_MAX_PAYLOAD);
    ASSERT_TRUE(Feed(header, 0, header.size()));
    // One byte less than announced, so 38433 bytes stay buffered and no packet can be taken out to
    // make room.
    Bytes filler(RUD_MAX_PAYLOAD - 1, 0x55);
    ASSERT_TRUE(Feed(filler, 0, filler.size()));
    EXPECT_EQ(CPacketVerifier::NoPacket, Drain());
    size_t room = CPacketVerifier::BufferSize - framer.GetBufferedBytes();
    // The free room is 76868 - 38433 = 38435 bytes, so this piece is one byte too long. If it were
    // just dropped, later bytes would be taken for the missing end of the packet.
    Bytes piece(room + 1, 0x66);
    EXPECT_FALSE(Feed(piece, 0, piece.size()));
    EXPECT_EQ(CPacketVerifier::Broken, Drain());
    EXPECT_TRUE(packets.empty());
}

TEST_F(PacketVerifierTest, EmptyPieceChangesNothing)
{
    // A null pointer is fine with length 0 and must not count as a broken stream.
    EXPECT_TRUE(framer.Append(nullptr, 0));
    EXPECT_EQ(CPacketVerifier::NoPacket, Drain());
    EXPECT_FALSE(framer.IsBroken());
}

TEST_F(PacketVerifierTest, ViewStaysValidUntilTheNextAppend)
{
    Bytes a = Packet(12, "a", Filled(20, 1));
    Bytes b = Packet(12, "b", Filled(20, 2));
    Bytes piece = Concat({ a, b });
    ASSERT_TRUE(Feed(piece, 0, piece.size()));
    const unsigned char* first = nullptr;
    const unsigned char* second = nullptr;
    size_t firstLength = 0, secondLength = 0;
    // The single Append brought both 54-byte packets, so the second call needs no more input.
    ASSERT_EQ(CPacketVerifier::Packet, framer.NextPacket(first, firstLength));
    ASSERT_EQ(CPacketVerifier::Packet, framer.NextPacket(second, secondLength));
    EXPECT_EQ(a, Bytes(first, first + firstLength));
    EXPECT_EQ(b, Bytes(second, second + secondLength));
}
