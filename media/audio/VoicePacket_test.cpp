// Voice packets and the rules around them: the reader's length checks
// against hostile payloads, the writer's layout and limit, the run of short
// packets and when a remote level is reported.
#include "media/audio/VoicePacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The claimed length and the bytes that really follow are set separately, so a case can make them
// disagree: Payload(161, 160) is 168 bytes long but claims 169.
std::vector<uint8_t> Payload(uint16_t headerLength, size_t following)
{
    std::vector<uint8_t> bytes = {1, 0, 0, 0, 5, 0, static_cast<uint8_t>(headerLength),
                                  static_cast<uint8_t>(headerLength >> 8)};
    bytes.resize(bytes.size() + following, 0xD5);
    return bytes;
}

TEST(VoicePacket, ReaderDropsPayloadsWhoseLengthsDisagree)
{
    struct
    {
        const char* fault;
        std::vector<uint8_t> payload;
        bool accepted;
    } const cases[] = {
        {"a whole packet", Payload(160, 160), true},
        {"bytes after the engine packet are ignored", Payload(100, 160), true},
        {"a header without engine packet", Payload(0, 0), true},
        {"header length one byte over the payload read past it", Payload(161, 160), false},
        {"header length 65535 on a short payload", Payload(0xFFFF, 10), false},
        {"payload shorter than a header", std::vector<uint8_t>(7, 0), false},
        {"empty payload", std::vector<uint8_t>(), false},
    };
    for (const auto& c : cases) {
        VoicePacketView view;
        EXPECT_EQ(c.accepted, ReadVoicePacket(c.payload.data(), c.payload.size(), view)) << c.fault;
    }
    VoicePacketView view;
    // The length of 20 would pass the size check, so only the null check can refuse this call.
    EXPECT_FALSE(ReadVoicePacket(nullptr, 20, view));
}

TEST(VoicePacket, WriterLaysOutTheHeaderLittleEndianAndRefusesOverlongPackets)
{
    // One byte longer than the limit, so that the source really holds the bytes named in the
    // refused call below.
    std::vector<uint8_t> engine(VOICE_MAX_ENGINE_PACKET + 1, 0x42);
    std::vector<uint8_t> buffer(VOICE_MAX_PACKET, 0);
    // The level 0x1207 loses its high byte and is written as 07 00; the reader therefore returns
    // 7.
    ASSERT_EQ(8u + 3u, WriteVoicePacket(buffer.data(), 0x01020304, 0x1207, engine.data(), 3));
    const uint8_t expected[] = {0x04, 0x03, 0x02, 0x01, 0x07, 0x00, 0x03, 0x00, 0x42, 0x42, 0x42};
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + 11), std::vector<uint8_t>(buffer.begin(), buffer.begin() + 11))
        << "sequence, the level's low 8 bits, length";
    VoicePacketView view;
    ASSERT_TRUE(ReadVoicePacket(buffer.data(), 11, view));
    EXPECT_EQ(0x01020304u, view.sequence);
    EXPECT_EQ(7, view.level);
    EXPECT_EQ(3, view.length);

    // The longest packet fills the buffer exactly: 8 + 2048 = 2056 bytes.
    EXPECT_EQ(size_t(VOICE_MAX_PACKET),
              WriteVoicePacket(buffer.data(), 1, 0, engine.data(), VOICE_MAX_ENGINE_PACKET));
    EXPECT_EQ(0u, WriteVoicePacket(buffer.data(), 1, 0, engine.data(), VOICE_MAX_ENGINE_PACKET + 1))
        << "an engine packet over 2,048 bytes overran the send buffer";
    // A negative length must be refused before it is converted to size_t, where it would become a
    // huge copy size.
    EXPECT_EQ(0u, WriteVoicePacket(buffer.data(), 1, 0, engine.data(), -5));
}

// Eleven passes bring the run to 11. The two refused packets leave it there, 26 sets it to 0, and
// the last 20 makes it 1.
TEST(VoicePacket, AtMostElevenShortPacketsInARow)
{
    CShortPacketRun run;
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(run.Pass(20)) << "short packet " << i + 1;
    EXPECT_FALSE(run.Pass(20)) << "the twelfth short packet";
    EXPECT_FALSE(run.Pass(25)) << "25 bytes still count as short";
    EXPECT_TRUE(run.Pass(26)) << "a longer packet";
    EXPECT_TRUE(run.Pass(20)) << "the run starts again after a longer packet";
}

// The first 5 differs from the initial 0 and is reported. After the 21st repeat, 1 is stored as 0,
// so the 0 that follows is a repeat and 2 is a change again.
TEST(VoicePacket, RemoteLevelIsReportedOnChangeAndOnEvery21stRepeat)
{
    CLevelReport report;
    EXPECT_TRUE(report.Report(5)) << "the first level";
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(report.Report(5)) << "repeat " << i + 1;
    EXPECT_TRUE(report.Report(5)) << "the 21st repeat";
    EXPECT_TRUE(report.Report(1)) << "a drop to silence (1 counts as 0)";
    EXPECT_FALSE(report.Report(0)) << "0 after 1 is no change";
    EXPECT_TRUE(report.Report(2));

    // A new object already holds level 0, so initial silence counts as the first repeat and not as
    // a change.
    CLevelReport silent;
    EXPECT_FALSE(silent.Report(1)) << "silence at the start is no change";
}

}  // namespace
