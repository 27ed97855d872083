// The upgrade step against the update server stand-in and the installer
// stand-ins: download, signature checks, installers and zip packages.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <minizip/zip.h>
// After zip.h, which brings the declarations it builds on.
#include <minizip/iowin32.h>

#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/PathUtils.h"
#include "launcher/CodeSignature.h"
#include "launcher/DownloadDialog.h"
#include "launcher/InstallDialog.h"
#include "launcher/InstallerRunner.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/Upgrade.h"
#include "launcher/ZipArchive.h"
#include "outside/updateserver/UpdateServer.h"

using namespace launcher_test;

namespace {

std::wstring InstallerFile(const wchar_t* name) { return ProgramFolder() + L"\\tests\\installers\\" + name; }

struct Entry
{
    std::string name;
    std::string data;
};

// Writes a zip archive with minizip's writer; stored entries keep their data readable in the file.
bool WriteZip(const std::wstring& path, const std::vector<Entry>& entries, int method = Z_DEFLATED)
{
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (zip == nullptr)
        return false;
    for (const Entry& e : entries) {
        zip_fileinfo info = {};
        if (zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
            return false;
        zipWriteInFileInZip(zip, e.data.data(), unsigned(e.data.size()));
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

std::vector<std::wstring> g_boxes;
int g_boxAnswer = IDNO;
int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT)
{
    g_boxes.push_back(text);
    return g_boxAnswer;
}

class Upgrade : public ::testing::Test
{
protected:
    Upgrade() : m_root(L"upgrade")
    {
        UseFolders(m_root);
        Settings().productFolder = L"Halvenix";
        Settings().title = L"Halvenix V2.1";
        Settings().mainProgram = L"NoSuchClient.exe";
        RunningSystem() = SystemVersion();  // Windows 7: packages are fetched as programs
        m_software = m_root.File(L"software");
        CreateDirectoryTree(m_software.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", (m_root.File(L"installer.log")).c_str());
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_EXIT", nullptr);
        g_boxes.clear();
        SetMessageBoxHandler(RecordBox);
    }
    ~Upgrade() override
    {
        m_server.Stop();
        SetMessageBoxHandler(nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_EXIT", nullptr);
    }

    // A server of its own loopback address per case: port 80 is fixed.
    void StartServer(const UpdateServerSettings& knobs = UpdateServerSettings())
    {
        static int next = 20;
        UpdateServerSettings settings = knobs;
        settings.address = "127.0.0." + std::to_string(next++);
        settings.tcpPort = 0;
        settings.httpPort = 80;
        settings.softwareFolder = m_software;
        settings.transcriptPath = m_root.File(L"server.log");
        ASSERT_TRUE(m_server.Start(settings));
        m_address = CStringW(std::wstring(settings.address.begin(), settings.address.end()).c_str());
    }

    void Serve(const wchar_t* from, const wchar_t* as)
    {
        ASSERT_TRUE(CopyFileW(from, (m_software + L"\\" + as).c_str(), FALSE));
    }

    std::string InstallerLog() const { return ReadBytes(m_root.File(L"installer.log")); }
    // Today's launcher log, for the failure messages.
    std::string LauncherLog() const
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        return ReadBytes(FormatLogFileName(LauncherLogFolder(), now, L"RUVORUN").Str());
    }
    std::wstring Program(const wchar_t* name) const { return m_root.File(std::wstring(L"program\\") + name); }

    ScratchFolder m_root;
    std::wstring m_software;
    CUpdateServer m_server;
    CStringW m_address;
};

}  // namespace

TEST_F(Upgrade, ASignedInstallerIsDownloadedAndRunToItsEnd)
{
    StartServer();
    Serve(InstallerFile(L"Installer.exe").c_str(), L"pack.exe");
    // Someone placed a library where the installer will run.
    ASSERT_TRUE(WriteBytes(m_root.File(L"appdata\\Halvenix\\Upgrade\\version.dll"), "planted"));

    EXPECT_EQ(1, RunUpgrade(nullptr, m_address, L"pack.zip"));  // fetched as pack.exe on this system
    std::string log = InstallerLog();
    EXPECT_NE(std::string::npos, log.find("start ")) << log;
    EXPECT_NE(std::string::npos, log.find("done")) << log;
    EXPECT_NE(std::string::npos, log.find("beside\r\n")) << "the installer ran beside other files: " << log;
    EXPECT_NE(std::string::npos, ReadBytes(m_root.File(L"server.log")).find("GET /Admintool/software/pack.exe"));
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade")));
}

TEST_F(Upgrade, ADownloadThatIsNotWholeRunsNothing)
{
    struct Case
    {
        const char* name;
        const wchar_t* served;  // null: the server has no such file
        int status;
        bool truncated, empty, chunked;
    } cases[] = {
        {"404 page", nullptr, 0, false, false, false},
        {"403 page without the words", L"Installer.exe", 403, false, false, false},
        {"500 page without the words", L"Installer.exe", 500, false, false, false},
        {"truncated body", L"Installer.exe", 0, true, false, false},
        {"0-byte body", L"Installer.exe", 0, false, true, false},
        {"no Content-Length", L"Installer.exe", 0, false, false, true},
    };
    for (const Case& c : cases) {
        UpdateServerSettings knobs;
        knobs.httpStatus = c.status;
        knobs.truncatedBody = c.truncated;
        knobs.zeroBody = c.empty;
        knobs.chunked = c.chunked;
        StartServer(knobs);
        DeleteFileW((m_software + L"\\pack.exe").c_str());
        if (c.served)
            Serve(InstallerFile(c.served).c_str(), L"pack.exe");
        EXPECT_EQ(0, RunUpgrade(nullptr, m_address, L"pack.exe")) << c.name;
        EXPECT_EQ("", InstallerLog()) << c.name;
        EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade"))) << c.name;
        m_server.Stop();
    }
}

TEST_F(Upgrade, InstallersThatAreNotOursAreRefused)
{
    struct Case
    {
        const wchar_t* file;
        SignatureResult check;
    } cases[] = {
        {L"Installer.exe", kSignatureTrusted},
        {L"InstallerUnsigned.exe", kSignatureMissing},
        {L"InstallerTampered.exe", kSignatureBroken},
        {L"InstallerOtherSigner.exe", kSignerNotPinned},
    };
    for (const Case& c : cases) {
        CVerifiedFile file;
        EXPECT_EQ(c.check, file.Verify(InstallerFile(c.file).c_str())) << SignatureResultText(c.check);
    }
    StartServer();
    for (const Case& c : cases) {
        if (c.check == kSignatureTrusted)
            continue;
        Serve(InstallerFile(c.file).c_str(), L"pack.exe");
        EXPECT_EQ(0, RunUpgrade(nullptr, m_address, L"pack.exe")) << SignatureResultText(c.check);
        EXPECT_EQ("", InstallerLog()) << SignatureResultText(c.check);
    }
}

TEST_F(Upgrade, AVerifiedInstallerCannotBeChangedBeforeItRuns)
{
    std::wstring copy = m_root.File(L"held.exe");
    ASSERT_TRUE(CopyFileW(InstallerFile(L"Installer.exe").c_str(), copy.c_str(), FALSE));
    CVerifiedFile held;
    ASSERT_EQ(kSignatureTrusted, held.Verify(copy.c_str()));
    CHandle writer(CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer.IsValid());
}

TEST_F(Upgrade, AnInstallerExitingWith259DoesNotHangTheLauncher)
{
    SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_EXIT", L"259");
    std::wstring copy = m_root.File(L"exit259.exe");
    ASSERT_TRUE(CopyFileW(InstallerFile(L"Installer.exe").c_str(), copy.c_str(), FALSE));
    DWORD start = GetTickCount();
    EXPECT_EQ(1, CInstallerRunner::RunAndWait(copy.c_str()));
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_NE(std::string::npos, InstallerLog().find("done"));
}

TEST_F(Upgrade, ARunningClientStopsTheUpgrade)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    Settings().mainProgram = CStringW(self);  // this test program is running
    EXPECT_EQ(0, RunUpgrade(nullptr, L"127.0.0.1", L"pack.exe"));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::wstring::npos, g_boxes[0].find(L"이미 실행 중이라서 업그레이드를 실패하였습니다."));
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade")));
}

TEST_F(Upgrade, APackageNameThatIsNotAPlainFileNameIsNeverFetched)
{
    StartServer();
    const wchar_t* names[] = {L"..\\RuvoRun.exe", L"../x.exe", L"a/b.zip", L"C:x.exe", L"", L"pack .exe", L"p%41.exe"};
    for (const wchar_t* name : names)
        EXPECT_EQ(0, RunUpgrade(nullptr, m_address, name)) << name;
    EXPECT_EQ("", ReadBytes(m_root.File(L"server.log")));
}

TEST_F(Upgrade, DownloadsComeInChunksOf4096Bytes)
{
    StartServer();
    std::string data(10000, 'p');
    ASSERT_TRUE(WriteBytes(m_software + L"\\data.bin", data));
    DownloadDialog download(std::wstring(L"http://") + m_address.GetString() + L"/Admintool/software/data.bin",
                            m_root.File(L"data.bin"));
    EXPECT_EQ(IDOK, download.DoModal());
    EXPECT_EQ(3, download.GetChunkCount());
    EXPECT_EQ(2, download.GetProgressUpper());
    EXPECT_EQ(data, ReadBytes(m_root.File(L"data.bin")));

    // The old rule stays: a package whose text holds "Not Found" is taken for an error page.
    ASSERT_TRUE(WriteBytes(m_software + L"\\words.bin", "xx Not Found xx"));
    DownloadDialog words(std::wstring(L"http://") + m_address.GetString() + L"/Admintool/software/words.bin",
                         m_root.File(L"words.bin"));
    EXPECT_EQ(IDCANCEL, words.DoModal());
}

TEST_F(Upgrade, AZipPackageIsUnpackedThroughStaging)
{
    RunningSystem() = SystemVersion{true, 5, 1};  // XP fetches the zip itself
    StartServer();
    std::string plugin = ReadBytes(InstallerFile(L"Plugin.dll"));
    ASSERT_FALSE(plugin.empty());
    ASSERT_TRUE(WriteZip(m_software + L"\\pack.zip",
                         {{"bin/", ""}, {"bin/Plugin.dll", plugin}, {"config/Ruvo.dat", "new record"},
                          {"readme.txt", "hello"}, {"empty/", ""}}));
    ASSERT_TRUE(WriteBytes(Program(L"readme.txt"), "old"));
    SetFileAttributesW(Program(L"readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(1, RunUpgrade(nullptr, m_address, L"pack.zip"));
    EXPECT_EQ(plugin, ReadBytes(Program(L"bin\\Plugin.dll")));
    EXPECT_EQ("new record", ReadBytes(Program(L"config\\Ruvo.dat")));
    EXPECT_EQ("hello", ReadBytes(Program(L"readme.txt")));
    EXPECT_TRUE(FileExists(Program(L"empty")));
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade")));
}

TEST_F(Upgrade, ABadZipPackageChangesNothing)
{
    std::string plugin = ReadBytes(InstallerFile(L"Plugin.dll"));
    std::string unsignedPlugin = ReadBytes(InstallerFile(L"PluginUnsigned.dll"));
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        int method;
        bool corrupt;
    } cases[] = {
        {"a name leading out", {{"ok.txt", "ok"}, {"..\\evil.txt", "evil"}}, Z_DEFLATED, false},
        {"a name leading out with slashes", {{"ok.txt", "ok"}, {"bin/../../evil.txt", "evil"}}, Z_DEFLATED, false},
        {"a rooted name", {{"ok.txt", "ok"}, {"\\evil.txt", "evil"}}, Z_DEFLATED, false},
        {"a drive name", {{"ok.txt", "ok"}, {"C:evil.txt", "evil"}}, Z_DEFLATED, false},
        {"an unsigned library", {{"ok.txt", "ok"}, {"bin/evil.dll", unsignedPlugin}}, Z_DEFLATED, false},
        {"a library of another name", {{"ok.txt", "ok"}, {"evil.OCX", unsignedPlugin}}, Z_DEFLATED, false},
        {"a signed library beside an unsigned program", {{"good.dll", plugin}, {"evil.exe", unsignedPlugin}}, Z_DEFLATED,
         false},
        {"data that does not match its CRC", {{"ok.txt", "ok"}, {"data.txt", "payload-payload-payload"}}, 0, true},
    };
    for (const Case& c : cases) {
        std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, c.entries, c.method)) << c.name;
        if (c.corrupt) {
            std::string bytes = ReadBytes(archive);
            size_t at = bytes.find("payload-payload");
            ASSERT_NE(std::string::npos, at);
            bytes[at] = 'P';
            ASSERT_TRUE(WriteBytes(archive, bytes));
        }
        InstallDialog install(archive, m_root.File(L"program"), L"", 0);
        EXPECT_EQ(0, install.Extract(archive, m_root.File(L"program"))) << c.name;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((m_root.File(L"program\\*")).c_str(), &found);
        int entries = 0;
        if (search != INVALID_HANDLE_VALUE) {
            do
                ++entries;
            while (FindNextFileW(search, &found));
            FindClose(search);
        }
        EXPECT_EQ(2, entries) << c.name << ": only . and .. may be there";
        EXPECT_FALSE(FileExists(m_root.File(L"evil.txt"))) << c.name;
        EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\evil.txt"))) << c.name;
    }
}

