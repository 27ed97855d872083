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
#include <random>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/PathUtils.h"
#include "launcher/CodeSignature.h"
#include "launcher/DownloadDialog.h"
#include "launcher/InstallDialog.h"
#include "launcher/InstallMove.h"
#include "launcher/InstallerRunner.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/PackageRules.h"
#include "launcher/PlainName.h"
#include "launcher/SignatureLayout.h"
#include "launcher/ServerCheck.h"
#include "launcher/Upgrade.h"
#include "launcher/ZipArchive.h"
#include "outside/updateserver/UpdateServer.h"
#include "testsupport/UnixShell.h"

using namespace launcher_test;

namespace {

std::wstring InstallerFile(const wchar_t* name) { return ProgramFolder() + L"\\tests\\installers\\" + name; }

// One archive member. A name that ends in / with empty data makes a folder entry, as "skins/" does
// in the cases below; utf8 has to be set for names beyond ASCII, or a reader takes their bytes for
// the OEM code page.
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
    // The Win32 wide-character functions make minizip take the path as UTF-16, so a path outside
    // the code page works too; zipOpen2_64 passes it on to them as a plain pointer.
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
        // A method of 0 stores the data instead of deflating it. -MAX_WBITS asks for raw deflate
        // without a zlib header, as the zip format wants, and 0x800 is the flag bit that marks the
        // name as UTF-8.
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
    // The NUL name and its # form have the same length, so putting the NUL back shifts no offset,
    // and the CRC covers the data, not the name. The loop mends the local header and the central
    // record alike: in "RuvoRun.exe#.txt", 16 bytes, byte 11 counted from 0 becomes NUL again.
    // Data that held the # form would be changed as well, so no entry may contain it.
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
    // An empty map also stands for a folder that is missing or cannot be listed, so comparing two
    // snapshots says something only when the first is known to hold files.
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
            // The folder gets an entry of its own before its content is added, so an empty folder
            // that appears or vanishes changes the snapshot too. For bin with Plugin.dll in it the
            // keys are bin and bin\Plugin.dll.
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

// Cuts each UTF-16 unit to its low byte, so text beyond ASCII comes out garbled; it is used for
// failure messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A product record file that names its client.
std::string RecordNaming(const char* client)
{
    ProductRecord record = MakeRecord("Halvenix", "2.0", "127.0.0.1");
    // With an empty client the record names no program of its own; the cases use that for a record
    // that goes with the installed client.
    record.SetText(ProductRecord::MainProgram, client);
    return RecordFile(record);
}

// A product record file whose product folder is folder.
std::string RecordInFolder(const char* folder)
{
    return RecordFile(MakeRecord(folder, "2.0", "127.0.0.1"));
}

// A program signed by the pinned signer as RuvoLIME.exe, built for the
// machine this build is not for.
std::wstring OtherMachineClient()
{
    return InstallerFile(sizeof(void*) == 8 ? L"machine\\i386\\RuvoLIME.exe" : L"machine\\amd64\\RuvoLIME.exe");
}

std::vector<std::wstring> g_boxes;
// What the recorded box answers, IDNO at first. The fixture does not reset it, so a test that
// needs a given answer sets it itself.
int g_boxAnswer = IDNO;
// Takes the place of the message box while the fixture lives: it notes the text and returns at
// once, so no test waits for a click. The tests look into g_boxes to tell a silent failure from
// one the user is told of.
int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT)
{
    g_boxes.push_back(text);
    return g_boxAnswer;
}

// Gives each test a launcher in a known state: folders, settings, system version and message boxes
// are set over a scratch folder, since Settings(), RunningSystem() and g_boxes outlive a single
// test. A test starts the server when it needs one, changes the values it is about, and reads the
// outcome from the program folder and from three logs: the installer's, the launcher's and the
// server's.
class Upgrade : public ::testing::Test
{
protected:
    Upgrade() : m_root(L"upgrade")
    {
        UseFolders(m_root);
        Settings().productFolder = L"Halvenix";
        Settings().title = L"Halvenix V2.1";
        // No process is expected under this name, so RunUpgrade gets past its check for a running
        // client.
        Settings().mainProgram = L"NoSuchClient.exe";
        RunningSystem() = SystemVersion();  // Windows 7: packages are fetched as programs
        m_software = m_root.File(L"software");
        CreateDirectoryTree(m_software.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_LOG", (m_root.File(L"installer.log")).c_str());
        // A null value removes the variable, so an exit code set by an earlier test does not reach
        // this one.
        SetEnvironmentVariableW(L"OUTSIDE_INSTALLER_EXIT", nullptr);
        g_boxes.clear();
        SetMessageBoxHandler(RecordBox);
    }
    // The server goes first, while the folder it serves still exists. The handler and the
    // variables belong to the whole process and would otherwise reach into later tests.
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
        // A test sets just the knobs it cares about; the copy then gets the fixed parts. The HTTP
        // port has to be 80 because BuildPackageUrl writes no port, while the TCP port is left
        // open and read back through GetTcpPort. StartOnOwnAddress fills in the address, which is
        // why m_address is taken afterwards.
        UpdateServerSettings settings = knobs;
        settings.tcpPort = 0;
        settings.httpPort = 80;
        settings.softwareFolder = m_software;
        settings.transcriptPath = m_root.File(L"server.log");
        ASSERT_TRUE(m_server.StartOnOwnAddress(settings));
        m_address = CStringW(std::wstring(settings.address.begin(), settings.address.end()).c_str());
    }

    // Returns void because a gtest ASSERT needs such a function. A failure ends this helper, not
    // the test that called it.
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

    // Declared first and so destroyed last: the server, which serves files from below this folder
    // and writes its transcript there, is gone before the folder.
    ScratchFolder m_root;
    std::wstring m_software;
    CUpdateServer m_server;
    CStringW m_address;
};

}  // namespace

// The whole path in one run: the package is asked for as pack.zip, fetched and stored as pack.exe,
// checked and run. The library planted in the Upgrade folder has to be gone before the installer
// starts, because Windows looks for most libraries beside the program first.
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
    // The installer logs what lies beside it; a line end straight after the word means that it saw
    // nothing.
    EXPECT_NE(std::string::npos, log.find("beside\r\n")) << "the installer ran beside other files: " << log;
    EXPECT_NE(std::string::npos, ReadBytes(m_root.File(L"server.log")).find("GET /Admintool/software/pack.exe"));
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade")));
}

// Each case spoils the answer in one way, while the installer on offer is a good one, so an empty
// installer log shows that the download was refused and not the signature. The two pages without
// the words separate the check of the status from the search for "Not Found" in the text.
TEST_F(Upgrade, ADownloadThatIsNotWholeRunsNothing)
{
    struct Case
    {
        const char* name;
        const wchar_t* served;  // null: the server has no such file
        // 0 asks for no particular status; a missing file brings its 404 by itself.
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
        // Each round begins without a served file, so a case with a null file gets a 404 wherever
        // it stands in the table.
        DeleteFileW((m_software + L"\\pack.exe").c_str());
        if (c.served)
            Serve(InstallerFile(c.served).c_str(), L"pack.exe");
        EXPECT_EQ(0, RunUpgrade(nullptr, m_address, L"pack.exe")) << c.name;
        EXPECT_EQ("", InstallerLog()) << c.name;
        EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade"))) << c.name;
        m_server.Stop();
    }
}

// The table is used twice: first the verdict itself is compared, then the same files come from the
// server, to show that each verdict other than trusted keeps RunUpgrade from starting them. The
// installer log is not cleared in between, so it must stay empty over the whole loop, and the
// trusted file, which would write to it, is left out there.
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
        {L"InstallerPadded.exe", kSignatureNotAlone},
        {sizeof(void*) == 8 ? L"machine\\i386\\RuvoLIME.exe" : L"machine\\amd64\\RuvoLIME.exe", kSignatureOtherMachine},
        {L"machine\\i386-pe32plus\\Brivant.exe", kSignatureOtherMachine},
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

// Between check and start, the file at the checked path must stay the same one. Each case tries to
// put the tampered installer there after Check has passed; the attempt has to fail, and the log
// then shows which program ran.
TEST_F(Upgrade, TheCheckedInstallerIsTheOneThatStarts)
{
    // The tampered copy writes "(X)" where the signed one writes "(K)".
    std::wstring folder = m_root.File(L"held");
    std::wstring path = folder + L"\\pack.exe";
    std::wstring other = m_root.File(L"other.exe");
    ASSERT_TRUE(CopyFileW(InstallerFile(L"InstallerTampered.exe").c_str(), other.c_str(), FALSE));
    // Copies the other program and leaves it where it is, so the next case can use it again; true
    // when the copy now stands at the checked path.
    auto plant = [&] { return CopyFileW(other.c_str(), path.c_str(), FALSE) != FALSE; };
    struct Case
    {
        const char* name;
        // The steps are joined with &&, so a half-done attempt, such as a rename that works while
        // the copy after it fails, counts as no swap.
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
        // CreateDirectoryW fails on a folder that is there, and a left-over -old folder would
        // block the rename that the last case tries. The log goes too, because it must hold the
        // run of this round alone.
        DeleteFolderTree(folder.c_str());
        DeleteFolderTree((folder + L"-old").c_str());
        DeleteFileW(m_root.File(L"installer.log").c_str());
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(InstallerFile(L"Installer.exe").c_str(), path.c_str(), FALSE));
        // Made inside the loop, so whatever it holds on the file is let go before the next round
        // deletes the folder.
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
    // The writer shares reading, writing and deleting, so the refusal comes from the runner's
    // side. Without a passed check StartAndWait has nothing to start and returns 0.
    EXPECT_EQ(kSignatureNoFile, runner.Check(path.c_str()));
    EXPECT_EQ(0, runner.StartAndWait());
    EXPECT_EQ("", InstallerLog());
}

