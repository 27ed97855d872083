// RuvoRun.exe as a user starts it, against the update server, client,
// installer and codec stand-ins. The start signal's port 8152 and the
// downloads' port 80 are fixed, so the cases run one after another; the
// time-out case waits out the launcher's 10 s.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <shlobj.h>
#include <vfw.h>

#include <vector>

#include "classlib/window/MessageBox.h"
#include "launcher/CodecCheck.h"
#include "launcher/LaunchArgs.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/RuvoRunDlg.h"
#include "launcher/ServerCheck.h"
#include "outside/updateserver/UpdateServer.h"
#include "testsupport/VfwDriver.h"

using namespace launcher_test;

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

struct LauncherRun
{
    DWORD exitedAfterMs = 0;
    bool exited = false;
    std::string clientLogAtExit;  // what the client had written when the launcher ended
};

class Launcher : public ::testing::Test
{
protected:
    Launcher() : m_root(L"launcher-e2e")
    {
        m_product = L"HalvenixE2E" + std::to_wstring(GetCurrentProcessId());
        m_program = m_root.File(L"program");
        CreateDirectoryTree(m_program.c_str());
        CopyFileW((ProgramFolder() + L"\\RuvoRun.exe").c_str(), (m_program + L"\\RuvoRun.exe").c_str(), FALSE);
        CopyFileW((ProgramFolder() + L"\\tests\\RuvoLIME.exe").c_str(), (m_program + L"\\RuvoLIME.exe").c_str(),
                  FALSE);
        CreateDirectoryTree((m_root.File(L"software")).c_str());
        CopyFileW((ProgramFolder() + L"\\tests\\installers\\Installer.exe").c_str(),
                  (m_root.File(L"software\\RuvoAscry.exe")).c_str(), FALSE);
        CopyFileW((ProgramFolder() + L"\\tests\\installers\\Installer.exe").c_str(),
                  (m_root.File(L"software\\pack.exe")).c_str(), FALSE);
        SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_LOG", (m_root.File(L"client.log")).c_str());
        SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_STAY", L"8000");
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", (m_root.File(L"installer.log")).c_str());
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_RECORD", (m_program + L"\\config\\Ruvo.dat").c_str());
        EXPECT_TRUE(InstallVfwDriverForTests(ProgramFolder() + L"\\tests\\VfwDesc.dll", L"VfwDesc.dll", L"vidc.DIV4"));
    }
    ~Launcher() override
    {
        m_server.Stop();
        RemoveVfwDriverForTests(L"vidc.DIV4");
        for (const wchar_t* name : {L"OUTSIDE_RUVOLIME_LOG", L"OUTSIDE_RUVOLIME_STAY", L"OUTSIDE_RUVOLIME_SIGNAL",
                                    L"OUTSIDE_INSTALLER_LOG", L"OUTSIDE_INSTALLER_RECORD", L"OUTSIDE_INSTALLER_VERSION"})
            SetEnvironmentVariableW(name, nullptr);
        for (int folder : {CSIDL_LOCAL_APPDATA, CSIDL_PERSONAL}) {
            wchar_t path[MAX_PATH];
            if (SUCCEEDED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path)))
                DeleteFolderTree((std::wstring(path) + L"\\" + m_product).c_str());
        }
    }

    // The update server on a loopback address of its own, and the installed
    // record that names it.
    void StartServer(const char* version, int tcpPort = 0)
    {
        static int next = 40;
        UpdateServerSettings settings;
        settings.address = "127.0.0." + std::to_string(next++);
        settings.tcpPort = tcpPort;
        settings.version = version;
        settings.softwareFolder = m_root.File(L"software");
        settings.transcriptPath = m_root.File(L"server.log");
        ASSERT_TRUE(m_server.Start(settings));
        m_address = settings.address;
        ProductRecord record = MakeRecord(std::string(m_product.begin(), m_product.end()), "1.0", m_address);
        record.SetMainPort(m_server.GetTcpPort());
        ASSERT_TRUE(WriteBytes(m_program + L"\\config\\Ruvo.dat", RecordFile(record)));
    }

    LauncherRun RunLauncher(const std::wstring& arguments = L"")
    {
        std::wstring exe = m_program + L"\\RuvoRun.exe";
        std::wstring line = L"\"" + exe + L"\"" + arguments;
        CProcess process;
        LauncherRun run;
        DWORD start = GetTickCount();
        if (!process.Create(exe.c_str(), &line[0], 0, m_program.c_str()))
            return run;
        // Generous: every step of the road (download, signature check,
        // installer, client) starts or loads more of Wine, which takes long
        // on a machine busy with a whole parallel test run. The wait ends as
        // soon as the launcher does.
        run.exited = process.Wait(120000) == WAIT_OBJECT_0;
        run.exitedAfterMs = GetTickCount() - start;
        run.clientLogAtExit = Log(L"client.log");
        if (!run.exited)
            process.Terminate(1);
        // The client's own stay: a running client would stop the next case's upgrade.
        for (int i = 0; i < 200 && Log(L"client.log").find("exit") == std::string::npos; ++i)
            Sleep(50);
        return run;
    }

    std::string Log(const wchar_t* name) const { return ReadBytes(m_root.File(name)); }

    ScratchFolder m_root;
    std::wstring m_product;
    std::wstring m_program;
    CUpdateServer m_server;
    std::string m_address;
};

}  // namespace

