// The upgrade step against the update server stand-in and the installer
// stand-ins: download, signature checks, installers and zip packages.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <minizip/zip.h>
// After zip.h, which brings the declarations it builds on.
#include <minizip/iowin32.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/PathUtils.h"
#include "launcher/CodeSignature.h"
#include "launcher/DownloadDialog.h"
#include "launcher/InstallDialog.h"
#include "launcher/InstallerRunner.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/PlainName.h"
#include "launcher/ServerCheck.h"
#include "launcher/Upgrade.h"
#include "launcher/ZipArchive.h"
#include "outside/updateserver/UpdateServer.h"

using namespace launcher_test;

namespace {

std::wstring InstallerFile(const wchar_t* name) { return ProgramFolder() + L"\\tests\\installers\\" + name; }

struct Entry
{
    std::string name;  // as stored; may hold a NUL
    std::string data;
    bool utf8 = false;  // the name is flagged as UTF-8 (else the OEM code page)
};

// Writes a zip archive with minizip's writer; stored entries keep their data
// readable in the file. The writer takes names as C strings: a name with a
// NUL is written with '#' in its place and the bytes are mended afterwards.
bool WriteZip(const std::wstring& path, const std::vector<Entry>& entries, int method = Z_DEFLATED)
{
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    zipFile zip = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
    if (zip == nullptr)
        return false;
    std::vector<std::string> withNul;
    for (const Entry& e : entries) {
        std::string name = e.name;
        if (name.find('\0') != std::string::npos) {
            withNul.push_back(e.name);
            std::replace(name.begin(), name.end(), '\0', '#');
        }
        zip_fileinfo info = {};
        if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                    nullptr, 0, 0, e.utf8 ? 0x800 : 0, 0) != ZIP_OK)
            return false;
        zipWriteInFileInZip(zip, e.data.data(), unsigned(e.data.size()));
        zipCloseFileInZip(zip);
    }
    if (zipClose(zip, nullptr) != ZIP_OK)
        return false;
    if (withNul.empty())
        return true;
    std::string bytes = ReadBytes(path);
    for (const std::string& name : withNul) {
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), '\0', '#');
        for (size_t at = bytes.find(stored); at != std::string::npos; at = bytes.find(stored, at + 1))
            bytes.replace(at, name.size(), name);
    }
    return WriteBytes(path, bytes);
}