// 259 is STILL_ACTIVE, the value GetExitCodeProcess gives for a process that still runs. A wait
// that polled the exit code would take this ended installer for a running one and never return;
// the bound of 10 s would show it. The result is 1 although the exit code is not 0.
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
    // With the path of this test program as the client's, FindProcess has to find it. No server is
    // started: the refusal comes before the address is used and before the Upgrade folder is made,
    // which the last check confirms.
    Settings().mainProgram = CStringW(self);  // this test program is running
    EXPECT_EQ(0, RunUpgrade(nullptr, L"127.0.0.1", L"pack.exe"));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::wstring::npos, g_boxes[0].find(L"이미 실행 중이라서 업그레이드를 실패하였습니다."));
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade")));
}

// The names cover path separators, a drive letter, the empty name, a space, a percent escape, dots
// and device names. The server runs throughout and its transcript stays empty, so the refusal
// comes before a request and is not merely the answer to one for a missing file.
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
    // 10000 bytes come as 4096 + 4096 + 1808, three chunks of which the last is short. The upper
    // end of the progress range is 2, which is 10000 / 4096 without the rest, so the two numbers
    // differ by one here.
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

// Takes the zip branch of RunUpgrade. The entries mix folders, a shipped library, a product record
// and a file that exists already, so both new and replaced files and empty folders have to arrive
// in the program folder.
TEST_F(Upgrade, AZipPackageIsUnpackedThroughStaging)
{
    RunningSystem() = SystemVersion{true, 5, 1};  // XP fetches the zip itself
    StartServer();
    std::string plugin = ReadBytes(InstallerFile(L"shipped\\Logger.dll"));
    ASSERT_FALSE(plugin.empty());
    std::string record = RecordNaming("");
    ASSERT_TRUE(WriteZip(m_software + L"\\pack.zip",
                         {{"skins/", ""}, {"Logger.dll", plugin}, {"config/Ruvo.dat", record},
                          {"readme.txt", "hello"}, {"empty/", ""}}));
    // The record in the package names no client, so the client it goes with has to be in the
    // program folder already.
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\tests\\RuvoLIME.exe").c_str(), Program(L"RuvoLIME.exe").c_str(), FALSE));
    ASSERT_TRUE(WriteBytes(Program(L"readme.txt"), "old"));
    // A read-only file refuses plain overwriting; the install has to replace it all the same.
    SetFileAttributesW(Program(L"readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(1, RunUpgrade(nullptr, m_address, L"pack.zip"));
    EXPECT_EQ(plugin, ReadBytes(Program(L"Logger.dll")));
    EXPECT_TRUE(FileExists(Program(L"skins")));
    EXPECT_EQ(record, ReadBytes(Program(L"config\\Ruvo.dat")));
    EXPECT_EQ("hello", ReadBytes(Program(L"readme.txt")));
    EXPECT_TRUE(FileExists(Program(L"empty")));
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade")));
}

// Each refusal is looked at from two sides: the program folder must equal its snapshot byte for
// byte, and the log must hold the words of the case, so a package refused by another rule shows up
// where the case names its own. The last two cases install, to show that the rules let a good
// package through. Extract is called directly, without a server.
TEST_F(Upgrade, AnUnsafePackageChangesNothingAndIsReportedAGoodOneInstalls)
{
    std::string signedExe = ReadBytes(InstallerFile(L"Installer.exe"));
    std::string unsignedExe = ReadBytes(InstallerFile(L"InstallerUnsigned.exe"));
    std::string plugin = ReadBytes(InstallerFile(L"Plugin.dll"));
    std::string unsignedPlugin = ReadBytes(InstallerFile(L"PluginUnsigned.dll"));
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::string shippedLibrary = ReadBytes(InstallerFile(L"shipped\\Logger.dll"));
    std::string paddedClient = ReadBytes(InstallerFile(L"shipped\\RuvoLIMEPadded.exe"));
    std::string otherMachine = ReadBytes(OtherMachineClient());
    std::string otherMagic = ReadBytes(InstallerFile(L"machine\\i386-pe32plus\\Brivant.exe"));
    ASSERT_FALSE(otherMachine.empty() || otherMagic.empty());
    ASSERT_FALSE(signedExe.empty() || unsignedExe.empty() || plugin.empty() || unsignedPlugin.empty() || client.empty() ||
                 shippedLibrary.empty() || paddedClient.empty());
    // 80 MiB of zeros, 83886080 bytes, shrink to a tiny fraction when deflated, so the archive
    // stays small while the size it states is over the limit.
    std::string bomb(80u << 20, '\0');
    // The installation the packages are unpacked over; each case starts from it.
    const std::vector<std::pair<std::wstring, std::string>> installed = {
        {L"RuvoRun.exe", signedExe}, {L"RuvoLIME.exe", client}, {L"bin\\Plugin.dll", plugin},
        {L"readme.txt", "old"}, {L"config\\Ruvo.dat", RecordNaming("")}};
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        // A case counts as refused unless it sets this. The member after it is the zip method: 0
        // stores the data as it is, which a case with corrupt set needs, because its text is
        // searched for in the archive.
        bool installs = false;
        int method = Z_DEFLATED;
        bool corrupt = false;
        // The default fits any refusal, so a case that must tell its rule from the others gives
        // words of its own.
        const char* reason = "refused";  // in the log
        bool understated = false;        // the last entry's size is stated as 10 bytes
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
        {"a script", {{"ok.txt", "ok"}, {"start.cmd", "@echo ran>ran.txt\r\n"}}, false, Z_DEFLATED, false,
         "does not ship"},
        {"a VBScript", {{"run.vbs", "CreateObject(\"WScript.Shell\").Run \"calc\""}}, false, Z_DEFLATED, false,
         "does not ship"},
        {"an HTML application", {{"x.hta", "<script>close()</script>"}}, false, Z_DEFLATED, false, "does not ship"},
        {"a shortcut", {{"Help.lnk", std::string("L\0\0\0", 4)}}, false, Z_DEFLATED, false, "does not ship"},
        {"a script shown as readmedmc.txt by a right-to-left override",
         {{"readme\xe2\x80\xaetxt.cmd", "@echo ran\r\n", true}}, false, Z_DEFLATED, false, "direction-changing"},
        {"an external manifest", {{"RuvoLIME.exe.manifest", "<assembly/>"}}, false, Z_DEFLATED, false, "manifest"},
        {"a .local redirection folder", {{"RuvoLIME.exe.local/", ""}, {"RuvoLIME.exe.local/Logger.dll", shippedLibrary}},
         false, Z_DEFLATED, false, ".local"},
        {"the launcher's install folder", {{"RuvoRun.install/journal.txt", "done"}}, false, Z_DEFLATED, false,
         "install folder"},
        {"a zip bomb", {{"ok.txt", "ok"}, {"big.dat", bomb}}, false, Z_DEFLATED, false, "larger than"},
        {"a size stated smaller than the data", {{"ok.txt", "ok"}, {"data.txt", std::string(100000, 'x')}}, false,
         Z_DEFLATED, false, "refused", true},
        {"a signed program with bytes after its signature",
         {{"RuvoLIME.exe", paddedClient}}, false, Z_DEFLATED, false, "more than the signature"},
        {"a signed library as the client", {{"RuvoLIME.exe", shippedLibrary}}, false, Z_DEFLATED, false,
         "signed as another"},
        {"the signed installer as the client", {{"RuvoLIME.exe", signedExe}}, false, Z_DEFLATED, false,
         "signed as another"},
        {"a signed program the product does not ship", {{"Installer.exe", signedExe}}, false, Z_DEFLATED, false,
         "does not ship"},
        {"a record naming the launcher", {{"config/Ruvo.dat", RecordNaming("RuvoRun.exe")}}, false, Z_DEFLATED,
         false, "record's client"},
        {"a record naming the installer", {{"config/Ruvo.dat", RecordNaming("Installer.exe")}}, false, Z_DEFLATED,
         false, "record's client"},
        {"a record behind a dotless i naming the launcher",
         {{"conf\xc4\xb1g/Ruvo.dat", RecordNaming("RuvoRun.exe"), true}}, false, Z_DEFLATED, false,
         "record's client"},
        {"a record too short to read", {{"config/Ruvo.dat", "0123456789"}}, false, Z_DEFLATED, false, "too short"},
        {"a record whose product folder leads out", {{"config/Ruvo.dat", RecordInFolder("..\\Evil")}}, false,
         Z_DEFLATED, false, "product folder"},
        {"a signed client of the other machine", {{"RuvoLIME.exe", otherMachine}}, false, Z_DEFLATED, false,
         "another machine"},
        {"a signed program whose magic is of the other layout", {{"Brivant.exe", otherMagic}}, false, Z_DEFLATED,
         false, "another machine"},
        {"a signed client and a record naming it",
         {{"readme.txt", "new"}, {"RuvoLIME.exe", client}, {"config/Ruvo.dat", RecordNaming("RuvoLIME.exe")},
          {"docs/", ""}, {"skins/a.bmp", "BM"}},
         true},
        {"a signed library and a record naming the installed client",
         {{"Logger.dll", shippedLibrary}, {"config/Ruvo.dat", RecordNaming("")}}, true},
    };
    for (const Case& c : cases) {
        DeleteFolderTree(m_root.File(L"program").c_str());
        for (const auto& file : installed)
            ASSERT_TRUE(WriteBytes(Program(file.first.c_str()), file.second));
        auto before = Snapshot(m_root.File(L"program"));
        std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, c.entries, c.method)) << c.name;
        // The entry is stored, so its text can be found in the archive. Turning the first p into P
        // keeps the length and the offsets; just the CRC no longer fits, so the damage shows when
        // the data is read, not when the directory is.
        if (c.corrupt) {
            std::string bytes = ReadBytes(archive);
            size_t at = bytes.find("payload-payload");
            ASSERT_NE(std::string::npos, at);
            bytes[at] = 'P';
            ASSERT_TRUE(WriteBytes(archive, bytes));
        }
        if (c.understated) {
            // The local and the central record of the last entry both say 10 bytes.
            std::string bytes = ReadBytes(archive);
            std::string name = c.entries.back().name;
            for (const char* mark : {"PK\x03\x04", "PK\x01\x02"}) {
                // The third byte of the mark is 3 in the local record and 1 in the central one.
                // Counted from the mark, name and size lie at 30 and 22 in the first, at 46 and 24
                // in the second.
                size_t nameAt = std::string(mark)[2] == 3 ? 30 : 46, sizeAt = std::string(mark)[2] == 3 ? 22 : 24;
                size_t at = bytes.rfind(mark);
                // Other entries have the same mark, so the search goes backwards until the name
                // behind it fits. Position 0 ends it, because at - 1 would wrap round to the
                // largest size_t and start again from the end.
                while (at != std::string::npos && bytes.compare(at + nameAt, name.size(), name) != 0)
                    at = at == 0 ? std::string::npos : bytes.rfind(mark, at - 1);
                ASSERT_NE(std::string::npos, at) << c.name;
                bytes.replace(at + sizeAt, 4, std::string("\x0a\0\0\0", 4));
            }
            ASSERT_TRUE(WriteBytes(archive, bytes));
        }
        // The cases share one log, so what is added after this point belongs to this case.
        size_t logBefore = LauncherLog().size();
        InstallDialog install(archive, m_root.File(L"program"), L"", 0);
        int result = install.Extract(archive, m_root.File(L"program"));
        auto after = Snapshot(m_root.File(L"program"));
        // Checked for both outcomes: the staged files are gone after an install as well as after a
        // refusal.
        EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\Upgrade\\Staging"))) << c.name;
        if (!c.installs) {
            EXPECT_EQ(0, result) << c.name;
            EXPECT_TRUE(before == after) << c.name << ": the program folder changed";
            std::string log = LauncherLog().substr(logBefore);
            EXPECT_NE(std::string::npos, log.find("refused")) << c.name << ": not reported\n" << log;
            EXPECT_NE(std::string::npos, log.find(c.reason)) << c.name << ": another reason\n" << log;
            // One level above the program folder, where ..\evil.txt would land, and then one level
            // above the Upgrade folder.
            EXPECT_FALSE(FileExists(m_root.File(L"evil.txt"))) << c.name;
            EXPECT_FALSE(FileExists(m_root.File(L"appdata\\Halvenix\\evil.txt"))) << c.name;
            continue;
        }
        EXPECT_EQ(1, result) << c.name << "\n" << LauncherLog().substr(logBefore);
        // Looking up a missing name in after gives an empty string, so a file that was not
        // installed fails the comparison with its data. Entries are written with / and the
        // snapshot uses \, hence the replacement; "docs/" ends up as "docs" and must be a folder.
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

// An unsafe package again, but by the way a real start takes: the record gives address, port and
// version 1.0, the server answers 2.0, and ConnectAndCheckVersion goes on to the upgrade. The user
// sees exactly one box, which says that the upgrade failed.
TEST_F(Upgrade, AnUnsafePackageFromTheServerFailsTheUpgradeWithItsMessage)
{
    RunningSystem() = SystemVersion{true, 5, 1};  // XP fetches the zip itself
    UpdateServerSettings knobs;
    knobs.version = "2.0";
    StartServer(knobs);
    ProductRecord record = MakeRecord("Halvenix", "1.0", m_server.GetAddress());
    // The port was chosen when the server started, so the record can be written only after that.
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

// Two archives at the edge of what can be read. 3000 times z holds no directory at all, so Extract
// asks, and the answer No makes it return 0. An archive without entries does have its end record;
// it installs with 0 entries done.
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
        // Judged by the ending alone: ..\x.exe counts as a program although it is not plain. The
        // name therefore has to pass IsPlainPackageName first, as it does in RunUpgrade.
        int exe;
        // The last extension is replaced, or .exe appended when there is none: pack.tar.gz becomes
        // pack.tar.exe and pack becomes pack.exe. A name that is a program already keeps its
        // spelling.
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
        // A refused name has no fetched form, and its null columns must not reach a string
        // comparison.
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

// The table goes by verdict, with near misses first: COM10 is no device though COM1 is, two dots
// inside a name are no step to the parent, and a space in front is kept while one at the end is
// refused.
TEST(EntryNames, OnlyNamesTheSystemTakesAsWritten)
{
    struct Case
    {
        std::wstring name;
        // A name may break several rules and gets one verdict: bin/.../a counts as a trailing dot,
        // not as a dot element, and C:\a as a reserved character, not as rooted.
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
        // The index of the entry to refuse, or the number of names when there is none: 3 for the
        // first set, 1 for a.txt beside A.TXT. Letter case, the kind of slash and a slash at the
        // end make no difference, so bin/ and Bin are twins.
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

// In each package the entry that cannot be placed comes last, after others that could be, so
// whatever was moved by then has to be brought back. The snapshot shows the result; the log shows
// both the step that failed and that the undoing ran to its end.
TEST_F(Upgrade, APackageWhoseMoveFailsPartWayLeavesTheFolderAsItWas)
{
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::string record = RecordFile(MakeRecord("Halvenix", "1.0", "127.0.0.1"));
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        const char* reason;
        bool holdReadme = false;  // another program has readme.txt open without delete sharing
    } cases[] = {
        {"the record first, then a file where a folder stands",
         {{"config/Ruvo.dat", RecordNaming("")}, {"old.txt", "new"}, {"data.dat", "a file"}}, "a folder stands there"},
        {"a file below the client's program file",
         {{"old.txt", "new"}, {"config/settings.ini", "new"}, {"RuvoLIME.exe/x.txt", "x"}}, "create the folders of"},
        {"a file in use", {{"config/Ruvo.dat", RecordNaming("")}, {"old.txt", "new"}, {"readme.txt", "new"}},
         "move aside readme.txt", true},
    };
    for (const Case& c : cases) {
        DeleteFolderTree(m_root.File(L"program").c_str());
        ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), record));
        ASSERT_TRUE(WriteBytes(Program(L"config\\settings.ini"), "old settings"));
        ASSERT_TRUE(WriteBytes(Program(L"old.txt"), "old"));
        ASSERT_TRUE(WriteBytes(Program(L"readme.txt"), "old readme"));
        // data.dat is a folder here while the first package brings a file of that name;
        // RuvoLIME.exe is a file while the second package needs it as a folder.
        ASSERT_TRUE(WriteBytes(Program(L"data.dat\\picture.bmp"), "BM"));
        ASSERT_TRUE(WriteBytes(Program(L"RuvoLIME.exe"), client));
        auto before = Snapshot(m_root.File(L"program"));
        std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, c.entries)) << c.name;
        // Declared outside the if, so the handle stays open while Extract runs.
        CHandle held;
        if (c.holdReadme) {
            held.Attach(CreateFileW(Program(L"readme.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held.IsValid());
        }
        size_t logBefore = LauncherLog().size();
        InstallDialog install(archive, m_root.File(L"program"), L"", 0);
        EXPECT_EQ(0, install.Extract(archive, m_root.File(L"program"))) << c.name;
        // Closed before the next round deletes the folder, which an open file without delete
        // sharing would prevent.
        held.Close();
        std::string log = LauncherLog().substr(logBefore);
        EXPECT_TRUE(before == Snapshot(m_root.File(L"program"))) << c.name << ": the program folder changed\n" << log;
        EXPECT_NE(std::string::npos, log.find(c.reason)) << c.name << "\n" << log;
        EXPECT_NE(std::string::npos, log.find("every step undone")) << c.name << "\n" << log;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
    }
}

// The record in the package says 2.0. Were it left behind by the failed install, the second start
// would take the client for up to date and ask for nothing; so both starts must read 1.0, and the
// transcript must show two requests for the package.
TEST_F(Upgrade, AFailedUpgradeIsOfferedAgainAtTheNextStart)
{
    RunningSystem() = SystemVersion{true, 5, 1};  // XP fetches the zip itself
    UpdateServerSettings knobs;
    knobs.version = "2.0";
    StartServer(knobs);
    ProductRecord installed = MakeRecord("Halvenix", "1.0", m_server.GetAddress());
    installed.SetMainPort(m_server.GetTcpPort());
    ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), RecordFile(installed)));
    ASSERT_TRUE(WriteBytes(Program(L"old.txt"), "old"));
    ASSERT_TRUE(WriteBytes(Program(L"data.dat\\picture.bmp"), "BM"));
    ProductRecord next = MakeRecord("Halvenix", "2.0", m_server.GetAddress());
    next.SetMainPort(m_server.GetTcpPort());
    ASSERT_TRUE(WriteZip(m_software + L"\\pack.zip",
                         {{"config/Ruvo.dat", RecordFile(next)}, {"old.txt", "new"}, {"data.dat", "a file"}}));
    auto before = Snapshot(m_root.File(L"program"));
    for (int start = 1; start <= 2; ++start) {
        g_boxes.clear();
        // A new process would begin with fresh settings, so the values of the first start must not
        // carry over into the second.
        Settings() = LauncherSettings();
        ASSERT_EQ(1, LoadLauncherSettings());
        EXPECT_STREQ(L"1.0", Settings().installedVersion) << "start " << start;
        ServerCheckResult result;
        EXPECT_EQ(0, ConnectAndCheckVersion(nullptr, result)) << "start " << start;
        EXPECT_EQ(std::vector<std::wstring>{L"업그레이드 실패."}, g_boxes) << "start " << start;
        EXPECT_TRUE(before == Snapshot(m_root.File(L"program"))) << "start " << start;
    }
    std::string server = ReadBytes(m_root.File(L"server.log"));
    size_t first = server.find("GET /Admintool/software/pack.zip");
    ASSERT_NE(std::string::npos, first);
    // The search goes on one past the first hit, so it finds a second request and not the same one
    // again.
    EXPECT_NE(std::string::npos, server.find("GET /Admintool/software/pack.zip", first + 1)) << server;
}

