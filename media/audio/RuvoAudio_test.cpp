// RuvoAudio.dll in this process, with RuvoProxy.dll logged in to the relay
// server on loopback and a raw stream client as the other participant. The
// voice engine stand-in sends what OUTSIDE_GIPS_SEND scripts and reports
// the levels of OUTSIDE_GIPS_LEVELS; its transcript shows what reached it.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "media/audio/RuvoAudio.h"
#include "media/proxy/RuvoProxy.h"
#include "outside/gipsvoice/ToneAnalysis.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/RelayTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;
using relay_test::Bytes;
using relay_test::StreamParticipant;

// Matches keep the transcript's order, so back() on the result is the newest one; part may stand
// anywhere in a line.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// Only the low byte of sequence and level is written, so tests must keep both below 256. A length
// of 160 gives 168 bytes: the 8-byte header, then 160 bytes of 0xD5.
Bytes VoicePayload(uint32_t sequence, uint16_t level, uint16_t length)
{
    Bytes payload = {static_cast<unsigned char>(sequence), 0, 0, 0, static_cast<unsigned char>(level), 0,
                     static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8)};
    payload.resize(8 + length, 0xD5);
    return payload;
}

// One callback call. The id is copied because the pointer need not outlive the call; for a
// device-use report, level holds the inUse value.
struct Report
{
    std::wstring id;
    int level;
};

CCriticalSection g_lock;   // guards the reports
// Filled on the library's callback threads and read on the test's thread. Only g_remote is ever
// cleared, by the test that counts it; the other two hold the entries of the whole run.
std::vector<Report> g_local, g_remote, g_deviceUse;

void __stdcall OnLocalLevel(const wchar_t* id, int level)
{
    CCriticalSectionLock hold(g_lock);
    g_local.push_back({id, level});
}

void __stdcall OnRemoteLevel(const wchar_t* id, int level)
{
    CCriticalSectionLock hold(g_lock);
    g_remote.push_back({id, level});
}

void __stdcall OnDeviceUse(const wchar_t* id, int inUse)
{
    CCriticalSectionLock hold(g_lock);
    g_deviceUse.push_back({id, inUse});
}

std::vector<int> g_receivedBytes;   // payload sizes the relay received, under g_lock

int __stdcall OnNetworkStatus(int direction, int kind, int payloadBytes)
{
    CCriticalSectionLock hold(g_lock);
    // Only direction 1 is recorded, so a sent packet of the same size cannot satisfy a wait for a
    // received one.
    if (direction == 1)
        g_receivedBytes.push_back(payloadBytes);
    return 0;
}

// Waits until the relay has handled a received packet of that payload size; false after 20 s.
bool WaitForReceivedBytes(int payloadBytes)
{
    for (int i = 0; i < 400; ++i) {
        {
            // Held for the search alone: keeping it during the sleep would block the callback that
            // adds the awaited entry.
            CCriticalSectionLock hold(g_lock);
            // Sizes stay in the list for the whole run, so a wait means something only for a size
            // that no earlier packet had.
            if (std::find(g_receivedBytes.begin(), g_receivedBytes.end(), payloadBytes) != g_receivedBytes.end())
                return true;
        }
        Sleep(50);
    }
    return false;
}

