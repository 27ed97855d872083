// What the conference window's tests against the server stand-ins share:
// the conference and relay servers run in the test's process, the program's
// main dialog runs through a list of steps on its UI thread, the camera and
// the sound stay still, and the servers' transcripts are read back.
// Included by the tests only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "conference/DlgConfceEx.h"
#include "classlib/Handle.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "brivant/BrivantApp.h"
#include "brivant/BrivantDlg.h"
#include "conference/WindowTestSupport.h"
#include "media/bindings/ModuleStarter.h"
#include "outside/confserver/ConfServer.h"
#include "outside/relayserver/RelayServer.h"
#include "resources/resource.h"
#include "testsupport/TestFolders.h"

namespace brivant_test {

const char kTestPassword[] = "secret";

// The relay library runs; the camera and the sound stay still, their
// libraries not even set up.
class QuietMedia : public StillMedia
{
public:
    int VideoInit(HWND, int, int) override { return 1; }
    void VideoRelease() override {}
    int AudioInit() override { return 1; }
    void AudioRelease() override {}
};

// How often part stands in text.
inline size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The commands a client of the server sent, in order, from the transcript.
inline std::vector<int> RequestsOf(const std::string& transcript, const std::string& client)
{
    std::vector<int> commands;
    std::regex line("client " + client + " \\[[^\\]]*\\] request ([0-9]+) seq");
    for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), line); it != std::sregex_iterator(); ++it)
        commands.push_back(std::stoi((*it)[1].str()));
    return commands;
}

// A step of the program's run: when ready, act; then the next step.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};

inline std::vector<Step>*& Steps()
{
    static std::vector<Step>* steps = nullptr;
    return steps;
}
struct StepState {
    size_t next = 0;
    bool busy = false;
    DWORD deadline = 0;
};
inline StepState& Progress()
{
    static StepState state;
    return state;
}

// The login dialog confirms at once.
inline BOOL CALLBACK PressLoginOk(HWND window, LPARAM)
{
    if (IsWindowVisible(window) && GetDlgItem(window, IDC_LOGIN_AUTO) != nullptr)
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// The program has started once its main dialog is set up and its conference
// window shows: the timer also fires while the main dialog is still being
// created (its wait box runs the messages).
inline bool ProgramStarted()
{
    return g_hMainDlgWnd != nullptr && g_pConfceDlg != nullptr && g_pConfceDlg->m_hWnd != nullptr &&
           IsWindowVisible(g_pConfceDlg->m_hWnd);
}

inline void CALLBACK Drive(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), &PressLoginOk, 0);
    StepState& state = Progress();
    std::vector<Step>* steps = Steps();
    if (state.busy || steps == nullptr)
        return;
    const bool inTime = static_cast<LONG>(state.deadline - GetTickCount()) > 0;
    const bool started = ProgramStarted();
    if (started && state.next < steps->size() && inTime) {
        Step& step = (*steps)[state.next];
        if (step.ready && !step.ready())
            return;
        state.busy = true;
        ++state.next;
        if (step.act)
            step.act();
        state.busy = false;
        return;
    }
    if (!started && inTime)
        return;
    // Done, or out of time: the program closes as soon as it can be told to.
    HWND main = g_hMainDlgWnd;
    if (main == nullptr)
        return;
    Steps() = nullptr;
    PostMessageW(main, WM_CLOSE, 0, 0);
}

// Runs the program's main dialog through the steps; false when they did not
// all run before the time-out.
inline bool RunProgram(std::vector<Step> steps, DWORD timeoutMs = 60000)
{
    Steps() = &steps;
    Progress() = StepState();
    Progress().deadline = GetTickCount() + timeoutMs;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &Drive);
    CBrivantDlg dialog;
    dialog.DoModal();
    KillTimer(nullptr, timer);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    Steps() = nullptr;
    return Progress().next == steps.size();
}

inline bool State(int state)
{
    return g_nLoginState == static_cast<LoginState>(state);
}

class ServersTest : public ::testing::Test
{
protected:
    explicit ServersTest(const wchar_t* name)
        : m_transcripts(std::wstring(name) + L"-servers"), log((std::wstring(name) + L".log").c_str()), boxes(IDYES)
    {
    }

    void SetUp() override
    {
        m_serverTranscript = m_transcripts.File(L"server.txt");
        m_relayTranscript = m_transcripts.File(L"relay.txt");
        ConfServerSettings server;
        server.password = kTestPassword;
        server.transcriptPath = m_serverTranscript;
        ASSERT_TRUE(m_server.Start(server));
        RelayServerSettings relay;
        relay.relayPort = -1;
        relay.transcriptPath = m_relayTranscript;
        ASSERT_TRUE(m_relay.Start(relay));

        CConfigStore& config = theApp.m_config;
        m_serverConfig = *config.GetServerConfig();
        m_ftp = *config.GetFtpServer();
        m_user = *config.GetUserConfig();
        m_option = *config.GetOptionConfig();
        m_product = *config.GetProductConfig();
        m_camera = *config.GetCameraConfig();
        m_uiType = g_nUiType;
        m_group = g_strGroup;
        m_skins = g_strSkinFolder;

        lstrcpynW(config.GetServerConfig()->host, L"127.0.0.1", 100);
        config.GetServerConfig()->port = m_server.GetPort();
        lstrcpynW(config.GetFtpServer()->host, L"127.0.0.1", 100);
        config.GetFtpServer()->port = m_relay.GetPort();
        SetPassword(kTestPassword);
        lstrcpynW(config.GetUserConfig()->alias, L"alice", 40);
        config.GetOptionConfig()->general_login_auto_login = 0;
        config.GetProductConfig()->login_login_method = 1;
        config.GetProductConfig()->option_call_auto_answer = 0;
        config.GetProductConfig()->option_call_auto_reject = 0;
        g_strGroup = L"grp";
        UseUiType(0);
        SetEnvironmentVariableW(L"OUTSIDE_WIRELO_FIRST", L"127.0.0.1");
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"OUTSIDE_WIRELO_FIRST", nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_WIRELO_FAIL", nullptr);
        CConfigStore& config = theApp.m_config;
        *config.GetServerConfig() = m_serverConfig;
        *config.GetFtpServer() = m_ftp;
        *config.GetUserConfig() = m_user;
        *config.GetOptionConfig() = m_option;
        *config.GetProductConfig() = m_product;
        *config.GetCameraConfig() = m_camera;
        config.SaveUserSettings();
        g_nUiType = m_uiType;
        g_strGroup = m_group;
        g_strSkinFolder = m_skins;
        g_nLoginState = g_nPrevLoginState = LoginState::LoggedOut;
        m_relay.Stop();
        m_server.Stop();
    }

