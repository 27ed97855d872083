// The voice engine stand-in through its one export: the calls and their
// failures, the test double's knobs, a tone from the microphone file through
// the coder, a channel's decoder and the mixer to the speaker file, the
// recordings, and a second start after Terminate.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "interfaces/gips_engine.h"
#include "outside/gipsvoice/ToneAnalysis.h"
#include "outside/gipsvoice/WavFormat.h"

#include "testsupport/PeerTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;


// Only a whole-line match counts; a transcript line that merely contains the text does not.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Cuts each wide character to a char, so the result is right only for ASCII. The scratch folder's
// path goes through here to reach the recording calls, which take char paths.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Keeps what the engine sends; optionally loops it back into a channel.
class RecordingTransport : public GIPS_transport
{
public:
    // Notes the packet and then passes it on under one lock, so a test that sees a packet in
    // Sizes() knows that ReceivedPacket has already returned for it. Returning length reports the
    // whole packet as sent.
    int SendPacket(int channel, const void* data, int length) override
    {
        CCriticalSectionLock hold(m_lock);
        m_sizes.push_back(length);
        m_channels.push_back(channel);
        if (m_loopEngine != nullptr)
            m_loopEngine->ReceivedPacket(m_loopChannel, data, length);
        return length;
    }

    // Returns a copy made under the lock, so a test can walk it while the engine goes on sending.
    std::vector<int> Sizes()
    {
        CCriticalSectionLock hold(m_lock);
        return m_sizes;
    }

    std::vector<int> Channels()
    {
        CCriticalSectionLock hold(m_lock);
        return m_channels;
    }

    // Null means no loop-back. Set this and m_loopChannel before RegisterTransport: the test
    // writes them without the lock under which SendPacket reads them.
    GipsVoiceEngineLib* m_loopEngine = nullptr;
    int m_loopChannel = -1;

private:
    CCriticalSection m_lock;
    std::vector<int> m_sizes;
    std::vector<int> m_channels;
};

// Gives each test a scratch folder, an engine transcript inside it and a clean set of knobs. The
// engine is steered through environment variables of this process, so a test sets its knobs in its
// body, before the engine calls that depend on them.
class VoiceEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scratch.reset(new testsupport::ScratchFolder(L"voiceengine"));
        m_folder = m_scratch->Path();
        m_log = m_folder + L"\\engine.log";
        DeleteFileW(m_log.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_LOG", m_log.c_str());
        // A null value deletes the variable, so a knob set outside the test run cannot change a
        // result.
        for (const wchar_t* knob : kKnobs)
            SetEnvironmentVariableW(knob, nullptr);
        m_engine = GetGipsVoiceEngineLib();
        ASSERT_NE(nullptr, m_engine);
    }

    void TearDown() override
    {
        // The engine stops before its knobs, its log path and the folder with its files go away.
        // This also holds for tests that never called Init or already called Terminate, since
        // stopping a stopped engine returns 0.
        m_engine->Terminate();
        for (const wchar_t* knob : kKnobs)
            SetEnvironmentVariableW(knob, nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_LOG", nullptr);
        m_scratch.reset();
    }

    std::wstring Path(const wchar_t* name) { return m_folder + L"\\" + name; }

    // Waits until the transport has seen count packets; false after 20 s.
    bool WaitForPackets(RecordingTransport& transport, size_t count)
    {
        // The size is read through the lock on each pass, 400 passes of 50 ms at most; the check
        // after the loop counts a packet that came during the last sleep.
        for (int i = 0; i < 400 && transport.Sizes().size() < count; ++i)
            Sleep(50);
        return transport.Sizes().size() >= count;
    }

    // SetUp and TearDown both clear exactly this list. A new knob must be added here, or its value
    // leaks from one test into the next.
    static constexpr const wchar_t* kKnobs[] = {L"OUTSIDE_GIPS_INPUT_WAV", L"OUTSIDE_GIPS_OUTPUT_WAV",
                                                L"OUTSIDE_GIPS_FAIL", L"OUTSIDE_GIPS_LEVELS", L"OUTSIDE_GIPS_SEND"};
    GipsVoiceEngineLib* m_engine = nullptr;
    std::unique_ptr<testsupport::ScratchFolder> m_scratch;
    std::wstring m_folder;
    std::wstring m_log;
};

