// Two people meet end to end: Alice's Brivant runs in this test's Wine
// prefix, Bob's in a second prefix with its own wineserver and PulseAudio,
// both on the one display, with the conference, relay and fax service
// stand-ins as programs of their own. The test is Alice's hand and reads
// what both sides show; what only the host can do (start Bob's program, run
// Bob's hand, play into a microphone source and record a speaker) it asks of
// meeting.sh, which starts this test, through command files in the shared
// run folder.
//
// The cases run in order on one meeting: each starts from where the one
// before left both programs. Starting two programs, their logins, the
// meeting and its media take about two minutes under load.
#include <winsock2.h>
#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/Socket.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/ProtectedPassword.h"
#include "brivant/meeting/MeetingHand.h"
#include "outside/gipsvoice/ToneAnalysis.h"
#include "outside/vcam/TestPattern.h"
#include "outside/vcam/VcamTestSupport.h"
#include "resources/resource.h"
#include "testsupport/AviFrames.h"
#include "testsupport/AviWalk.h"
#include "testsupport/BitmapFile.h"
#include "testsupport/HostDecoder.h"
#include "testsupport/HostProbe.h"
#include "testsupport/KeyboardHand.h"
#include "testsupport/PeerTestSupport.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/ScreenView.h"
#include "testsupport/TestFolders.h"

namespace {

using namespace meeting_hand;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

const wchar_t kPassword[] = L"meeting-pass";
const wchar_t kGroup[] = L"grp";
const char kAlice[] = "grp(alice)";
const char kBob[] = "grp(bob)";

std::wstring Environment(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value) : std::wstring();
}

// The ports a stand-in server names in its transcript once its endpoints
// are open: its "listening ..." line read with format (one or two %u, in
// the order of first and second). False when no such line came within 30 s
// or a number is no port.
bool ReadListeningPorts(const std::wstring& transcript, const char* format, unsigned short* first,
                        unsigned short* second = nullptr)
{
    const std::string line = peer_test::WaitForLineStarting(transcript, "listening ", 30000);
    unsigned values[2] = {};
    const int wanted = second != nullptr ? 2 : 1;
    if (sscanf(line.c_str(), format, &values[0], &values[1]) != wanted)
        return false;
    for (int i = 0; i < wanted; ++i)
        if (values[i] == 0 || values[i] > 65535)
            return false;
    *first = static_cast<unsigned short>(values[0]);
    if (second != nullptr)
        *second = static_cast<unsigned short>(values[1]);
    return true;
}

// One line to a stand-in's control port; its answer line.
std::string ControlLine(unsigned short port, const std::string& line)
{
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::string sent = line + "\n";
        send(s, sent.data(), static_cast<int>(sent.size()), 0);
        char c;
        while (recv(s, &c, 1, 0) == 1 && c != '\n')
            answer += c;
    }
    s.Close();
    return answer;
}

// ------------------------------------------------------------ heap check

// VISTELLE_HEAPCHECK=1: both programs run with Wine's free checking on and
// validate their heaps (CHeapWatch); a write into freed memory ends the
// program with "heap check: ..." lines in its log.
bool HeapChecked()
{
    return Environment(L"VISTELLE_HEAPCHECK") == L"1";
}

std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Empty while the log shows no failed heap validation; otherwise the
// report: its "heap check" lines and the log lines before them, the last
// things the program did before the watch found the write.
std::string HeapCheckFailure(const char* who, const std::wstring& log)
{
    const std::vector<std::wstring> lines = Lines(log);
    size_t first = lines.size();
    for (size_t i = 0; i < lines.size() && first == lines.size(); ++i)
        if (lines[i].find(L"heap check: heap ") != std::wstring::npos)
            first = i;
    if (first == lines.size())
        return std::string();
    std::string report = std::string("\n") + who + "'s program found a write into freed memory:\n";
    for (size_t i = first; i < lines.size(); ++i)
        if (lines[i].find(L"heap check: ") != std::wstring::npos)
            report += Narrow(lines[i]) + "\n";
    report += "the log lines before it:\n";
    for (size_t i = first > 40 ? first - 40 : 0; i < first; ++i)
        report += Narrow(lines[i]) + "\n";
    return report;
}

// ------------------------------------------------------------ transcripts

// The requests of each connection of a user, in the order the connections
// logged in (a connection shows its user from its login on; the requests
// before it are its own too).
std::vector<std::vector<int>> RequestsOfUser(const std::string& transcript, const std::string& user)
{
    std::map<std::string, std::vector<int>> byClient;
    std::vector<std::string> clientsOfUser;
    std::regex line("client ([0-9]+) \\[([^\\]]*)\\] request ([0-9]+) seq");
    for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), line); it != std::sregex_iterator();
         ++it) {
        const std::string client = (*it)[1].str();
        byClient[client].push_back(std::stoi((*it)[3].str()));
        if ((*it)[2].str() == user &&
            std::find(clientsOfUser.begin(), clientsOfUser.end(), client) == clientsOfUser.end())
            clientsOfUser.push_back(client);
    }
    std::vector<std::vector<int>> result;
    for (const std::string& client : clientsOfUser) {
        std::vector<int> requests = byClient[client];
        // Look-ups of users who log in meanwhile come at any time.
        requests.erase(std::remove(requests.begin(), requests.end(), 228), requests.end());
        result.push_back(requests);
    }
    return result;
}

// Whether the requests hold the sequence in this order (others between).
bool InOrder(const std::vector<int>& requests, const std::vector<int>& sequence)
{
    size_t next = 0;
    for (int request : requests)
        if (next < sequence.size() && request == sequence[next])
            ++next;
    return next == sequence.size();
}

std::string Show(const std::vector<int>& requests)
{
    std::string text;
    for (int request : requests)
        text += std::to_string(request) + " ";
    return text;
}

// ------------------------------------------------------------ pictures

// Pixels of a 24-bit BMP file (bottom-up or top-down), 0x00RRGGBB from the top.
using testsupport::Picture;
using testsupport::ReadPicture;

// The tone Alice says into her microphone while she records the meeting.
const double kRecordedToneHz = 800;

Picture Crop(const Picture& from, const RECT& rect)
{
    Picture part;
    const int left = std::max(0, static_cast<int>(rect.left)), top = std::max(0, static_cast<int>(rect.top));
    const int right = std::min(from.width, static_cast<int>(rect.right));
    const int bottom = std::min(from.height, static_cast<int>(rect.bottom));
    if (right <= left || bottom <= top)
        return part;
    part.width = right - left;
    part.height = bottom - top;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            part.pixels.push_back(from.At(x, y));
    return part;
}

// How the test camera's moving colour bars show in a frame: the share of
// strongly coloured pixels, and how many of the three kinds (red, green or
// blue strongest) cover at least 3 % of the frame each. An empty, white or
// black frame has none; the picture fills most of the frame once drawn.
struct BarVerdict {
    double colourShare = 0;
    int kinds = 0;
    bool Shows() const { return colourShare >= 0.1 && kinds == 3; }
};

BarVerdict JudgeBars(const Picture& picture)
{
    BarVerdict verdict;
    if (picture.pixels.empty())
        return verdict;
    size_t kind[3] = {}, coloured = 0;
    for (unsigned pixel : picture.pixels) {
        const int c[3] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                          static_cast<int>(pixel & 0xFF)};
        const int strongest = static_cast<int>(std::max_element(c, c + 3) - c);
        if (c[strongest] - *std::min_element(c, c + 3) < 80)
            continue;
        ++coloured;
        ++kind[strongest];
    }
    verdict.colourShare = static_cast<double>(coloured) / static_cast<double>(picture.pixels.size());
    for (size_t count : kind)
        if (count * 100 >= picture.pixels.size() * 3)
            ++verdict.kinds;
    return verdict;
}

// The share of pixels that differ between two pictures of one size.
double Changed(const Picture& a, const Picture& b)
{
    if (a.pixels.empty() || a.pixels.size() != b.pixels.size())
        return 0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i])
            ++changed;
    return static_cast<double>(changed) / static_cast<double>(a.pixels.size());
}

// The pen's colour as the program ships it: what a stroke is drawn in.
const unsigned kPenColour = 0xED1C24;

bool NearPen(unsigned pixel)
{
    const int shift[] = {16, 8, 0};
    for (int s : shift)
        if (std::abs(static_cast<int>((pixel >> s) & 0xFF) - static_cast<int>((kPenColour >> s) & 0xFF)) > 20)
            return false;
    return true;
}

// The share of the columns across the middle of the picture (35 % to 65 % of
// its width) that show the pen's colour within 8 % of its height around y
// (thousandths of the height): one for a stroke drawn across there. A video
// bar of a like colour stands in a few columns only.
double PenColumns(const Picture& picture, int y)
{
    if (picture.pixels.empty())
        return 0;
    const int middle = picture.height * y / 1000, band = std::max(2, picture.height * 8 / 100);
    const int left = picture.width * 35 / 100, right = picture.width * 65 / 100;
    int shown = 0;
    for (int x = left; x < right; ++x) {
        for (int row = std::max(0, middle - band); row < std::min(picture.height, middle + band); ++row) {
            if (NearPen(picture.At(x, row))) {
                ++shown;
                break;
            }
        }
    }
    return right > left ? static_cast<double>(shown) / (right - left) : 0;
}

// The recording Reelsmith left in the folder: the first "*.avi" there.
std::wstring FirstAvi(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.avi").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::wstring();
    FindClose(search);
    return folder + L"\\" + found.cFileName;
}

