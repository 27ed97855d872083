// RuvoRun.exe as a user starts it, against the update server, client,
// installer and codec stand-ins. The start signal's port 8152 and the
// downloads' port 80 are fixed, so the cases run one after another; the
// time-out case waits out the launcher's 10 s.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <minizip/zip.h>
// After zip.h, which brings the declarations it builds on.
#include <minizip/iowin32.h>
#include <shlobj.h>
#include <vfw.h>

#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/PathUtils.h"
#include "launcher/CodecCheck.h"
#include "launcher/LaunchArgs.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/RuvoRunDlg.h"
#include "launcher/ServerCheck.h"
#include "resources/RuvoRunResource.h"
#include "outside/updateserver/UpdateServer.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/ProcessBox.h"
#include "testsupport/VfwDriver.h"
#include "testsupport/WaitUntil.h"

using namespace launcher_test;

namespace {

// One character becomes one character, which suits ASCII paths and names. Korean box texts come
// out garbled, so they are narrowed for failure messages, while the comparisons use the wide text.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// exited stays false both when the process could not be created and when it had not ended in time.
// In the first case the other fields keep their zero and empty defaults.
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
        // The process id keeps the folders the launcher makes under the user's real profile apart
        // from those of another run, and lets the destructor delete them by name.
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
        // In milliseconds. The stay must outlast the launcher's end, because a test tells an end
        // by the signal from an end by the time-out by the missing "exit" in the client's log.
        SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_STAY", L"8000");
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", (m_root.File(L"installer.log")).c_str());
        // This is the installed record that the launcher reads, so an installer that writes it
        // changes the version the launcher finds afterwards.
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_RECORD", (m_program + L"\\config\\Ruvo.dat").c_str());
        // The codec counts as present from here on; a test of the missing codec removes it again.
        // EXPECT is used because an ASSERT returns from its function, which a constructor does not
        // allow.
        EXPECT_TRUE(InstallVfwDriverForTests(ProgramFolder() + L"\\tests\\VfwDesc.dll", L"VfwDesc.dll", L"vidc.DIV4"));
    }
    ~Launcher() override
    {
        m_server.Stop();
        RemoveVfwDriverForTests(L"vidc.DIV4");
        for (const wchar_t* name : {L"OUTSIDE_RUVOLIME_LOG", L"OUTSIDE_RUVOLIME_STAY", L"OUTSIDE_RUVOLIME_SIGNAL",
                                    L"OUTSIDE_INSTALLER_LOG", L"OUTSIDE_INSTALLER_RECORD", L"OUTSIDE_INSTALLER_VERSION"})
            SetEnvironmentVariableW(name, nullptr);
        // The launcher runs against the user's real profile here and not against the scratch
        // folder, so its product folders below local application data and documents have to be
        // deleted separately.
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
        // The order matters: the server's address and port are known once it has started, and the
        // record written at the end has to carry both.
        UpdateServerSettings settings;
        settings.tcpPort = tcpPort;
        settings.version = version;
        settings.softwareFolder = m_root.File(L"software");
        settings.transcriptPath = m_root.File(L"server.log");
        ASSERT_TRUE(m_server.StartOnOwnAddress(settings));
        m_address = settings.address;
        ProductRecord record = MakeRecord(std::string(m_product.begin(), m_product.end()), "1.0", m_address);
        record.SetMainPort(m_server.GetTcpPort());
        ASSERT_TRUE(WriteBytes(m_program + L"\\config\\Ruvo.dat", RecordFile(record)));
    }

    // Starts the launcher, waits for its end and then for the client's. The arguments are appended
    // right behind the closing quote of the program's path, so a caller has to begin them with a
    // space.
    LauncherRun RunLauncher(const std::wstring& arguments = L"")
    {
        std::wstring exe = m_program + L"\\RuvoRun.exe";
        std::wstring line = L"\"" + exe + L"\"" + arguments;
        CProcess process;
        LauncherRun run;
        DWORD start = GetTickCount();
        // The command line is passed as a writable buffer, because CreateProcessW may change it
        // while it works.
        if (!process.Create(exe.c_str(), &line[0], 0, m_program.c_str()))
            return run;
        // Generous: every step of the road (download, signature check,
        // installer, client) starts or loads more of Wine, which takes long
        // on a machine busy with a whole parallel test run. The wait ends as
        // soon as the launcher does.
        run.exited = process.Wait(120000) == WAIT_OBJECT_0;
        run.exitedAfterMs = GetTickCount() - start;
        // Read before the wait for the client below: what the client had written at this moment is
        // the evidence of why the launcher ended.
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
    // The server offers the version that the record already has, so no update gets between the
    // start and the client.
    StartServer("1.0");
    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited);
    // The client signals 0.5 s after its start and ends 8 s later; the
    // time-out would come 10 s after the listener started. The launcher may
    // end before the client has written that its send returned.
    EXPECT_NE(std::string::npos, run.clientLogAtExit.find("sending 01")) << run.clientLogAtExit;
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
    // The value is the signal byte in hexadecimal: 31 is the character "1", while the launcher
    // waits for the byte 01.
    SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_SIGNAL", L"31");
    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited) << "the time-out ends the launcher";
    // The clock started before the process was created and the launcher's 10 s begin later, so a
    // run that ended by the time-out cannot measure less.
    EXPECT_GE(run.exitedAfterMs, 10000u);
    EXPECT_NE(std::string::npos, Log(L"client.log").find("signal 31 sent"));
}

TEST_F(Launcher, AMissingCodecFetchesAndRunsItsInstaller)
{
    // Undoes the registration made by the fixture and has to come before the launcher starts,
    // which then finds no codec and asks the server for the installer.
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
    // The record says 1.0 and the server 2.0, which makes the launcher fetch the package.
    StartServer("2.0");
    // Together with the record's path from the fixture this makes the installer write a record of
    // version 2.0, as a real update would.
    SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_VERSION", L"2.0");
    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited) << Log(L"server.log") << Log(L"installer.log") << Log(L"client.log");
    EXPECT_NE(std::string::npos, Log(L"server.log").find("GET /Admintool/software/pack.exe"));
    EXPECT_NE(std::string::npos, Log(L"installer.log").find("record written")) << Log(L"installer.log");
    ProductRecord record;
    // The record is read back from the disk after the run, so the version comes from what the
    // installer wrote and not from the server's answer.
    ASSERT_EQ(1, ReadProductRecord((m_program + L"\\config\\Ruvo.dat").c_str(), record));
    EXPECT_EQ("2.0", record.GetText(ProductRecord::InstalledVersion));
    EXPECT_NE(std::string::npos, Log(L"client.log").find("signal 01 sent"));
}