// Every file below folder with its bytes, by relative path, and every folder
// (bytes "<folder>"): what a refused package must leave as it was.
std::map<std::wstring, std::string> Snapshot(const std::wstring& folder, const std::wstring& relative = L"")
{
    std::map<std::wstring, std::string> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            files[relative + name] = "<folder>";
            auto below = Snapshot(folder + L"\\" + name, relative + name + L"\\");
            files.insert(below.begin(), below.end());
        } else {
            files[relative + name] = ReadBytes(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A product record file that names its client.
std::string RecordNaming(const char* client)
{
    ProductRecord record = MakeRecord("Halvenix", "2.0", "127.0.0.1");
    record.SetText(ProductRecord::MainProgram, client);
    return RecordFile(record);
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

TEST_F(Upgrade, TheCheckedInstallerIsTheOneThatStarts)
{
    // The tampered copy writes "(X)" where the signed one writes "(K)".
    std::wstring folder = m_root.File(L"held");
    std::wstring path = folder + L"\\pack.exe";
    std::wstring other = m_root.File(L"other.exe");
    ASSERT_TRUE(CopyFileW(InstallerFile(L"InstallerTampered.exe").c_str(), other.c_str(), FALSE));
    auto plant = [&] { return CopyFileW(other.c_str(), path.c_str(), FALSE) != FALSE; };
    struct Case
    {
        const char* name;
        std::function<bool()> swap;  // true when another program now stands at the checked path
    } cases[] = {
        {"rename it away and put another in its place",
         [&] { return MoveFileW(path.c_str(), (path + L".old").c_str()) && plant(); }},
        {"move another over it", [&] { return MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE; }},
        {"delete it and put another in its place", [&] { return DeleteFileW(path.c_str()) && plant(); }},
        {"write another over it", [&] {
             CHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
             std::string bytes = ReadBytes(other);
             DWORD written = 0;
             return writer.IsValid() && WriteFile(writer, bytes.data(), DWORD(bytes.size()), &written, nullptr);
         }},
        {"rename its folder and make another", [&] {
             return MoveFileW(folder.c_str(), (folder + L"-old").c_str()) && CreateDirectoryW(folder.c_str(), nullptr) &&
                    plant();
         }},
    };
    for (const Case& c : cases) {
        DeleteFolderTree(folder.c_str());
        DeleteFolderTree((folder + L"-old").c_str());
        DeleteFileW(m_root.File(L"installer.log").c_str());
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(InstallerFile(L"Installer.exe").c_str(), path.c_str(), FALSE));
        CInstallerRunner runner;
        ASSERT_EQ(kSignatureTrusted, runner.Check(path.c_str())) << c.name;
        EXPECT_FALSE(c.swap()) << c.name;
        EXPECT_EQ(1, runner.StartAndWait()) << c.name;
        std::string log = InstallerLog();
        EXPECT_NE(std::string::npos, log.find("(K)")) << c.name << ": " << log;
        EXPECT_EQ(std::string::npos, log.find("(X)")) << c.name << ": " << log;
    }

    // A file someone holds open for writing is never checked, nor started.
    CHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer.IsValid());
    DeleteFileW(m_root.File(L"installer.log").c_str());
    CInstallerRunner runner;
    EXPECT_EQ(kSignatureNoFile, runner.Check(path.c_str()));
    EXPECT_EQ(0, runner.StartAndWait());
    EXPECT_EQ("", InstallerLog());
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
    const wchar_t* names[] = {L"..\\RuvoRun.exe", L"../x.exe", L"a/b.zip", L"C:x.exe", L"", L"pack .exe", L"p%41.exe",
                              L".", L"..", L"nul.zip", L"pack.zip."};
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

TEST_F(Upgrade, AnUnsafePackageChangesNothingAndIsReportedAGoodOneInstalls)
{
    std::string signedExe = ReadBytes(InstallerFile(L"Installer.exe"));
    std::string unsignedExe = ReadBytes(InstallerFile(L"InstallerUnsigned.exe"));
    std::string plugin = ReadBytes(InstallerFile(L"Plugin.dll"));
    std::string unsignedPlugin = ReadBytes(InstallerFile(L"PluginUnsigned.dll"));
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    ASSERT_FALSE(signedExe.empty() || unsignedExe.empty() || plugin.empty() || unsignedPlugin.empty() || client.empty());
    // The installation the packages are unpacked over; each case starts from it.
    const std::vector<std::pair<std::wstring, std::string>> installed = {
        {L"RuvoRun.exe", signedExe}, {L"RuvoLIME.exe", client}, {L"bin\\Plugin.dll", plugin},
        {L"readme.txt", "old"}, {L"config\\Ruvo.dat", RecordNaming("")}};
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        bool installs = false;
        int method = Z_DEFLATED;
        bool corrupt = false;
    } cases[] = {
        {"an unsigned program whose trailing dot the system drops", {{"readme.txt", "new"}, {"RuvoRun.exe.", unsignedExe}}},
        {"an unsigned library whose trailing space the system drops", {{"bin/Plugin.dll ", unsignedPlugin}}},
        {"an unsigned program whose name a NUL ends before .txt", {{std::string("RuvoRun.exe\0.txt", 16), unsignedExe}}},
        {"a folder whose trailing space the system drops", {{"bin /Plugin.dll", unsignedPlugin}}},
        {"an NTFS stream", {{"readme.txt:evil.exe", unsignedExe}}},
        {"a device name", {{"ok.txt", "ok"}, {"NUL.txt", "gone"}}},
        {"a case-twin pair", {{"readme.txt", "harmless"}, {"README.TXT", unsignedExe}}},
        {"a case-twin pair beyond ASCII", {{"\xc3\x89t\xc3\xa9.txt", "one", true}, {"\xc3\xa9t\xc3\xa9.txt", "two", true}}},
        {"an unsigned program named .txt", {{"ok.txt", "ok"}, {"tool.txt", unsignedExe}}},
        {"a record naming start.cmd", {{"config/Ruvo.dat", RecordNaming("start.cmd")}, {"start.cmd", "@echo ran>ran.txt\r\n"}}},
        {"a record naming an unsigned .scr client", {{"config/Ruvo.dat", RecordNaming("client.scr")}, {"client.scr", unsignedExe}}},
        {"a record naming a signed .scr client", {{"config/Ruvo.dat", RecordNaming("client.scr")}, {"client.scr", signedExe}}},
        {"a record naming a path", {{"config/Ruvo.dat", RecordNaming("bin\\RuvoLIME.exe")}, {"bin/RuvoLIME.exe", client}}},
        {"a record naming a client that is nowhere", {{"config/Ruvo.dat", RecordNaming("Other.exe")}}},
        {"a record naming an unsigned client", {{"config/Ruvo.dat", RecordNaming("Other.exe")}, {"Other.exe", unsignedExe}}},
        {"an unsigned program", {{"ok.txt", "ok"}, {"bin/evil.exe", unsignedExe}}},
        {"an unsigned library", {{"ok.txt", "ok"}, {"bin/evil.dll", unsignedPlugin}}},
        {"a library of another name", {{"ok.txt", "ok"}, {"evil.OCX", unsignedPlugin}}},
        {"a signed library beside an unsigned program", {{"good.dll", plugin}, {"evil.exe", unsignedPlugin}}},
        {"a name leading out", {{"ok.txt", "ok"}, {"..\\evil.txt", "evil"}}},
        {"a name leading out with slashes", {{"ok.txt", "ok"}, {"bin/../../evil.txt", "evil"}}},
        {"a rooted name", {{"ok.txt", "ok"}, {"\\evil.txt", "evil"}}},
        {"a drive name", {{"ok.txt", "ok"}, {"C:evil.txt", "evil"}}},
        {"data that does not match its CRC", {{"ok.txt", "ok"}, {"data.txt", "payload-payload-payload"}}, false, 0, true},
        {"a signed program and a record naming it",
         {{"readme.txt", "new"}, {"Client.exe", signedExe}, {"config/Ruvo.dat", RecordNaming("Client.exe")},
          {"docs/", ""}},
         true},
        {"a signed library and a record naming the installed client",
         {{"bin/Plugin.dll", plugin}, {"config/Ruvo.dat", RecordNaming("")}}, true},
    };
    for (const Case& c : cases) {
        DeleteFolderTree(m_root.File(L"program").c_str());
        for (const auto& file : installed)
            ASSERT_TRUE(WriteBytes(Program(file.first.c_str()), file.second));
        auto before = Snapshot(m_root.File(L"program"));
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
        size_t logBefore = LauncherLog().size();
        InstallDialog install(archive, m_root.File(L"program"), L"", 0);
        int result = install.Extract(archive, m_root.File(L"program"));
        auto after = Snapshot(m_root.File(L"program"));
        EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade\\Staging"))) << c.name;
        if (!c.installs) {
            EXPECT_EQ(0, result) << c.name;
            EXPECT_TRUE(before == after) << c.name << ": the program folder changed";
            std::string log = LauncherLog().substr(logBefore);
            EXPECT_NE(std::string::npos, log.find("refused")) << c.name << ": not reported\n" << log;
            EXPECT_FALSE(FileExists(m_root.File(L"evil.txt"))) << c.name;
            EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\evil.txt"))) << c.name;
            continue;
        }
        EXPECT_EQ(1, result) << c.name << "\n" << LauncherLog().substr(logBefore);
        for (const Entry& e : c.entries) {
            std::wstring name(e.name.begin(), e.name.end());
            std::replace(name.begin(), name.end(), L'/', L'\\');
            if (name.back() == L'\\')
                EXPECT_EQ("<folder>", after[name.substr(0, name.size() - 1)]) << c.name;
            else
                EXPECT_EQ(e.data, after[name]) << c.name << ": " << e.name;
        }
    }
}

TEST_F(Upgrade, AnUnsafePackageFromTheServerFailsTheUpgradeWithItsMessage)
{
    RunningSystem() = SystemVersion{true, 5, 1};  // XP fetches the zip itself
    UpdateServerSettings knobs;
    knobs.version = "2.0";
    StartServer(knobs);
    ProductRecord record = MakeRecord("Halvenix", "1.0", m_server.GetAddress());
    record.SetMainPort(m_server.GetTcpPort());
    ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), RecordFile(record)));
    ASSERT_TRUE(CopyFileW(InstallerFile(L"Installer.exe").c_str(), Program(L"RuvoRun.exe").c_str(), FALSE));
    ASSERT_TRUE(WriteZip(m_software + L"\\pack.zip",
                         {{"readme.txt", "new"}, {"RuvoRun.exe.", ReadBytes(InstallerFile(L"InstallerUnsigned.exe"))}}));
    auto before = Snapshot(m_root.File(L"program"));
    ASSERT_EQ(1, LoadLauncherSettings());
    ServerCheckResult result;
    EXPECT_EQ(0, ConnectAndCheckVersion(nullptr, result));
    EXPECT_EQ(std::vector<std::wstring>{L"업그레이드 실패."}, g_boxes);
    EXPECT_TRUE(before == Snapshot(m_root.File(L"program")));
    EXPECT_NE(std::string::npos, ReadBytes(m_root.File(L"server.log")).find("GET /Admintool/software/pack.zip"));
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade")));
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
        {L".", false, 0, nullptr, nullptr},
        {L"..", false, 0, nullptr, nullptr},
        {L"pack.", false, 0, nullptr, nullptr},
        {L"CON", false, 0, nullptr, nullptr},
        {L"nul.zip", false, 0, nullptr, nullptr},
        {L"com1.exe", false, 1, nullptr, nullptr},
        {L"PACK~1.ZIP", false, 0, nullptr, nullptr},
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