// The tests share one relay login, one peer and one engine transcript, set up once for the suite.
// Each test starts the engine itself if it needs it; TearDown stops it and puts the switches back,
// so no test depends on what the one before it left set.
class RuvoAudioTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scratch = new testsupport::ScratchFolder(L"ruvoaudio");
        s_folder = new std::wstring(s_scratch->Path());
        std::wstring silence = *s_folder + L"\\silence.wav";
        WriteWavFile(silence.c_str(), std::vector<int16_t>(800, 0));
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_INPUT_WAV", silence.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_OUTPUT_WAV", (*s_folder + L"\\played.wav").c_str());
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_LOG", (*s_folder + L"\\engine.log").c_str());
        s_server = new CRelayServer();
        // The server has to listen before the proxy and the peer can connect, since both take
        // their port from it.
        ASSERT_TRUE(relay_test::StartStreamServer(*s_server, -1));
        RuvoRUDProxy_SetSelfInfo(L"me");
        RuvoRUDProxy_SCBNetworkStatus(reinterpret_cast<void*>(&OnNetworkStatus));
        RuvoRUDProxy_SetExchangeType(1);
        ASSERT_EQ(1, RuvoRUDProxy_Init(s_server->GetPort(), 0));
        wchar_t nat[24] = L"";
        unsigned natPort = 0;
        ASSERT_EQ(1, RuvoRUDProxy_GetNATInfo(L"127.0.0.1", nat, natPort));
        ASSERT_EQ(1, RuvoRUDProxy_ConfJoin(5));
        s_peer = new StreamParticipant(s_server->GetPort(), "peer");
        s_peer->Login();
        // Both participants join the same room, so that voice sent by one can reach the other.
        s_peer->Join(5);
        RuvoAudio_SetSelfInfo(L"me");
        // Registered before the first start: device use is reported once per process, and a later
        // registration could miss it.
        RuvoAudio_SetCallbackDeviceUse(reinterpret_cast<void*>(&OnDeviceUse));
        RuvoAudio_SetCallbackDecibel(reinterpret_cast<void*>(&OnLocalLevel), 1);
        RuvoAudio_SetCallbackDecibel(reinterpret_cast<void*>(&OnRemoteLevel), 0);
    }

    static void TearDownTestSuite()
    {
        // The audio library goes first because it still sends and receives through the proxy; the
        // proxy then leaves and logs out while the server is still running.
        RuvoAudio_Stop();
        delete s_peer;
        RuvoRUDProxy_ConfExit();
        RuvoRUDProxy_Logout();
        RuvoRUDProxy_Release();
        relay_test::StopStreamServer(*s_server);
        delete s_server;
        delete s_folder;
        delete s_scratch;
    }

    void TearDown() override
    {
        // Also empties the user list, so the next test counts from zero.
        RuvoAudio_Stop();
        RuvoAudio_MicMute(0);
        RuvoAudio_SpkMute(0);
        RuvoAudio_IgnoreMicSpkMute(0);
        RuvoAudio_SetDataSend(1);
        RuvoAudio_AlwaySend(0);
        // A null value deletes the variable, so this test's script is not played by the next
        // test's start.
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_SEND", nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_LEVELS", nullptr);
    }

    // Reads the whole file again on each call. The transcript grows over all tests, so a check
    // must count from an earlier total or look for a text that occurs nowhere else.
    static std::vector<std::string> EngineLog() { return Lines(*s_folder + L"\\engine.log"); }

    // Waits until the engine's transcript holds count lines with part; false after 20 s.
    static bool WaitForEngine(const std::string& part, size_t count)
    {
        for (int i = 0; i < 400; ++i) {
            // Counts matches since the suite began, which is why callers pass an earlier count
            // plus the new lines they expect.
            if (LinesWith(EngineLog(), part).size() >= count)
                return true;
            Sleep(50);
        }
        return false;
    }

    // Static because the framework makes a new fixture object for each test; SetUpTestSuite
    // creates these four and TearDownTestSuite deletes them.
    static testsupport::ScratchFolder* s_scratch;
    static std::wstring* s_folder;
    static CRelayServer* s_server;
    static StreamParticipant* s_peer;
};

testsupport::ScratchFolder* RuvoAudioTest::s_scratch;
std::wstring* RuvoAudioTest::s_folder;
CRelayServer* RuvoAudioTest::s_server;
StreamParticipant* RuvoAudioTest::s_peer;