// ------------------------------------------------------------ the meeting

class MeetingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Both programs and the servers are up; a case that finds them missing fails at once.
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "the meeting's programs did not start: " << s_why;
    }
    // A write into freed memory fails the case in which it came, and the
    // run: the program that found it has ended.
    void TearDown() override
    {
        if (!HeapChecked() || !s_ready)
            return;
        // Alice's earlier programs of the UI type case log into files of their own.
        auto logs = [] {
            std::vector<std::pair<const char*, std::wstring>> all = {{"Alice", AliceLog()}, {"Bob", BobLog()}};
            for (int run = 1; run <= 5; ++run)
                all.push_back({"Alice", Widen(ReadBytes(File(L"alice-" + std::to_wstring(run) + L".log")))});
            return all;
        };
        std::string found;
        for (const auto& log : logs())
            found += HeapCheckFailure(log.first, log.second);
        if (found.empty())
            return;
        // The program reports the block and what points into it before it
        // ends; the run waits for the whole report.
        WaitFor(
            [&] {
                for (const auto& log : logs())
                    if (!HeapCheckFailure(log.first, log.second).empty() &&
                        log.second.find(L"heap check: the program ends here") == std::wstring::npos)
                        return false;
                return true;
            },
            120000);
        found.clear();
        for (const auto& log : logs())
            found += HeapCheckFailure(log.first, log.second);
        ADD_FAILURE() << found << "\nBob's program output (Wine's own heap report), its end:\n" << BobOutputEnd();
        s_ready = false;
        s_why = "a write into freed memory was found before";
    }

    static std::wstring File(const std::wstring& name) { return s_dir + L"\\" + name; }

    // A line to meeting.sh: runs one of its actions, its output into *out.
    static int Host(const std::wstring& line, std::string* out = nullptr, DWORD waitMs = 120000);
    // Bob's hand: MeetingHand.exe in Bob's prefix.
    static int BobHand(const std::wstring& arguments, std::string* out = nullptr)
    {
        return Host(L"hand " + arguments, out);
    }

    static bool StartConferenceServer(const std::wstring& transcript);
    static bool PrepareAliceToRecordAndFax();
    static bool StartAlice();
    // Alice's program anew, after its last run's log was kept under the
    // number given: UI type 0 in Korean, logged in and invited by Bob.
    static void AliceStartsAgainAndBobInvitesHer(int run);
    // Bob invites Alice from his user list; she answers by herself.
    static void BobInvitesAlice();

    static std::wstring AliceLog() { return Widen(ReadBytes(File(L"alice.log"))); }
    static std::wstring BobLog() { return Widen(ReadBytes(File(L"bob.log"))); }
    // meeting.sh writes Bob's program's standard streams beside the logs.
    static std::string BobOutputEnd()
    {
        const std::string output = ReadBytes(File(L"bob.out"));
        return output.size() > 4000 ? output.substr(output.size() - 4000) : output;
    }
    static size_t Count(const std::wstring& text, const std::wstring& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }
    // The last login state each program logged.
    static int LastState(const std::wstring& log)
    {
        const std::wstring marker = L"CDlgConfceEx : login state ";
        const size_t at = log.rfind(marker);
        return at == std::wstring::npos ? -1 : _wtoi(log.c_str() + at + marker.size());
    }
    static bool BothInState(int state, DWORD waitMs = 60000)
    {
        return WaitFor([state] { return LastState(AliceLog()) == state && LastState(BobLog()) == state; }, waitMs);
    }
    // Milliseconds from the line of the log that says `from` to the first
    // that says `to` after it, by their times of day; -1 when there is none.
    static long Between(const std::wstring& log, const std::wstring& from, const std::wstring& to)
    {
        const size_t toAt = log.find(to);
        const size_t fromAt = toAt == std::wstring::npos ? std::wstring::npos : log.rfind(from, toAt);
        if (fromAt == std::wstring::npos)
            return -1;
        // Each line starts "2026-12-16 00:15:45.073|".
        auto timeOf = [&log](size_t at) {
            const size_t line = log.rfind(L'\n', at);
            const size_t start = line == std::wstring::npos ? 0 : line + 1;
            int h = 0, m = 0, sec = 0, ms = 0;
            if (swscanf(log.c_str() + start + 11, L"%d:%d:%d.%d", &h, &m, &sec, &ms) != 4)
                return -1L;
            return ((h * 60L + m) * 60L + sec) * 1000L + ms;
        };
        const long fromTime = timeOf(fromAt), toTime = timeOf(toAt);
        return fromTime < 0 || toTime < 0 ? -1 : toTime - fromTime;
    }
    // The program's own account of how long its recorders took to start and
    // stop, the lines of its log that tell it.
    static std::string RecordingTimes()
    {
        const std::wstring log = AliceLog();
        std::wstring lines;
        for (const wchar_t* said : {L"the pictures' recorder started in", L"the sound stopped in"}) {
            const size_t at = log.rfind(said);
            if (at == std::wstring::npos)
                continue;
            const size_t newline = log.rfind(L'\n', at);
            const size_t start = newline == std::wstring::npos ? 0 : newline + 1;
            const size_t end = log.find(L'\n', at);
            lines += log.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start) + L"\n";
        }
        return Narrow(lines);
    }
    static std::string Transcript() { return ReadBytes(File(s_transcript)); }
    static std::string FaxTranscript() { return ReadBytes(File(L"fax.transcript")); }
    static std::string CaptureTranscript() { return ReadBytes(File(L"comcapture.transcript")); }
    static std::string Diagnosis()
    {
        std::string bobWindows;
        BobHand(L"windows", &bobWindows);
        return "\nAlice's windows:\n" + Narrow(DescribeWindows()) + "\nBob's windows:\n" + bobWindows +
               "\nAlice's log:\n" + Narrow(AliceLog()) + "\nBob's log:\n" + Narrow(BobLog()) +
               "\nBob's program output (where Wine reports a crash), its end:\n" + BobOutputEnd() +
               "\nconference server:\n" + Transcript();
    }

    // Where each side shows video frame index (1 the other's picture, 0 the
    // own camera's), on the one screen.
    static bool FrameRects(int index, RECT& alice, RECT& bob)
    {
        std::string out;
        if (!DisplayRect(FindFramePane(FindConferenceWindow(), index), alice) ||
            BobHand(L"frame-rect " + std::to_wstring(index), &out) != 0)
            return false;
        return sscanf(out.c_str(), "%ld %ld %ld %ld", &bob.left, &bob.top, &bob.right, &bob.bottom) == 4;
    }
    static bool RemoteRects(RECT& alice, RECT& bob) { return FrameRects(1, alice, bob); }
    static Picture Screen(const wchar_t* name)
    {
        const std::wstring path = File(name);
        DeleteFileW(path.c_str());
        Host(L"screen \"" + path + L"\"");
        return ReadPicture(path);
    }

    // Alice invites Bob from her user list; both end in the meeting, her
    // screen kept under the name given (ShowAlicesScreen) before the two
    // windows are put apart.
    static void Meet(const wchar_t* screen = nullptr);
    // Bob leaves the meeting; both end logged in.
    static void BobLeaves();
    // The language of Alice's program from its next start (1042 Korean, 1033 English).
    static bool SetAlicesLanguage(int language);
    // Bob's window out of the way, Alice's shown as her program shows it:
    // her window on the screen, its buttons not covered, her user list,
    // where it is a window of its own, seen whole; the screen kept as
    // screen-<name>.bmp beside the logs.
    static void ShowAlicesScreen(const std::wstring& name);
    // Alice says a line in the chat, then Bob: each reads the other's line
    // under the speaker's name in the chat box, and both boxes show the ink
    // of the lines on the screen (in screenshots named by tag).
    static void EachSaysALine(const std::wstring& aliceLine, const std::wstring& bobLine, const std::wstring& tag);
    // Alice clicks her quit button and answers its question yes: her
    // program ends with code 0.
    static void AliceQuitsByHand();
    // Both press the login button and are logged in.
    static void BothLogInAgain()
    {
        ASSERT_TRUE(PressToolButton(FindConferenceWindow(), kLoginButton));
        ASSERT_EQ(0, BobHand(L"button 10"));
        ASSERT_TRUE(BothInState(1)) << Diagnosis();
    }
    // What one look at a remote frame found.
    struct Look {
        RECT rect = {};
        Picture picture;
        BarVerdict verdict;
        double changed = 0;
        bool Live() const { return verdict.Shows() && changed > 0.05; }
    };
    static std::string Describe(const char* who, const Look& look)
    {
        char text[200];
        snprintf(text, sizeof(text), "%s remote frame at %ld,%ld-%ld,%ld: %.3f coloured, %d kinds, %.3f changed", who,
                 look.rect.left, look.rect.top, look.rect.right, look.rect.bottom, look.verdict.colourShare,
                 look.verdict.kinds, look.changed);
        return text;
    }
    // The remote frames on the screen, looked at until both (or Bob's
    // alone) show the test camera's bars, moving. The frames are asked for
    // their place at every look, as a window lays out its frames anew when
    // the remote picture arrives.
    static bool SeeLive(bool alicesToo, DWORD waitMs, Look& alice, Look& bob)
    {
        return WaitFor(
            [&] {
                Look nowAlice, nowBob;
                if (!RemoteRects(nowAlice.rect, nowBob.rect))
                    return false;
                const Picture screen = Screen(L"screen-live.bmp");
                for (auto pair : {std::make_pair(&alice, &nowAlice), std::make_pair(&bob, &nowBob)}) {
                    Look& before = *pair.first;
                    Look& now = *pair.second;
                    now.picture = Crop(screen, now.rect);
                    now.verdict = JudgeBars(now.picture);
                    now.changed = Changed(before.picture, now.picture);
                    before = now;
                }
                return bob.Live() && (!alicesToo || alice.Live());
            },
            waitMs);
    }
    // Bob's remote frame shows Alice's camera, live.
    static bool BobSeesAliceLive(DWORD waitMs)
    {
        Look alice, bob;
        const bool live = SeeLive(false, waitMs, alice, bob);
        if (!live)
            printf("%s\n", Describe("Bob's", bob).c_str());
        return live;
    }
    // One above the other, so that neither covers the other's frames, the
    // user lists beside them. A program shows its window maximized again
    // after its login box or a message box, and a window widens when the
    // remote picture arrives.
    static void Apart()
    {
        // Above the window manager's tool bar at the screen's bottom (20
        // pixels). Each in a desktop of its own: its top left corner.
        Place(FindConferenceWindow(), 0, 0, 640, 500);
        ASSERT_EQ(0, BobHand(OwnDesktops() ? L"place 0 0 640 500" : L"place 0 504 640 500"));
    }
    // meeting.sh gave each participant a Wine desktop of its own, as
    // run.sh does, one above the other on the display.
    static bool OwnDesktops() { return Environment(L"MEETING_OWN_DESKTOPS") == L"1"; }
    // Where each side's chat box shows on the screen.
    static bool ChatRects(RECT& alice, RECT& bob)
    {
        std::string out;
        alice = ChatBoxRect(FindConferenceWindow());
        if (IsRectEmpty(&alice))
            return false;
        alice = OnDisplay(alice);
        return BobHand(L"chat-rect", &out) == 0 &&
               sscanf(out.c_str(), "%ld %ld %ld %ld", &bob.left, &bob.top, &bob.right, &bob.bottom) == 4;
    }
    // The pixels of a chat box that differ from its background (its most
    // common colour): the ink of its lines.
    static int Ink(const Picture& box)
    {
        std::map<unsigned, int> counts;
        for (unsigned pixel : box.pixels)
            ++counts[pixel];
        unsigned background = 0;
        int most = 0;
        for (const auto& count : counts)
            if (count.second > most)
                most = count.second, background = count.first;
        int ink = 0;
        for (unsigned pixel : box.pixels) {
            int difference = 0;
            for (int shift : {0, 8, 16})
                difference += std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                                       static_cast<int>((background >> shift) & 0xFF));
            ink += difference > 120 ? 1 : 0;
        }
        return ink;
    }

    static bool s_ready;
    static std::string s_why;
    static std::wstring s_dir, s_transcript;
    static unsigned short s_confPort, s_relayPort, s_relayControl, s_faxPort;
    static CProcess s_conf, s_relay, s_fax, s_alice;
    static int s_hostCommands;
};