// Lets the install die one step later in each round until a run gets through, so the number of
// steps is written down nowhere and added steps are covered by themselves. After each death
// RecoverInstall does what the next start would do, and the folder must then be wholly old or
// wholly new.
TEST_F(Upgrade, AnInstallKilledAtAnyStepIsUndoneOrFinishedBeforeTheNextOne)
{
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::wstring program = m_root.File(L"program");
    std::wstring staging = m_root.File(L"staging");
    // Builds both folders anew, because an install takes files out of the staging folder as well
    // as changing the program folder.
    auto prepare = [&] {
        DeleteFolderTree(program.c_str());
        DeleteFolderTree(staging.c_str());
        WriteBytes(Program(L"config\\Ruvo.dat"), RecordNaming(""));
        WriteBytes(Program(L"old.txt"), "old");
        WriteBytes(Program(L"RuvoLIME.exe"), client);
        WriteBytes(staging + L"\\1", "version 2 record");
        WriteBytes(staging + L"\\2", "new");
        WriteBytes(staging + L"\\3", "added");
    };
    std::vector<StagedEntry> files = {
        {staging + L"\\1", L"config\\Ruvo.dat"}, {staging + L"\\2", L"old.txt"}, {staging + L"\\3", L"skins\\b.bmp"}};
    prepare();
    auto before = Snapshot(program);
    // One run without a death gives the finished state to compare with.
    CSystemFileOps whole;
    ASSERT_TRUE(InstallMover(whole, program).Install({}, files, L"config\\Ruvo.dat").installed);
    auto after = Snapshot(program);
    for (int step = 0;; ++step) {
        prepare();
        DyingFileOps dying(step);
        InstallOutcome outcome = InstallMover(dying, program).Install({}, files, L"config\\Ruvo.dat");
        if (!dying.died()) {
            EXPECT_TRUE(outcome.installed);
            break;  // every step was taken
        }
        ASSERT_TRUE(RecoverInstall(nullptr, program)) << step;
        auto recovered = Snapshot(program);
        // Either state is right, depending on how far the install had come; a mixture of old and
        // new files is not.
        EXPECT_TRUE(recovered == before || recovered == after) << "killed at step " << step;
        EXPECT_TRUE(g_boxes.empty()) << step;
    }
}

