// Start-up of the meeting client: from starting Brivant.exe to its
// conference window shown and logged in to the conference server (the
// product file's UI type 1 logs in at start, the user's automatic login
// confirms the login box), beside the start of a minimal Win32 program to
// its first window shown, both under this Wine, the same number of runs,
// one after the other. The conference and relay servers run in this
// process and stay up between the runs.
//
//   MeetingStart_bench.exe [runs] [all]     (all: the median run's every log line)
//
// Run in a throwaway prefix (scripts/winenv.sh): it registers the test
// camera, installs the codec and writes the user's settings there.
//
// With a window manager (VISTELLE_WM=1, as startup_bench.sh sets it for
// that display), Brivant's own start is printed beside its goal; a bare
// display has none, since Wine waits about 2 s there for each active window
// that is destroyed. A run that does not log in, or a minimal program that
// shows no window, ends the benchmark with status 1; the log of a run that
// did not log in, and the conference server's transcript, are copied beside
// this program first (the run's folder goes at its end, and the throwaway
// prefix with it), and the message names the copies.
//
// The profile of the median run follows: when the first log line came after
// the process was created, when the last one (logged in), and the longest
// gaps between two log lines with the line before and after each, which is
// where the start waits.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"
#include "classlib/Handle.h"
#include "conference/DlgLogin.h"
#include "brivant/meeting/MeetingHand.h"
#include "outside/confserver/ConfServer.h"
#include "outside/relayserver/RelayServer.h"
#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

namespace {

using namespace meeting_hand;

// Brivant's own start, milliseconds: its median start less the login box's
// automatic-login delay, on a desktop with a window manager.
const double kOwnStartGoalMs = 2000;

struct Shown {
    DWORD process;
    bool found;
};

BOOL CALLBACK FindShown(HWND window, LPARAM context)
{
    auto* s = reinterpret_cast<Shown*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == s->process && IsWindowVisible(window)) {
        s->found = true;
        return FALSE;
    }
    return TRUE;
}

bool ShowsAWindow(DWORD process)
{
    Shown shown = {process, false};
    EnumWindows(&FindShown, reinterpret_cast<LPARAM>(&shown));
    return shown.found;
}

// Local time as milliseconds, comparable with the log's time stamps.
long long LocalMilliseconds(const SYSTEMTIME& time)
{
    FILETIME file;
    if (!SystemTimeToFileTime(&time, &file))
        return 0;
    return static_cast<long long>(ULONGLONG(file.dwHighDateTime) << 32 | file.dwLowDateTime) / 10000;
}

// One log line: milliseconds after the process was created, and its text.
struct LogLine
{
    long long at;
    std::string text;
};

// The log's lines ("yyyy-mm-dd hh:mm:ss.mmm|level|thread|text") timed from start.
std::vector<LogLine> ReadProfile(const std::wstring& log, long long start)
{
    std::vector<LogLine> lines;
    std::istringstream in(testsupport::ReadBytes(log));
    std::string line;
    while (std::getline(in, line)) {
        SYSTEMTIME time = {};
        unsigned year, month, day, hour, minute, second, milli;
        int used = 0;
        if (sscanf(line.c_str(), "%u-%u-%u %u:%u:%u.%u|%*d|%*u|%n", &year, &month, &day, &hour, &minute, &second,
                   &milli, &used) < 7 || used == 0)
            continue;
        time.wYear = WORD(year);
        time.wMonth = WORD(month);
        time.wDay = WORD(day);
        time.wHour = WORD(hour);
        time.wMinute = WORD(minute);
        time.wSecond = WORD(second);
        time.wMilliseconds = WORD(milli);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back({LocalMilliseconds(time) - start, line.substr(size_t(used), 100)});
    }
    return lines;
}

