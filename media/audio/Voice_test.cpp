// Three participants, each RuvoProxy.dll and RuvoAudio.dll in a process of
// its own (VoicePeer.exe), through RelayServer.exe on loopback. Alice (a
// Korean name) says a 1 kHz tone, Bob a 600 Hz tone, both in room 5; Carol
// is in room 6. Each engine takes its microphone from a WAV file and plays
// into another (OUTSIDE_GIPS_INPUT_WAV, OUTSIDE_GIPS_OUTPUT_WAV).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/Socket.h"
#include "outside/gipsvoice/ToneAnalysis.h"

#include "testsupport/PeerTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using peer_test::Lines;
using testsupport::TestFolder;

// Three UTF-16 units, so the name comes out as exactly three question marks where the peers print
// it.
const wchar_t kAlice[] = L"\uAE40\uC601\uD76C";   // shown as "???" in the peers' output
// The same three characters in UTF-8, three bytes each (U+AE40 is EA B9 80), for the command
// files, which are written as plain bytes.
const char kAliceUtf8[] = "\xEA\xB9\x80\xEC\x98\x81\xED\x9D\xAC";



// Counts lines, not occurrences: a line that holds part twice still adds one.
size_t CountWith(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// Two lowercase digits for each byte with nothing between them, so {12, 1} gives "0c01". The three
// characters of digits are just enough for two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char digits[3];
    for (uint8_t b : bytes) {
        sprintf(digits, "%02x", b);
        text += digits;
    }
    return text;
}