// An undo step that cannot be taken is passed over once the rest is done:
// the user is told what was left, once, the journal is set aside, and the
// next install goes in.
TEST_F(Upgrade, ARollBackThatCannotFinishIsShownOnceAndBlocksNoLaterInstall)
{
    std::wstring program = m_root.File(L"program");
    std::string record = RecordNaming("");
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    struct Case
    {
        const char* name;
        // Journal lines as an install writes them: begin, then place with a file put in, aside
        // with a number and the file kept under it, folder with a folder created. Undoing takes
        // each back: the placed file is removed, the numbered one returns, the new folder is
        // removed when nothing else is in it.
        std::vector<const wchar_t*> lines;
        const char* left;  // the step passed over, in the log
        bool holdLocked = false;
    } cases[] = {
        {"a new file held open", {L"begin", L"place\tlocked.txt", L"aside\t0\told.txt", L"place\told.txt"},
         "remove the new locked.txt", true},
        {"a new folder that holds other files", {L"begin", L"folder\tconfig"}, "remove the new folder config"},
        {"a file moved aside whose place is taken", {L"begin", L"aside\t0\tconfig\\Ruvo.dat"},
         "move back config\\Ruvo.dat"},
    };
    std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
    for (const Case& c : cases) {
        DeleteFolderTree(program.c_str());
        ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), record));
        ASSERT_TRUE(WriteBytes(Program(L"RuvoLIME.exe"), client));
        // Both new files hold "new", as if the install had placed them before it stopped.
        ASSERT_TRUE(WriteBytes(Program(L"locked.txt"), "new"));
        ASSERT_TRUE(WriteBytes(Program(L"old.txt"), "new"));
        // What was moved aside under number 0: the old text where the journal speaks of old.txt, a
        // readable record where it speaks of config\Ruvo.dat.
        ASSERT_TRUE(WriteBytes(Program(L"RuvoRun.install\\0"), c.holdLocked ? std::string("old") : record));
        CSystemFileOps ops;
        for (const wchar_t* line : c.lines)
            ASSERT_TRUE(ops.AppendJournal(program + L"\\RuvoRun.install\\journal", line));
        CHandle held;
        if (c.holdLocked) {
            // Sharing reads alone keeps the file from being removed while the handle is open.
            held.Attach(CreateFileW(Program(L"locked.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held.IsValid());
        }
        g_boxes.clear();
        size_t logBefore = LauncherLog().size();
        EXPECT_TRUE(RecoverInstall(nullptr, program)) << c.name;
        std::string log = LauncherLog().substr(logBefore);
        EXPECT_NE(std::string::npos, log.find(std::string(c.left) + " failed")) << c.name << "\n" << log;
        ASSERT_EQ(1u, g_boxes.size()) << c.name;
        EXPECT_NE(std::wstring::npos, g_boxes[0].find(L"되돌리지 못했습니다")) << Narrow(g_boxes[0]);
        if (c.holdLocked) {
            // The blocked step does not stop the others: the new old.txt is removed and number 0
            // goes back to its place.
            EXPECT_EQ("old", ReadBytes(Program(L"old.txt"))) << "what could be undone was";
        }
        // The journal has moved to RuvoRun.refused; left where it was, it would bring the same
        // step and the same box at each later start.
        EXPECT_FALSE(FileExists(Program(L"RuvoRun.install\\journal"))) << c.name;
        EXPECT_TRUE(FileExists(Program(L"RuvoRun.refused\\journal"))) << c.name;
        held.Close();

        // Told once; the next start finds nothing, and an install goes in.
        g_boxes.clear();
        EXPECT_TRUE(RecoverInstall(nullptr, program)) << c.name;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, {{"config/Ruvo.dat", record}, {"old.txt", "newer"}}));
        InstallDialog install(archive, program, L"", 0);
        EXPECT_EQ(1, install.Extract(archive, program)) << c.name << "\n" << LauncherLog().substr(logBefore);
        EXPECT_EQ("newer", ReadBytes(Program(L"old.txt"))) << c.name;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
    }
}