void PrintProfile(const std::vector<LogLine>& lines, bool everyLine)
{
    if (lines.empty()) {
        printf("  (the run logged nothing)\n");
        return;
    }
    printf("  profile of the median run (ms after the process was created, from its log of %d lines):\n",
           int(lines.size()));
    printf("    %6lld  first log line: %s\n", lines.front().at, lines.front().text.c_str());
    if (everyLine) {
        for (size_t i = 1; i < lines.size(); ++i)
            printf("    %6lld  +%5lld  %s\n", lines[i].at, lines[i].at - lines[i - 1].at, lines[i].text.c_str());
        return;
    }
    std::vector<size_t> gaps;
    for (size_t i = 1; i < lines.size(); ++i)
        gaps.push_back(i);
    std::sort(gaps.begin(), gaps.end(), [&](size_t a, size_t b) {
        return lines[a].at - lines[a - 1].at > lines[b].at - lines[b - 1].at;
    });
    gaps.resize(std::min<size_t>(gaps.size(), 8));
    std::sort(gaps.begin(), gaps.end());
    printf("    the longest gaps between two lines:\n");
    for (size_t i : gaps)
        printf("    %6lld  +%5lld ms after: %s\n            before: %s\n", lines[i - 1].at,
               lines[i].at - lines[i - 1].at, lines[i - 1].text.c_str(), lines[i].text.c_str());
    printf("    %6lld  last log line: %s\n", lines.back().at, lines.back().text.c_str());
}

// Starts the program, times until ready(), ends it; -1 when it did not get ready.
// startedAt gets the local time of the start in milliseconds.
double TimeStart(const CBenchClock& clock, std::wstring command, const std::wstring& folder,
                 const std::function<bool(DWORD)>& ready, long long* startedAt = nullptr)
{
    CProcess process;
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (startedAt != nullptr)
        *startedAt = LocalMilliseconds(now);
    const LARGE_INTEGER start = clock.Now();
    if (!process.Create(nullptr, &command[0], 0, folder.c_str()))
        return -1;
    const bool got = WaitFor([&] { return ready(process.m_processId); }, 120000, 5);
    const double seconds = clock.Seconds(start, clock.Now());
    process.Terminate(0);
    process.Wait(10000);
    return got ? seconds : -1;
}

// A copy of a failed run's file beside this program, named after the
// display it ran on, so that it outlives the run's folder; its host path
// (or its Windows path where Wine gives none), or "not kept".
std::string KeepBeside(const std::wstring& file, const wchar_t* name)
{
    wchar_t manager[8] = {};
    GetEnvironmentVariableW(L"VISTELLE_WM", manager, 8);
    const std::wstring kept = testsupport::TestFolder() + L"\\MeetingStart_bench." +
                              (lstrcmpW(manager, L"1") == 0 ? L"wm." : L"bare.") + name;
    if (!CopyFileW(file.c_str(), kept.c_str(), FALSE))
        return "not kept";
    const std::string host = testsupport::UnixPath(kept);
    return host.empty() ? std::string(kept.begin(), kept.end()) : host;
}