TEST_F(Launcher, AnInstallKilledAfterTheRecordWentInIsUndoneBeforeTheRoadStarts)
{
    StartServer("1.0");
    ASSERT_TRUE(WriteBytes(m_program + L"\\old.txt", "old"));
    // The record's bytes as they were before the install; the undo has to bring back exactly
    // these.
    std::string installed = ReadBytes(m_program + L"\\config\\Ruvo.dat");
    // A package of version 2.0 whose install was killed once its record was in place.
    ProductRecord next = MakeRecord(Narrow(m_product), "2.0", m_address);
    next.SetMainPort(m_server.GetTcpPort());
    std::wstring staging = m_root.File(L"staging");
    // The staged files carry numbers, and the list given to the mover maps them to their places: 1
    // becomes the record and 2 replaces old.txt.
    ASSERT_TRUE(WriteBytes(staging + L"\\1", RecordFile(next)));
    ASSERT_TRUE(WriteBytes(staging + L"\\2", "new"));
    // The file operations that die are watched at the record's path. The asserts after the install
    // confirm the state wanted here: the operations died and version 2.0 is already in place.
    DyingFileOps dying(1000, m_program + L"\\config\\Ruvo.dat");
    InstallMover(dying, m_program)
        .Install({}, {{staging + L"\\1", L"config\\Ruvo.dat"}, {staging + L"\\2", L"old.txt"}}, L"config\\Ruvo.dat");
    ASSERT_TRUE(dying.died());
    ProductRecord half;
    ASSERT_EQ(1, ReadProductRecord((m_program + L"\\config\\Ruvo.dat").c_str(), half));
    ASSERT_EQ("2.0", half.GetText(ProductRecord::InstalledVersion)) << "the kill came after the record";

    LauncherRun run = RunLauncher();
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(installed, ReadBytes(m_program + L"\\config\\Ruvo.dat")) << "the old record is back";
    // The record alone would not prove the undo: the other file of the package has to be the old
    // one as well.
    EXPECT_EQ("old", ReadBytes(m_program + L"\\old.txt"));
    // The work folder is gone, so a later start finds nothing left to undo.
    EXPECT_FALSE(FileExists(m_program + L"\\RuvoRun.install"));
    // The road saw version 1.0: the server's 1.0 asks no upgrade, and the client started.
    EXPECT_EQ(std::string::npos, Log(L"server.log").find("GET /Admintool/software/pack")) << Log(L"server.log");
    EXPECT_NE(std::string::npos, Log(L"client.log").find("signal 01 sent")) << Log(L"client.log");
}

namespace {

// The system version Wine reports to RuvoRun.exe, for as long as the object
// lives: on XP the launcher fetches a zip package and installs it itself.
class WineVersionForLauncher
{
public:
    // The size of the value is given in bytes and includes the terminating null: "winxp" has 5
    // characters, so (5 + 1) * 2 = 12 bytes.
    explicit WineVersionForLauncher(const wchar_t* version)
    {
        CRegKey key;
        m_set = key.Create(HKEY_CURRENT_USER, kKey, KEY_SET_VALUE) == ERROR_SUCCESS &&
                key.SetValue(L"Version", REG_SZ, version, DWORD((wcslen(version) + 1) * sizeof(wchar_t))) ==
                    ERROR_SUCCESS;
    }
    // The key applies to RuvoRun.exe by name, so without this removal later tests would run their
    // launchers under the same system version.
    ~WineVersionForLauncher() { RegDeleteKeyW(HKEY_CURRENT_USER, kKey); }
    bool IsSet() const { return m_set; }

private:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\RuvoRun.exe";
    bool m_set = false;
};

}  // namespace

// A user starts the launcher again while it installs an update (a second
// double-click while its box shows): the second start says so and ends,
// touching nothing, and the first installs the package whole.
TEST_F(Launcher, ASecondStartDuringAnInstallSaysSoAndLeavesTheInstallWhole)
{
    // Declared first, so that it is destroyed last of the test's objects and both launchers see
    // the same version for their whole life.
    WineVersionForLauncher xp(L"winxp");
    ASSERT_TRUE(xp.IsSet());
    StartServer("2.0");
    ProductRecord next = MakeRecord(Narrow(m_product), "2.0", m_address);
    next.SetMainPort(m_server.GetTcpPort());
    // Enough files that the install is still moving them when the second start has come up.
    const int files = 1000;
    zlib_filefunc64_def io;
    // These file functions take the archive's name as wide text, which is why a wide path can be
    // handed to zipOpen2_64 below.
    fill_win32_filefunc64W(&io);
    zipFile zip = zipOpen2_64(m_root.File(L"software\\pack.zip").c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    ASSERT_NE(nullptr, zip);
    // Opens, writes and closes one entry; the first step that fails makes it false and skips the
    // rest.
    auto add = [&](const std::string& name, const std::string& data) {
        zip_fileinfo info = {};
        return zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
               zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) == ZIP_OK &&
               zipCloseFileInZip(zip) == ZIP_OK;
    };
    for (int i = 0; i < files; ++i) {
        // The same names exist in the program folder with "old" and in the package with "new", so
        // a half-finished install shows up as a mixture.
        ASSERT_TRUE(WriteBytes(m_program + L"\\f" + std::to_wstring(i) + L".txt", "old"));
        ASSERT_TRUE(add("f" + std::to_string(i) + ".txt", "new"));
    }
    ASSERT_TRUE(add("config/Ruvo.dat", RecordFile(next)));
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));
    // Kept for the comparison at the end, where the record decides whether the old or the new
    // files are expected.
    std::string oldRecord = ReadBytes(m_program + L"\\config\\Ruvo.dat");

    std::wstring exe = m_program + L"\\RuvoRun.exe";
    std::wstring line = L"\"" + exe + L"\"";
    CProcess first;
    ASSERT_TRUE(first.Create(exe.c_str(), &line[0], 0, m_program.c_str()));
    // Some fifty lines of the journal are on the disk.
    std::wstring journal = m_program + L"\\RuvoRun.install\\journal";
    // The second start must fall into the middle of the install. The journal's size shows that
    // moving has begun, and asking for attributes reads the size without opening the journal for
    // reading.
    bool installing = testsupport::WaitUntil(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            return GetFileAttributesExW(journal.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 1500;
        },
        120000);
    ASSERT_TRUE(installing) << Log(L"server.log");
    // A copy of its own, because the first call may have changed the buffer it was given.
    std::wstring line2 = line;
    CProcess second;
    ASSERT_TRUE(second.Create(exe.c_str(), &line2[0], 0, m_program.c_str()));
    std::wstring said = testsupport::AnswerBoxOf(second);
    // The Korean text says that an update is being installed and asks the user to start again once
    // it has finished.
    EXPECT_EQ(L"업데이트를 설치하고 있습니다.\n설치가 끝난 뒤 다시 실행하여 주시기 바랍니다.", said) << Narrow(said);
    // Either may wait for a click on a box it should not have shown.
    for (CProcess* launcher : {&second, &first}) {
        bool ended = launcher->Wait(120000) == WAIT_OBJECT_0;
        EXPECT_TRUE(ended) << (launcher == &first ? "the first" : "the second") << " launcher ends by itself";
        if (!ended)
            launcher->Terminate(1);
    }
    for (int i = 0; i < 200 && Log(L"client.log").find("exit") == std::string::npos; ++i)
        Sleep(50);

    // Old or new, whole; nothing of the launcher's left.
    std::string record = ReadBytes(m_program + L"\\config\\Ruvo.dat");
    // The record decides what the other files are measured against: with the new record all of
    // them must say "new", otherwise "old".
    bool isNew = record == RecordFile(next);
    EXPECT_TRUE(isNew || record == oldRecord);
    int mixed = 0;
    // Each comparison adds 1 for a file that does not match the record, so 0 means that the whole
    // set belongs together.
    for (int i = 0; i < files; ++i)
        mixed += ReadBytes(m_program + L"\\f" + std::to_wstring(i) + L".txt") != (isNew ? "new" : "old");
    EXPECT_EQ(0, mixed) << (isNew ? "new" : "old") << " record, other files";
    EXPECT_FALSE(FileExists(m_program + L"\\RuvoRun.install"));
    EXPECT_FALSE(FileExists(m_program + L"\\RuvoRun.refused"));
    // Checked apart from the mixture, so that a failure tells an install that was cleanly left out
    // from one that broke in the middle.
    EXPECT_TRUE(isNew) << "the first launcher installed the package";
    std::string client = Log(L"client.log");
    // The first and the last place of the text are the same, so it does not occur twice and no
    // second client has signalled.
    EXPECT_EQ(client.find("signal 01 sent"), client.rfind("signal 01 sent")) << "one client started\n" << client;
}