TEST_F(Launcher, TheStartSignalEndsTheLauncherAndTheClientGetsItsParameters)
{
    StartServer("1.0");
    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited);
    // The client signals 0.5 s after its start and ends 8 s later; the
    // time-out would come 10 s after the listener started.
    EXPECT_NE(std::string::npos, run.clientLogAtExit.find("signal 01 sent")) << run.clientLogAtExit;
    EXPECT_EQ(std::string::npos, run.clientLogAtExit.find("exit")) << "ended by the signal, not by the time-out";
    std::string client = Log(L"client.log");
    std::string folder(m_program.begin(), m_program.end());
    EXPECT_NE(std::string::npos, client.find(" Halvenix,Orvel," + folder + ",\r\n")) << client;
    EXPECT_NE(std::string::npos, client.find("signal 01 sent")) << client;
    std::string server = Log(L"server.log");
    EXPECT_NE(std::string::npos, server.find("QUERY command 2 kind 1")) << server;
    EXPECT_EQ(std::string::npos, server.find("HTTP")) << "the codec is present: nothing is downloaded\n" << server;
}

TEST_F(Launcher, TheDigitOneIsNoSignalTheTimeOutEndsTheLauncher)
{
    StartServer("1.0");
    SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_SIGNAL", L"31");
    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited) << "the time-out ends the launcher";
    EXPECT_GE(run.exitedAfterMs, 10000u);
    EXPECT_NE(std::string::npos, Log(L"client.log").find("signal 31 sent"));
}

TEST_F(Launcher, AMissingCodecFetchesAndRunsItsInstaller)
{
    RemoveVfwDriverForTests(L"vidc.DIV4");
    StartServer("1.0");
    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited) << Log(L"server.log") << Log(L"installer.log") << Log(L"client.log");
    EXPECT_NE(std::string::npos, Log(L"server.log").find("GET /Admintool/software/RuvoAscry.exe"));
    EXPECT_NE(std::string::npos, Log(L"installer.log").find("RuvoAscry.exe")) << Log(L"installer.log");
    EXPECT_NE(std::string::npos, Log(L"client.log").find("signal 01 sent"));
}

TEST_F(Launcher, ANewVersionIsInstalledBeforeTheClientStarts)
{
    StartServer("2.0");
    SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_VERSION", L"2.0");
    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited) << Log(L"server.log") << Log(L"installer.log") << Log(L"client.log");
    EXPECT_NE(std::string::npos, Log(L"server.log").find("GET /Admintool/software/pack.exe"));
    EXPECT_NE(std::string::npos, Log(L"installer.log").find("record written")) << Log(L"installer.log");
    ProductRecord record;
    ASSERT_EQ(1, ReadProductRecord((m_program + L"\\config\\Ruvo.dat").c_str(), record));
    EXPECT_EQ("2.0", record.GetText(ProductRecord::InstalledVersion));
    EXPECT_NE(std::string::npos, Log(L"client.log").find("signal 01 sent"));
}

TEST_F(Launcher, LaunchedModePassesTheCommandLineOn)
{
    StartServer("1.0", 7084);  // launched mode always asks port 7084
    std::wstring client = m_program + L"\\RuvoLIME.exe";
    LauncherRun run = RunLauncher(L" x," + client + L"," + Widen(m_address) + L",abc,def");
    ASSERT_TRUE(run.exited);
    std::string folder(m_program.begin(), m_program.end());
    std::string log = Log(L"client.log");
    EXPECT_NE(std::string::npos, log.find(" ," + folder + "," + m_address + ",abc,def,,,,,,,,\r\n")) << log;
}