// First, the download creates its file anew and gives up when the name is taken. Then a redirect
// is followed when scheme, host and port stay those asked for. The other servers confirm each
// refusal: they have the file as well and must see no GET.
TEST_F(Upgrade, TheInstallerIsStagedAsANewFileAndRedirectsStayOnTheServer)
{
    StartServer();
    ASSERT_TRUE(WriteBytes(m_software + L"\\data.bin", "package"));
    std::wstring base = std::wstring(L"http://") + m_address.GetString() + L"/Admintool/software/";
    // A file someone put at the download's place stays as it is.
    ASSERT_TRUE(WriteBytes(m_root.File(L"planted.bin"), "planted"));
    DownloadDialog planted(base + L"data.bin", m_root.File(L"planted.bin"));
    EXPECT_EQ(IDCANCEL, planted.DoModal());
    EXPECT_EQ("planted", ReadBytes(m_root.File(L"planted.bin")));
    m_server.Stop();

    struct Case
    {
        const char* name;
        std::string location;  // "<server>": the asked server's address, "<other>": another server's
        bool followed;
    } cases[] = {
        {"a path on the same server", "/Admintool/software/data.bin", true},
        {"the same server by URL", "http://<server>/Admintool/software/data.bin", true},
        {"the same server on its port", "http://<server>:80/Admintool/software/data.bin", true},
        {"another server", "http://<other>/Admintool/software/data.bin", false},
        {"a server named without scheme", "//<other>/Admintool/software/data.bin", false},
        {"another port of the same address", "http://<server>:8080/Admintool/software/data.bin", false},
        {"another scheme", "ftp://<server>/Admintool/software/data.bin", false},
    };
    for (const Case& c : cases) {
        UpdateServerSettings settings;
        settings.tcpPort = 0;
        settings.httpPort = 80;
        settings.softwareFolder = m_software;
        // Servers the redirect must not reach, each with the file: one on
        // another address, one on another port of the asked server's.
        UpdateServerSettings elsewhere = settings;
        elsewhere.transcriptPath = m_root.File(L"elsewhere.log");
        CUpdateServer otherServer, otherPort;
        ASSERT_TRUE(otherServer.StartOnOwnAddress(elsewhere)) << c.name;
        const std::string other = elsewhere.address;
        // The asked server's location names its own address, known once it has one.
        settings.redirectName = "moved.bin";
        settings.transcriptPath = m_root.File(L"server.log");
        std::string address;
        bool started = false;
        // The redirect has to hold the server's address before the server starts, so the test
        // picks an address itself and goes on to the next one when Start fails, 100 times at most.
        for (int tried = 0; tried < 100 && !started; ++tried) {
            address = CUpdateServer::NextLoopbackAddress();
            std::string location = c.location;
            for (const auto& name : {std::make_pair(std::string("<server>"), address),
                                     std::make_pair(std::string("<other>"), other)}) {
                size_t at = location.find(name.first);
                if (at != std::string::npos)
                    location.replace(at, name.first.size(), name.second);
            }
            settings.address = address;
            settings.redirectTo = location;
            started = m_server.Start(settings);
        }
        ASSERT_TRUE(started) << c.name;
        // The same settings again, now for the asked server's address with port 8080. Both extra
        // servers write to elsewhere.log, so one search at the end covers them.
        elsewhere.address = address;
        elsewhere.httpPort = 8080;
        ASSERT_TRUE(otherPort.Start(elsewhere)) << c.name;
        // The download refuses a file that is there already, so the one of the last round must go;
        // the logs must show this round alone.
        DeleteFileW(m_root.File(L"moved.bin").c_str());
        DeleteFileW(m_root.File(L"server.log").c_str());
        DeleteFileW(m_root.File(L"elsewhere.log").c_str());
        DownloadDialog download(L"http://" + std::wstring(address.begin(), address.end()) +
                                    L"/Admintool/software/moved.bin",
                                m_root.File(L"moved.bin"));
        EXPECT_EQ(c.followed ? IDOK : IDCANCEL, download.DoModal()) << c.name;
        EXPECT_EQ(c.followed ? "package" : "", ReadBytes(m_root.File(L"moved.bin"))) << c.name;
        // The target is asked for exactly when the redirect is followed; the request for moved.bin
        // does not count here.
        EXPECT_EQ(c.followed, ReadBytes(m_root.File(L"server.log")).find("GET /Admintool/software/data.bin") !=
                                  std::string::npos)
            << c.name;
        EXPECT_EQ(std::string::npos, ReadBytes(m_root.File(L"elsewhere.log")).find("GET")) << c.name;
        otherPort.Stop();
        otherServer.Stop();
        m_server.Stop();
    }
}

TEST(PackageRules, KindsSizesAndClients)
{
    // Rules for a single entry, apart from any archive. A program passes by a listed name at its
    // place: files\Reelsmith.exe does, Reelsmith.exe at the top does not. Look-alike letters are
    // treated as the ones they resemble. A literal is split after \x0131 because the f of fest is
    // a hexadecimal digit and would be read as part of the number.
    struct Kind
    {
        const wchar_t* name;
        KindFault fault;
    } kinds[] = {
        {L"config/Ruvo.dat", KindFault::None},
        {L"config/kirvs.rvo", KindFault::None},
        {L"config/comserverinfo.INI", KindFault::None},
        {L"skins/a.bmp", KindFault::None},
        {L"files/ringing.wav", KindFault::None},
        {L"licenses/x.txt", KindFault::None},
        {L"skins/", KindFault::None},
        {L"RuvoLIME.exe", KindFault::None},
        {L"ruvolime.EXE", KindFault::None},
        {L"files\\Reelsmith.exe", KindFault::None},
        {L"FennikCtrl.ocx", KindFault::None},
        {L"Reelsmith.exe", KindFault::NotShippedProgram},  // not at its place
        {L"Installer.exe", KindFault::NotShippedProgram},
        {L"bin/Plugin.dll", KindFault::NotShippedProgram},
        {L"RuvoL\x0130ME.exe", KindFault::None},  // a name some volume takes for the client's
        {L"RuvoL\x0131ME.exe", KindFault::None},
        {L"RuvoLIME.exe.man\x0131" L"fest", KindFault::Manifest},
        {L"RuvoRun.refused/journal", KindFault::LauncherFolder},
        {L"start.cmd", KindFault::NotShippedKind},
        {L"run.vbs", KindFault::NotShippedKind},
        {L"x.hta", KindFault::NotShippedKind},
        {L"Help.lnk", KindFault::NotShippedKind},
        {L"setup.msi", KindFault::NotShippedKind},
        {L"page.html", KindFault::NotShippedKind},
        {L"README", KindFault::NotShippedKind},
        {L"RuvoLIME.exe.manifest", KindFault::Manifest},
        {L"RuvoLIME.exe.MANIFE\x017FT", KindFault::Manifest},
        {L"RuvoLIME.exe.local/", KindFault::RedirectionFolder},
        {L"RuvoLIME.exe.LOCAL/x.txt", KindFault::RedirectionFolder},
        {L"RuvoLIME.exe.local", KindFault::RedirectionFolder},
        {L"readme\x202etxt.cmd", KindFault::FormatCharacter},
        {L"a\x200b.txt", KindFault::FormatCharacter},
        {L"\xfeff" L"a.txt", KindFault::FormatCharacter},
        {L"a\xd800\xdc00.txt", KindFault::FormatCharacter},
        {L"RuvoRun.install/journal.txt", KindFault::LauncherFolder},
        {L"ruvorun.INSTALL/", KindFault::LauncherFolder},
    };
    for (const Kind& k : kinds) {
        std::wstring name = k.name;
        // A trailing / marks a folder entry, as in a zip. CheckEntryKind gets this as a flag, so
        // skins/ passes although README, a file without an extension, does not.
        bool folder = name.back() == L'/';
        EXPECT_EQ(int(k.fault), int(CheckEntryKind(name, folder))) << Narrow(name);
    }

    struct Sizes
    {
        const char* name;
        std::vector<uint64_t> sizes;
        // A package needs its own size and a reserve: 1000 + 2000 bytes fit with kFreeSpaceReserve
        // + 3000 bytes free and no longer with one byte less.
        uint64_t free;
        SizeFault fault;
        // The entry at fault when one is too large or takes the sum over the bound, otherwise the
        // number of entries. Five entries of the largest allowed size fail at index 4, so four of
        // them still fit. The 1ull << 40 free bytes keep the room check out of the cases about
        // other bounds.
        size_t index;
    } sizes[] = {
        {"a release", {1000, kMaxEntryBytes, 5}, 1ull << 30, SizeFault::None, 3},
        {"an entry over the bound", {1000, kMaxEntryBytes + 1}, 1ull << 40, SizeFault::EntryTooLarge, 1},
        {"a package over the bound", std::vector<uint64_t>(5, kMaxEntryBytes), 1ull << 40, SizeFault::PackageTooLarge,
         4},
        {"too many entries", std::vector<uint64_t>(kMaxPackageEntries + 1, 1), 1ull << 40, SizeFault::TooManyEntries,
         kMaxPackageEntries + 1},
        {"no room", {1000, 2000}, kFreeSpaceReserve + 2999, SizeFault::NoRoom, 2},
        {"just room", {1000, 2000}, kFreeSpaceReserve + 3000, SizeFault::None, 2},
        {"a full disk", {1}, 0, SizeFault::NoRoom, 1},
    };
    for (const Sizes& c : sizes) {
        size_t index = 99;
        EXPECT_EQ(int(c.fault), int(CheckDeclaredSizes(c.sizes, c.free, index))) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }

    for (const wchar_t* client : {L"RuvoLIME.exe", L"Brivant.exe", L"BRIVANT.EXE"})
        EXPECT_TRUE(IsClientProgramName(client)) << Narrow(client);
    for (const wchar_t* client : {L"RuvoRun.exe", L"ruvorun.exe", L"RUVORUN.EXE", L"Installer.exe", L"Logger.dll",
                                  L"files\\Reelsmith.exe", L"Reelsmith.exe", L"start.cmd"})
        EXPECT_FALSE(IsClientProgramName(client)) << Narrow(client);
}