bool MeetingTest::s_ready = false;
std::string MeetingTest::s_why;
std::wstring MeetingTest::s_dir, MeetingTest::s_transcript = L"conf.transcript";
unsigned short MeetingTest::s_confPort, MeetingTest::s_relayPort, MeetingTest::s_relayControl, MeetingTest::s_faxPort;
CProcess MeetingTest::s_conf, MeetingTest::s_relay, MeetingTest::s_fax, MeetingTest::s_alice;
int MeetingTest::s_hostCommands = 0;

int MeetingTest::Host(const std::wstring& line, std::string* out, DWORD waitMs)
{
    const std::wstring base = File(L"host\\" + std::to_wstring(++s_hostCommands));
    WriteBytes(base + L".tmp", Narrow(line) + "\n");
    MoveFileW((base + L".tmp").c_str(), (base + L".cmd").c_str());
    const std::wstring rc = base + L".rc";
    if (!WaitFor([&rc] { return testsupport::FileExists(rc); }, waitMs))
        return -1;
    if (out != nullptr)
        *out = ReadBytes(base + L".out");
    return atoi(ReadBytes(rc).c_str());
}

bool MeetingTest::StartConferenceServer(const std::wstring& transcript)
{
    s_transcript = transcript;
    std::wstring command = L"\"" + testsupport::TestFolder() + L"\\ConfServer.exe\" 127.0.0.1 " +
                           std::to_wstring(s_confPort) + L" --password-file \"" + File(L"password.txt") +
                           L"\" --transcript \"" + File(transcript) + L"\"";
    CProcess process;
    if (!process.Create(nullptr, &command[0], CREATE_NO_WINDOW))
        return false;
    s_conf = std::move(process);
    // It listens once its transcript names its port (the one it took, the
    // first time; the same one again after a restart).
    unsigned short port = 0;
    if (!ReadListeningPorts(File(transcript), "listening 127.0.0.1:%u", &port) ||
        (s_confPort != 0 && port != s_confPort))
        return false;
    s_confPort = port;
    return true;
}

bool MeetingTest::PrepareAliceToRecordAndFax()
{
    // She keeps her recordings in a folder of her own without being asked
    // for each file's name.
    const std::wstring recordings = File(L"recordings");
    CreateDirectoryW(recordings.c_str(), nullptr);
    CConfigLocations places;
    places.productFile = File(L"alice\\config\\kirvs.rvo").c_str();
    CConfigStore config(places);
    config.LoadUserSettings();
    config.GetOptionConfig()->record_auto_save = 1;
    lstrcpynW(config.GetOptionConfig()->record_path, recordings.c_str(), CONFIG_PATH_CHARS);
    if (!config.SaveUserSettings())
        return false;
    // Her account at the fax service.
    const std::wstring ini = std::wstring(GetCommonConfigFolder()) + L"\\config.ini";
    const std::wstring port = std::to_wstring(s_faxPort);
    if (!WritePrivateProfileStringW(L"FAX", L"ID", L"alice", ini.c_str()) ||
        !WritePrivateProfileStringW(L"FAX", L"Password", ProtectPassword(kPassword), ini.c_str()) ||
        !WritePrivateProfileStringW(L"FAX", L"Host", L"127.0.0.1", ini.c_str()) ||
        !WritePrivateProfileStringW(L"FAX", L"Port", port.c_str(), ini.c_str()))
        return false;
    // The screen-capture component and the fax control, installed.
    return testsupport::RunRegsvr32(File(L"alice\\ComCapture.dll"), false) == 0 &&
           testsupport::RunRegsvr32(File(L"alice\\FennikCtrl.ocx"), false) == 0;
}

bool MeetingTest::StartAlice()
{
    std::wstring command = L"\"" + File(L"alice\\Brivant.exe") + L"\"";
    SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", File(L"alice.log").c_str());
    SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_LOG", File(L"comcapture.transcript").c_str());
    CProcess process;
    const bool started = process.Create(nullptr, &command[0], 0, File(L"alice").c_str());
    SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", nullptr);
    SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_LOG", nullptr);
    if (started)
        s_alice = std::move(process);
    return started;
}

void MeetingTest::SetUpTestSuite()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    s_dir = Environment(L"MEETING_DIR");
    if (s_dir.empty()) {
        s_why = "MEETING_DIR is not set: run the test through meeting.sh (ctest -R meeting)";
        return;
    }
    WriteBytes(File(L"password.txt"), Narrow(kPassword) + "\n");

    // The servers, each on ports it takes itself and names in its
    // transcript: a port found free here could be taken by another program
    // before the server opens it.
    s_confPort = 0;
    if (!StartConferenceServer(L"conf.transcript")) {
        s_why = "the conference server did not start; its transcript: " + ReadBytes(File(L"conf.transcript"));
        return;
    }
    {
        SetEnvironmentVariableW(L"OUTSIDE_RELAYSERVER_LOG", File(L"relay.transcript").c_str());
        std::wstring command = L"\"" + testsupport::TestFolder() +
                               L"\\RelayServer.exe\" 127.0.0.1 0 --relay-port none --control-port 0";
        const bool started = s_relay.Create(nullptr, &command[0], CREATE_NO_WINDOW);
        SetEnvironmentVariableW(L"OUTSIDE_RELAYSERVER_LOG", nullptr);
        if (!started || !ReadListeningPorts(File(L"relay.transcript"),
                                            "listening 127.0.0.1 stream %u udp %*s relay %*s control %u",
                                            &s_relayPort, &s_relayControl)) {
            s_why = "the relay server did not start; its transcript: " + ReadBytes(File(L"relay.transcript"));
            return;
        }
    }
    {
        CreateDirectoryW(File(L"fax").c_str(), nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_FAXSERVICE_LOG", File(L"fax.transcript").c_str());
        std::wstring command = L"\"" + testsupport::TestFolder() + L"\\FaxService.exe\" 127.0.0.1 0 --root \"" +
                               File(L"fax") + L"\"";
        const bool started = s_fax.Create(nullptr, &command[0], CREATE_NO_WINDOW);
        SetEnvironmentVariableW(L"OUTSIDE_FAXSERVICE_LOG", nullptr);
        if (!started || !ReadListeningPorts(File(L"fax.transcript"), "listening 127.0.0.1 login %u", &s_faxPort)) {
            s_why = "the fax service did not start; its transcript: " + ReadBytes(File(L"fax.transcript"));
            return;
        }
    }

    // Two installations of the program, each with a product file that
    // meets and answers invitations by itself.
    for (const wchar_t* who : {L"alice", L"bob"}) {
        const std::wstring folder = File(who);
        if (!testsupport::CopyProgramFolder(testsupport::ProgramFolder(), folder)) {
            s_why = "cannot copy the program folder";
            return;
        }
        const std::wstring product = folder + L"\\config\\kirvs.rvo";
        WritePrivateProfileStringW(L"SERVER", L"port", std::to_wstring(s_confPort).c_str(), product.c_str());
        WritePrivateProfileStringW(L"FTP", L"port", std::to_wstring(s_relayPort).c_str(), product.c_str());
        WritePrivateProfileStringW(L"Ruvo", L"login.login_method", L"1", product.c_str());
        WritePrivateProfileStringW(L"Ruvo", L"option.call_auto_answer", L"1", product.c_str());
    }
    if (!PrepareMachine(testsupport::TestFolder(), File(L"alice"), kGroup, L"alice", kPassword)) {
        s_why = "Alice's machine could not be prepared";
        return;
    }
    if (!PrepareAliceToRecordAndFax()) {
        s_why = "Alice's recording and fax settings could not be made";
        return;
    }
    std::string out;
    if (BobHand(L"prepare \"" + File(L"bob") + L"\" " + kGroup + L" bob \"" + File(L"password.txt") + L"\"", &out) != 0) {
        s_why = "Bob's machine could not be prepared: " + out;
        return;
    }
    if (!StartAlice() || Host(L"start \"" + File(L"bob") + L"\" \"" + File(L"bob.log") + L"\"", &out) != 0) {
        s_why = "the programs did not start: " + out;
        return;
    }
    if (HeapChecked()) {
        // Without the fill a write into freed memory would pass unseen.
        const std::wstring watching = L"heap check: watching every heap each 100 to 150 ms, freed blocks filled";
        if (!WaitFor([&] { return AliceLog().find(watching) != std::wstring::npos &&
                                  BobLog().find(watching) != std::wstring::npos; },
                     120000)) {
            s_why = "the programs do not watch their heaps with freed blocks filled:\nAlice's log:\n" +
                    Narrow(AliceLog()) + "\nBob's log:\n" + Narrow(BobLog());
            return;
        }
    }
    s_ready = true;
}