TEST_F(Launcher, LaunchedModePassesTheCommandLineOn)
{
    StartServer("1.0", 7084);  // launched mode always asks port 7084
    std::wstring client = m_program + L"\\RuvoLIME.exe";
    // The line splits at its commas: the program with " x", the client's path, the server's
    // address, then abc and def. Five fields are what makes the launcher take this as launched
    // mode.
    LauncherRun run = RunLauncher(L" x," + client + L"," + Widen(m_address) + L",abc,def");
    ASSERT_TRUE(run.exited);
    std::string folder(m_program.begin(), m_program.end());
    std::string log = Log(L"client.log");
    // The first parameter is empty in this mode, where a normal start passes the product's names.
    // The folder and the address follow, then the caller's own fields.
    EXPECT_NE(std::string::npos, log.find(" ," + folder + "," + m_address + ",abc,def,,,,,,,,\r\n")) << log;
}

TEST(LaunchArgs, FieldsAndParameters)
{
    // The whole line is split at commas, the program's own path included, and quotes do not
    // protect a comma. The second case has four fields and is no launch. The third has the same
    // arguments but a comma in the folder name, which makes five fields, so the path becomes the
    // rest of the program's name and the server becomes the client's path.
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
    // Arguments with nothing set give the parameters of a normal start: two fixed names and the
    // program folder.
    EXPECT_EQ(L"Halvenix,Orvel,C:\\Prog,", BuildLaunchParameters(LaunchArgs(), L"C:\\Prog"));
    LaunchArgs launched = ParseLaunchArgsText(L"x,D:\\App\\client.exe,10.0.0.5,abc,def");
    // The folder in the result is the one given as the second argument, not the folder of the
    // client named on the line.
    EXPECT_EQ(L",C:\\Prog,10.0.0.5,abc,def,,,,,,,,", BuildLaunchParameters(launched, L"C:\\Prog"));
}

namespace {

// A compressor installed for this process only, with a description of the test's choosing.
const wchar_t* g_description = L"";

// A driver procedure just complete enough to be opened and asked for its description. It
// compresses nothing, since the codec check works from the description alone.
LRESULT CALLBACK TestDriver(DWORD_PTR id, HDRVR driver, UINT message, LPARAM lParam1, LPARAM lParam2)
{
    switch (message) {
    // A non-zero answer accepts the message. Zero for DRV_OPEN would mean that the driver refuses
    // to open, and then it could not be asked for its description.
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_CLOSE:
    case DRV_OPEN:
        return 1;
    case ICM_GETINFO: {
        ICINFO* info = reinterpret_cast<ICINFO*>(lParam1);
        // Clearing the structure first leaves defined zeros in the fields that are not set here.
        memset(info, 0, sizeof(*info));
        info->dwSize = sizeof(*info);
        info->fccType = ICTYPE_VIDEO;
        info->fccHandler = mmioFOURCC('T', 'S', 'T', '1');
        // 128 is the length of szDescription in characters with its null; a longer text would be
        // cut and still be terminated.
        lstrcpynW(info->szDescription, g_description, 128);
        return sizeof(*info);
    }
    }
    // Codec messages start at DRV_USER and are turned down; the general driver messages below that
    // go to the system's default handling.
    return message >= DRV_USER ? LRESULT(ICERR_UNSUPPORTED) : DefDriverProc(id, driver, message, lParam1, lParam2);
}

}  // namespace

TEST(CodecCheck, TheDescriptionMustContainTheCodecNameInItsCase)
{
    // With the usual test codec removed, a match can come from the compressor installed below and
    // from nothing else in the test's setup.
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
    // With ICINSTALL_FUNCTION the parameter is the address of a procedure in this process instead
    // of a driver's name, so nothing is registered in the system.
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, mmioFOURCC('T', 'S', 'T', '1'), reinterpret_cast<LPARAM>(TestDriver), nullptr,
                          ICINSTALL_FUNCTION));
    for (const Case& c : cases) {
        // The driver hands out the current text on every query, so one installation serves all
        // cases. The wanted name may stand at the start or in the middle, but one in small letters
        // does not count.
        g_description = c.description;
        EXPECT_EQ(c.found, IsVideoCodecInstalled()) << c.description;
    }
    // Has to follow the loop: a compressor left installed would make later codec checks in this
    // process see its last description.
    ICRemove(ICTYPE_VIDEO, mmioFOURCC('T', 'S', 'T', '1'), 0);
}