// Every program the build puts into the program folder is one the launcher
// lets a package replace under its name.
TEST(PackageRules, ShippedProgramsAreThoseOfTheProgramFolder)
{
    // Folders still to visit; the list grows while it is walked. The loop goes by index because
    // push_back may move the elements, which would make an iterator invalid.
    std::vector<std::wstring> folders = {L""};
    size_t found = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        WIN32_FIND_DATAW entry;
        // Each name in the list is empty or ends in a backslash, so appending * gives a valid
        // pattern for the program folder and for those below it.
        HANDLE search = FindFirstFileW((ProgramFolder() + L"\\" + folders[i] + L"*").c_str(), &entry);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring relative = folders[i] + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Skipped at the top level alone; a folder of the same name further down is
                // searched.
                if (folders[i].empty() && (name == L"tests" || name == L"bench" || name == L"demo"))
                    continue;  // test programs, benchmarks and the demonstration machine
                folders.push_back(relative + L"\\");
                continue;
            }
            if (!IsProgramFileName(relative))
                continue;
            ++found;
            EXPECT_TRUE(IsShippedProgram(relative)) << Narrow(relative) << " is not in the launcher's list";
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // Without a single program found, the loop would have tested nothing and still passed.
    EXPECT_GE(found, 1u);
}

TEST(SignatureLayout, TheCertificateTableHoldsTheSignatureAlone)
{
    // Works in two steps: the first 4096 bytes give offset and length of the table, then the table
    // itself is checked. The length is compared with what is left after the offset, because the
    // sum of the two can wrap in 32 bits: 0xFFFFFFF8 + 0x10 gives 8.
    auto check = [](const std::string& bytes) {
        uint32_t offset = 0, length = 0;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
        CertificateTableFault found = FindCertificateTable(data, std::min<size_t>(bytes.size(), 4096), offset, length);
        if (found != CertificateTableFault::None)
            return found;
        // As the launcher reads it: only a table inside the file is read.
        if (offset > bytes.size() || length > bytes.size() - offset)
            return CertificateTableFault::OutsideFile;
        return CheckCertificateTable(data + offset, length, offset, bytes.size());
    };
    std::string signedExe = ReadBytes(InstallerFile(L"Installer.exe"));
    std::string signedDll = ReadBytes(InstallerFile(L"shipped\\Logger.dll"));
    ASSERT_FALSE(signedExe.empty() || signedDll.empty());
    struct Case
    {
        const char* name;
        // Some variants are made from the good program: 8 bytes more leave the table short of the
        // file's end, 8 bytes fewer let it reach past the end.
        std::string bytes;
        CertificateTableFault fault;
    } cases[] = {
        {"a signed program", signedExe, CertificateTableFault::None},
        {"a signed library", signedDll, CertificateTableFault::None},
        {"an unsigned program", ReadBytes(InstallerFile(L"InstallerUnsigned.exe")), CertificateTableFault::NoTable},
        {"a program inside the table", ReadBytes(InstallerFile(L"InstallerPadded.exe")),
         CertificateTableFault::TrailingBytes},
        {"bytes after the table", signedExe + std::string(8, 'x'), CertificateTableFault::NotAtEnd},
        {"a table cut short", signedExe.substr(0, signedExe.size() - 8), CertificateTableFault::OutsideFile},
        {"text", "MZ is not enough", CertificateTableFault::NotProgram},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(c.fault), int(check(c.bytes))) << c.name;

    // A table whose signature ends 7 bytes short of the 8-byte alignment:
    // the bytes up to it are padding, and padding is zeros.
    uint32_t offset = 0, length = 0;
    ASSERT_EQ(int(CertificateTableFault::None),
              int(FindCertificateTable(reinterpret_cast<const uint8_t*>(signedExe.data()), 4096, offset, length)));
    // Looks for offset and length side by side, as they stand in the header, to learn where the
    // length has to be changed below. The check against 4096 makes sure that the hit lies in the
    // header part and not in the body.
    size_t entry = offset == 0 ? 0 : signedExe.find(std::string(reinterpret_cast<const char*>(&offset), 4) +
                                                    std::string(reinterpret_cast<const char*>(&length), 4));
    ASSERT_LT(entry, 4096u);
    for (int nonZero = 0; nonZero <= 7; ++nonZero) {
        std::string table("\x11\0\0\0\0\x02\x02\0" "\x30\x07" "abcdefg", 17);  // 8 + 2 + 7 bytes used
        // First letters, then zeros, 7 bytes together, bring the 17 used bytes to 24, a multiple
        // of 8. The loop goes from no letter to 7 of them; only the padding without a letter may
        // pass.
        table += std::string(size_t(nonZero), 'p') + std::string(size_t(7 - nonZero), '\0');
        std::string bytes = signedExe.substr(0, offset) + table;
        uint32_t size = uint32_t(table.size());
        // The header has to state the new length, 24, or the file would fail for where its table
        // ends before the padding is looked at.
        bytes.replace(entry + 4, 4, reinterpret_cast<const char*>(&size), 4);
        EXPECT_EQ(int(nonZero == 0 ? CertificateTableFault::None : CertificateTableFault::TrailingBytes),
                  int(check(bytes)))
            << nonZero << " non-zero bytes of padding";
    }

    // The signature names the file it was made for.
    for (const wchar_t* file : {L"Installer.exe", L"shipped\\Logger.dll"}) {
        CVerifiedFile verified;
        ASSERT_EQ(kSignatureTrusted, verified.Verify(InstallerFile(file).c_str())) << Narrow(file);
        EXPECT_TRUE(verified.IsSignedAs(FileNameOf(file))) << Narrow(verified.SignedName());
        // A good signature does not do for another name; this keeps a signed library or installer
        // from being taken for the client.
        EXPECT_FALSE(verified.IsSignedAs(L"RuvoLIME.exe"));
    }
}

TEST(PackageName, RedirectsThatStayOnTheServer)
{
    struct Case
    {
        const wchar_t* location;
        const wchar_t* next;  // null: not followed
    } cases[] = {
        {L"/Admintool/software/b.exe", L"http://Host:80/Admintool/software/b.exe"},
        {L"http://host:80/x", L"http://host:80/x"},
        {L"HTTP://HOST:0080/x", L"HTTP://HOST:0080/x"},
        {L"http://host/x", L"http://host/x"},  // port 80 when none is written
        {L"http://other:80/x", nullptr},
        {L"http://host:81/x", nullptr},
        {L"https://host:80/x", nullptr},
        {L"//other/x", nullptr},
        {L"http://host:80@other/x", nullptr},
        {L"x.exe", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        std::wstring next;
        bool followed = FollowOnSameServer(L"http://Host:80/Admintool/software/a.exe", c.location, next);
        EXPECT_EQ(c.next != nullptr, followed) << Narrow(c.location);
        // The null of the cases that are not followed cannot be compared with a string.
        if (c.next != nullptr) {
            EXPECT_EQ(c.next, next) << Narrow(c.location);
        }
    }
}

// A central directory that cannot be read to its end is no list of what the
// package brings: the package is refused whole, the program folder as it was.
TEST_F(Upgrade, ACentralDirectoryThatIsNotWholeRefusesThePackage)
{
    std::string record = RecordFile(MakeRecord("Halvenix", "2.0", "127.0.0.1"));
    std::vector<Entry> entries = {
        {"config/Ruvo.dat", record}, {"old.txt", "new"}, {"data/new.dat", "data"}, {"files/new.txt", "text"}};
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
    // The central records and the end record of a good package.
    auto records = [](const std::string& zip, std::vector<size_t>& at, size_t& end) {
        // Collects the offsets of the central records in order. The search runs over the whole
        // archive, so the test checks for exactly 4 afterwards: the same bytes inside a file's
        // data would raise the number and shift the damage.
        for (size_t p = zip.find("PK\x01\x02"); p != std::string::npos; p = zip.find("PK\x01\x02", p + 1))
            at.push_back(p);
        end = zip.rfind("PK\x05\x06");
    };
    struct Case
    {
        const char* name;
        std::function<void(std::string&, const std::vector<size_t>&, size_t)> damage;
    } cases[] = {
        {"the third record's signature broken", [](std::string& zip, const std::vector<size_t>& at, size_t) {
             zip[at[2] + 3] = 9;
         }},
        {"the last record cut off", [](std::string& zip, const std::vector<size_t>& at, size_t end) {
             uint32_t size = 0;
             memcpy(&size, &zip[end + 12], 4);
             // The record is cut out and the stated directory size lowered by its length, end -
             // at[3], so the size fits and the count is one too high. The size is written first,
             // because erase moves the end record and end would no longer point to it.
             size -= uint32_t(end - at[3]);
             memcpy(&zip[end + 12], &size, 4);
             zip.erase(at[3], end - at[3]);
         }},
        {"a count of three for four records", [](std::string& zip, const std::vector<size_t>&, size_t end) {
             // The end record holds the count twice, for this disk and in total. Both are changed,
             // so they agree with each other and disagree with the directory.
             zip[end + 8] = 3;
             zip[end + 10] = 3;
         }},
        {"a count of five for four records", [](std::string& zip, const std::vector<size_t>&, size_t end) {
             zip[end + 8] = 5;
             zip[end + 10] = 5;
         }},
    };
    for (const Case& c : cases) {
        DeleteFolderTree(m_root.File(L"program").c_str());
        ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), RecordFile(MakeRecord("Halvenix", "1.0", "127.0.0.1"))));
        ASSERT_TRUE(WriteBytes(Program(L"old.txt"), "old"));
        ASSERT_TRUE(WriteBytes(Program(L"RuvoLIME.exe"), client));
        auto before = Snapshot(m_root.File(L"program"));
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, entries)) << c.name;
        std::string zip = ReadBytes(archive);
        std::vector<size_t> at;
        size_t end = 0;
        records(zip, at, end);
        ASSERT_EQ(4u, at.size()) << c.name;
        c.damage(zip, at, end);
        ASSERT_TRUE(WriteBytes(archive, zip));
        size_t logBefore = LauncherLog().size();
        InstallDialog install(archive, m_root.File(L"program"), L"", 0);
        EXPECT_EQ(0, install.Extract(archive, m_root.File(L"program"))) << c.name;
        EXPECT_TRUE(before == Snapshot(m_root.File(L"program"))) << c.name << ": the program folder changed";
        std::string log = LauncherLog().substr(logBefore);
        EXPECT_NE(std::string::npos, log.find("central directory")) << c.name << "\n" << log;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
    }
}