void MeetingTest::TearDownTestSuite()
{
    for (CProcess* process : {&s_alice, &s_conf, &s_relay, &s_fax}) {
        if (process->m_handle == nullptr)
            continue;
        process->Terminate(0);
        process->Wait(10000);
    }
    WSACleanup();
}

void MeetingTest::Meet(const wchar_t* screen)
{
    ASSERT_TRUE(WaitFor([] { return InviteFromUserList(L"bob"); }, 30000))
        << "Bob is not in Alice's user list";
    // Alice confirms the invitation's question.
    ASSERT_TRUE(WaitFor([] { return AnswerMessageBoxes() > 0; }, 30000)) << Diagnosis();
    ASSERT_TRUE(BothInState(2)) << "the meeting did not start on both sides" << Diagnosis();
    if (screen != nullptr)
        ShowAlicesScreen(screen);
    Apart();
}

void MeetingTest::BobLeaves()
{
    ASSERT_EQ(0, BobHand(L"button 10"));
    ASSERT_TRUE(BothInState(1)) << "both did not return to the logged-in view" << Diagnosis();
}

bool MeetingTest::SetAlicesLanguage(int language)
{
    CConfigLocations places;
    places.productFile = File(L"alice\\config\\kirvs.rvo").c_str();
    CConfigStore config(places);
    config.LoadUserSettings();
    config.GetOptionConfig()->general_lang_langid = static_cast<unsigned short>(language);
    return config.SaveUserSettings();
}

void MeetingTest::ShowAlicesScreen(const std::wstring& name)
{
    ASSERT_EQ(0, BobHand(L"minimize")) << Diagnosis();
    // What the user would miss, asked of the display; the window lays
    // itself out a moment after a login or a meeting's start.
    std::string trouble;
    const bool seen = WaitFor(
        [&] {
            HWND conference = FindConferenceWindow();
            std::vector<POINT> buttons;
            for (int index = 0; index <= kQuitButton; ++index) {
                HWND button = FindToolButton(conference, index);
                RECT rect;
                if (button != nullptr && IsWindowVisible(button) && GetWindowRect(button, &rect))
                    buttons.push_back(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
            }
            const testsupport::ScreenView view = testsupport::ViewOnScreen(conference, buttons);
            std::ostringstream found;
            if (!view.known || !view.viewable)
                found << "her window does not show; ";
            else if (view.frame.left < 0 || view.frame.top < 0 || view.frame.right > view.screen.cx ||
                     view.frame.bottom > view.screen.cy)
                found << "her window " << view.frame.left << "," << view.frame.top << "-" << view.frame.right
                      << "," << view.frame.bottom << " is off the screen; ";
            for (const std::string& covered : view.covered)
                found << "a button covered at " << covered << "; ";
            HWND list = FindUserList();
            if (list != nullptr && GetAncestor(list, GA_ROOT) != conference) {
                const std::string listTrouble = testsupport::UserSees(list);
                if (!listTrouble.empty())
                    found << "her user list: " << listTrouble;
            }
            trouble = found.str();
            return trouble.empty();
        },
        20000, 1000);
    Screen((L"screen-" + name + L".bmp").c_str());
    EXPECT_TRUE(seen) << Narrow(name) << ": " << trouble << Diagnosis();
}

void MeetingTest::EachSaysALine(const std::wstring& aliceLine, const std::wstring& bobLine, const std::wstring& tag)
{
    // Both chat boxes show on the screen, high enough for lines; what they
    // show before the lines is the measure of the ink the lines add.
    Apart();
    RECT aliceBox = {}, bobBox = {};
    ASSERT_TRUE(WaitFor([&] { return ChatRects(aliceBox, bobBox); }, 30000)) << Diagnosis();
    for (const RECT& box : {aliceBox, bobBox})
        EXPECT_GE(box.bottom - box.top, 40) << "a chat box too low for a line: " << box.top << "-" << box.bottom;
    const Picture before = Screen((L"screen-" + tag + L"-chat-before.bmp").c_str());
    const int aliceInk = Ink(Crop(before, aliceBox)), bobInk = Ink(Crop(before, bobBox));

    // Alice types a line and releases Enter; it shows in Bob's chat box
    // under her name.
    ASSERT_TRUE(WaitFor([&] { return SayInChat(FindConferenceWindow(), aliceLine); }, 30000)) << Diagnosis();
    std::string bobReads;
    EXPECT_TRUE(WaitFor(
        [&] { return BobHand(L"chat-text", &bobReads) == 0 && bobReads.find(Narrow(aliceLine)) != std::string::npos; },
        30000))
        << "Bob's chat box: " << bobReads;
    const size_t aliceAt = bobReads.find(Narrow(aliceLine));
    EXPECT_NE(std::string::npos, bobReads.rfind("alice", aliceAt)) << "no speaker above the line: " << bobReads;

    // Bob answers the same way; Alice reads his line under his name.
    ASSERT_EQ(0, BobHand(L"say " + bobLine));
    std::wstring aliceReads;
    EXPECT_TRUE(WaitFor(
        [&] {
            aliceReads = ChatText(FindConferenceWindow());
            return aliceReads.find(bobLine) != std::wstring::npos;
        },
        30000))
        << "Alice's chat box: " << Narrow(aliceReads);
    const size_t bobAt = aliceReads.find(bobLine);
    EXPECT_NE(std::wstring::npos, aliceReads.rfind(L"bob", bobAt)) << Narrow(aliceReads);

    // The lines can be read on the screen: each box shows the ink of two
    // more lines (a speaker's name and the line, twice) than before.
    int aliceNow = 0, bobNow = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            if (!ChatRects(aliceBox, bobBox))
                return false;
            const Picture screen = Screen((L"screen-" + tag + L"-chat.bmp").c_str());
            aliceNow = Ink(Crop(screen, aliceBox));
            bobNow = Ink(Crop(screen, bobBox));
            return aliceNow >= aliceInk + 150 && bobNow >= bobInk + 150;
        },
        10000))
        << "ink in the chat boxes: Alice's " << aliceInk << " -> " << aliceNow << ", Bob's " << bobInk << " -> "
        << bobNow << Diagnosis();
}

TEST_F(MeetingTest, BothLogIn)
{
    // The login button; the login box confirms itself (automatic login).
    ASSERT_TRUE(WaitFor([] { return FindConferenceWindow() != nullptr; }, 120000)) << Diagnosis();
    ASSERT_EQ(0, BobHand(L"wait-window 120000"));
    ASSERT_TRUE(WaitFor([] { return PressToolButton(FindConferenceWindow(), kLoginButton); }, 30000));
    ASSERT_EQ(0, BobHand(L"button 10"));
    ASSERT_TRUE(BothInState(1)) << Diagnosis();
    // Bob shows in Alice's user list.
    ASSERT_TRUE(WaitFor([] { return Transcript().find("[grp(alice)] event 30 text grp(bob)") != std::string::npos ||
                                    Transcript().find("[grp(bob)] event 30 text grp(alice)") != std::string::npos; },
                        30000));
    const std::string transcript = Transcript();
    for (const char* user : {kAlice, kBob}) {
        const auto connections = RequestsOfUser(transcript, user);
        ASSERT_EQ(1u, connections.size()) << user << transcript;
        EXPECT_TRUE(InOrder(connections[0], {226, 9, 15, 173})) << user << ": " << Show(connections[0]);
    }
    // The user sees her window whole, in UI type 0 and Korean.
    ShowAlicesScreen(L"ui0-ko-out");
}