namespace {

using testsupport::RecordBox;
// A reference to the recorder's own list, so clearing it here empties what RecordBox fills.
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

// Korean for: the program seems to be damaged, please install it again.
const wchar_t kProgramDamaged[] = L"프로그램이 손상된 것 같습니다. 재 설치하시기 바랍니다";
// Korean for: the server does not respond.
const wchar_t kNoServer[] = L"서버가 응답하지 않습니다.";

// Takes the place of the system's query for a connection and says that there is none.
BOOL Offline() { return FALSE; }

// Answers the server address dialog as a user would: notes the address it
// offers, types another and presses OK, or presses Cancel.
class AddressTyper
{
public:
    // typed: null presses Cancel.
    explicit AddressTyper(const wchar_t* typed) : m_typed(typed)
    {
        // Set before the hook is installed: the hook procedure is static and finds its object
        // through this pointer alone.
        Current() = this;
        // The hook sees the messages of this thread, so the dialog has to be opened on the thread
        // that made the object. This kind of hook is called after the window has handled the
        // message.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
    }
    ~AddressTyper()
    {
        UnhookWindowsHookEx(m_hook);
        Current() = nullptr;
    }
    int Shown() const { return m_shown; }
    const std::wstring& Offered() const { return m_offered; }

private:
    // One slot for the process, so at most one such object can be in use at a time.
    static AddressTyper*& Current()
    {
        static AddressTyper* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        AddressTyper* self = Current();
        const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        // Messages of other windows pass by: the dialog is recognised by its field for the server
        // address. As WM_INITDIALOG has been handled by now, the field already holds the address
        // that the launcher offers.
        if (code == HC_ACTION && self != nullptr && call->message == WM_INITDIALOG &&
            GetDlgItem(call->hwnd, IDC_SERVER_IP) != nullptr) {
            ++self->m_shown;
            wchar_t text[260] = {};
            GetDlgItemTextW(call->hwnd, IDC_SERVER_IP, text, 260);
            self->m_offered = text;
            if (self->m_typed != nullptr)
                SetDlgItemTextW(call->hwnd, IDC_SERVER_IP, self->m_typed);
            // Posted and not sent, so the button takes effect in the dialog's own message loop,
            // after its initialisation is complete.
            PostMessageW(call->hwnd, WM_COMMAND, self->m_typed != nullptr ? IDOK : IDCANCEL, 0);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // Not a copy: the caller's text has to live as long as this object.
    const wchar_t* m_typed;
    HHOOK m_hook = nullptr;
    int m_shown = 0;
    std::wstring m_offered;
};

// The road inside this process, up to the point where it would start the
// client: the ways it ends early, and the server choice.
class StartupRoad : public ::testing::Test
{
protected:
    StartupRoad() : m_root(L"launcher-road")
    {
        // Points the launcher's global folders into the scratch folder, so the program,
        // application data and documents folders used by the tests all lie below m_root.
        UseFolders(m_root);
        CreateDirectoryTree((m_root.File(L"software")).c_str());
        CopyFileW((ProgramFolder() + L"\\tests\\installers\\Installer.exe").c_str(),
                  (m_root.File(L"software\\pack.exe")).c_str(), FALSE);
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", (m_root.File(L"installer.log")).c_str());
        SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_LOG", (m_root.File(L"client.log")).c_str());
        SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_STAY", L"100");
        g_boxes.clear();
        // The launcher's boxes are noted instead of shown; a real one would wait for a click that
        // does not come.
        SetMessageBoxHandler(RecordBox);
    }
    ~StartupRoad() override
    {
        m_server.Stop();
        // The handler and the connection query are global to the process, so they must not reach
        // the next test.
        SetMessageBoxHandler(nullptr);
        SetConnectedStateQuery(nullptr);
        for (const wchar_t* name : {L"OUTSIDE_INSTALLER_LOG", L"OUTSIDE_RUVOLIME_LOG", L"OUTSIDE_RUVOLIME_STAY",
                                    L"OUTSIDE_RUVOLIME_SIGNAL", L"OUTSIDE_RUVOLIME_DELAY", L"OUTSIDE_RUVOLIME_EXIT"})
            SetEnvironmentVariableW(name, nullptr);
    }

    std::string Log(const wchar_t* name) const { return ReadBytes(m_root.File(name)); }
    // Today's launcher log of the product folder "Halvenix".
    std::string LauncherLog() const
    {
        // The file's name contains the local date, so it is worked out on each call and not kept.
        SYSTEMTIME now;
        GetLocalTime(&now);
        return ReadBytes(FormatLogFileName(m_root.File(L"documents\\Halvenix\\Log").c_str(), now, L"RUVORUN").Str());
    }
    // The road from its start, in this process; the client it starts has
    // ended (and its listener stopped) when this returns.
    int RunRoad()
    {
        g_boxes.clear();
        CRuvoRunDlg road;
        int result = road.RunStartupRoad();
        // A result of 0 means that no client was started, so there is nothing to wait for.
        // Otherwise the wait is at most 400 times 50 ms, that is 20 s, and the road object lives
        // on until it is over.
        for (int i = 0; result != 0 && i < 400 && Log(L"client.log").find("exit") == std::string::npos; ++i)
            Sleep(50);
        return result;
    }

    // The settings come as a copy, so the changes made here do not reach the caller. Code that
    // starts a second server with the same settings has to fill in the folder and the transcript
    // itself.
    void StartServer(UpdateServerSettings settings)
    {
        settings.tcpPort = 0;
        settings.softwareFolder = m_root.File(L"software");
        settings.transcriptPath = m_root.File(L"server.log");
        ASSERT_TRUE(m_server.StartOnOwnAddress(settings));
    }

    // The installed record; the user's copy is made afresh from it.
    void WriteInstalled(const std::string& server, const std::string& second, const char* version = "1.0",
                        int edition = 0, const char* client = "")
    {
        // Takes the port from the running server, so a test that wants an answer starts the server
        // before it writes the record.
        ProductRecord record = MakeRecord("Halvenix", version, server);
        record.SetText(ProductRecord::SecondServerIP, second);
        record.SetText(ProductRecord::MainProgram, client);
        record.SetEditionKind(edition);
        record.SetMainPort(m_server.GetTcpPort());
        // A copy left from an earlier case could still hold an address remembered there, and the
        // next case would start from that instead of from the new record.
        DeleteFolderTree((m_root.File(L"appdata\\Halvenix")).c_str());
        ASSERT_TRUE(WriteBytes(m_root.File(L"program\\config\\Ruvo.dat"), RecordFile(record)));
    }

    ScratchFolder m_root;
    CUpdateServer m_server;
    std::wstring m_systemFolder;
};

}  // namespace

TEST_F(StartupRoad, EndsEarlyWithItsMessage)
{
    // In the last case the installer runs, but this fixture gives it no record to write, so the
    // installed version stays 1.0 although 2.0 was offered. The box then says that the
    // installation was not completed.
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
        // Both the installed record and the user's copy have to go, so that the first case really
        // starts with no record at all.
        DeleteFolderTree((m_root.File(L"program\\config")).c_str());
        DeleteFolderTree((m_root.File(L"appdata\\Halvenix")).c_str());
        if (c.record)
            WriteInstalled(m_server.GetAddress(), "");
        g_boxes.clear();
        CRuvoRunDlg road;
        EXPECT_EQ(0, road.RunStartupRoad()) << c.name;
        // An assert, because the next line reads the first box, which would not exist in an empty
        // list.
        ASSERT_EQ(1u, g_boxes.size()) << c.name;
        EXPECT_EQ(c.box, g_boxes[0].text) << c.name;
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
    // The second address has moved to the first place in the user's copy, so the next start begins
    // with the one that answered.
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
    // A fixed loopback address of its own, so the two servers can be told apart by address as well
    // as by transcript.
    other.address = "127.0.0.251";
    other.tcpPort = 0;
    other.httpPort = -1;
    other.softwareFolder = m_root.File(L"software");
    other.transcriptPath = m_root.File(L"second.log");
    ASSERT_TRUE(second.Start(other));
    // Nobody listens at the record's address, so a query in the second server's transcript can
    // come from the list alone.
    WriteInstalled("127.0.0.252", "");
    // Entry 0 has its address and main port but no proxyserverport0; entry 1 has all three keys.
    // The server behind entry 0 is running and would answer, so its empty transcript proves that
    // the entry was skipped and not that it failed.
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
    // The address in use afterwards is the one from the complete entry, not the record's.
    EXPECT_STREQ(CStringW(std::wstring(other.address.begin(), other.address.end()).c_str()), Settings().serverAddress);
    second.Stop();
}

TEST_F(StartupRoad, OnlyASignedProgramNamedByTheRecordIsStarted)
{
    std::wstring client = ProgramFolder() + L"\\tests\\RuvoLIME.exe";
    std::wstring unsignedExe = ProgramFolder() + L"\\tests\\installers\\InstallerUnsigned.exe";
    std::wstring signedExe = ProgramFolder() + L"\\tests\\installers\\Installer.exe";
    ASSERT_TRUE(CopyFileW(client.c_str(), m_root.File(L"program\\RuvoLIME.exe").c_str(), FALSE));
    // A properly signed file under an ending that is no program's, which separates the rule about
    // names from the rule about signatures.
    ASSERT_TRUE(CopyFileW(client.c_str(), m_root.File(L"program\\RuvoLIME.scr").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(unsignedExe.c_str(), m_root.File(L"program\\client.scr").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(unsignedExe.c_str(), m_root.File(L"program\\Client.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(signedExe.c_str(), m_root.File(L"program\\Tampered.exe").c_str(), FALSE));
    // The signed installer under the name of one of the product's programs.
    ASSERT_TRUE(CopyFileW(signedExe.c_str(), m_root.File(L"program\\Brivant.exe").c_str(), FALSE));
    // The client under the launcher's own name, so a start by mistake would leave a trace in the
    // client's log instead of starting launcher after launcher.
    ASSERT_TRUE(CopyFileW(client.c_str(), m_root.File(L"program\\RuvoRun.exe").c_str(), FALSE));
    // The script writes ran.txt beside itself, which the end of the test looks for.
    ASSERT_TRUE(WriteBytes(m_root.File(L"program\\start.cmd"), "@echo ran>\"%~dp0ran.txt\"\r\n"));
    CreateDirectoryTree((m_root.File(L"program\\bin")).c_str());
    ASSERT_TRUE(CopyFileW(client.c_str(), m_root.File(L"program\\bin\\RuvoLIME.exe").c_str(), FALSE));
    // A signed program changed after signing.
    std::string tampered = ReadBytes(m_root.File(L"program\\Tampered.exe"));
    size_t mark = tampered.find("INSTALLER-TAMPER-MARK");
    ASSERT_NE(std::string::npos, mark);
    // One letter of a text inside the program changes from "I" to "i". The size stays the same,
    // but the content no longer matches what was signed.
    tampered[mark] = 'i';
    ASSERT_TRUE(WriteBytes(m_root.File(L"program\\Tampered.exe"), tampered));
    SetConnectedStateQuery(Offline);  // the road goes straight to the client

    struct Case
    {
        const char* client;  // as the record names it
        bool starts;
        bool launched = false;  // named by the command line instead
    } cases[] = {
        {"RuvoLIME.exe", true},
        {"", true},  // the default name
        {"start.cmd", false},
        {"client.scr", false},     // unsigned
        {"RuvoLIME.scr", false},   // signed, but not a program name
        {"Client.exe", false},     // unsigned
        {"Tampered.exe", false},
        {"Missing.exe", false},
        {"bin\\RuvoLIME.exe", false},
        {"..\\program\\RuvoLIME.exe", false},
        {"RuvoLIME.exe.", false},
        {"RuvoLIME.exe ", false},
        {"RuvoRun.exe", false},   // the launcher would start itself
        {"Brivant.exe", false},   // the installer, signed as Installer.exe
        {"Installer.exe", false},
        {"Client.exe", false, true},
        {"start.cmd", false, true},
        {"RuvoLIME.exe", true, true},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.client) + (c.launched ? " (command line)" : "");
        // When the command line names the client the record names none, so the outcome can depend
        // on the command line alone.
        WriteInstalled("127.0.0.1", "", "1.0", 0, c.launched ? "" : c.client);
        DeleteFileW(m_root.File(L"client.log").c_str());
        // Settings and arguments are global and would carry the client of the previous case into
        // this one.
        Settings() = LauncherSettings();
        LaunchArguments() = LaunchArgs();
        if (c.launched) {
            std::wstring path = m_root.File(L"program\\") + std::wstring(c.client, c.client + strlen(c.client));
            // Five fields, which is what makes the parser take the line as a launch with this
            // client.
            LaunchArguments() = ParseLaunchArgsText(L"RuvoRun.exe x," + path + L",127.0.0.1,a,b");
        }
        // The launcher adds to one log file through all cases; the size noted here cuts off what
        // earlier cases wrote.
        size_t logBefore = LauncherLog().size();
        int result = RunRoad();
        std::string log = LauncherLog().substr(logBefore);
        if (c.starts) {
            EXPECT_NE(0, result) << name << "\n" << log;
            EXPECT_TRUE(g_boxes.empty()) << name;
            EXPECT_NE(std::string::npos, Log(L"client.log").find("args")) << name;
            continue;
        }
        EXPECT_EQ(0, result) << name;
        // Compares the whole list, so a second box after the right one fails too.
        EXPECT_EQ(std::vector<std::wstring>{kProgramDamaged}, testsupport::RecordedTexts()) << name;
        // Both halves matter: no start was attempted, and the log names the refusal as the reason.
        EXPECT_EQ(std::string::npos, log.find("starting")) << name << "\n" << log;
        EXPECT_NE(std::string::npos, log.find("client refused")) << name << "\n" << log;
    }
    LaunchArguments() = LaunchArgs();
    // Looks at the effect on the disk, which would show the script running even if the launcher
    // had reported a refusal.
    EXPECT_FALSE(FileExists(m_root.File(L"program\\ran.txt"))) << "start.cmd ran";
    EXPECT_EQ("", Log(L"server.log")) << "no server step without a connection";
}

TEST_F(StartupRoad, WithoutAConnectionTheClientStartsWithoutServerOrCodec)
{
    UpdateServerSettings settings;
    settings.version = "2.0";  // an upgrade, if anyone asked
    StartServer(settings);
    // The codec's installer is there to be served, so a download attempted by mistake would
    // succeed and show in the logs that have to stay empty.
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\installers\\Installer.exe").c_str(),
                          m_root.File(L"software\\RuvoAscry.exe").c_str(), FALSE));
    RemoveVfwDriverForTests(L"vidc.DIV4");  // a codec download, if anyone looked
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\RuvoLIME.exe").c_str(),
                          m_root.File(L"program\\RuvoLIME.exe").c_str(), FALSE));
    WriteInstalled(m_server.GetAddress(), "");
    SetConnectedStateQuery(Offline);
    EXPECT_NE(0, RunRoad());
    EXPECT_TRUE(g_boxes.empty());
    std::string client = Log(L"client.log");
    std::string folder = Narrow(m_root.File(L"program"));
    // The parameters are those of a normal start, so the missing connection changes nothing for
    // the client.
    EXPECT_NE(std::string::npos, client.find(" Halvenix,Orvel," + folder + ",\r\n")) << client;
    EXPECT_EQ("", Log(L"server.log"));
    EXPECT_EQ("", Log(L"installer.log"));
}

TEST_F(StartupRoad, TheUserTypesAnAddressWhenNeitherStoredOneAnswers)
{
    UpdateServerSettings settings;
    settings.version = "1.0";
    StartServer(settings);
    // The word "server" stands for the running server's address, which is known only at run time;
    // the loop puts the real address in its place.
    struct Case
    {
        const char* name;
        const char* typed;  // null: the user cancels
        bool answers;
    } cases[] = {
        {"a typed address that answers", "server", true},
        {"a typed address that does not answer", "127.0.0.253", false},
        {"the dialog cancelled", nullptr, false},
    };
    for (const Case& c : cases) {
        std::string typed = c.typed == nullptr ? "" : c.typed == std::string("server") ? m_server.GetAddress() : c.typed;
        std::wstring typedWide(typed.begin(), typed.end());
        WriteInstalled("127.0.0.250", "127.0.0.251");  // nothing listens on either
        ASSERT_EQ(1, LoadLauncherSettings());
        g_boxes.clear();
        // typedWide is declared before this object and so outlives it, which the pointer kept
        // inside needs.
        AddressTyper user(c.typed == nullptr ? nullptr : typedWide.c_str());
        ServerCheckResult result;
        EXPECT_EQ(c.answers ? 1 : 0, ConnectAndCheckVersion(nullptr, result)) << c.name;
        EXPECT_EQ(1, user.Shown()) << c.name;
        // The dialog offers the first stored address and not the second, although both have been
        // tried.
        EXPECT_EQ(L"127.0.0.250", user.Offered()) << c.name;
        ProductRecord copy;
        ASSERT_EQ(1, ReadProductRecord(UserRecordPath(), copy));
        if (c.answers) {
            EXPECT_TRUE(g_boxes.empty()) << c.name;
            EXPECT_STREQ(L"1.0", result.serverVersion) << c.name;
            EXPECT_EQ(typed, copy.GetText(ProductRecord::ServerIP)) << c.name << ": remembered for the next start";
        } else {
            ASSERT_EQ(1u, g_boxes.size()) << c.name;
            EXPECT_EQ(kNoServer, g_boxes[0].text) << c.name;
            EXPECT_EQ("127.0.0.250", copy.GetText(ProductRecord::ServerIP)) << c.name;
        }
    }
}

TEST_F(StartupRoad, VersionsDifferOnlyBeyondLetterCaseAndEdition3UpgradesUntilItsFileIsThere)
{
    m_systemFolder = m_root.File(L"system");
    CreateDirectoryTree(m_systemFolder.c_str());
    // The system folder is global, so its value is kept and put back at the end. The test's own
    // folder takes its place so that the edition's file can be missing or present at will.
    std::wstring system = Folders().system.GetString();
    Folders().system = CStringW(m_systemFolder.c_str());
    struct Case
    {
        const char* name;
        const char* installed;
        const char* server;
        int edition;
        bool voiceEngine;  // the edition's file is in the system folder
        bool upgrades;
    } cases[] = {
        {"equal versions", "1.2A", "1.2A", 0, false, false},
        {"versions that differ in case only", "1.2A", "1.2a", 0, false, false},
        {"versions that differ", "1.2A", "1.2b", 0, false, true},
        {"a version with one more character", "1.2A", "1.2A ", 0, false, true},
        {"edition 3 without its file, first start", "1.2A", "1.2a", 3, false, true},
        {"edition 3 without its file, next start", "1.2A", "1.2a", 3, false, true},
        {"edition 3 with its file", "1.2A", "1.2a", 3, true, false},
    };
    for (const Case& c : cases) {
        UpdateServerSettings settings;
        settings.version = c.server;
        StartServer(settings);
        WriteInstalled(m_server.GetAddress(), "", c.installed, c.edition);
        // The file stays in the folder once it is written, so the case that has it must be the
        // last one.
        if (c.voiceEngine) {
            ASSERT_TRUE(WriteBytes(m_systemFolder + L"\\GIPSSoundWareDLL.dll", "engine"));
        }
        DeleteFileW(m_root.File(L"installer.log").c_str());
        ASSERT_EQ(1, LoadLauncherSettings()) << c.name;
        ServerCheckResult result;
        EXPECT_EQ(1, ConnectAndCheckVersion(nullptr, result)) << c.name;
        // The installer leaves the record as it was, and this step still reports the upgrade as
        // done; whether the version really changed is not judged here.
        EXPECT_EQ(c.upgrades ? 1 : 0, result.upgradeDone) << c.name;
        EXPECT_EQ(c.upgrades, Log(L"installer.log").find("start") != std::string::npos) << c.name;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
        m_server.Stop();
    }
    Folders().system = CStringW(system.c_str());
}

TEST_F(StartupRoad, AFailedCodecDownloadRunsNothingAndTheClientStillStarts)
{
    RemoveVfwDriverForTests(L"vidc.DIV4");
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\RuvoLIME.exe").c_str(),
                          m_root.File(L"program\\RuvoLIME.exe").c_str(), FALSE));
    // Three ways for the download to be of no use: nothing to fetch, a signed file that arrives
    // incomplete, and a complete file without a signature. None of them may be run.
    struct Case
    {
        const char* name;
        const wchar_t* served;  // as RuvoAscry.exe; null: none
        bool truncated;
    } cases[] = {
        {"no codec installer on the server", nullptr, false},
        {"a download cut short", L"Installer.exe", true},
        {"an unsigned codec installer", L"InstallerUnsigned.exe", false},
    };
    for (const Case& c : cases) {
        UpdateServerSettings settings;
        settings.version = "1.0";
        settings.truncatedBody = c.truncated;
        // Removed first, so that the case with nothing to serve does not find the installer of an
        // earlier one.
        DeleteFileW(m_root.File(L"software\\RuvoAscry.exe").c_str());
        if (c.served != nullptr) {
            ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\installers\\" + c.served).c_str(),
                                  m_root.File(L"software\\RuvoAscry.exe").c_str(), FALSE));
        }
        StartServer(settings);
        WriteInstalled(m_server.GetAddress(), "");
        ASSERT_EQ(1, LoadLauncherSettings());
        DeleteFileW(m_root.File(L"installer.log").c_str());
        DeleteFileW(m_root.File(L"client.log").c_str());
        // The step is called on its own first to see its result; the road below goes through it
        // again and has to go on in spite of it.
        EXPECT_EQ(0, InstallCodecHelper()) << c.name;
        // Nothing of the failed download may stay behind in the user's folder.
        EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade"))) << c.name;
        // The whole road: the codec step's failure does not stop it.
        EXPECT_NE(0, RunRoad()) << c.name;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
        EXPECT_NE(std::string::npos, Log(L"client.log").find("args")) << c.name;
        EXPECT_EQ(std::string::npos, Log(L"installer.log").find("start")) << c.name;
        // The request has to be there, or the empty installer log would prove merely that no
        // download was tried.
        EXPECT_NE(std::string::npos, Log(L"server.log").find("GET /Admintool/software/RuvoAscry.exe")) << c.name;
        m_server.Stop();
    }
}