void Report(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    printf("  %-44s min %7.0f  median %7.0f  max %7.0f ms\n", what, 1000 * times.front(),
           1000 * times[times.size() / 2], 1000 * times.back());
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const std::wstring tests = testsupport::TestFolder() + L"\\..\\tests";
    testsupport::ScratchFolder scratch(L"meetingstart");

    const char password[] = "bench-pass";
    CConfServer conference;
    ConfServerSettings conferenceSettings;
    conferenceSettings.password = password;
    conferenceSettings.transcriptPath = scratch.File(L"conf.transcript");
    CRelayServer relay;
    RelayServerSettings relaySettings;
    relaySettings.relayPort = -1;
    if (!conference.Start(conferenceSettings) || !relay.Start(relaySettings)) {
        printf("the servers did not start\n");
        return 1;
    }

    // The program folder as installed, its product file logging in at start.
    const std::wstring folder = scratch.File(L"brivant");
    if (!testsupport::CopyProgramFolder(testsupport::ProgramFolder(), folder)) {
        printf("cannot copy the program folder\n");
        return 1;
    }
    const std::wstring product = folder + L"\\config\\kirvs.rvo";
    WritePrivateProfileStringW(L"SERVER", L"port", std::to_wstring(conference.GetPort()).c_str(), product.c_str());
    WritePrivateProfileStringW(L"FTP", L"port", std::to_wstring(relay.GetPort()).c_str(), product.c_str());
    WritePrivateProfileStringW(L"Ruvo", L"login.login_method", L"1", product.c_str());
    WritePrivateProfileStringW(L"Ruvo", L"option.ui_typeid", L"1", product.c_str());
    if (!PrepareMachine(tests, folder, L"grp", L"alice", Widen(password))) {
        printf("cannot prepare the machine (are the tests built?)\n");
        return 1;
    }

    CBenchClock clock;
    const std::wstring log = scratch.File(L"brivant.log");
    SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", log.c_str());
    std::vector<double> brivant, minimal;
    std::vector<std::vector<LogLine>> profiles;
    for (int run = 0; run < runs; ++run) {
        // Brivant: shown and logged in. The server has let the last run's
        // user go before the next starts.
        DeleteFileW(log.c_str());
        long long startedAt = 0;
        const double seconds = TimeStart(clock, L"\"" + folder + L"\\Brivant.exe\"", folder, [&log](DWORD) {
            return FindConferenceWindow() != nullptr &&
                   testsupport::ReadBytes(log).find("login state 1") != std::string::npos;
        }, &startedAt);
        if (seconds < 0) {
            CBenchVerdict().Wrong("Brivant did not log in within two minutes, run %d (its log: %s; the conference "
                                  "server's transcript: %s)",
                                  run + 1, KeepBeside(log, L"brivant.log").c_str(),
                                  KeepBeside(conferenceSettings.transcriptPath, L"conf.transcript").c_str());
            return 1;
        }
        brivant.push_back(seconds);
        profiles.push_back(ReadProfile(log, startedAt));
        WaitFor([&] {
            const std::string transcript = testsupport::ReadBytes(conferenceSettings.transcriptPath);
            size_t closed = 0;
            for (size_t at = transcript.find("[grp(alice)] closed"); at != std::string::npos;
                 at = transcript.find("[grp(alice)] closed", at + 1))
                ++closed;
            return closed >= static_cast<size_t>(run + 1);
        }, 30000);

        const double peer = TimeStart(clock, L"\"" + testsupport::TestFolder() + L"\\MinimalWindow.exe\"",
                                      testsupport::TestFolder(), [](DWORD process) { return ShowsAWindow(process); });
        if (peer < 0) {
            CBenchVerdict().Wrong("the minimal program showed no window, run %d", run + 1);
            return 1;
        }
        minimal.push_back(peer);
    }
    SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", nullptr);
    conference.Stop();
    relay.Stop();

    printf("Start-up under Wine, %d runs each, servers on loopback\n", runs);
    Report("Brivant: start to logged-in conference window", brivant);
    Report("minimal Win32 program: start to its window", minimal);
    std::vector<size_t> order(brivant.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return brivant[a] < brivant[b]; });
    std::sort(brivant.begin(), brivant.end());
    std::sort(minimal.begin(), minimal.end());
    printf("  ratio of the medians: %.1f\n", brivant[brivant.size() / 2] / minimal[minimal.size() / 2]);
    // The login box waits this long for the user before its automatic login:
    // the rest is the program's own start.
    const double delay = CDlgLogin::kAutoLoginDelayMs / 1000.0;
    const double ownStart = 1000 * (brivant[brivant.size() / 2] - delay);
    printf("  Brivant's own start (median less the login box's %.0f s automatic-login delay): %.0f ms\n", delay,
           ownStart);
    wchar_t manager[8] = {};
    GetEnvironmentVariableW(L"VISTELLE_WM", manager, 8);
    if (lstrcmpW(manager, L"1") == 0)
        CBenchVerdict().AtMost("Brivant's own start with a window manager", ownStart, kOwnStartGoalMs, " ms", 0);
    else
        printf("  (no goal on a display without a window manager)\n");
    PrintProfile(profiles[order[order.size() / 2]], argc > 2 && strcmp(argv[2], "all") == 0);
    WSACleanup();
    return 0;
}