TEST_F(MeetingTest, AliceInvitesBobFromHerUserListAndBobAccepts)
{
    Meet(L"ui0-ko-meeting");
    // Bob tells the room he is in once his side is up.
    WaitFor(
        [] {
            const auto bob = RequestsOfUser(Transcript(), kBob);
            return !bob.empty() && InOrder(bob.back(), {173, 38, 50, 175, 46});
        },
        30000);
    const std::string transcript = Transcript();
    const auto alice = RequestsOfUser(transcript, kAlice);
    const auto bob = RequestsOfUser(transcript, kBob);
    ASSERT_FALSE(alice.empty());
    ASSERT_FALSE(bob.empty());
    // Alice makes a room, joins it and invites; Bob, invited, joins it.
    EXPECT_TRUE(InOrder(alice[0], {173, 236, 38, 50, 853})) << Show(alice[0]);
    EXPECT_TRUE(InOrder(bob[0], {173, 38, 50, 175, 46})) << Show(bob[0]);
    EXPECT_NE(std::string::npos, transcript.find("[grp(bob)] event 854 text grp(alice)")) << transcript;
}

TEST_F(MeetingTest, EachSaysALineInTheChatAndTheOtherReadsIt)
{
    EachSaysALine(L"good morning", L"good evening", L"ui0-ko");
}

TEST_F(MeetingTest, AStrokeDrawnOverTheOwnPictureShowsInTheOthersRemoteFrame)
{
    Apart();
    // Each chooses the pen and draws across the own camera's picture: Alice
    // at 30 % of its height, Bob at 70 %.
    ASSERT_TRUE(ChooseDrawingTool(FindConferenceWindow(), ID_DRAW_PEN)) << Diagnosis();
    ASSERT_EQ(0, BobHand(L"draw-tool " + std::to_wstring(ID_DRAW_PEN))) << "Bob's conference window";
    ASSERT_TRUE(DrawStroke(FindConferenceWindow(), 0, 200, 800, 300)) << "Alice's drawing window" << Diagnosis();
    ASSERT_EQ(0, BobHand(L"stroke 0 200 800 700")) << "Bob's drawing window" << Diagnosis();

    // Each sees the own stroke over the own picture: what fails after this
    // failed on its way to the other.
    double aliceOwn = 0, bobOwn = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            RECT alice = {}, bob = {};
            if (!FrameRects(0, alice, bob))
                return false;
            const Picture screen = Screen(L"screen-own-strokes.bmp");
            aliceOwn = PenColumns(Crop(screen, alice), 300);
            bobOwn = PenColumns(Crop(screen, bob), 700);
            return aliceOwn >= 0.8 && bobOwn >= 0.8;
        },
        30000))
        << "pen columns over the own picture: Alice's " << aliceOwn << ", Bob's " << bobOwn << Diagnosis();

    // Each stroke shows over the other's remote frame where it was drawn,
    // and there only.
    double bobSees = 0, aliceSees = 0, bobElsewhere = 0, aliceElsewhere = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            RECT alice = {}, bob = {};
            if (!RemoteRects(alice, bob))
                return false;
            const Picture screen = Screen(L"screen-strokes.bmp");
            const Picture atAlice = Crop(screen, alice), atBob = Crop(screen, bob);
            bobSees = PenColumns(atBob, 300);
            bobElsewhere = PenColumns(atBob, 700);
            aliceSees = PenColumns(atAlice, 700);
            aliceElsewhere = PenColumns(atAlice, 300);
            return bobSees >= 0.8 && aliceSees >= 0.8;
        },
        30000))
        << "pen columns: Bob's remote frame " << bobSees << ", Alice's " << aliceSees << Diagnosis();
    EXPECT_LT(bobElsewhere, 0.3);
    EXPECT_LT(aliceElsewhere, 0.3);
}

TEST_F(MeetingTest, AlicesEraserClearsTheStrokesOnBothSides)
{
    // The strokes of the case before show on both remote frames; Alice
    // clicks her eraser, and both drawings go on both sides.
    ASSERT_TRUE(ClickWithPointer(FindToolButton(FindConferenceWindow(), kEraseButton))) << Diagnosis();
    double bobSees = 1, aliceSees = 1;
    EXPECT_TRUE(WaitFor(
        [&] {
            RECT alice = {}, bob = {};
            if (!RemoteRects(alice, bob))
                return false;
            const Picture screen = Screen(L"screen-erased.bmp");
            bobSees = PenColumns(Crop(screen, bob), 300);
            aliceSees = PenColumns(Crop(screen, alice), 700);
            return bobSees < 0.2 && aliceSees < 0.2;
        },
        30000))
        << "pen columns left: Bob's remote frame " << bobSees << ", Alice's " << aliceSees << Diagnosis();
}

TEST_F(MeetingTest, EveryStrokeOfASeriesShowsOnTheOtherSideAndStaysWhileTheOtherDrawsAndThePictureMoves)
{
    // The pen is still chosen on both sides. Alice draws three strokes over
    // her picture, one after the other, each seen over Bob's remote frame
    // before the next.
    Apart();
    const int rows[] = {150, 400, 650};
    double seen = 0;
    for (int row : rows) {
        ASSERT_TRUE(DrawStroke(FindConferenceWindow(), 0, 200, 800, row)) << "Alice's drawing window" << Diagnosis();
        EXPECT_TRUE(WaitFor(
            [&] {
                RECT alice = {}, bob = {};
                if (!RemoteRects(alice, bob))
                    return false;
                seen = PenColumns(Crop(Screen(L"screen-series.bmp"), bob), row);
                return seen >= 0.8;
            },
            15000))
            << "the stroke at " << row << " over Bob's remote frame: " << seen << " of its columns" << Diagnosis();
    }
    // Bob draws over his own picture: it shows over Alice's remote frame,
    // and Alice's strokes stay over his.
    ASSERT_EQ(0, BobHand(L"stroke 0 200 800 900")) << "Bob's drawing window" << Diagnosis();
    double aliceSees = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            RECT alice = {}, bob = {};
            if (!RemoteRects(alice, bob))
                return false;
            aliceSees = PenColumns(Crop(Screen(L"screen-series-bob.bmp"), alice), 900);
            return aliceSees >= 0.8;
        },
        15000))
        << "Bob's stroke over Alice's remote frame: " << aliceSees << Diagnosis();
    RECT alice = {}, bob = {};
    ASSERT_TRUE(RemoteRects(alice, bob));
    const Picture after = Crop(Screen(L"screen-series-after.bmp"), bob);
    for (int row : rows)
        EXPECT_GE(PenColumns(after, row), 0.8) << "Alice's stroke at " << row << " went from Bob's remote frame";
    // The pictures under the strokes still move on both sides.
    Look aliceLook, bobLook;
    EXPECT_TRUE(SeeLive(true, 30000, aliceLook, bobLook))
        << Describe("Alice's", aliceLook) << "; " << Describe("Bob's", bobLook);
    // Alice's eraser clears both drawings for the cases after.
    ASSERT_TRUE(ClickWithPointer(FindToolButton(FindConferenceWindow(), kEraseButton))) << Diagnosis();
}

TEST_F(MeetingTest, AlicesStrokesStayOverHerPicturesWhenSheSaysALineAndSetsHerPen)
{
    // The pen is still chosen. Alice draws over both her pictures: her
    // camera's at 30 % of its height, Bob's at 50 %.
    Apart();
    const int ownRow = 300, remoteRow = 500;
    ASSERT_TRUE(DrawStroke(FindConferenceWindow(), 0, 200, 800, ownRow)) << "Alice's drawing window" << Diagnosis();
    ASSERT_TRUE(DrawStroke(FindConferenceWindow(), 1, 200, 800, remoteRow)) << "Alice's drawing window" << Diagnosis();
    // Both strokes show on her screen (judged within some seconds: the
    // screen follows the program a moment later).
    double own = 0, remote = 0;
    auto strokesShow = [&](const wchar_t* screen) {
        return WaitFor(
            [&] {
                RECT ownRect = {}, remoteRect = {};
                HWND conference = FindConferenceWindow();
                if (!DisplayRect(FindFramePane(conference, 0), ownRect) ||
                    !DisplayRect(FindFramePane(conference, 1), remoteRect))
                    return false;
                const Picture shown = Screen(screen);
                own = PenColumns(Crop(shown, ownRect), ownRow);
                remote = PenColumns(Crop(shown, remoteRect), remoteRow);
                return own >= 0.8 && remote >= 0.8;
            },
            10000);
    };
    ASSERT_TRUE(strokesShow(L"screen-own-drawn.bmp"))
        << "pen columns over her camera's picture " << own << ", over Bob's " << remote << Diagnosis();

    // She clicks into the chat's input box, types a line and releases Enter.
    const std::wstring line = L"over the pictures";
    ASSERT_TRUE(ClickIntoChat(FindConferenceWindow())) << Diagnosis();
    ASSERT_TRUE(SayInChat(FindConferenceWindow(), line)) << Diagnosis();
    EXPECT_TRUE(WaitFor([&] { return ChatText(FindConferenceWindow()).find(line) != std::wstring::npos; }, 30000))
        << "Alice's chat box: " << Narrow(ChatText(FindConferenceWindow()));
    EXPECT_TRUE(strokesShow(L"screen-own-chat.bmp"))
        << "after her chat line: pen columns over her camera's picture " << own << ", over Bob's " << remote
        << Diagnosis();

    // Her pen setup (the drawing tools' menu command) opens beside the
    // pictures and closes again.
    ASSERT_TRUE(ChooseDrawingTool(FindConferenceWindow(), ID_DRAW_PEN_SETUP)) << Diagnosis();
    HWND penSetup = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (penSetup = FindDialogWith(IDC_PEN_SIZE, L"ComboBox")) != nullptr; }, 30000))
        << Diagnosis();
    EXPECT_TRUE(strokesShow(L"screen-own-pen-setup.bmp"))
        << "while her pen setup is open: pen columns over her camera's picture " << own << ", over Bob's " << remote
        << Diagnosis();
    ASSERT_TRUE(PressDialogButton(penSetup, IDCANCEL)) << Diagnosis();
    ASSERT_TRUE(WaitFor([] { return FindDialogWith(IDC_PEN_SIZE, L"ComboBox") == nullptr; }, 30000)) << Diagnosis();
    EXPECT_TRUE(strokesShow(L"screen-own-pen-closed.bmp"))
        << "after her pen setup closed: pen columns over her camera's picture " << own << ", over Bob's " << remote
        << Diagnosis();

    // Alice's eraser clears both drawings for the cases after.
    ASSERT_TRUE(ClickWithPointer(FindToolButton(FindConferenceWindow(), kEraseButton))) << Diagnosis();
}