// Takes the engine's own PCMA record as the good case, then breaks one field at a time. The
// numbers agree with each other: 160 samples at 8000 Hz are 20 ms, and 8000 samples of 8 bits a
// second make the rate of 64000.
TEST_F(VoiceEngineTest, CodecTableOffersBothLawsAndTheSendCodecMustFitTheCoder)
{
    GIPS_CodecRecord record = {};
    ASSERT_EQ(0, m_engine->GetCodec(GIPS_CODEC_PCMA, &record));
    EXPECT_EQ(8, record.payloadType);
    EXPECT_STREQ("PCMA", record.name);
    EXPECT_EQ(8000, record.frequency);
    EXPECT_EQ(160, record.packetSize);
    EXPECT_EQ(1, record.channels);
    EXPECT_EQ(64000, record.rate);
    GIPS_CodecRecord mu = {};
    ASSERT_EQ(0, m_engine->GetCodec(GIPS_CODEC_PCMU, &mu));
    EXPECT_STREQ("PCMU", mu.name);
    // The refused lookup gets the record that SetSendCodec must accept below, so a failure has to
    // leave it usable.
    EXPECT_EQ(-1, m_engine->GetCodec(3, &record)) << "an index without a codec";
    EXPECT_EQ(-1, m_engine->GetCodec(GIPS_CODEC_PCMA, nullptr));

    int channel = m_engine->CreateChannel();
    ASSERT_GE(channel, 0);
    EXPECT_EQ(0, m_engine->SetSendCodec(channel, &record));
    EXPECT_EQ(-1, m_engine->SetSendCodec(channel + 100, &record)) << "no such channel";
    struct
    {
        const char* fault;
        void (*spoil)(GIPS_CodecRecord&);
    } const spoiled[] = {
        {"a codec the engine lacks", [](GIPS_CodecRecord& r) { strcpy(r.name, "G729"); }},
        {"a rate the coder cannot run", [](GIPS_CodecRecord& r) { r.frequency = 16000; }},
        {"a packet size the engine does not cut", [](GIPS_CodecRecord& r) { r.packetSize = 240; }},
        {"stereo", [](GIPS_CodecRecord& r) { r.channels = 2; }},
    };
    for (const auto& c : spoiled) {
        // A fresh copy for each row, so that a refusal comes from that row's fault alone.
        GIPS_CodecRecord bad = record;
        c.spoil(bad);
        EXPECT_EQ(-1, m_engine->SetSendCodec(channel, &bad)) << c.fault;
    }
}

// The knob is set and cleared between calls on a running engine, so the engine has to look at it
// at each call rather than once at the start.
TEST_F(VoiceEngineTest, EachConfigurableFailureReturnsMinusOneUntilItIsCleared)
{
    GIPS_CodecRecord record = {};
    ASSERT_EQ(0, m_engine->GetCodec(GIPS_CODEC_PCMA, &record));
    int channel = m_engine->CreateChannel();
    ASSERT_GE(channel, 0);
    struct
    {
        const wchar_t* knob;
        std::function<int()> call;
    } const cases[] = {
        {L"Init", [&] { return m_engine->Init(); }},
        {L"SetSoundDevices", [&] { return m_engine->SetSoundDevices(-1, -1); }},
        {L"CreateChannel", [&] { return m_engine->CreateChannel(); }},
        {L"GetCodec", [&] { return m_engine->GetCodec(GIPS_CODEC_PCMA, &record); }},
        {L"SetSendCodec", [&] { return m_engine->SetSendCodec(channel, &record); }},
        {L"StartUserChannel", [&] { return m_engine->StartUserChannel(channel); }},
    };
    for (const auto& c : cases) {
        // The call under test stands second in the list, which shows that names after the comma
        // count too.
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_FAIL", (std::wstring(L"SetAGC,") + c.knob).c_str());
        EXPECT_EQ(-1, c.call()) << Narrow(c.knob) << " should fail";
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_FAIL", nullptr);
        // Not an equality with 0, because CreateChannel answers with a channel number.
        EXPECT_GE(c.call(), 0) << Narrow(c.knob) << " should succeed again";
    }
    // A name alone, without a comma, must work as well. TearDown clears the knob.
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_FAIL", L"Init");
    EXPECT_EQ(-1, m_engine->Init());
}