TEST_F(RuvoAudioTest, SentPacketsFollowTheShortRunLengthLimitAndSequenceRules)
{
    // Eleven of the twelve 20-byte packets leave and the twelfth is held. 26 ends the short run,
    // so the next 20 passes; 2049 is over the limit and 160 passes. That makes 11 + 3 = 14 packets
    // for the peer.
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_SEND", L"20*12,26,20,2049,160");
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_LEVELS", L"1,7");
    ASSERT_EQ(1, RuvoAudio_Start(0, 0, true));
    std::vector<int> lengths;
    std::vector<uint32_t> sequences;
    for (int i = 0; i < 14; ++i) {
        Bytes payload;
        std::string sender;
        ASSERT_TRUE(s_peer->Receive(11 + dfUPROXY_CH_VOICE, payload, sender)) << "packet " << i;
        EXPECT_EQ("me", sender);
        // An assertion rather than an expectation, because the next lines index the eight header
        // bytes.
        ASSERT_GE(payload.size(), 8u);
        // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would
        // otherwise reach the sign bit of an int.
        sequences.push_back(payload[0] | payload[1] << 8 | payload[2] << 16 | uint32_t(payload[3]) << 24);
        EXPECT_EQ(7, payload[4] | payload[5] << 8) << "the header's level is the engine's, read again";
        int length = payload[6] | payload[7] << 8;
        EXPECT_EQ(payload.size(), 8u + length);
        lengths.push_back(length);
    }
    std::vector<int> expected(11, 20);
    expected.insert(expected.end(), {26, 20, 160});
    EXPECT_EQ(expected, lengths) << "the 12th short packet and the one over 2,048 bytes are not sent";
    // The sequence must run from 1 to 14 without a gap; a number spent on a held packet would show
    // up here.
    for (uint32_t i = 0; i < sequences.size(); ++i)
        EXPECT_EQ(i + 1, sequences[i]) << "held packets take no sequence number";
    // The engine still runs and may report levels during these checks. The lock ends with the test
    // body, before TearDown stops the engine.
    CCriticalSectionLock hold(g_lock);
    ASSERT_FALSE(g_local.empty());
    EXPECT_EQ(0, g_local[0].level) << "a level of 1 is reported as 0";
    EXPECT_EQ(L"me", g_local[0].id);
    // Reports carry the level times ten, so the scripted 7 arrives as 70.
    EXPECT_EQ(70, g_local.back().level);
    ASSERT_EQ(1u, g_deviceUse.size());
    EXPECT_EQ(L"me", g_deviceUse[0].id);
    EXPECT_EQ(1, g_deviceUse[0].level);
}