TEST_F(StartupRoad, AClientTheSystemCannotStartIsToldToTheUser)
{
    // Signed by the pinned signer as RuvoLIME.exe, but a library.
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\installers\\library\\RuvoLIME.exe").c_str(),
                          m_root.File(L"program\\RuvoLIME.exe").c_str(), FALSE));
    WriteInstalled("127.0.0.1", "");
    SetConnectedStateQuery(Offline);
    size_t logBefore = LauncherLog().size();
    EXPECT_EQ(0, RunRoad());
    std::string log = LauncherLog().substr(logBefore);
    EXPECT_NE(std::string::npos, log.find("client did not start")) << log;
    ASSERT_EQ(1u, g_boxes.size()) << log;
    // Korean for "could not be run". The box also has to name the file and the system's error,
    // 193, which stands for a file that is not a valid program.
    EXPECT_NE(std::wstring::npos, g_boxes[0].text.find(L"실행하지 못했습니다")) << Narrow(g_boxes[0].text);
    EXPECT_NE(std::wstring::npos, g_boxes[0].text.find(L"RuvoLIME.exe")) << Narrow(g_boxes[0].text);
    EXPECT_NE(std::wstring::npos, g_boxes[0].text.find(L"(오류 코드 193)")) << "the system's status\n" << log;
}