// Makes each call once with a known result, then looks for its line. The log is read while the
// engine still runs, so a line must be in the file by the time its call has returned.
TEST_F(VoiceEngineTest, TranscriptRecordsEveryCallWithItsArgumentsAndResult)
{
    ASSERT_EQ(0, m_engine->Init());
    ASSERT_EQ(0, m_engine->SetSoundDevices(-1, -1));
    ASSERT_EQ(0, m_engine->SetEchoCancel(true));
    int channel = m_engine->CreateChannel();
    unsigned char packet[161] = {};
    EXPECT_EQ(-1, m_engine->ReceivedPacket(channel, packet, 161)) << "a channel not started";
    ASSERT_EQ(0, m_engine->StartUserChannel(channel));
    EXPECT_EQ(0, m_engine->ReceivedPacket(channel, packet, 161));
    EXPECT_EQ(0, m_engine->StopChannelStep1(channel));
    EXPECT_EQ(0, m_engine->StopChannelStep2(channel));
    EXPECT_EQ(0, m_engine->DeleteChannel(channel));
    EXPECT_EQ(-1, m_engine->DeleteChannel(channel));
    std::vector<std::string> lines = Lines(m_log);
    std::string ch = std::to_string(channel);
    // Checks presence only, not order. The pairs for ReceivedPacket and DeleteChannel differ just
    // in their result, so both outcomes must have been logged.
    for (const std::string& line :
         {std::string("Init() -> 0"), std::string("SetSoundDevices(-1, -1) -> 0"),
          std::string("SetEchoCancel(1) -> 0"), "CreateChannel() -> " + ch, "ReceivedPacket(" + ch + ", 161) -> -1",
          "StartUserChannel(" + ch + ") -> 0", "ReceivedPacket(" + ch + ", 161) -> 0",
          "StopChannelStep1(" + ch + ") -> 0", "StopChannelStep2(" + ch + ") -> 0", "DeleteChannel(" + ch + ") -> 0",
          "DeleteChannel(" + ch + ") -> -1"})
        EXPECT_TRUE(Has(lines, line)) << line;
}