// A relay packet on channel 1 from sender: payload is a voice packet whose
// header claims headerLength bytes, followed by the given number of bytes.
std::vector<uint8_t> VoiceRelayPacket(const char* sender, size_t payloadLength, uint16_t headerLength)
{
    // 34 zeroed header bytes come first and the payload is appended behind them, so every header
    // byte not set below stays 0.
    std::vector<uint8_t> packet(34, 0);
    packet[0] = 12;   // direct media, channel 1
    packet[1] = 1;
    packet[4] = 5;
    // At most 23 characters go into bytes 8 to 30. Byte 31 therefore stays zero and ends the name
    // ahead of the length at byte 32.
    for (size_t i = 0; sender[i] != '\0' && i < 23; ++i)
        packet[8 + i] = static_cast<uint8_t>(sender[i]);
    // The true payload length, low byte first: 108 is written as 6C 00. It agrees with the bytes
    // sent even when the voice header inside claims something else.
    packet[32] = static_cast<uint8_t>(payloadLength);
    packet[33] = static_cast<uint8_t>(payloadLength >> 8);
    std::vector<uint8_t> payload(payloadLength, 0xD5);
    // The last two bytes are the claimed length, low byte first, so 1500 becomes DC 05. Nothing
    // compares it with payloadLength here, since the mismatch is what some callers want.
    const uint8_t header[8] = {9, 0, 0, 0, 3, 0, static_cast<uint8_t>(headerLength),
                               static_cast<uint8_t>(headerLength >> 8)};
    // A payload shorter than eight bytes gets only the start of the header; with a length of 5 the
    // claimed length is cut off entirely.
    std::copy(header, header + std::min<size_t>(8, payloadLength), payload.begin());
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// Drives the peers through files only: commands are appended to a peer's .cmd file, and answers,
// engine log and played sound are read back from files named after its id. Settings reach the
// child processes through environment variables, set just before a launch and cleared after it.
class VoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The run has to be open before the relay starts, because the relay's log file is named
        // through it.
        m_run.Open(L"voice");
        StartRelayServer();
    }

    void TearDown() override
    {
        m_run.Close(20000);
        // TearDown also runs after a fatal failure in SetUp, when there may be no server process
        // to end.
        if (m_server.IsValid()) {
            m_server.Terminate(0);
            m_server.Wait(5000);
            m_server.Close();
        }
    }

    void StartRelayServer()
    {
        m_relayLog = m_run.File(L"relay", L".log");
        SetEnvironmentVariableW(L"OUTSIDE_RELAYSERVER_LOG", m_relayLog.c_str());
        // Both ports are asked for as 0, so the real numbers have to be read from the log below.
        std::wstring command = L"\"" + TestFolder() +
                               L"\\RelayServer.exe\" 127.0.0.1 0 --relay-port none --control-port 0 --no-udp";
        ASSERT_TRUE(m_server.Create(nullptr, &command[0], CREATE_NO_WINDOW));
        SetEnvironmentVariableW(L"OUTSIDE_RELAYSERVER_LOG", nullptr);
        // Up to 600 tries 50 ms apart, about 30 seconds. The %*s fields are matched but not
        // counted, so a result of 2 means that both ports were read. The break leaves only the
        // loop over the lines; a non-zero m_port ends the outer one.
        for (int i = 0; i < 600 && m_port == 0; ++i) {
            for (const std::string& line : Lines(m_relayLog))
                if (sscanf(line.c_str(), "listening 127.0.0.1 stream %u udp %*s relay %*s control %u", &m_port,
                           &m_controlPort) == 2)
                    break;
            if (m_port == 0)
                Sleep(50);
        }
        ASSERT_NE(0u, m_port) << "RelayServer.exe did not start";
    }

    // The relay server's answer to one control command.
    std::string Control(const std::string& command)
    {
        CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(m_controlPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        // If the connection fails the answer stays empty, which the caller's comparison with "ok"
        // then reports.
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            std::string line = command + "\n";
            send(s, line.data(), static_cast<int>(line.size()), 0);
            char c;
            // Reads one byte at a time up to the newline, which isn't kept; a closed connection or
            // an error also ends the answer.
            while (recv(s, &c, 1, 0) == 1 && c != '\n')
                answer += c;
        }
        return answer;
    }

    std::wstring File(const std::wstring& id, const wchar_t* suffix) { return m_run.File(id, suffix); }

    void Start(const std::wstring& id, int room, const std::vector<int16_t>& microphone)
    {
        // The microphone file is written before the launch, so the engine finds it complete. The
        // child receives a copy of the environment as it is when the process is created, which is
        // why the three variables are set first.
        ASSERT_TRUE(WriteWavFile(File(id, L"-mic.wav").c_str(), microphone));
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_INPUT_WAV", File(id, L"-mic.wav").c_str());
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_OUTPUT_WAV", File(id, L"-played.wav").c_str());
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_LOG", File(id, L"-engine.log").c_str());
        std::wstring command = L"\"" + TestFolder() + L"\\VoicePeer.exe\" " + std::to_wstring(m_port) + L" " +
                               id + L" " + std::to_wstring(room) + L" \"" + m_run.Folder() + L"\"";
        // The result is kept and asserted only after the variables are cleared, so a failed launch
        // doesn't leave one peer's files set for the next.
        bool started = m_run.Launch(command);
        for (const wchar_t* knob : {L"OUTSIDE_GIPS_INPUT_WAV", L"OUTSIDE_GIPS_OUTPUT_WAV", L"OUTSIDE_GIPS_LOG"})
            SetEnvironmentVariableW(knob, nullptr);
        ASSERT_TRUE(started);
    }

    void Command(const std::wstring& id, const std::string& line)
    {
        // The temporary stream closes at the end of the statement, which writes the line out at
        // once. Appending keeps the earlier commands in place.
        std::ofstream(File(id, L".cmd").c_str(), std::ios::app) << line << "\n";
    }

    std::vector<std::string> Output(const std::wstring& id) { return Lines(File(id, L".out")); }
    std::vector<std::string> EngineLog(const std::wstring& id) { return Lines(File(id, L"-engine.log")); }

    // Waits until the peer's output holds a line starting with text; false after 30 s.
    bool WaitFor(const std::wstring& id, const std::string& text)
    {
        return !peer_test::WaitForLineStarting(File(id, L".out"), text, 30000).empty();
    }

    // Runs a command and waits for its own result line: a command given
    // twice is answered twice, and the second answer is the one wanted.
    std::string Run(const std::wstring& id, const std::string& line)
    {
        std::string prefix = line + " -> ";
        // Counted before the command is given, or a quick answer would pass for an old one.
        // Alice's second "start" finds before = 1 and waits for answers[1].
        size_t before = Answers(id, prefix).size();
        Command(id, line);
        for (int i = 0; i < 600; ++i) {
            std::vector<std::string> answers = Answers(id, prefix);
            if (answers.size() > before)
                return answers[before].substr(prefix.size());
            Sleep(50);
        }
        // Comes after about 30 seconds and equals no expected answer, so a silent peer fails the
        // comparison instead of hanging the test.
        return "(no answer)";
    }

    std::vector<std::string> Answers(const std::wstring& id, const std::string& prefix)
    {
        std::vector<std::string> answers;
        for (const std::string& l : Output(id))
            if (l.compare(0, prefix.size(), prefix) == 0)
                answers.push_back(l);
        return answers;
    }

    std::vector<int16_t> Played(const std::wstring& id)
    {
        // Reads the whole file afresh on each call, so comparing the sizes of two calls shows
        // whether sound was played in between.
        std::vector<int16_t> samples;
        WavInfo info;
        ReadWavFile(File(id, L"-played.wav").c_str(), samples, info);
        return samples;
    }

    // Waits until the peer has played count samples; false after 30 s.
    bool WaitForPlayed(const std::wstring& id, size_t count)
    {
        for (int i = 0; i < 600; ++i) {
            if (Played(id).size() >= count)
                return true;
            Sleep(50);
        }
        return false;
    }

    peer_test::PeerRun m_run;
    std::wstring m_relayLog;
    CProcess m_server;
    // Zero means not known yet; StartRelayServer waits for it to change.
    unsigned m_port = 0;
    unsigned m_controlPort = 0;
};