TEST_F(MeetingTest, EachHearsTheOthersMicrophone)
{
    struct Way {
        const wchar_t* from;
        const wchar_t* to;
        double frequency;
    } ways[] = {{L"alice", L"bob", 1000}, {L"bob", L"alice", 600}};
    for (const Way& way : ways) {
        // Four seconds of tone into the speaker's microphone source while
        // the listener's speaker is recorded, 8 kHz mono.
        const std::vector<int16_t> tone = MakeTone(way.frequency, 12000, 8000 * 4);
        const std::wstring toneFile = File(std::wstring(way.from) + L"-tone.raw");
        const std::wstring heard = File(std::wstring(way.to) + L"-heard.raw");
        WriteBytes(toneFile, std::string(reinterpret_cast<const char*>(tone.data()), tone.size() * 2));
        std::string out;
        ASSERT_EQ(0, Host(std::wstring(L"voice ") + way.from + L" \"" + toneFile + L"\" " + way.to + L" \"" + heard +
                              L"\" 6",
                          &out))
            << out;
        const std::string bytes = ReadBytes(heard);
        std::vector<int16_t> samples(bytes.size() / 2);
        memcpy(samples.data(), bytes.data(), samples.size() * 2);
        // The loudest half second: the tone stands above the other frequencies.
        double best = 0, bestOther = 0;
        for (size_t at = 0; at + 4000 <= samples.size(); at += 2000) {
            const double level = ToneAmplitude(&samples[at], 4000, way.frequency, 8000);
            if (level > best) {
                best = level;
                bestOther = ToneAmplitude(&samples[at], 4000, way.frequency * 1.37, 8000);
            }
        }
        EXPECT_GT(best, 300) << Narrow(way.from) << " to " << Narrow(way.to) << ": " << samples.size()
                             << " samples recorded" << out;
        EXPECT_GT(best, 4 * bestOther) << Narrow(way.from) << " to " << Narrow(way.to);
    }
}

TEST_F(MeetingTest, EachSeesTheOthersCameraInTheRemoteFrame)
{
    // Each remote frame shows the other's test camera, its bars moving.
    Look alice, bob;
    EXPECT_TRUE(SeeLive(true, 60000, alice, bob)) << Describe("Alice's", alice) << "; " << Describe("Bob's", bob);
    printf("%s; %s\n", Describe("Alice's", alice).c_str(), Describe("Bob's", bob).c_str());
    // How long each waited in the first meeting for the other's first
    // picture once the other was there.
    const long aliceWaited = Between(AliceLog(), L"사용자 할당 : grp(bob)", L"RemoteVideoSlot : first picture of grp(bob)");
    const long bobWaited = Between(BobLog(), L"사용자 할당 : grp(alice)", L"RemoteVideoSlot : first picture of grp(alice)");
    printf("first picture of the other: Alice waited %ld ms, Bob %ld ms\n", aliceWaited, bobWaited);
    EXPECT_GE(aliceWaited, 0) << "no first picture of Bob in Alice's log";
    EXPECT_GE(bobWaited, 0) << "no first picture of Alice in Bob's log";
}

TEST_F(MeetingTest, AliceRecordsTheMeetingAndReelsmithJoinsTheRecordingIntoAnAvi)
{
    HWND conference = FindConferenceWindow();
    // The recording runs at least from the moment its start is seen to the
    // posting of the stop, and at most from the first press to the moment
    // the recorder is seen closed: the program handles both presses when
    // it comes to them, later on a busy machine.
    const DWORD starting = GetTickCount();
    ASSERT_TRUE(PressToolButton(conference, kWindowRecordButton)) << Diagnosis();
    // Without voice the program asks whether to record all the same: yes.
    ASSERT_TRUE(WaitFor(
        [] {
            AnswerMessageBoxes();
            return CaptureTranscript().find("Run: recording") != std::string::npos;
        },
        30000))
        << "the recording did not start\n" << CaptureTranscript() << Diagnosis();
    const DWORD started = GetTickCount();
    RECT recorded = {};
    GetWindowRect(conference, &recorded);
    // Some seconds of the meeting while Alice says a tone into her
    // microphone, then the same button stops the recording and Reelsmith
    // joins picture and sound into the file.
    const std::vector<int16_t> tone = MakeTone(kRecordedToneHz, 12000, 8000 * 4);
    const std::wstring toneFile = File(L"recorded-tone.raw");
    WriteBytes(toneFile, std::string(reinterpret_cast<const char*>(tone.data()), tone.size() * 2));
    std::string said;
    EXPECT_EQ(0, Host(L"voice alice \"" + toneFile + L"\" bob \"" + File(L"recorded-heard.raw") + L"\" 6", &said))
        << said;
    ASSERT_TRUE(PressToolButton(conference, kWindowRecordButton)) << Diagnosis();
    const double seconds = (GetTickCount() - started) / 1000.0;
    ASSERT_TRUE(WaitFor(
        [] {
            const std::string transcript = CaptureTranscript();
            return transcript.find("Stop: file closed", transcript.rfind("Run: recording")) != std::string::npos;
        },
        60000))
        << "the recording did not stop\n" << CaptureTranscript() << Diagnosis();
    const double longest = (GetTickCount() - starting) / 1000.0;
    std::wstring path;
    AviFile avi;
    std::string error;
    ASSERT_TRUE(WaitFor(
        [&] {
            path = FirstAvi(File(L"recordings"));
            return !path.empty() && WalkAvi(ReadBytes(path), avi, error);
        },
        120000))
        << "no joined recording: " << error << "\n" << CaptureTranscript() << Diagnosis();
    // The recording put Alice's window in the middle of the screen.
    Apart();

    // The file walks cleanly with its index; it holds the window's picture
    // for the time recorded, and the sound of the meeting beside it.
    EXPECT_TRUE(avi.hasIndex);
    const AviStream* video = nullptr;
    const AviStream* sound = nullptr;
    for (const AviStream& stream : avi.streams) {
        if (stream.type == "vids")
            video = &stream;
        else if (stream.type == "auds")
            sound = &stream;
    }
    ASSERT_NE(nullptr, video);
    EXPECT_EQ((recorded.right - recorded.left) & ~1, video->width);
    EXPECT_EQ((recorded.bottom - recorded.top) & ~1, video->height);
    ASSERT_GT(video->scale, 0u);
    EXPECT_GE(video->length * video->scale, static_cast<unsigned>(video->rate * (seconds - 2)))
        << video->length << " frames for " << seconds << " s";
    ASSERT_NE(nullptr, sound) << "no sound stream";
    EXPECT_GT(sound->dataBytes, 0u);
    // As a player plays it: the pictures last as long as the recording ran,
    // the sound as long as the pictures, and Alice's tone is in it.
    HostMedia media;
    EXPECT_TRUE(ProbeOnHost(path, media)) << media.errors;
    printf("the meeting's recording: video %.2f s (%zu pictures), sound %.2f s, wall %.2f s (at most %.2f s)\n",
           media.videoSeconds, media.pictures, media.SoundSeconds(), seconds, longest);
    printf("%s", RecordingTimes().c_str());
    EXPECT_GE(media.videoSeconds, seconds * 0.9) << "the pictures do not last as long as the recording";
    EXPECT_LE(media.videoSeconds, longest * 1.1) << "the pictures last longer than the recording";
    // The pictures last to the end of the frame the stop falls in, the sound
    // to the stop: within a tenth beyond that one frame.
    const double frameSeconds = video->rate != 0 ? double(video->scale) / video->rate : 0;
    EXPECT_NEAR(media.videoSeconds, media.SoundSeconds(), media.videoSeconds / 10 + frameSeconds)
        << "the sound does not last as long as the pictures";
    EXPECT_GT(media.LoudestRms(HostMedia::kSoundRate / 10), 1000) << "the tone Alice said is not heard";
    EXPECT_EQ(video->NonEmptyChunks(), media.pictures);

    // Every picture decodes through the installed decompressor.
    AviFrameReader frames(path.c_str());
    ASSERT_TRUE(frames.IsOpen()) << "no decompressor for the recording";
    const LONG length = frames.Length();
    ASSERT_GT(length, 0);
    for (LONG i = 0; i < length; ++i) {
        COLORREF pixel;
        ASSERT_TRUE(frames.Pixel(i, video->width / 2, video->height / 2, &pixel)) << "frame " << i << " of " << length;
    }
    // An outside player decodes every recorded picture, and sees in each what
    // AVIFile sees (a picture read from the wrong place shows otherwise).
    HostPictures pictures;
    ASSERT_TRUE(DecodeOnHost(path, video->width, video->height, pictures)) << pictures.errors;
    ASSERT_EQ(video->NonEmptyChunks(), pictures.count);
    for (size_t i = 0, picture = 0; i < video->chunks.size() && LONG(i) < length; ++i) {
        COLORREF pixel;
        if (!video->chunks[i].empty() && frames.Pixel(LONG(i), video->width / 2, video->height / 2, &pixel)) {
            EXPECT_TRUE(NearColour(pictures.Pixel(picture, video->width / 2, video->height / 2), pixel))
                << "frame " << i << ": " << std::hex << pixel;
        }
        picture += video->chunks[i].empty() ? 0 : 1;
    }
}