TEST(EntryNames, OnlyNamesTheSystemTakesAsWritten)
{
    struct Case
    {
        std::wstring name;
        NameFault fault;
    } cases[] = {
        {L"a.txt", NameFault::None},
        {L"bin/a.dll", NameFault::None},
        {L"bin\\sub\\", NameFault::None},
        {L"a..b.txt", NameFault::None},
        {L" leading space.txt", NameFault::None},
        {L"\xd55c\xae00.txt", NameFault::None},
        {L"CONSOLE.txt", NameFault::None},
        {L"COM10.log", NameFault::None},
        {L"a~long~name.txt", NameFault::None},
        {L"", NameFault::Empty},
        {L"a//b", NameFault::Empty},
        {L"/a", NameFault::Rooted},
        {L"\\a", NameFault::Rooted},
        {L"\\\\server\\share\\a", NameFault::Rooted},
        {std::wstring(L"RuvoRun.exe\0.txt", 16), NameFault::ControlCharacter},
        {L"a\tb.txt", NameFault::ControlCharacter},
        {L"a\x7f.txt", NameFault::ControlCharacter},
        {L"a\x85.txt", NameFault::ControlCharacter},
        {L"C:\\a", NameFault::ReservedCharacter},
        {L"C:a", NameFault::ReservedCharacter},
        {L"readme.txt:evil.exe", NameFault::ReservedCharacter},
        {L"a.exe::$DATA", NameFault::ReservedCharacter},
        {L"a?.txt", NameFault::ReservedCharacter},
        {L"a*.txt", NameFault::ReservedCharacter},
        {L"a|b", NameFault::ReservedCharacter},
        {L"a<b>", NameFault::ReservedCharacter},
        {L"a\"b", NameFault::ReservedCharacter},
        {L"..\\a", NameFault::DotElement},
        {L"../a", NameFault::DotElement},
        {L"bin/../../a", NameFault::DotElement},
        {L"./a", NameFault::DotElement},
        {L"RuvoRun.exe.", NameFault::TrailingDotOrSpace},
        {L"bin/Plugin.dll ", NameFault::TrailingDotOrSpace},
        {L"bin /Plugin.dll", NameFault::TrailingDotOrSpace},
        {L"bin/.../a", NameFault::TrailingDotOrSpace},
        {L"bin/.. /a", NameFault::TrailingDotOrSpace},
        {L"NUL", NameFault::DeviceName},
        {L"nul.txt", NameFault::DeviceName},
        {L"bin/CON/a.dll", NameFault::DeviceName},
        {L"Com1.tar.gz", NameFault::DeviceName},
        {L"LPT9 .txt", NameFault::DeviceName},
        {L"COM\x00b9.txt", NameFault::DeviceName},
        {L"conin$", NameFault::DeviceName},
        {L"RUVORU~1.EXE", NameFault::ShortNameForm},
        {L"bin/PROGRA~1/a.dll", NameFault::ShortNameForm},
        {L"ABCD~EFG", NameFault::ShortNameForm},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(c.fault), int(CheckEntryName(c.name))) << Narrow(c.name);

    // Two entries of one file, whatever the spelling, refuse the later one.
    struct Set
    {
        std::vector<std::wstring> names;
        size_t unsafe;
        NameFault fault;
    } sets[] = {
        {{L"a.txt", L"b.txt", L"bin/a.txt"}, 3, NameFault::None},
        {{L"a.txt", L"A.TXT"}, 1, NameFault::CaseTwin},
        {{L"bin/a.dll", L"x", L"BIN\\A.dll"}, 2, NameFault::CaseTwin},
        {{L"bin/", L"Bin"}, 1, NameFault::CaseTwin},
        {{L"a.txt", L"a.txt"}, 1, NameFault::CaseTwin},
        {{L"ok.txt", L"..\\x"}, 1, NameFault::DotElement},
    };
    for (const Set& set : sets) {
        NameFault fault = NameFault::None;
        EXPECT_EQ(set.unsafe, FindUnsafeEntry(set.names, fault)) << Narrow(set.names.back());
        EXPECT_EQ(int(set.fault), int(fault)) << Narrow(set.names.back());
    }
}