    void UseUiType(int type)
    {
        g_nUiType = static_cast<UiType>(type);
        g_strSkinFolder = type == 1 ? L"\\skins1" : L"\\skins";
    }
    void SetPassword(const char* password)
    {
        wchar_t wide[64] = {};
        MultiByteToWideChar(CP_ACP, 0, password, -1, wide, 64);
        lstrcpynW(theApp.m_config.GetUserConfig()->passwd, wide, 64);
    }
    // A second program, user "bob", from its own copy of the program folder:
    // its product file leads to this test's servers, shows UI type uiType
    // and answers invitations by itself; its user logs in with the password
    // without asking once its login runs. Its log goes to logPath.
    void StartBob(const std::wstring& folder, int uiType, const std::wstring& logPath, CProcess& process)
    {
        ASSERT_TRUE(testsupport::CopyProgramFolder(testsupport::ProgramFolder(), folder));
        const std::wstring product = folder + L"\\config\\kirvs.rvo";
        WritePrivateProfileStringW(L"SERVER", L"port", std::to_wstring(m_server.GetPort()).c_str(), product.c_str());
        WritePrivateProfileStringW(L"FTP", L"port", std::to_wstring(m_relay.GetPort()).c_str(), product.c_str());
        WritePrivateProfileStringW(L"Ruvo", L"login.login_method", L"1", product.c_str());
        WritePrivateProfileStringW(L"Ruvo", L"option.ui_typeid", std::to_wstring(uiType).c_str(), product.c_str());
        WritePrivateProfileStringW(L"Ruvo", L"option.call_auto_answer", L"1", product.c_str());
        // The user file that its product file leads to.
        CConfigLocations places;
        places.productFile = product.c_str();
        CConfigStore config(places);
        lstrcpynW(config.GetUserConfig()->passwd, theApp.m_config.GetUserConfig()->passwd, CONFIG_PASSWD_CHARS);
        config.GetOptionConfig()->general_login_auto_login = 1;
        ASSERT_TRUE(config.SaveUserSettings());
        const wchar_t group[] = L"grp";
        ASSERT_EQ(0, RegWriteValue(L"SOFTWARE\\Tamsell", L"Group", group, sizeof(group), REG_SZ));
        // The name of the last login on this machine stands over the file's.
        const wchar_t name[] = L"bob";
        ASSERT_EQ(0, RegWriteValue(L"SOFTWARE\\Tamsell", L"Name", name, sizeof(name), REG_SZ));

        wchar_t ownLog[MAX_PATH] = {};
        GetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", ownLog, MAX_PATH);
        SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", logPath.c_str());
        std::wstring command = L"\"" + folder + L"\\Brivant.exe\"";
        const bool started = process.Create(nullptr, &command[0], 0, folder.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", ownLog);
        ASSERT_TRUE(started);
    }
    std::string ServerTranscript() const { return testsupport::ReadBytes(m_serverTranscript); }
    // Holds the server's replies to command and starts a thread that, once
    // one is held, drops the user's connection: the connection is lost while
    // the request waits. The caller joins the thread and undoes the hold.
    std::thread DropWhileHeld(int command, const std::string& userId)
    {
        m_server.Command("hold " + std::to_string(command) + " on");
        return std::thread([this, command, userId] {
            const std::regex held("reply " + std::to_string(command) + " seq [0-9]+ status [0-9]+ held");
            const DWORD until = GetTickCount() + 15000;
            std::string server;
            while (!std::regex_search(server = ServerTranscript(), held) && GetTickCount() < until)
                Sleep(20);
            m_server.Command("drop " + userId);
        });
    }
    std::string RelayTranscript() const { return testsupport::ReadBytes(m_relayTranscript); }

    testsupport::ScratchFolder m_transcripts;  // outlives the servers that write there
    LogCapture log;
    BoxRecorder boxes;
    QuietMedia media;
    CConfServer m_server;
    CRelayServer m_relay;

protected:
    std::wstring m_serverTranscript, m_relayTranscript;
    CServerConfig m_serverConfig, m_ftp;
    CUserConfig m_user;
    COptionConfig m_option;
    CProductConfig m_product;
    CCameraConfig m_camera;
    UiType m_uiType;
    CStringW m_group, m_skins;
};

}  // namespace brivant_test