// The whole launcher in this process, its window and wait included, against
// a client that the record names and that cannot run: one whose library is
// missing ends at once with the loader's status, before its signal; one that
// ends so just after its signal has started; one that is not there.
TEST_F(StartupRoad, AClientThatCannotRunIsNamedInABox)
{
    WriteInstalled("127.0.0.1", "");
    SetConnectedStateQuery(Offline);
    // With no delay and no stay the client ends at once, so its end and its signal come close
    // together, which is the point of the third case.
    SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_DELAY", L"0");
    SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_STAY", L"0");
    // The exit code in hexadecimal. c0000135 is the status with which Windows ends a program whose
    // library was not found.
    SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_EXIT", L"c0000135");
    std::wstring client = m_root.File(L"program\\RuvoLIME.exe");
    // The title with the version, the client's full path and the exit code, each on its own line.
    // The log writes the code in small letters, the box in capitals.
    const std::wstring endedEarly = L"Halvenix V2.1 실행하지 못했습니다.\n" + client + L"\n(종료 코드 0xC0000135)";
    struct Case
    {
        const char* name;
        const wchar_t* program;  // below the test programs' folder, as RuvoLIME.exe; null: none
        const wchar_t* signal;   // the stand-in's
        const char* logged;      // what the launcher's log says; null: nothing is told
        std::wstring box;
    } cases[] = {
        {"a signed client whose library is missing", L"installers\\missinglib\\RuvoLIME.exe", L"none",
         "client ended before its signal (0xc0000135)", endedEarly},
        {"the stand-in ending with c0000135 before its signal", L"RuvoLIME.exe", L"none",
         "client ended before its signal (0xc0000135)", endedEarly},
        {"the stand-in ending with c0000135 just after its signal", L"RuvoLIME.exe", L"01", nullptr, L""},
        {"no client file", nullptr, L"none", "client refused (cannot be opened)",
         L"Halvenix V2.1 실행 파일이 없습니다. 재 설치하시기 바랍니다.\n" + client},
    };
    for (const Case& c : cases) {
        // A client that signalled may still be ending when the launcher has.
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return DeleteFileW(client.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; }, 20000))
            << c.name;
        if (c.program != nullptr) {
            ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\" + c.program).c_str(), client.c_str(), FALSE))
                << c.name;
        }
        SetEnvironmentVariableW(L"OUTSIDE_RUVOLIME_SIGNAL", c.signal);
        Settings() = LauncherSettings();
        g_boxes.clear();
        size_t logBefore = LauncherLog().size();
        {
            // The block destroys the launcher before its log and boxes are looked at.
            CRuvoRunDlg launcher;
            launcher.DoModal();
        }
        // The dialog's loop ended on the quit and left it queued for this thread.
        MSG quit;
        // A quit message left in the queue would end the message loop of the next case's dialog as
        // soon as it started.
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        std::string log = LauncherLog().substr(logBefore);
        // Once the signal has come the start counts as successful, so the same exit code that
        // gives a box in the other cases is not told here.
        if (c.logged == nullptr) {
            EXPECT_NE(std::string::npos, log.find("starting")) << c.name << "\n" << log;
            EXPECT_TRUE(g_boxes.empty()) << c.name << "\n" << log;
            continue;
        }
        EXPECT_NE(std::string::npos, log.find(c.logged)) << c.name << "\n" << log;
        EXPECT_EQ(std::vector<std::wstring>{c.box}, testsupport::RecordedTexts()) << c.name << "\n" << log;
    }
}