// Journals someone put into the launcher's folder: the start sets them
// aside and goes on; nothing outside the program folder changes, and no
// unsigned program comes into it.
TEST_F(Upgrade, APlantedJournalIsSetAsideAndActsOnNothing)
{
    std::wstring program = m_root.File(L"program");
    std::string unsignedExe = ReadBytes(InstallerFile(L"InstallerUnsigned.exe"));
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::string launcher = ReadBytes(InstallerFile(L"Installer.exe"));
    // Undone, these lines would remove the present record and put number 0 in its place, so slot0
    // decides which record the launcher would get.
    const std::vector<const wchar_t*> recordBack = {L"begin", L"aside\t0\tconfig\\Ruvo.dat", L"place\tconfig\\Ruvo.dat"};
    struct Case
    {
        const char* name;
        std::vector<const wchar_t*> lines;
        std::string slot0;  // what was moved aside as 0; an unsigned program when empty
        bool unsignedBrivant = false;  // an unsigned Brivant.exe stands in the program folder
    } cases[] = {
        {"a file and a program outside", {L"begin", L"place\t..\\victim\\secret.txt", L"aside\t0\t..\\victim\\dropped.exe"}, ""},
        {"a folder outside", {L"begin", L"folder\t..\\victim\\emptydir"}, ""},
        {"an unsigned client", {L"begin", L"aside\t0\tBrivant.exe"}, ""},
        {"a line of an unknown kind", {L"begin", L"aside\t0\told.txt", L"place\told.txt", L"undo\told.txt"}, ""},
        {"a record too short to read", recordBack, "0123456789"},
        {"a record whose product folder leads out", recordBack, RecordInFolder("..\\Evil")},
        {"a record naming the launcher", recordBack, RecordNaming("RuvoRun.exe")},
        {"a record naming an unsigned client", recordBack, RecordNaming("Brivant.exe"), true},
        {"the launcher placed new", {L"begin", L"place\tRuvoRun.exe"}, ""},
        {"the client placed new", {L"begin", L"place\tRuvoLIME.exe"}, ""},
        {"the record placed new", {L"begin", L"place\tconfig\\Ruvo.dat"}, ""},
    };
    for (const Case& c : cases) {
        DeleteFolderTree(program.c_str());
        DeleteFolderTree(m_root.File(L"victim").c_str());
        ASSERT_TRUE(WriteBytes(m_root.File(L"victim\\secret.txt"), "secret"));
        ASSERT_TRUE(CreateDirectoryW(m_root.File(L"victim\\emptydir").c_str(), nullptr));
        ASSERT_TRUE(WriteBytes(Program(L"old.txt"), "new"));
        ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), RecordNaming("")));
        ASSERT_TRUE(WriteBytes(Program(L"RuvoLIME.exe"), client));
        ASSERT_TRUE(WriteBytes(Program(L"RuvoRun.exe"), launcher));
        if (c.unsignedBrivant) {
            ASSERT_TRUE(WriteBytes(Program(L"Brivant.exe"), unsignedExe));
        }
        std::string slot0 = c.slot0.empty() ? unsignedExe : c.slot0;
        ASSERT_TRUE(WriteBytes(Program(L"RuvoRun.install\\0"), slot0));
        CSystemFileOps ops;
        for (const wchar_t* line : c.lines)
            ASSERT_TRUE(ops.AppendJournal(program + L"\\RuvoRun.install\\journal", line));
        // Taken with the journal and number 0 in place, so both can be compared with what arrives
        // in RuvoRun.refused.
        auto before = Snapshot(program);
        auto victim = Snapshot(m_root.File(L"victim"));
        size_t logBefore = LauncherLog().size();
        EXPECT_TRUE(RecoverInstall(nullptr, program)) << c.name;
        std::string log = LauncherLog().substr(logBefore);
        EXPECT_NE(std::string::npos, log.find("journal refused")) << c.name << "\n" << log;
        EXPECT_TRUE(victim == Snapshot(m_root.File(L"victim"))) << c.name << ": outside the program folder changed";
        EXPECT_FALSE(FileExists(m_root.File(L"victim\\dropped.exe"))) << c.name;
        // Brivant.exe is there only if the case put it there; number 0 must not have become it.
        EXPECT_EQ(c.unsignedBrivant, FileExists(Program(L"Brivant.exe"))) << c.name;
        // Set aside whole, for a person to look at; nothing else moved.
        auto after = Snapshot(program);
        EXPECT_EQ(before[L"RuvoRun.install\\journal"], after[L"RuvoRun.refused\\journal"]) << c.name;
        EXPECT_EQ(slot0, after[L"RuvoRun.refused\\0"]) << c.name;
        for (const auto& file : before) {
            // 15 is the length of RuvoRun.install, so this passes over the folder that was moved
            // and what lay in it; the rest must be unchanged.
            if (file.first.compare(0, 15, L"RuvoRun.install") != 0) {
                EXPECT_EQ(file.second, after[file.first]) << c.name << ": " << Narrow(file.first);
            }
        }
        EXPECT_FALSE(FileExists(Program(L"RuvoRun.install"))) << c.name;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
    }
}

// A file left in the launcher's folder, held by another program or not,
// is never moved into the program folder and blocks no later start.
TEST_F(Upgrade, ALeftoverInTheLaunchersFolderBlocksNothing)
{
    std::string record = RecordNaming("");
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::wstring program = m_root.File(L"program");
    std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
    for (bool held : {true, false}) {
        const char* name = held ? "held" : "not held";
        DeleteFolderTree(program.c_str());
        ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), RecordFile(MakeRecord("Halvenix", "1.0", "127.0.0.1"))));
        ASSERT_TRUE(WriteBytes(Program(L"old.txt"), "old"));
        ASSERT_TRUE(WriteBytes(Program(L"RuvoLIME.exe"), client));
        // An install numbers the files it moves aside from 0. Were the leftover taken for such a
        // file, a roll-back would put it back as old.txt, which the check for "leftover" below
        // would show.
        ASSERT_TRUE(WriteBytes(Program(L"RuvoRun.install\\0"), "leftover"));
        CHandle holder;
        if (held) {
            // The handle shares reading alone, so the install cannot clear its folder and gives up
            // with the program folder unchanged; without the handle the leftover goes and the
            // install goes in.
            holder.Attach(CreateFileW(Program(L"RuvoRun.install\\0").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(holder.IsValid());
        }
        auto before = Snapshot(program);
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, {{"config/Ruvo.dat", record}, {"old.txt", "new"}}));
        InstallDialog install(archive, program, L"", 0);
        int result = install.Extract(archive, program);
        // Released before the second install, which has to succeed in both rounds.
        holder.Close();
        EXPECT_TRUE(g_boxes.empty()) << name;
        if (held) {
            EXPECT_EQ(0, result) << name;
            EXPECT_TRUE(before == Snapshot(program)) << name << ": the program folder changed";
        } else {
            EXPECT_EQ(1, result) << name << "\n" << LauncherLog();
            EXPECT_EQ("new", ReadBytes(Program(L"old.txt"))) << name;
        }
        EXPECT_NE("leftover", ReadBytes(Program(L"old.txt"))) << name;
        EXPECT_FALSE(FileExists(Program(L"RuvoRun.install\\journal"))) << name;
        // The next start finds nothing to finish, and the next install goes in.
        EXPECT_TRUE(RecoverInstall(nullptr, program)) << name;
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, {{"config/Ruvo.dat", record}, {"old.txt", "newer"}}));
        InstallDialog again(archive, program, L"", 0);
        EXPECT_EQ(1, again.Extract(archive, program)) << name;
        EXPECT_EQ("newer", ReadBytes(Program(L"old.txt"))) << name;
        EXPECT_FALSE(FileExists(Program(L"RuvoRun.install"))) << name;
        EXPECT_TRUE(g_boxes.empty()) << name;
    }
}