TEST(LaunchArgs, FieldsAndParameters)
{
    struct Case
    {
        const wchar_t* line;
        int launched;
        const wchar_t* path;
        const wchar_t* server;
    } cases[] = {
        {L"\"C:\\Prog\\RuvoRun.exe\" x,D:\\App\\client.exe,10.0.0.5,abc,def", 1, L"D:\\App\\client.exe", L"10.0.0.5"},
        {L"\"C:\\Prog\\RuvoRun.exe\" x,D:\\App\\client.exe,10.0.0.5,abc", 0, L"", L""},
        {L"\"C:\\Prog,2\\RuvoRun.exe\" x,D:\\App\\client.exe,10.0.0.5,abc", 1, L"2\\RuvoRun.exe\" x", L"D:\\App\\client.exe"},
        {L"\"C:\\Prog\\RuvoRun.exe\"", 0, L"", L""},
    };
    for (const Case& c : cases) {
        LaunchArgs args = ParseLaunchArgsText(c.line);
        EXPECT_EQ(c.launched, args.launched) << c.line;
        EXPECT_STREQ(c.path, args.programPath) << c.line;
        EXPECT_STREQ(c.server, args.serverAddress) << c.line;
    }
    EXPECT_EQ(L"Halvenix,Orvel,C:\\Prog,", BuildLaunchParameters(LaunchArgs(), L"C:\\Prog"));
    LaunchArgs launched = ParseLaunchArgsText(L"x,D:\\App\\client.exe,10.0.0.5,abc,def");
    EXPECT_EQ(L",C:\\Prog,10.0.0.5,abc,def,,,,,,,,", BuildLaunchParameters(launched, L"C:\\Prog"));
}

namespace {

// A compressor installed for this process only, with a description of the test's choosing.
const wchar_t* g_description = L"";

LRESULT CALLBACK TestDriver(DWORD_PTR id, HDRVR driver, UINT message, LPARAM lParam1, LPARAM lParam2)
{
    switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_CLOSE:
    case DRV_OPEN:
        return 1;
    case ICM_GETINFO: {
        ICINFO* info = reinterpret_cast<ICINFO*>(lParam1);
        memset(info, 0, sizeof(*info));
        info->dwSize = sizeof(*info);
        info->fccType = ICTYPE_VIDEO;
        info->fccHandler = mmioFOURCC('T', 'S', 'T', '1');
        lstrcpynW(info->szDescription, g_description, 128);
        return sizeof(*info);
    }
    }
    return message >= DRV_USER ? LRESULT(ICERR_UNSUPPORTED) : DefDriverProc(id, driver, message, lParam1, lParam2);
}

}  // namespace

TEST(CodecCheck, TheDescriptionMustContainTheCodecNameInItsCase)
{
    RemoveVfwDriverForTests(L"vidc.DIV4");
    struct Case
    {
        const wchar_t* description;
        int found;
    } cases[] = {
        {L"DivX ;-) MPEG-4 Fast-Motion", 1},
        {L"DivX ;-) MPEG-4 Fast-Motion and more words", 1},
        {L"Codec: DivX ;-) MPEG-4 Fast-Motion", 1},
        {L"divx ;-) mpeg-4 fast-motion", 0},
        {L"DivX ;-) MPEG-4 Low-Motion", 0},
    };
    EXPECT_EQ(0, IsVideoCodecInstalled());  // nothing installed
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, mmioFOURCC('T', 'S', 'T', '1'), reinterpret_cast<LPARAM>(TestDriver), nullptr,
                          ICINSTALL_FUNCTION));
    for (const Case& c : cases) {
        g_description = c.description;
        EXPECT_EQ(c.found, IsVideoCodecInstalled()) << c.description;
    }
    ICRemove(ICTYPE_VIDEO, mmioFOURCC('T', 'S', 'T', '1'), 0);
}