// The start's recovery runs before the settings are read: what it tells goes
// where the launcher's other lines and boxes go, under the launcher's title
// with its version, in the program's language.
TEST_F(StartupRoad, TheStartsRecoveryLogsAndTellsAsTheLauncherDoes)
{
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\RuvoLIME.exe").c_str(),
                          m_root.File(L"program\\RuvoLIME.exe").c_str(), FALSE));
    WriteInstalled("127.0.0.1", "");
    // A record moved aside whose place is taken again: the undo cannot move it back.
    std::wstring program = m_root.File(L"program");
    // The state of an install that was cut off: the record was moved aside as file 0, the journal
    // has a beginning but no end, and a file stands at the record's old place again.
    ASSERT_TRUE(WriteBytes(program + L"\\RuvoRun.install\\0", ReadBytes(program + L"\\config\\Ruvo.dat")));
    CSystemFileOps ops;
    for (const wchar_t* line : {L"begin", L"aside\t0\tconfig\\Ruvo.dat"})
        ASSERT_TRUE(ops.AppendJournal(program + L"\\RuvoRun.install\\journal", line));
    SetConnectedStateQuery(Offline);
    // Empty settings, so the title and the log folder have to come from what the recovery finds
    // out itself and not from an earlier test.
    Settings() = LauncherSettings();
    size_t logBefore = LauncherLog().size();
    EXPECT_NE(0, RunRoad()) << "the client starts";
    std::string log = LauncherLog().substr(logBefore);
    EXPECT_NE(std::string::npos, log.find("unfinished install in " + Narrow(program) + ": undone")) << log;
    // An empty product folder would turn "documents\<product folder>\Log" into "documents\Log", so
    // a folder there means that lines were written before the product was known.
    EXPECT_FALSE(FileExists(m_root.File(L"documents\\Log"))) << "logged outside the product's log folder";
    ASSERT_EQ(1u, g_boxes.size()) << log;
    EXPECT_EQ(L"Halvenix V2.1", g_boxes[0].caption);
    // The Korean text lists what is left to do: restoring the earlier file config\Ruvo.dat.
    EXPECT_NE(std::wstring::npos, g_boxes[0].text.find(L"남은 것:\n이전 파일 복원: config\\Ruvo.dat"))
        << Narrow(g_boxes[0].text);
}