// A journal that holds no whole line, or is not text as an install writes
// it, is set aside like a planted one, without a crash, and the next install
// goes in. Among them: the journal of a real install cut at each byte of its
// first two lines, as a kill at its creation or at its first writes leaves it.
TEST_F(Upgrade, AJournalThatIsNotWholeTextIsSetAsideAndTheNextInstallGoesIn)
{
    std::wstring program = m_root.File(L"program");
    std::string record = RecordNaming("");
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
    auto prepare = [&] {
        DeleteFolderTree(program.c_str());
        WriteBytes(Program(L"config\\Ruvo.dat"), record);
        WriteBytes(Program(L"RuvoLIME.exe"), client);
        WriteBytes(Program(L"old.txt"), "old");
    };

    // The journal a real install writes, kept as it was before its removal.
    struct KeepJournal : CSystemFileOps
    {
        std::string bytes;
        bool RemoveFile(const std::wstring& path) override
        {
            // Reads the journal at the last moment before it is removed, when it holds the lines
            // of the whole install. 8 is the length of \journal with its backslash; the base class
            // then removes the file as usual.
            if (path.size() > 8 && path.compare(path.size() - 8, 8, L"\\journal") == 0)
                bytes = ReadBytes(path);
            return CSystemFileOps::RemoveFile(path);
        }
    } keep;
    prepare();
    std::wstring staging = m_root.File(L"staging");
    ASSERT_TRUE(WriteBytes(staging + L"\\1", "new"));
    ASSERT_TRUE(InstallMover(keep, program).Install({}, {{staging + L"\\1", L"old.txt"}}, L"config\\Ruvo.dat").installed);
    // wchar_t has 2 bytes on Windows, so this gives the UTF-16 bytes in the order the journal is
    // written in.
    auto wide = [](const std::wstring& text) { return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2); };
    // Until the end of the second line nothing was moved: the first is
    // "begin", the second names the file moved aside next.
    std::string firstLines = wide(L"begin\n") + wide(L"aside\t0\told.txt\n");
    // Guards the cuts below: if the journal began differently, they would not be states that a
    // killed install leaves.
    ASSERT_EQ(firstLines, keep.bytes.substr(0, firstLines.size()));

    std::vector<std::pair<std::string, std::string>> journals = {
        {"UTF-8", "begin\nplace\told.txt\n"},
        {"UTF-16BE", std::string("\0b\0e\0g\0i\0n\0\n\0p\0l\0a\0c\0e\0\t\0o\0l\0d\0.\0t\0x\0t\0\n", 42)},
        {"larger than an install writes", wide(L"begin\n") + std::string(4u << 20, 'x') + wide(L"\n")},
    };
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(70);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = char(random());
    journals.emplace_back("random bytes", noise);
    for (size_t cut = 0; cut <= firstLines.size(); ++cut)
        journals.emplace_back("cut at byte " + std::to_string(cut), keep.bytes.substr(0, cut));

    for (const auto& journal : journals) {
        const std::string& name = journal.first;
        prepare();
        auto before = Snapshot(program);
        ASSERT_TRUE(WriteBytes(Program(L"RuvoRun.install\\journal"), journal.second)) << name;
        EXPECT_TRUE(RecoverInstall(nullptr, program)) << name;
        auto after = Snapshot(program);
        // Takes what was set aside out of the second snapshot, since it is new by design. The
        // iterator goes on from what erase returns, because the erased one is no longer valid.
        for (auto at = after.begin(); at != after.end();)
            at = at->first.compare(0, 15, L"RuvoRun.refused") == 0 ? after.erase(at) : std::next(at);
        EXPECT_TRUE(before == after) << name << ": the program folder changed";
        EXPECT_FALSE(FileExists(Program(L"RuvoRun.install\\journal"))) << name;
        EXPECT_TRUE(g_boxes.empty()) << name;

        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, {{"config/Ruvo.dat", record}, {"old.txt", "new"}}));
        InstallDialog install(archive, program, L"", 0);
        EXPECT_EQ(1, install.Extract(archive, program)) << name << "\n" << LauncherLog();
        EXPECT_EQ("new", ReadBytes(Program(L"old.txt"))) << name;
    }
}

// A link, as the launcher's folders or below them, to a folder outside: no
// start and no install enters it, empties it or moves what it points to. A
// link that the system cannot remove as a link (Wine) keeps an install out
// of the folder it stands for until it is gone; in RuvoRun.refused it keeps
// nothing out.
TEST_F(Upgrade, ALinkInTheLaunchersFoldersLeavesWhatItPointsToAsItWas)
{
    std::wstring program = m_root.File(L"program");
    std::wstring outside = m_root.File(L"outside");
    std::string record = RecordNaming("");
    std::string client = ReadBytes(ProgramFolder() + L"\\tests\\RuvoLIME.exe");
    std::wstring archive = m_root.File(L"appdata\\Halvenix\\Upgrade\\pack.zip");
    struct Case
    {
        const char* name;
        const wchar_t* link;    // below the program folder
        bool toFile;            // the link points to the file outside\journal, else to the folder
        bool plantedJournal;    // a journal to refuse stands in RuvoRun.install
        bool blocksWhileThere;  // an install into a folder that holds the link waits for it to go
    } cases[] = {
        {"RuvoRun.install", L"RuvoRun.install", false, false, true},
        {"a folder below RuvoRun.install", L"RuvoRun.install\\sub", false, false, true},
        {"a file below RuvoRun.install", L"RuvoRun.install\\0", true, false, true},
        {"RuvoRun.refused", L"RuvoRun.refused", false, true, false},
        {"a folder below RuvoRun.refused", L"RuvoRun.refused\\sub", false, true, false},
    };
    auto run = [&](const std::string& command) {
        return testsupport::RunUnixCommand(command, m_root.File(L"unix.result"), 20000);
    };
    // Quoted for the shell, so a space in the scratch path does not split it.
    auto unix = [](const std::wstring& path) { return "'" + testsupport::UnixPath(path) + "'"; };
    for (const Case& c : cases) {
        // A link of the case before goes as the host removes it.
        ASSERT_EQ(0, run("rm -rf " + unix(program) + " " + unix(outside))) << c.name;
        ASSERT_TRUE(WriteBytes(Program(L"config\\Ruvo.dat"), record));
        ASSERT_TRUE(WriteBytes(Program(L"RuvoLIME.exe"), client));
        ASSERT_TRUE(WriteBytes(Program(L"old.txt"), "old"));
        // What a link into the launcher's folder would find: a journal, files
        // under the numbers it moves aside, a folder.
        ASSERT_TRUE(WriteBytes(outside + L"\\0", "kept"));
        ASSERT_TRUE(WriteBytes(outside + L"\\sub\\x.txt", "kept too"));
        CSystemFileOps ops;
        // Through the link this reads as the journal of an install that stopped part way: undoing
        // it would delete old.txt and move 0 away from the folder outside.
        for (const wchar_t* line : {L"begin", L"aside\t0\told.txt", L"place\told.txt"})
            ASSERT_TRUE(ops.AppendJournal(outside + L"\\journal", line));
        std::wstring link = program + L"\\" + c.link;
        std::wstring parent = link.substr(0, link.find_last_of(L'\\'));
        ASSERT_TRUE(CreateDirectoryTree(parent.c_str()));
        if (c.plantedJournal) {
            ASSERT_TRUE(CreateDirectoryTree(Program(L"RuvoRun.install").c_str()));
            // A line of a kind no install writes, so the start refuses the journal and has to put
            // it into RuvoRun.refused, which is the link or holds it.
            ASSERT_TRUE(ops.AppendJournal(Program(L"RuvoRun.install\\journal"), L"undo\tall"));
        }
        std::wstring target = c.toFile ? outside + L"\\journal" : outside;
        std::wstring leaf = link.substr(parent.size() + 1);
        ASSERT_EQ(0, run("ln -s " + unix(target) + " " + unix(parent) + "/" + std::string(leaf.begin(), leaf.end())))
            << c.name;
        // If the system showed the link as a plain folder or file, the checks below would prove
        // nothing about links.
        ASSERT_TRUE(IsLinkPath(link.c_str())) << c.name;
        auto kept = Snapshot(outside);
        // These are 0, journal, sub and sub\x.txt; an empty snapshot would make the later
        // comparisons pass without meaning.
        ASSERT_EQ(4u, kept.size());

        size_t logBefore = LauncherLog().size();
        EXPECT_TRUE(RecoverInstall(nullptr, program)) << c.name;
        EXPECT_TRUE(kept == Snapshot(outside)) << c.name << ": the start changed the folder outside";
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, {{"config/Ruvo.dat", record}, {"old.txt", "new"}}));
        int installed = InstallDialog(archive, program, L"", 0).Extract(archive, program);
        std::string log = LauncherLog().substr(logBefore);
        EXPECT_TRUE(kept == Snapshot(outside)) << c.name << ": the install changed the folder outside\n" << log;
        EXPECT_TRUE(g_boxes.empty()) << c.name;
        // Two ways lead to a finished install: the link has been removed on the way, or it belongs
        // to RuvoRun.refused, where it keeps nothing out.
        if (!IsLinkPath(link.c_str()) || !c.blocksWhileThere) {
            EXPECT_EQ(1, installed) << c.name << "\n" << log;
            EXPECT_EQ("new", ReadBytes(Program(L"old.txt"))) << c.name;
            continue;
        }
        // The system keeps the link: the install waits, and goes in once a
        // person has removed it.
        EXPECT_EQ(0, installed) << c.name;
        EXPECT_EQ("old", ReadBytes(Program(L"old.txt"))) << c.name;
        ASSERT_EQ(0, run("rm " + unix(link))) << c.name;
        ASSERT_TRUE(PrepareUpgradeFolder());
        ASSERT_TRUE(WriteZip(archive, {{"config/Ruvo.dat", record}, {"old.txt", "new"}}));
        EXPECT_EQ(1, InstallDialog(archive, program, L"", 0).Extract(archive, program)) << c.name << "\n" << LauncherLog();
        EXPECT_EQ("new", ReadBytes(Program(L"old.txt"))) << c.name;
        EXPECT_TRUE(kept == Snapshot(outside)) << c.name;
    }
    // The host removes the last case's link too, so the clean-up of the scratch folder meets none.
    run("rm -rf " + unix(program) + " " + unix(outside));
}