TEST_F(RuvoAudioTest, MuteAndSendSwitchesHoldPacketsBack)
{
    // The rows fix the precedence: ignoring the mute lifts it, and always send overrides sending
    // off but not a muted microphone.
    struct
    {
        const char* fault;
        int micMute, ignoreMute, dataSend, alwaysSend;
        bool sent;
    } const cases[] = {
        {"nothing set", 0, 0, 1, 0, true},
        {"muted microphone", 1, 0, 1, 0, false},
        {"muted microphone, mute ignored", 1, 1, 1, 0, true},
        {"sending off", 0, 0, 0, 0, false},
        {"sending off, always send", 0, 0, 0, 1, true},
        {"sending off, always send, muted microphone", 1, 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        RuvoAudio_MicMute(c.micMute);
        RuvoAudio_IgnoreMicSpkMute(c.ignoreMute);
        RuvoAudio_SetDataSend(c.dataSend);
        RuvoAudio_AlwaySend(c.alwaysSend);
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_SEND", L"30");
        // Earlier cases left matching lines in the same transcript, so the wait below is for one
        // more than there are now.
        size_t before = LinesWith(EngineLog(), ", 30) -> ").size();
        ASSERT_EQ(1, RuvoAudio_Start(0, 0, true)) << c.fault;
        ASSERT_TRUE(WaitForEngine(", 30) -> ", before + 1)) << c.fault;
        std::string last = LinesWith(EngineLog(), ", 30) -> ").back();
        // The result is the end of the line, and 0 counts as held back. Five characters are
        // compared, so a result such as 10 ends in "-> 10" and does not pass for 0.
        EXPECT_EQ(c.sent, last.substr(last.size() - 5) != " -> 0") << c.fault << ": " << last;
        RuvoAudio_Stop();
    }
}

TEST_F(RuvoAudioTest, ReceivedVoiceReachesTheSendersChannelWithLevelReports)
{
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_SEND", L"30");
    // Added before the start, as the list works in either state. The peer logged in as "peer", and
    // the reports below must carry the listed spelling, "PEER".
    ASSERT_EQ(1, RuvoAudio_UserAdd(L"PEER")) << "identifiers compare case-insensitively";
    ASSERT_EQ(1, RuvoAudio_Start(0, 0, true));
    {
        CCriticalSectionLock hold(g_lock);
        g_remote.clear();
    }
    size_t before = LinesWith(EngineLog(), "ReceivedPacket(").size();
    // Packet 1 changes the level from 0 to 5 and is reported. Packets 2 to 21 are repeats 1 to 20
    // and stay quiet; packet 22 is the 21st repeat and is reported again.
    for (uint32_t i = 1; i <= 22; ++i)
        s_peer->Send(11 + dfUPROXY_CH_VOICE, 5, VoicePayload(i, 5, 160));
    ASSERT_TRUE(WaitForEngine("ReceivedPacket(", before + 22));
    RuvoAudio_SpkMute(1);
    s_peer->Send(11 + dfUPROXY_CH_VOICE, 5, VoicePayload(23, 5, 150));
    // The relay reports a packet after its callback has returned.
    ASSERT_TRUE(WaitForReceivedBytes(8 + 150));
    // Unmuting before packet 23 was handled could let it through to the engine and fail the test,
    // hence the wait above.
    RuvoAudio_SpkMute(0);
    s_peer->Send(11 + dfUPROXY_CH_VOICE, 5, VoicePayload(24, 5, 33));
    // No other packet here has 33 bytes, so one match shows that the last packet arrived. With the
    // 22 before it, the transcript must have grown by 23 lines, none of them for the muted packet.
    ASSERT_TRUE(WaitForEngine(", 33) -> 0", 1));
    std::vector<std::string> received = LinesWith(EngineLog(), "ReceivedPacket(");
    EXPECT_EQ(before + 23, received.size());
    EXPECT_TRUE(LinesWith(received, ", 150)").empty()) << "a packet arrived with the speaker muted";
    CCriticalSectionLock hold(g_lock);
    ASSERT_EQ(2u, g_remote.size()) << "level 5 reported first and on its 21st repeat";
    EXPECT_EQ(L"PEER", g_remote[0].id);
    EXPECT_EQ(50, g_remote[0].level);
    EXPECT_EQ(50, g_remote[1].level);
}

TEST_F(RuvoAudioTest, UserListAddsOnceRemovesByIdAndStopsEachChannelInThreeSteps)
{
    EXPECT_EQ(1, RuvoAudio_UserAdd(L""));
    EXPECT_EQ(0u, RuvoAudio_UserCount()) << "an empty id is listed";
    // Nine users show that the maximum is only reported, not enforced: the ninth is still added
    // after IsMaxUser has turned 1.
    for (int i = 1; i <= 9; ++i) {
        std::wstring id = L"user" + std::to_wstring(i);
        EXPECT_EQ(1, RuvoAudio_UserAdd(id.c_str()));
        EXPECT_EQ(i >= 8 ? 1 : 0, RuvoAudio_IsMaxUser()) << "after user " << i;
    }
    EXPECT_EQ(1, RuvoAudio_UserAdd(L"USER3"));
    EXPECT_EQ(9u, RuvoAudio_UserCount()) << "a listed id in other case is added again";
    ASSERT_NE(nullptr, RuvoAudio_UserID(8));
    EXPECT_STREQ(L"user9", RuvoAudio_UserID(8));
    EXPECT_EQ(nullptr, RuvoAudio_UserID(9));

    RuvoAudio_UserRemoveAt(L"User3");
    EXPECT_EQ(8u, RuvoAudio_UserCount());
    EXPECT_STREQ(L"user4", RuvoAudio_UserID(2)) << "later users move up";
    RuvoAudio_UserRemoveAt(L"nobody");
    EXPECT_EQ(8u, RuvoAudio_UserCount());
    std::vector<std::string> log = EngineLog();
    // Searching from the end finds the latest stopped channel, which is User3's, because removing
    // an unlisted id stops none.
    auto step1 = std::find_if(log.rbegin(), log.rend(), [](const std::string& l) { return l.find("StopChannelStep1(") == 0; });
    ASSERT_NE(log.rend(), step1);
    // 17 is the length of "StopChannelStep1(", so this takes the channel number up to the closing
    // bracket.
    std::string channel = step1->substr(17, step1->find(')') - 17);
    // base() points one past the found line, so one less is the line itself: tail[0] is step 1,
    // and the next two lines must follow it directly.
    std::vector<std::string> tail(step1.base() - 1, log.end());
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ("StopChannelStep2(" + channel + ") -> 0", tail[1]);
    EXPECT_EQ("DeleteChannel(" + channel + ") -> 0", tail[2]);

    RuvoAudio_UserRemoveAll();
    EXPECT_EQ(0u, RuvoAudio_UserCount());
    EXPECT_EQ(0, RuvoAudio_IsMaxUser());
}

TEST_F(RuvoAudioTest, EngineStartFailuresReturnZeroAndRegisterNoReceiver)
{
    // Each round makes one engine call fail, so that every listed step of the start is seen to
    // return 0.
    for (const wchar_t* failing : {L"Init", L"SetSoundDevices", L"CreateChannel", L"GetCodec", L"SetSendCodec"}) {
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_FAIL", failing);
        EXPECT_EQ(0, RuvoAudio_Start(0, 0, true));
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_FAIL", nullptr);
        // A failed start undoes nothing, so the engine must be ended here before the next round
        // starts it again.
        RuvoAudio_Stop();
    }
    // A user whose channel cannot be started must not stay in the list, or the count would include
    // someone who cannot be heard.
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_FAIL", L"StartUserChannel");
    EXPECT_EQ(0, RuvoAudio_UserAdd(L"late"));
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_FAIL", nullptr);
    EXPECT_EQ(0u, RuvoAudio_UserCount());
}

TEST_F(RuvoAudioTest, RecordingTargetsMustLeaveRoomForTheTemporaryName)
{
    std::wstring base = *s_folder + L"\\";
    // Fills the path to exactly 256 characters, one over the limit; longest is its first 255. The
    // folder path has to be shorter than that, or the subtraction would wrap.
    std::wstring tooLong = base + std::wstring(256 - base.size(), L'r');
    std::wstring longest = tooLong.substr(0, 255);
    EXPECT_EQ(0, RuvoAudio_StartRecording(&tooLong[0])) << "its temporary name would be the target itself";
    EXPECT_EQ(0, RuvoAudio_StartRecordingLocal(&tooLong[0]));
    ASSERT_EQ(1, RuvoAudio_StartRecordingLocal(&longest[0]));
    EXPECT_EQ(0, RuvoAudio_StartRecording(&longest[0])) << "a second recording";
    // Must leave the microphone recording running; the refused start after it proves that one is
    // still active.
    RuvoAudio_StopRecording();
    EXPECT_EQ(0, RuvoAudio_StartRecording(&longest[0])) << "a conference stop ended the microphone recording";
    RuvoAudio_StopRecordingLocal();
    std::wstring path = base + L"mic.wav";
    ASSERT_EQ(1, RuvoAudio_StartRecordingLocal(&path[0]));
    Sleep(300);
    RuvoAudio_StopRecordingLocal();
    std::vector<int16_t> samples;
    WavInfo info;
    EXPECT_TRUE(ReadWavFile(path.c_str(), samples, info)) << "no WAV at the target";
    // The temporary file beside the target must be gone once the recording has stopped.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + L".tmp").c_str()));
}

}  // namespace