// A program folder that takes no install now (a link in the launcher's
// install folder that the system cannot remove, a journal another program
// holds open) is told once, and the client starts as usual: the update the
// server offers waits for a later start.
TEST_F(StartupRoad, AFolderThatTakesNoInstallNowIsToldAndTheClientStarts)
{
    UpdateServerSettings settings;
    settings.version = "2.0";
    StartServer(settings);
    std::wstring program = m_root.File(L"program");
    std::wstring outside = m_root.File(L"outside");
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\RuvoLIME.exe").c_str(), (program + L"\\RuvoLIME.exe").c_str(),
                          FALSE));
    // Runs a command of the host system, because the case needs a Unix link, which the Windows
    // file functions used elsewhere in the test do not make.
    auto run = [&](const std::string& command) { return RunOnHost(m_root, command); };
    struct Case
    {
        const char* name;
        bool link;  // else a journal held open without sharing
        // The first text asks the user to delete the link and names its path; the second says that
        // the last update could not be checked yet.
        std::wstring box;  // a part of the box's text
    } cases[] = {
        {"a link as RuvoRun.install", true, L"이 링크를 지워 주십시오.\n\n" + program + L"\\RuvoRun.install"},
        {"a journal held open", false, L"지난 업데이트를 아직 확인하지 못했습니다"},
    };
    std::wstring work = program + L"\\RuvoRun.install";
    for (const Case& c : cases) {
        // Each case starts without the work folder and the outside folder. Applied to a link, rm
        // takes away the link and leaves its target, which is why the target is named as well.
        ASSERT_EQ(0, run("rm -rf " + HostArgument(work) + " " + HostArgument(outside))) << c.name;
        ASSERT_TRUE(WriteBytes(outside + L"\\x.txt", "outside"));
        WriteInstalled(m_server.GetAddress(), "");
        // Declared outside the branch, so that the journal stays open while the road runs.
        CHandle holder;
        if (c.link) {
            ASSERT_EQ(0, run("ln -s " + HostArgument(outside) + " " + HostArgument(work))) << c.name;
        } else {
            CSystemFileOps ops;
            ASSERT_TRUE(CreateDirectoryW(work.c_str(), nullptr));
            ASSERT_TRUE(ops.AppendJournal(work + L"\\journal", L"begin"));
            // A share mode of 0 refuses other attempts to open the journal for reading or writing
            // for as long as this handle is open.
            holder.Attach(CreateFileW((work + L"\\journal").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder.IsValid()) << c.name;
        }
        DeleteFileW(m_root.File(L"client.log").c_str());
        DeleteFileW(m_root.File(L"installer.log").c_str());
        Settings() = LauncherSettings();
        size_t logBefore = LauncherLog().size();
        EXPECT_NE(0, RunRoad()) << c.name << "\n" << LauncherLog().substr(logBefore);
        // Closed as soon as the road is over, so that the next case can delete the journal and its
        // folder.
        holder.Close();
        std::string log = LauncherLog().substr(logBefore);
        EXPECT_EQ(1u, g_boxes.size()) << c.name << "\n" << log;
        // An empty text stands in when the number of boxes is wrong, so the remaining checks still
        // run and the log is printed with them.
        std::wstring box = g_boxes.size() == 1 ? g_boxes[0].text : std::wstring();
        EXPECT_NE(std::wstring::npos, box.find(c.box)) << c.name << ": " << Narrow(box);
        EXPECT_NE(std::string::npos, Log(L"client.log").find("args")) << c.name << "\n" << log;
        EXPECT_EQ(std::string::npos, Log(L"installer.log").find("start")) << c.name << ": the update ran";
        EXPECT_NE(std::string::npos, log.find("left for a later start")) << c.name << "\n" << log;
        // The file behind the link must be untouched, whatever the launcher did with its work
        // folder.
        EXPECT_EQ("outside", ReadBytes(outside + L"\\x.txt")) << c.name;
    }
    run("rm -rf " + HostArgument(work) + " " + HostArgument(outside));
}