namespace {

std::vector<std::wstring> g_boxes;
int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

// The road inside this process, up to the point where it would start the
// client: the ways it ends early, and the server choice.
class StartupRoad : public ::testing::Test
{
protected:
    StartupRoad() : m_root(L"launcher-road")
    {
        UseFolders(m_root);
        CreateDirectoryTree((m_root.File(L"software")).c_str());
        CopyFileW((ProgramFolder() + L"\\tests\\installers\\Installer.exe").c_str(),
                  (m_root.File(L"software\\pack.exe")).c_str(), FALSE);
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", (m_root.File(L"installer.log")).c_str());
        g_boxes.clear();
        SetMessageBoxHandler(RecordBox);
    }
    ~StartupRoad() override
    {
        m_server.Stop();
        SetMessageBoxHandler(nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", nullptr);
    }

    void StartServer(UpdateServerSettings settings)
    {
        static int next = 60;
        settings.address = "127.0.0." + std::to_string(next++);
        settings.tcpPort = 0;
        settings.softwareFolder = m_root.File(L"software");
        settings.transcriptPath = m_root.File(L"server.log");
        ASSERT_TRUE(m_server.Start(settings));
    }

    void WriteInstalled(const std::string& server, const std::string& second)
    {
        ProductRecord record = MakeRecord("Halvenix", "1.0", server);
        record.SetText(ProductRecord::SecondServerIP, second);
        record.SetMainPort(m_server.GetTcpPort());
        ASSERT_TRUE(WriteBytes(m_root.File(L"program\\config\\Ruvo.dat"), RecordFile(record)));
    }

    ScratchFolder m_root;
    CUpdateServer m_server;
};

}  // namespace

TEST_F(StartupRoad, EndsEarlyWithItsMessage)
{
    struct Case
    {
        const char* name;
        bool record;
        const char* serverVersion;
        UpdateServerSettings::Reply reply;
        const wchar_t* box;
    } cases[] = {
        {"no installed record", false, "1.0", UpdateServerSettings::Normal,
         L"프로그램이 손상된 것 같습니다. 재 설치하시기 바랍니다"},
        {"a reply of two fields", true, "1.0", UpdateServerSettings::TwoFields, L"서버가 응답하지 않습니다."},
        {"an upgrade that leaves the old version", true, "2.0", UpdateServerSettings::Normal,
         L"Halvenix V2.1 설치가 완료되지 않았습니다."},
    };
    for (const Case& c : cases) {
        UpdateServerSettings settings;
        settings.version = c.serverVersion;
        settings.reply = c.reply;
        StartServer(settings);
        DeleteFolderTree((m_root.File(L"program\\config")).c_str());
        DeleteFolderTree((m_root.File(L"appdata\\Halvenix")).c_str());
        if (c.record)
            WriteInstalled(m_server.GetAddress(), "");
        g_boxes.clear();
        CRuvoRunDlg road;
        EXPECT_EQ(0, road.RunStartupRoad()) << c.name;
        ASSERT_EQ(1u, g_boxes.size()) << c.name;
        EXPECT_EQ(c.box, g_boxes[0]) << c.name;
        m_server.Stop();
    }
}

TEST_F(StartupRoad, ASecondAddressThatAnswersIsRemembered)
{
    UpdateServerSettings settings;
    settings.version = "1.0";
    StartServer(settings);
    WriteInstalled("127.0.0.250", m_server.GetAddress());  // nothing listens on the first
    ASSERT_EQ(1, LoadLauncherSettings());
    ServerCheckResult result;
    EXPECT_EQ(1, ConnectAndCheckVersion(nullptr, result));
    EXPECT_STREQ(L"1.0", result.serverVersion);
    EXPECT_EQ(0, result.upgradeDone);
    ProductRecord copy;
    ASSERT_EQ(1, ReadProductRecord(UserRecordPath(), copy));
    EXPECT_EQ(m_server.GetAddress(), copy.GetText(ProductRecord::ServerIP));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(StartupRoad, AServerListEntryWithoutAllItsKeysIsNeverTried)
{
    UpdateServerSettings settings;
    settings.version = "1.0";
    StartServer(settings);
    CUpdateServer second;
    UpdateServerSettings other = settings;
    other.address = "127.0.0.251";
    other.tcpPort = 0;
    other.httpPort = -1;
    other.softwareFolder = m_root.File(L"software");
    other.transcriptPath = m_root.File(L"second.log");
    ASSERT_TRUE(second.Start(other));
    WriteInstalled("127.0.0.252", "");
    std::string ini = "[Server Info]\r\nusecomserverinfo=1\r\n"
                      "serverip0=" + m_server.GetAddress() + "\r\nmainserverport0=" + std::to_string(m_server.GetTcpPort()) +
                      "\r\n"
                      "serverip1=" + other.address + "\r\nmainserverport1=" + std::to_string(second.GetTcpPort()) +
                      "\r\nproxyserverport1=7085\r\n";
    ASSERT_TRUE(WriteBytes(m_root.File(L"program\\config\\comserverinfo.ini"), ini));
    ASSERT_EQ(1, LoadLauncherSettings());
    ServerCheckResult result;
    EXPECT_EQ(1, ConnectAndCheckVersion(nullptr, result));
    EXPECT_EQ("", ReadBytes(m_root.File(L"server.log"))) << "entry 0 lacks its proxy port";
    EXPECT_NE(std::string::npos, ReadBytes(m_root.File(L"second.log")).find("QUERY"));
    EXPECT_STREQ(CStringW(std::wstring(other.address.begin(), other.address.end()).c_str()), Settings().serverAddress);
    second.Stop();
}