// Measures the last 8000 samples, one second at 8000 Hz, which leaves out the start of the
// playback: of 24000 samples it takes 16000 to 23999. A shorter recording is measured whole.
double LastSecondAt(const std::vector<int16_t>& samples, double frequency)
{
    size_t count = std::min<size_t>(samples.size(), 8000);
    return ToneAmplitude(samples.data() + samples.size() - count, count, frequency, 8000);
}

// The stages share the same three peers and build on each other: the recording starts before the
// tones are measured, and Alice is muted before packets are injected, so that the counts of
// received packets stand still.
TEST_F(VoiceTest, RoomHearsEachOtherRecordsBothDirectionsAndDropsHostilePackets)
{
    const std::wstring alice = kAlice, bob = L"bob", carol = L"carol";
    // The tones differ in pitch and in strength, 16000 against 8000, so each direction can be
    // measured separately and compared with what was said. Carol's microphone is silent.
    Start(alice, 5, MakeTone(1000, 16000, 8000));
    Start(bob, 5, MakeTone(600, 8000, 8000));
    Start(carol, 6, std::vector<int16_t>(8000, 0));
    for (const std::wstring* id : {&alice, &bob, &carol}) {
        ASSERT_TRUE(WaitFor(*id, "ready"));
        EXPECT_TRUE(WaitFor(*id, "login 1"));
        EXPECT_TRUE(WaitFor(*id, "join 1"));
    }
    // Bob's commands run on a thread with the Korean thread locale, as the
    // main program's UI thread has: Alice must still be the sender he knows.
    EXPECT_EQ("1", Run(bob, "locale 1042"));
    EXPECT_EQ("1", Run(alice, "add bob"));
    EXPECT_EQ("1", Run(bob, std::string("add ") + kAliceUtf8));
    // Carol knows Alice as a user too, so her silence later on comes from the separate rooms and
    // not from an unknown sender.
    EXPECT_EQ("1", Run(carol, std::string("add ") + kAliceUtf8));
    for (const std::wstring* id : {&alice, &bob, &carol})
        EXPECT_EQ("1", Run(*id, "start"));

    std::wstring conference = File(bob, L"-conference.wav");
    // Copies character by character, which keeps the path intact only as long as it is plain
    // ASCII.
    std::string conferenceText(conference.begin(), conference.end());
    EXPECT_EQ("1", Run(bob, "record " + conferenceText));
    // The path differs from the first one by its final 2, so the refusal is due to the recording
    // under way and not to the file name.
    EXPECT_EQ("0", Run(bob, "recordlocal " + conferenceText + "2")) << "a second recording while one runs";

    {
        SCOPED_TRACE("the room hears each other at the level said");
        // Three seconds of sound, so that the last second is measured well after the playback
        // began.
        ASSERT_TRUE(WaitForPlayed(bob, 24000));
        ASSERT_TRUE(WaitForPlayed(alice, 24000));
        std::vector<int16_t> atBob = Played(bob);
        double tone = LastSecondAt(atBob, 1000);
        EXPECT_NEAR(0, Decibels(tone / 16000), 3.0);
        // With Alice's tone at 16000, Bob's own 600 Hz must stay below 1600.
        EXPECT_LT(LastSecondAt(atBob, 600), tone / 10) << "Bob hears himself";
        EXPECT_NEAR(0, Decibels(LastSecondAt(Played(alice), 600) / 8000), 3.0);
        EXPECT_TRUE(WaitFor(bob, "level ??? 30")) << "Alice's level (3) reaches Bob's level callback";
    }
    {
        SCOPED_TRACE("a recording of the conference holds both directions");
        // The recording must be stopped before it is read: until then it is under way with its
        // temporary name, which is the target with ".tmp" added.
        EXPECT_EQ("1", Run(bob, "stoprecord"));
        std::vector<int16_t> recorded;
        WavInfo info;
        ASSERT_TRUE(ReadWavFile(conference.c_str(), recorded, info)) << "no valid PCM WAV";
        EXPECT_EQ(8000u, info.sampleRate);
        ASSERT_GE(recorded.size(), 16000u);
        EXPECT_NEAR(0, Decibels(LastSecondAt(recorded, 1000) / 16000), 6.0) << "what Bob heard";
        EXPECT_NEAR(0, Decibels(LastSecondAt(recorded, 600) / 8000), 6.0) << "what Bob said";
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((conference + L".tmp").c_str()))
            << "the temporary recording is left";
    }
    {
        SCOPED_TRACE("recording targets too long for their temporary name are refused");
        // Pads the path to exactly 256 characters: 100 characters get 156 more. A path already
        // that long gets one, so the subtraction can't wrap around and the assertion below stops
        // the test.
        std::string longName(conferenceText.size() < 256 ? 256 - conferenceText.size() : 1, 'x');
        std::string tooLong = conferenceText + longName;
        ASSERT_EQ(256u, tooLong.size());
        EXPECT_EQ("0", Run(carol, "record " + tooLong));
        // 255 characters are the most that fit: with the four of ".tmp" and the terminator they
        // fill the 260 bytes of VOICE_PATH_BYTES.
        EXPECT_EQ("1", Run(carol, "record " + tooLong.substr(0, 255)));
        EXPECT_EQ("1", Run(carol, "stoprecord"));
    }
    {
        SCOPED_TRACE("another room hears nothing");
        EXPECT_TRUE(Played(carol).empty());
        EXPECT_EQ(0u, CountWith(EngineLog(carol), "ReceivedPacket("));
    }
    {
        SCOPED_TRACE("mute stops the voice");
        EXPECT_EQ("1", Run(alice, "mute 1")) << "the answer is the mute state";
        // Bob plays out what he holds (up to a second), later on a busy
        // machine; then he hears nothing more: a span of a second and a half
        // without a sample played, which a voice going on never leaves.
        bool quiet = false;
        for (int waited = 0; waited < 15000 && !quiet; waited += 1500) {
            const size_t before = Played(bob).size();
            Sleep(1500);
            quiet = Played(bob).size() == before;
        }
        EXPECT_TRUE(quiet) << "Bob still hears Alice";
    }
    {
        SCOPED_TRACE("hostile voice packets are dropped");
        // Taken once Bob has gone quiet, so that only the injected packets can raise the count.
        size_t received = CountWith(EngineLog(bob), "ReceivedPacket(");
        // Alice's name as Bob meets it in the sender field. The last packet is expected to arrive
        // under it, so the other three must be dropped for their lengths and not for their sender.
        std::string sender(3, '?');
        // In turn: 5 bytes, less than the 8-byte header; 100 bytes that claim 1500; 10 bytes that
        // claim 65535; and 77 bytes that claim 77. The well-formed one goes last, so its arrival
        // shows that the others have been dealt with.
        for (const std::vector<uint8_t>& packet :
             {VoiceRelayPacket(sender.c_str(), 5, 0), VoiceRelayPacket(sender.c_str(), 8 + 100, 1500),
              VoiceRelayPacket(sender.c_str(), 8 + 10, 0xFFFF), VoiceRelayPacket(sender.c_str(), 8 + 77, 77)})
            EXPECT_EQ("ok", Control("inject bob " + Hex(packet)).substr(0, 2));
        bool arrived = false;
        for (int i = 0; i < 600 && !arrived; ++i) {
            // The length 77 tells this packet from ordinary voice, which the relay logs with a
            // length of 160.
            arrived = CountWith(EngineLog(bob), ", 77) -> 0") == 1;
            if (!arrived)
                Sleep(50);
        }
        ASSERT_TRUE(arrived) << "the well-formed packet after the hostile ones did not arrive";
        EXPECT_EQ(received + 1, CountWith(EngineLog(bob), "ReceivedPacket(")) << "a hostile packet reached the engine";
    }
    {
        SCOPED_TRACE("a second start sends from sequence 1 again; the device use is told once");
        EXPECT_EQ("0", Run(alice, "mute 0"));
        // The log is shared by all peers and already holds such lines from the first starts, so
        // only a rise in their number proves the restart.
        size_t firsts = CountWith(Lines(m_relayLog), "voice seq 1 length 160");
        EXPECT_EQ("1", Run(alice, "stop"));
        EXPECT_EQ("1", Run(alice, "start"));
        bool again = false;
        for (int i = 0; i < 600 && !again; ++i) {
            again = CountWith(Lines(m_relayLog), "voice seq 1 length 160") > firsts;
            if (!again)
                Sleep(50);
        }
        EXPECT_TRUE(again);
    }
    // All three are told to quit before any is waited for, so they shut down side by side.
    for (const std::wstring* id : {&alice, &bob, &carol})
        Command(*id, "quit");
    for (const std::wstring* id : {&alice, &bob, &carol}) {
        ASSERT_TRUE(WaitFor(*id, "done"));
        // Alice has started twice by now, so her single line shows that a restart doesn't repeat
        // the report.
        EXPECT_EQ(1u, CountWith(Output(*id), "deviceuse ")) << "device use told more than once";
        EXPECT_TRUE(WaitFor(*id, "exit 1"));
    }
}

}  // namespace