TEST_F(MeetingTest, AliceFaxesASnapshotThroughTheFaxService)
{
    // Her own camera's snapshot opens the snapshot viewer; its fax button the fax dialog.
    ASSERT_TRUE(PressToolButton(FindConferenceWindow(), kOwnSnapshotButton)) << Diagnosis();
    HWND viewer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (viewer = FindDialogWith(IDC_SNAPSHOT_FAX, L"Button")) != nullptr; }, 30000))
        << "no snapshot viewer" << Diagnosis();
    ASSERT_TRUE(PressDialogButton(viewer, IDC_SNAPSHOT_FAX));
    HWND fax = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (fax = FindDialogWith(IDC_FAX_NUMBER, L"Edit")) != nullptr; }, 30000))
        << "no fax dialog" << Diagnosis();
    // The numbers typed in, then Send: the dialog closes once the service took the job.
    testsupport::TypeText(GetDlgItem(fax, IDC_FAX_TITLE), L"meeting");
    testsupport::TypeText(GetDlgItem(fax, IDC_FAX_NUMBER), L"0233334444");
    testsupport::TypeText(GetDlgItem(fax, IDC_FAX_CALLBACK), L"0211112222");
    ASSERT_TRUE(WaitFor([&] { return testsupport::WindowText(GetDlgItem(fax, IDC_FAX_CALLBACK)) == L"0211112222"; },
                        10000));
    ASSERT_TRUE(PressDialogButton(fax, IDOK));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(fax); }, 60000))
        << "the fax dialog shows: " << Narrow(testsupport::WindowText(GetDlgItem(fax, IDC_FAX_STATUS))) << "\n"
        << FaxTranscript();

    // The service logged Alice in and stored her picture: a bitmap of the
    // camera's bars.
    const std::string transcript = FaxTranscript();
    EXPECT_NE(std::string::npos, transcript.find("login user alice password given")) << transcript;
    const std::regex stored("stored reg ([0-9]+) (contents\\.[a-z0-9]+) ([0-9]+) bytes");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(transcript, found, stored)) << transcript;
    const std::wstring faxed = File(L"fax\\" + Widen(found[1].str()) + L"\\" + Widen(found[2].str()));
    const std::string picture = ReadBytes(faxed);
    EXPECT_EQ(std::stoul(found[3].str()), picture.size());
    ASSERT_GE(picture.size(), 2u);
    EXPECT_EQ("BM", picture.substr(0, 2));
    // The picture is the camera's: its bars at their places.
    const Picture bars = ReadPicture(faxed);
    std::string why;
    EXPECT_TRUE(ShowsTestPatternBars(bars.width, bars.height, [&](int x, int y) { return bars.At(x, y); }, &why))
        << why << " in a picture of " << bars.width << "x" << bars.height;

    // The viewer is closed as a user does.
    ASSERT_TRUE(PressDialogButton(viewer, IDCANCEL));
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(viewer); }, 30000));
}

TEST_F(MeetingTest, BobLeavesThenBothLogOut)
{
    BobLeaves();
    const std::string left = Transcript();
    // Bob announces his leave to Alice before he leaves the room; Alice
    // hears it in that order.
    const size_t announced = left.find("[grp(bob)] request 853");
    const size_t bobLeft = left.find("[grp(bob)] request 51", announced == std::string::npos ? 0 : announced);
    EXPECT_NE(std::string::npos, announced) << left;
    EXPECT_NE(std::string::npos, bobLeft) << left;
    const size_t aliceTold = left.find("[grp(alice)] event 854 text grp(bob)");
    const size_t aliceSawLeave = left.find("[grp(alice)] event 56", aliceTold == std::string::npos ? 0 : aliceTold);
    EXPECT_NE(std::string::npos, aliceTold) << left;
    EXPECT_NE(std::string::npos, aliceSawLeave) << left;

    ASSERT_TRUE(PressToolButton(FindConferenceWindow(), kLoginButton));
    ASSERT_EQ(0, BobHand(L"button 10"));
    ASSERT_TRUE(BothInState(0)) << Diagnosis();
}

TEST_F(MeetingTest, ConferenceServerRestartedMidMeetingBothShowTheLossAndLogInAgain)
{
    BothLogInAgain();
    Meet();
    // The meeting is up on both sides: Bob has told the room, the pictures flow.
    ASSERT_TRUE(BobSeesAliceLive(60000)) << Diagnosis();
    const std::wstring lost = L"CDlgConfceEx : server connection lost";
    const size_t aliceLost = Count(AliceLog(), lost), bobLost = Count(BobLog(), lost);
    s_conf.Terminate(1);
    s_conf.Wait(10000);
    ASSERT_TRUE(StartConferenceServer(L"conf-restarted.transcript"));
    ASSERT_TRUE(WaitFor([&] { return Count(AliceLog(), lost) > aliceLost && Count(BobLog(), lost) > bobLost; },
                        60000))
        << Diagnosis();
    // While the boxes show, neither remote frame keeps the other's last
    // picture.
    EXPECT_TRUE(WaitFor(
        [] {
            RECT alice = {}, bob = {};
            if (!RemoteRects(alice, bob))
                return true;
            const Picture screen = Screen(L"screen-lost.bmp");
            return !JudgeBars(Crop(screen, alice)).Shows() && !JudgeBars(Crop(screen, bob)).Shows();
        },
        10000))
        << "a remote frame still shows the other's picture";
    // Each shows the loss in a box; once the user answers it, logged out.
    ASSERT_TRUE(WaitFor(
        [] {
            AnswerMessageBoxes();
            BobHand(L"answer-boxes");
            return LastState(AliceLog()) == 0 && LastState(BobLog()) == 0;
        },
        60000))
        << Diagnosis();
    // The new server takes both logins.
    BothLogInAgain();
    const std::string transcript = Transcript();
    for (const char* user : {kAlice, kBob}) {
        const auto connections = RequestsOfUser(transcript, user);
        ASSERT_EQ(1u, connections.size()) << user << transcript;
        EXPECT_TRUE(InOrder(connections[0], {226, 9, 15, 173})) << user << ": " << Show(connections[0]);
    }
}

TEST_F(MeetingTest, RelayDroppingAlicesStreamLogsHerOutAndANewMeetingWorks)
{
    Meet();
    ASSERT_TRUE(BobSeesAliceLive(60000)) << Diagnosis();
    const std::wstring broken = L"Relay stream broken: the stream to the relay server ended";
    const size_t before = Count(AliceLog(), broken);
    ASSERT_EQ("ok", ControlLine(s_relayControl, "close grp(alice)").substr(0, 2));
    ASSERT_TRUE(WaitFor([&] { return Count(AliceLog(), broken) > before; }, 30000)) << Diagnosis();
    // Without her relay stream no picture of hers goes anywhere: Alice is
    // told so and logged out, as when the server's connection is lost, and
    // Bob sees her leave the meeting; nothing crashed.
    ASSERT_TRUE(WaitFor(
        [] {
            AnswerMessageBoxes();
            BobHand(L"answer-boxes");
            return LastState(AliceLog()) == 0 && LastState(BobLog()) == 1;
        },
        60000))
        << Diagnosis();
    EXPECT_NE(std::wstring::npos, AliceLog().find(L"CDlgConfceEx : relay stream broken, logging out"));
    EXPECT_TRUE(WaitFor([] { return !BobSeesAliceLive(5000); }, 30000)) << "Alice's video still reaches Bob";
    DWORD code = 0;
    ASSERT_TRUE(s_alice.GetExitCode(&code));
    EXPECT_EQ(STILL_ACTIVE, code) << "Alice's program ended";
    ASSERT_EQ(0, BobHand(L"wait-window 1000")) << "Bob's program ended";

    // Alice's relay proxy connects anew at her next login; then a new
    // meeting carries her picture again.
    ASSERT_TRUE(WaitFor([] { return PressToolButton(FindConferenceWindow(), kLoginButton); }, 30000));
    ASSERT_TRUE(WaitFor([] { return LastState(AliceLog()) == 1; }, 60000)) << Diagnosis();
    Meet();
    EXPECT_TRUE(BobSeesAliceLive(60000)) << Diagnosis();
    BobLeaves();
}