TEST_F(Upgrade, AnArchiveWithoutCentralDirectoryAsksAndAnEmptyOneSucceeds)
{
    std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
    ASSERT_TRUE(PrepareUpgradeFolder());
    ASSERT_TRUE(WriteBytes(archive, std::string(3000, 'z')));
    InstallDialog damaged(archive, m_root.File(L"program"), L"", 0);
    g_boxAnswer = IDNO;
    EXPECT_EQ(0, damaged.Extract(archive, m_root.File(L"program")));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::wstring::npos, g_boxes[0].find(L"The central directory was not found."));

    ASSERT_TRUE(WriteZip(archive, {}));
    InstallDialog empty(archive, m_root.File(L"program"), L"", 0);
    EXPECT_EQ(1, empty.Extract(archive, m_root.File(L"program"))) << LauncherLog();
    EXPECT_EQ(0, empty.GetEntriesDone());
}

TEST(PackageName, Rules)
{
    struct Case
    {
        const wchar_t* name;
        bool plain;
        int exe;
        const wchar_t* seven;  // as fetched above XP
        const wchar_t* xp;
    } cases[] = {
        {L"pack.zip", true, 0, L"pack.exe", L"pack.zip"},
        {L"update.EXE", true, 1, L"update.EXE", L"update.EXE"},
        {L"pack.tar.gz", true, 0, L"pack.tar.exe", L"pack.tar.gz"},
        {L"pack", true, 0, L"pack.exe", L"pack"},
        {L"v1_2-3.zip", true, 0, L"v1_2-3.exe", L"v1_2-3.zip"},
        {L"..\\x.exe", false, 1, nullptr, nullptr},
        {L"a..b.zip", false, 0, nullptr, nullptr},
        {L"p q.zip", false, 0, nullptr, nullptr},
        {L"\x00e9.zip", false, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.plain, IsPlainPackageName(c.name)) << c.name;
        EXPECT_EQ(c.exe, IsExePackage(c.name)) << c.name;
        if (!c.plain)
            continue;
        std::wstring seven = c.name, xp = c.name;
        AdjustPackageName(seven, SystemVersion{true, 6, 1});
        AdjustPackageName(xp, SystemVersion{true, 5, 1});
        EXPECT_EQ(c.seven, seven);
        EXPECT_EQ(c.xp, xp);
    }
    EXPECT_EQ(L"http://10.0.0.5/Admintool/software/pack.exe", BuildPackageUrl(L"10.0.0.5", L"pack.exe"));
    EXPECT_EQ(L"http://h/Admintool/software/a%20b%2F..%5Cc", BuildPackageUrl(L"h", L"a b/..\\c"));
}

TEST(ZipNames, OnlyNamesThatStayBelowTheFolder)
{
    struct Case
    {
        const wchar_t* name;
        bool safe;
    } cases[] = {
        {L"a.txt", true},        {L"bin/a.dll", true},     {L"bin\\sub\\", true},  {L"a..b.txt", true},
        {L"..\\a", false},       {L"../a", false},         {L"bin/../../a", false}, {L"/a", false},
        {L"\\a", false},         {L"C:\\a", false},        {L"C:a", false},        {L"a:stream", false},
        {L"bin/.../a", false},   {L"bin/.. /a", false},    {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.safe, IsSafeEntryName(c.name)) << c.name;
}