TEST_F(VoiceEngineTest, ReceivedPacketRefusesWhatNoCoderCouldHaveSent)
{
    int channel = m_engine->CreateChannel();
    // An idle channel refuses packets too; starting it makes the data and the length the only
    // reason for a refusal on this channel.
    ASSERT_EQ(0, m_engine->StartUserChannel(channel));
    std::vector<unsigned char> packet(4096, 0xD5);
    struct
    {
        const char* fault;
        int channel;
        const void* data;
        int length;
        int expected;
    } const cases[] = {
        {"longest packet accepted", channel, packet.data(), GIPS_MAX_PACKET, 0},
        {"one byte over the limit read past the sender's buffer", channel, packet.data(), GIPS_MAX_PACKET + 1, -1},
        {"empty packet", channel, packet.data(), 0, -1},
        {"negative length taken as huge", channel, packet.data(), -1, -1},
        {"null data", channel, nullptr, 160, -1},
        {"a channel that does not exist", channel + 50, packet.data(), 160, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, m_engine->ReceivedPacket(c.channel, c.data, c.length)) << c.fault;
}

TEST_F(VoiceEngineTest, VolumesAndAutomaticGainAreStoredAndReturned)
{
    // The two volumes get different values, so an engine that mixed them up would fail here.
    EXPECT_EQ(0, m_engine->SetMicVolume(254));
    EXPECT_EQ(254, m_engine->GetMicVolume());
    EXPECT_EQ(0, m_engine->SetSpeakerVolume(17));
    EXPECT_EQ(17, m_engine->GetSpeakerVolume());
    EXPECT_EQ(-1, m_engine->SetSpeakerVolume(256));
    EXPECT_EQ(-1, m_engine->SetMicVolume(-1));
    EXPECT_EQ(17, m_engine->GetSpeakerVolume()) << "a refused volume changed the stored one";
    EXPECT_EQ(0, m_engine->SetAGC(1));
    EXPECT_EQ(1, m_engine->GetAGC());
    EXPECT_EQ(0, m_engine->SetAGC(0));
    EXPECT_EQ(0, m_engine->GetAGC());
}

// The send script 20*3,26,2049 stands for five packets: three of 20 bytes, one of 26 and one of
// 2049. Each GetInputLevel call takes the next scripted level, so the number of calls matters.
TEST_F(VoiceEngineTest, ScriptedSendsAndLevelsReachTheTransportExactly)
{
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_SEND", L"20*3,26,2049");
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_LEVELS", L"1,7,5");
    RecordingTransport transport;
    ASSERT_EQ(0, m_engine->Init());
    int own = m_engine->CreateChannel();
    ASSERT_EQ(0, m_engine->RegisterTransport(own, &transport));
    ASSERT_EQ(0, m_engine->StartOwnChannel(own));
    ASSERT_TRUE(WaitForPackets(transport, 5));
    // Leaves time for a sixth packet, which would show that the script was repeated.
    Sleep(200);
    EXPECT_EQ(std::vector<int>({20, 20, 20, 26, 2049}), transport.Sizes()) << "the script is sent once, in order";
    EXPECT_EQ(std::vector<int>(5, own), transport.Channels());
    // A braced list is evaluated from left to right, so these four calls read the levels in script
    // order.
    int levels[] = {m_engine->GetInputLevel(), m_engine->GetInputLevel(), m_engine->GetInputLevel(),
                    m_engine->GetInputLevel()};
    EXPECT_EQ(1, levels[0]);
    EXPECT_EQ(7, levels[1]);
    EXPECT_EQ(5, levels[2]);
    EXPECT_EQ(5, levels[3]) << "the last level repeats";
}

// The whole path in one run: the microphone file is coded on the own channel, the transport hands
// each packet to the user channel, and the mixer writes what that channel decodes to the speaker
// file. The microphone recording made on the way is converted and measured at the end.
TEST_F(VoiceEngineTest, ToneFromTheMicrophoneIsCodedDecodedMixedAndPlayedAtItsLevel)
{
    std::wstring input = Path(L"tone.wav");
    std::wstring output = Path(L"played.wav");
    DeleteFileW(output.c_str());
    // 8000 samples are one second, or 50 packets of 160 samples, the number waited for below.
    ASSERT_TRUE(WriteWavFile(input.c_str(), MakeTone(1000, 16000, 8000)));
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_INPUT_WAV", input.c_str());
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_OUTPUT_WAV", output.c_str());

    ASSERT_EQ(0, m_engine->Init());
    ASSERT_EQ(0, m_engine->SetSoundDevices(0, 0));
    int own = m_engine->CreateChannel();
    int user = m_engine->CreateChannel();
    ASSERT_GE(own, 0);
    ASSERT_GE(user, 0);
    ASSERT_NE(own, user);
    GIPS_CodecRecord record = {};
    ASSERT_EQ(0, m_engine->GetCodec(GIPS_CODEC_PCMA, &record));
    ASSERT_EQ(0, m_engine->SetSendCodec(own, &record));
    ASSERT_EQ(0, m_engine->StartUserChannel(user));
    RecordingTransport transport;
    transport.m_loopEngine = m_engine;
    transport.m_loopChannel = user;
    ASSERT_EQ(0, m_engine->RegisterTransport(own, &transport));
    std::string micTemp = Narrow(Path(L"mic.tmp"));
    ASSERT_EQ(0, m_engine->StartRecordingMic(micTemp.c_str(), 0));
    EXPECT_EQ(-1, m_engine->StartRecordingMic(micTemp.c_str(), 0)) << "a second microphone recording";
    ASSERT_EQ(0, m_engine->StartOwnChannel(own));
    ASSERT_TRUE(WaitForPackets(transport, 50));
    // The mean of a rectified sine is 2/pi of its peak: 16000 gives about 10186, and 10186 of
    // 32768 is 0.31.
    EXPECT_EQ(3, m_engine->GetInputLevel()) << "mean amplitude of a 16000 sine is 31 % of full scale";
    ASSERT_EQ(0, m_engine->StopRecordingMic());
    EXPECT_EQ(-1, m_engine->StopRecordingMic());
    ASSERT_EQ(0, m_engine->StopChannelStep1(own));
    // Counted only after the channel has stopped; 300 ms would hold 15 more packets if it still
    // sent.
    size_t sent = transport.Sizes().size();
    Sleep(300);
    EXPECT_EQ(sent, transport.Sizes().size()) << "a stopped channel still sends";
    for (int size : transport.Sizes())
        EXPECT_EQ(160, size) << "20 ms of A-law is 160 bytes";

    // The mixer plays what the channel still holds, one frame a tick.
    std::vector<int16_t> played;
    WavInfo info;
    // Waits up to 10 s. The engine may still be writing the file, so a missing or short one is not
    // yet a failure; ParseWav cuts the data to what is there.
    for (int i = 0; i < 200; ++i) {
        if (ReadWavFile(output.c_str(), played, info) && played.size() >= sent * 160)
            break;
        Sleep(50);
    }
    ASSERT_TRUE(ReadWavFile(output.c_str(), played, info));
    EXPECT_EQ(sent * 160, played.size()) << "every frame sent is played once";
    EXPECT_EQ(8000u, info.sampleRate);
    ASSERT_GE(played.size(), 40u * 160u);
    double amplitude = ToneAmplitude(played.data(), played.size(), 1000, 8000);
    // Within 1 dB of 16000 means between about 14260 and 17950.
    EXPECT_NEAR(0, Decibels(amplitude / 16000), 1.0);
    // A thirtieth is about 30 dB below the tone, so distortion or gaps that spread energy to 600
    // Hz show up.
    EXPECT_LT(ToneAmplitude(played.data(), played.size(), 600, 8000), amplitude / 30) << "not a clean 1 kHz";

    std::string target = Narrow(Path(L"mic.wav"));
    // Both refused conversions run before the good one, which therefore also shows that they left
    // the recording intact.
    EXPECT_EQ(-1, m_engine->ConvertRecording(micTemp.c_str(), micTemp.c_str())) << "converted onto itself";
    EXPECT_EQ(-1, m_engine->ConvertRecording(Narrow(Path(L"missing.tmp")).c_str(), target.c_str()));
    ASSERT_EQ(0, m_engine->ConvertRecording(micTemp.c_str(), target.c_str()));
    std::vector<int16_t> recorded;
    std::wstring wideTarget(target.begin(), target.end());
    ASSERT_TRUE(ReadWavFile(wideTarget.c_str(), recorded, info));
    EXPECT_EQ(8000u, info.sampleRate);
    ASSERT_GE(recorded.size(), 40u * 160u);
    EXPECT_NEAR(0, Decibels(ToneAmplitude(recorded.data(), recorded.size(), 1000, 8000) / 16000), 0.5);
}

// Terminate forgets the channels and their numbering, so a caller must not keep a channel number
// across it.
TEST_F(VoiceEngineTest, InitWorksAgainAfterTerminateWithNoChannelLeft)
{
    ASSERT_EQ(0, m_engine->Init());
    EXPECT_EQ(0, m_engine->Init()) << "a second Init while running";
    int first = m_engine->CreateChannel();
    int second = m_engine->CreateChannel();
    // Started, so that the refusal after Terminate means the channel is gone and not merely idle.
    ASSERT_EQ(0, m_engine->StartUserChannel(second));
    EXPECT_EQ(0, m_engine->Terminate());
    unsigned char packet[160] = {};
    EXPECT_EQ(-1, m_engine->ReceivedPacket(second, packet, 160)) << "a channel outlived Terminate";
    ASSERT_EQ(0, m_engine->Init());
    EXPECT_EQ(first, m_engine->CreateChannel()) << "channel numbers start again";
    EXPECT_EQ(0, m_engine->Terminate());
    EXPECT_EQ(0, m_engine->Terminate()) << "Terminate of a stopped engine";
}

// One input for ParseWav and its expected outcome; dataSize is compared only when valid is true.
struct WavCase
{
    const char* fault;
    std::vector<uint8_t> bytes;
    bool valid;
    size_t dataSize;
};

// A well-formed file of silence: 10 samples give 44 + 20 = 64 bytes.
std::vector<uint8_t> WithData(size_t samples)
{
    std::vector<uint8_t> bytes = MakeWavHeader(8000, 1, 16, static_cast<uint32_t>(samples * 2));
    bytes.resize(bytes.size() + samples * 2, 0);
    return bytes;
}

TEST(WavFormat, ReaderChecksEveryLengthBeforeReading)
{
    std::vector<uint8_t> good = WithData(10);
    std::vector<uint8_t> growing = WithData(10);
    // Leaves 58 of 64 bytes: the header still announces 20 bytes of data, but only 58 - 44 = 14
    // are there.
    growing.resize(growing.size() - 6);
    std::vector<uint8_t> noRiff = good;
    noRiff[0] = 'X';
    std::vector<uint8_t> dataFirst = good;
    // Bytes 36 to 43 are the data chunk's tag and length; copied over the format chunk's at 12,
    // they make data the first chunk.
    std::copy(good.begin() + 36, good.begin() + 44, dataFirst.begin() + 12);
    std::vector<uint8_t> hugeChunk = good;
    // Bytes 16 to 19 hold the format chunk's length. At 0xFFFFFFFF the next chunk would start at
    // 20 + 4294967295 + 1, which in 32 bits wraps round to 20.
    hugeChunk[16] = 0xFF;
    hugeChunk[17] = 0xFF;
    hugeChunk[18] = 0xFF;
    hugeChunk[19] = 0xFF;
    // The format body starts at byte 20, so only 10 of its 16 bytes remain.
    std::vector<uint8_t> shortFormat(good.begin(), good.begin() + 30);
    const WavCase cases[] = {
        {"a valid file", good, true, 20},
        {"a file still being written is cut to what is there", growing, true, 14},
        {"no RIFF tag", noRiff, false, 0},
        {"data before its format", dataFirst, false, 0},
        {"a chunk length beyond the file", hugeChunk, false, 0},
        {"format chunk cut short", shortFormat, false, 0},
        {"nothing at all", {}, false, 0},
    };
    for (const WavCase& c : cases) {
        WavInfo info;
        EXPECT_EQ(c.valid, ParseWav(c.bytes.data(), c.bytes.size(), info)) << c.fault;
        if (c.valid) {
            EXPECT_EQ(c.dataSize, info.dataSize) << c.fault;
            EXPECT_EQ(44u, info.dataOffset) << c.fault;
        }
    }
}

}  // namespace