void MeetingTest::AliceQuitsByHand()
{
    // Her quit button asks first; her yes ends the program with code 0. The
    // question shows over the middle of her window: Bob's must not cover it,
    // as the clicks go to whatever lies there.
    Apart();
    ASSERT_TRUE(ClickByHand(FindToolButton(FindConferenceWindow(), kQuitButton))) << Diagnosis();
    HWND question = nullptr;
    // A click the window did not take (a busy machine) is made again after a
    // while, as a person would.
    DWORD clicked = GetTickCount();
    ASSERT_TRUE(WaitFor(
        [&] {
            if ((question = FindQuestionBox()) != nullptr)
                return true;
            if (GetTickCount() - clicked > 8000) {
                ClickByHand(FindToolButton(FindConferenceWindow(), kQuitButton));
                clicked = GetTickCount();
            }
            return false;
        },
        40000))
        << "no question before quitting" << Diagnosis();
    ASSERT_TRUE(ClickByHand(GetDlgItem(question, IDYES)));
    // A click that came before the box took input is lost, as a person's
    // would be: while the question still shows, she clicks Yes again.
    ASSERT_TRUE(WaitFor(
        [] {
            if (s_alice.Wait(3000) == WAIT_OBJECT_0)
                return true;
            if (HWND shown = FindQuestionBox())
                ClickByHand(GetDlgItem(shown, IDYES));
            return false;
        },
        120000))
        << "Alice's program did not end" << Diagnosis();
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(s_alice.GetExitCode(&code));
    EXPECT_EQ(0u, code) << std::hex << code << Diagnosis();
}

TEST_F(MeetingTest, AliceQuitsDuringAMeetingAfterHerQuestionAndEndsCleanly)
{
    Meet();
    AliceQuitsByHand();
    // Bob is back in his logged-in view.
    EXPECT_TRUE(WaitFor([] { return LastState(BobLog()) == 1; }, 60000)) << Diagnosis();
}

TEST_F(MeetingTest, AliceQuitsFromEachUiTypeInEachLanguageInAndOutsideAMeetingAfterHerQuestion)
{
    // Her program starts anew in the UI type and the language, logs in, is
    // invited by Bob and answers by herself, and quits in the meeting or
    // after Bob left it. Logged in and in the meeting, the user sees her
    // window on the screen with its buttons and its user list uncovered,
    // and the screen is kept (screen-ui<type>[-<language>]-<out|meeting>.bmp);
    // in the meeting she says a line in the chat that both read on the
    // screen (UI type 1 shows no chat). UI type 0 in Korean is the meeting
    // of the cases before; UI type 1 speaks English whatever the setting
    // says; UI type 2 logs in only with the product's own camera models:
    // her machine gets the test camera that stands in for one of them.
    struct Case {
        int uiType;
        int language;
        bool quitInMeeting;
    } cases[] = {{0, 1033, false}, {1, 1042, true}, {2, 1042, true}, {2, 1033, false}};
    int started = 0;
    for (const Case& c : cases) {
        const std::wstring tag = L"ui" + std::to_wstring(c.uiType) +
                                 (c.uiType == 1 ? L"" : c.language == 1033 ? L"-en" : L"-ko");
        SCOPED_TRACE(Narrow(tag));
        // Each run of her program logs into a file of its own; the earlier
        // ones stay for a look.
        const std::wstring earlier = File(L"alice-" + std::to_wstring(++started) + L".log");
        ASSERT_TRUE(MoveFileW(File(L"alice.log").c_str(), earlier.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(L"Ruvo", L"option.ui_typeid", std::to_wstring(c.uiType).c_str(),
                                               File(L"alice\\config\\kirvs.rvo").c_str()));
        ASSERT_TRUE(SetAlicesLanguage(c.language));
        ASSERT_EQ(0, RegisterTestCameras(c.uiType == 2 ? L"zed,colour" : L"rgb,colour", std::wstring(),
                                         testsupport::TestFolder() + L"\\vcam.ax"));
        ASSERT_TRUE(StartAlice());
        ASSERT_TRUE(WaitFor([] { return FindConferenceWindow() != nullptr; }, 120000)) << Diagnosis();
        // UI type 1 opens its login box at once, which confirms itself;
        // UI types 0 and 2 log in from the login button.
        if (c.uiType != 1) {
            ASSERT_TRUE(WaitFor([] { return PressToolButton(FindConferenceWindow(), kLoginButton); }, 30000));
        }
        ASSERT_TRUE(WaitFor([] { return LastState(AliceLog()) == 1; }, 60000)) << Diagnosis();
        ShowAlicesScreen(tag + L"-out");

        BobInvitesAlice();
        ShowAlicesScreen(tag + L"-meeting");
        if (c.uiType != 1) {
            EachSaysALine(L"hello from " + tag, L"hello " + tag, tag);
        }
        if (!c.quitInMeeting) {
            BobLeaves();
        }
        AliceQuitsByHand();
        EXPECT_TRUE(WaitFor([] { return LastState(BobLog()) == 1; }, 60000)) << Diagnosis();
    }
}


void MeetingTest::AliceStartsAgainAndBobInvitesHer(int run)
{
    ASSERT_TRUE(MoveFileW(File(L"alice.log").c_str(), File(L"alice-" + std::to_wstring(run) + L".log").c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(L"Ruvo", L"option.ui_typeid", L"0",
                                           File(L"alice\\config\\kirvs.rvo").c_str()));
    ASSERT_TRUE(SetAlicesLanguage(1042));
    ASSERT_EQ(0, RegisterTestCameras(L"rgb,colour", std::wstring(), testsupport::TestFolder() + L"\\vcam.ax"));
    ASSERT_TRUE(StartAlice());
    ASSERT_TRUE(WaitFor([] { return FindConferenceWindow() != nullptr; }, 120000)) << Diagnosis();
    ASSERT_TRUE(WaitFor([] { return PressToolButton(FindConferenceWindow(), kLoginButton); }, 30000));
    ASSERT_TRUE(WaitFor([] { return LastState(AliceLog()) == 1; }, 60000)) << Diagnosis();
    BobInvitesAlice();
}

void MeetingTest::BobInvitesAlice()
{
    ASSERT_TRUE(WaitFor([] { return BobHand(L"invite alice") == 0; }, 30000))
        << "Alice is not in Bob's user list" << Diagnosis();
    ASSERT_TRUE(WaitFor(
        [] {
            BobHand(L"answer-boxes");
            return LastState(AliceLog()) == 2 && LastState(BobLog()) == 2;
        },
        60000))
        << "the meeting did not start on both sides" << Diagnosis();
}

// Whether the window lies above the other in this prefix's z-order.
bool Above(HWND window, HWND other)
{
    for (HWND at = GetTopWindow(nullptr); at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) {
        if (at == window)
            return true;
        if (at == other)
            return false;
    }
    return false;
}

TEST_F(MeetingTest, AliceQuitsWhileHerWindowRecordingAsksForItsFileAndEndsCleanly)
{
    // Her program of the cases before, if it still runs, ends as she ends it.
    if (s_alice.Wait(0) != WAIT_OBJECT_0)
        AliceQuitsByHand();
    // She is asked for each recording's file this time.
    {
        CConfigLocations places;
        places.productFile = File(L"alice\\config\\kirvs.rvo").c_str();
        CConfigStore config(places);
        config.LoadUserSettings();
        config.GetOptionConfig()->record_auto_save = 0;
        ASSERT_TRUE(config.SaveUserSettings());
    }
    AliceStartsAgainAndBobInvitesHer(5);
    Apart();
    HWND conference = FindConferenceWindow();
    ASSERT_TRUE(PressToolButton(conference, kWindowRecordButton)) << Diagnosis();
    // Without voice she is asked whether to record all the same: yes. Then
    // the file dialog: in front of her window, owned by it, which waits.
    HWND saveAs = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (HWND question = FindQuestionBox())
                PressDialogButton(question, IDYES);
            saveAs = FindDialogWith(cmb1, L"ComboBox");
            return saveAs != nullptr && IsWindowVisible(saveAs);
        },
        30000))
        << "no file dialog" << Diagnosis();
    EXPECT_EQ(conference, GetWindow(saveAs, GW_OWNER)) << Diagnosis();
    // Above it once the dialog has settled: while it is shown and activated
    // Wine may for a moment order the owner over it.
    EXPECT_TRUE(WaitFor([&] { return Above(saveAs, conference); }, 5000)) << Diagnosis();
    EXPECT_FALSE(IsWindowEnabled(conference));

    // She closes the program by its close box (the command the window
    // manager's close gives the main window) and answers yes: the file
    // dialog ends, no recording starts, and the program ends with code 0.
    HWND mainWindow = GetWindow(conference, GW_OWNER);
    ASSERT_NE(nullptr, mainWindow);
    ASSERT_TRUE(PostMessageW(mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0));
    HWND question = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (question = FindQuestionBox()) != nullptr; }, 30000))
        << "no question before quitting" << Diagnosis();
    ASSERT_TRUE(PressDialogButton(question, IDYES));
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), s_alice.Wait(120000)) << "Alice's program did not end" << Diagnosis();
    DWORD code = STILL_ACTIVE;
    ASSERT_TRUE(s_alice.GetExitCode(&code));
    EXPECT_EQ(0u, code) << std::hex << code << Diagnosis();
    EXPECT_EQ(std::wstring::npos, AliceLog().find(L"녹화시작 --- 1")) << Narrow(AliceLog());
    EXPECT_TRUE(WaitFor([] { return LastState(BobLog()) == 1; }, 60000)) << Diagnosis();
}

}  // namespace
