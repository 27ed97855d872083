// Start-up of the meeting client: from starting Brivant.exe to its
// conference window shown and logged in to the conference server (the
// product file's UI type 1 logs in at start, the user's automatic login
// confirms the login box), beside the start of a minimal Win32 program to
// its first window shown, both under this Wine, the same number of runs,
// one after the other. The conference and relay servers run in this
// process and stay up between the runs.
//
//   MeetingStart_bench.exe [runs]
//
// Run in a throwaway prefix (scripts/winenv.sh): it registers the test
// camera, installs the codec and writes the user's settings there.
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "classlib/Handle.h"
#include "conference/DlgLogin.h"
#include "brivant/meeting/MeetingHand.h"
#include "outside/confserver/ConfServer.h"
#include "outside/relayserver/RelayServer.h"
#include "testsupport/TestFolders.h"

namespace {

using namespace meeting_hand;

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

// Starts the program, times until ready(), ends it; -1 when it did not get ready.
double TimeStart(const CBenchClock& clock, std::wstring command, const std::wstring& folder,
                 const std::function<bool(DWORD)>& ready)
{
    CProcess process;
    const LARGE_INTEGER start = clock.Now();
    if (!process.Create(nullptr, &command[0], 0, folder.c_str()))
        return -1;
    const bool got = WaitFor([&] { return ready(process.m_processId); }, 120000, 5);
    const double seconds = clock.Seconds(start, clock.Now());
    process.Terminate(0);
    process.Wait(10000);
    return got ? seconds : -1;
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
    for (int run = 0; run < runs; ++run) {
        // Brivant: shown and logged in. The server has let the last run's
        // user go before the next starts.
        DeleteFileW(log.c_str());
        const double seconds = TimeStart(clock, L"\"" + folder + L"\\Brivant.exe\"", folder, [&log](DWORD) {
            return FindConferenceWindow() != nullptr &&
                   testsupport::ReadBytes(log).find("login state 1") != std::string::npos;
        });
        if (seconds < 0) {
            printf("Brivant did not log in within two minutes (log %ls)\n", log.c_str());
            return 1;
        }
        brivant.push_back(seconds);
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
            printf("the minimal program showed no window\n");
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
    std::sort(brivant.begin(), brivant.end());
    std::sort(minimal.begin(), minimal.end());
    printf("  ratio of the medians: %.1f\n", brivant[brivant.size() / 2] / minimal[minimal.size() / 2]);
    // The login box waits this long for the user before its automatic login:
    // the rest is the program's own start.
    const double delay = CDlgLogin::kAutoLoginDelayMs / 1000.0;
    printf("  Brivant's own start (median less the login box's %.0f s automatic-login delay): %.0f ms\n", delay,
           1000 * (brivant[brivant.size() / 2] - delay));
    WSACleanup();
    return 0;
}
