// The product record, the launcher's settings and its folders, log and
// progress bar.
#include <gtest/gtest.h>

#include "foundation/PathUtils.h"
#include "launcher/LauncherTestSupport.h"
#include "launcher/PercentProgressCtrl.h"

using namespace launcher_test;

namespace {

class LauncherRecord : public ::testing::Test
{
protected:
    // Folders, settings and launch arguments are process-wide statics, so UseFolders resets them
    // here; otherwise a test would start with the values the one before it left.
    LauncherRecord() : m_root(L"launcherrecord") { UseFolders(m_root); }

    std::wstring Installed() const { return m_root.File(L"program\\config\\Ruvo.dat"); }
    std::wstring UserCopy(const char* folder = "Halvenix") const
    {
        // Widens the name character by character, which holds for plain ASCII names.
        return m_root.File(L"appdata\\" + std::wstring(folder, folder + strlen(folder)) + L"\\config\\Ruvo.dat");
    }

    ScratchFolder m_root;
};

}  // namespace

TEST_F(LauncherRecord, ReadNeedsTheWholeRecordAfterOffset465)
{
    ProductRecord written = MakeRecord("Halvenix", "1.0", "10.0.0.1");
    // No tail, so the file ends with the record: 465 + 1,700 = 2,165 bytes. One byte less still
    // opens and seeks, but ReadFile then delivers 1,699 bytes and the count check in
    // ReadProductRecord refuses them.
    std::string whole = RecordFile(written, 0);
    struct Case
    {
        const char* name;
        size_t size;
        int result;
    } cases[] = {
        {"exactly offset plus record", whole.size(), 1},
        {"one byte short", whole.size() - 1, 0},
        {"header only", ProductRecord::FileOffset, 0},
        {"empty", 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(Installed(), whole.substr(0, c.size))) << c.name;
        ProductRecord read;
        EXPECT_EQ(c.result, ReadProductRecord(Installed().c_str(), read)) << c.name;
    }
    // No file at all: OPEN_EXISTING fails, and the result is the same 0 as for a short file.
    ProductRecord missing;
    EXPECT_EQ(0, ReadProductRecord((m_root.File(L"none.dat")).c_str(), missing));
}

TEST_F(LauncherRecord, FieldsSitAtTheirOffsetsAndWritingKeepsTheRestOfTheFile)
{
    ProductRecord record = MakeRecord("Halvenix", "3.4.5", "10.0.0.1");
    record.SetText(ProductRecord::SecondServerIP, "10.0.0.2");
    record.SetText(ProductRecord::MainProgram, "Client.exe");
    record.SetEditionKind(3);
    record.SetMainPort(7090);
    const unsigned char* b = record.Bytes();
    // Each length counts the terminating zero, here 8 letters + 1, so a longer text with the same
    // beginning would not pass.
    EXPECT_EQ(0, memcmp(b + 68, "Halvenix", 9));
    EXPECT_EQ(0, memcmp(b + 260, "10.0.0.1", 9));
    EXPECT_EQ(0, memcmp(b + 388, "3.4.5", 6));
    EXPECT_EQ(0, memcmp(b + 968, "10.0.0.2", 9));
    EXPECT_EQ(0, memcmp(b + 1108, "2.1", 4));
    EXPECT_EQ(0, memcmp(b + 1244, "Client.exe", 11));
    EXPECT_EQ(3, b[216]);
    // The port is stored low byte first: 7090 is 0x1BB2, so 0xB2 sits at 1692 and 0x1B at 1693.
    EXPECT_EQ(7090 & 0xFF, b[1692]);
    EXPECT_EQ(7090 >> 8, b[1693]);

    // A text that fills its span has no terminator; one more byte does not fit.
    EXPECT_TRUE(record.SetText(ProductRecord::ServerIP, std::string(127, 'a')));
    EXPECT_FALSE(record.SetText(ProductRecord::ServerIP, std::string(128, 'b')));
    // The refused text must leave the field as it was, not cut short or half written.
    EXPECT_EQ(std::string(127, 'a'), record.GetText(ProductRecord::ServerIP));
    // The version starts at 388, right behind the address's 128 bytes from 260, so an address
    // written too far would show here first.
    EXPECT_EQ("3.4.5", record.GetText(ProductRecord::InstalledVersion));

    // The file starts with an empty record between its 465 leading bytes and a 40-byte tail. After
    // the write the record alone may differ, since the installer's bytes on both sides are not the
    // launcher's to change.
    ASSERT_TRUE(WriteBytes(Installed(), RecordFile(ProductRecord(), 40)));
    WriteProductRecord(Installed().c_str(), record);
    EXPECT_EQ(RecordFile(record, 40).substr(0, ProductRecord::FileOffset + ProductRecord::Size) +
                  std::string(40, 'T'),
              ReadBytes(Installed()));
    // Writing never creates a file.
    WriteProductRecord((m_root.File(L"new.dat")).c_str(), record);
    EXPECT_FALSE(FileExists(m_root.File(L"new.dat")));
}

TEST_F(LauncherRecord, FirstRunCopiesTheRecordAndFillsTheSettings)
{
    ProductRecord record = MakeRecord("Halvenix", "1.0", "10.0.0.1");
    record.SetText(ProductRecord::SecondServerIP, "10.0.0.2");
    ASSERT_TRUE(WriteBytes(Installed(), RecordFile(record)));

    // No user copy exists yet, so SyncUserRecord has to make the folder and copy the whole file,
    // leading bytes and tail included.
    ASSERT_EQ(1, LoadLauncherSettings());
    EXPECT_EQ(ReadBytes(Installed()), ReadBytes(UserCopy()));
    const LauncherSettings& s = Settings();
    // The title is put together from two fields, DisplayName and TitleVersion, and not from the
    // installed version 1.0.
    EXPECT_STREQ(L"Halvenix V2.1", s.title);
    EXPECT_STREQ(L"Halvenix", s.productFolder);
    EXPECT_STREQ(L"1.0", s.installedVersion);
    EXPECT_STREQ(L"10.0.0.1", s.serverAddress);
    EXPECT_STREQ(L"10.0.0.2", s.secondServerAddress);
    EXPECT_EQ(7084, s.mainPort);                   // stored 0
    EXPECT_STREQ(L"RuvoLIME.exe", s.mainProgram);  // stored empty
}

TEST_F(LauncherRecord, ANewerCopyKeepsItsAddressAnOlderOneIsReplaced)
{
    ASSERT_TRUE(WriteBytes(Installed(), RecordFile(MakeRecord("Halvenix", "1.0", "10.0.0.1"))));
    ASSERT_EQ(1, LoadLauncherSettings());
    Settings().serverAddress = L"10.9.9.9";
    ASSERT_EQ(1, SaveServerAddress());

    struct Case
    {
        const char* name;
        LONGLONG copyAge;  // seconds relative to the installed record
        const wchar_t* address;
    } cases[] = {
        {"copy newer than the installed record", +60, L"10.9.9.9"},
        {"copy as old as the installed record", 0, L"10.9.9.9"},
        {"copy older than the installed record", -60, L"10.0.0.1"},
    };
    for (const Case& c : cases) {
        // Every case first puts the user's address back into the copy, because a load may have
        // replaced the file. The load then overwrites the setting, so the address compared below
        // comes from the file and not from this line.
        Settings().serverAddress = L"10.9.9.9";
        ASSERT_EQ(1, SaveServerAddress());
        // The times are set after the save, which itself changes the copy's last-write time. The
        // installed record goes first: each call reads the clock anew, so in the case with age 0
        // the copy cannot come out a second older when the clock ticks between the two calls.
        SetFileTimeSeconds(Installed(), 0);
        SetFileTimeSeconds(UserCopy(), c.copyAge);
        ASSERT_EQ(1, LoadLauncherSettings()) << c.name;
        EXPECT_STREQ(c.address, Settings().serverAddress) << c.name;
    }
}

TEST_F(LauncherRecord, LaunchedModeTakesTheCommandLineButStillNeedsTheCopy)
{
    ProductRecord record = MakeRecord("Halvenix", "1.0", "10.0.0.1");
    record.SetMainPort(7090);
    // The record lies beside the client and not in the launcher's program folder, because launched
    // mode looks for it in the folder of programPath.
    std::wstring clientFolder = m_root.File(L"client");
    ASSERT_TRUE(WriteBytes(clientFolder + L"\\config\\Ruvo.dat", RecordFile(record)));
    LaunchArgs& args = LaunchArguments();
    args.launched = 1;
    args.programPath = CStringW((clientFolder + L"\\Brivant.exe").c_str());
    args.serverAddress = L"10.0.0.5";

    ASSERT_EQ(1, LoadLauncherSettings());
    EXPECT_STREQ(L"Brivant.exe", Settings().mainProgram);
    EXPECT_STREQ(L"10.0.0.5", Settings().serverAddress);
    EXPECT_STREQ(L"10.0.0.5", Settings().secondServerAddress);
    // The record holds 7090, but launched mode takes the default port.
    EXPECT_EQ(7084, Settings().mainPort);

    // The copy is read although none of its values is used.
    ASSERT_TRUE(WriteBytes(UserCopy(), "short"));
    // A newer time keeps SyncUserRecord from replacing the damaged copy with the good installed
    // record, which would make the load succeed.
    SetFileTimeSeconds(UserCopy(), +60);
    EXPECT_EQ(0, LoadLauncherSettings());
}

TEST_F(LauncherRecord, AProductFolderThatLeavesTheUserFoldersIsRefused)
{
    // Names that are empty, climb or lead to another folder, hold a separator, drive or control
    // character, end in a dot or space, which Windows drops, or stand for a device.
    const char* refused[] = {"", ".", "..", "..\\..", "a\\b", "a/b", "C:x", "a..b", "\\Halvenix",
                             "Halvenix.", "Halvenix ", "CON", "nul.txt", "Halve\tnix"};
    for (const char* folder : refused) {
        ASSERT_TRUE(WriteBytes(Installed(), RecordFile(MakeRecord(folder, "1.0", "10.0.0.1"))));
        // Starts each case with an empty product folder, so that the check below shows that
        // ReadInstalledRecord refused the name before it stored anything.
        Settings() = LauncherSettings();
        EXPECT_EQ(0, LoadLauncherSettings()) << folder;
        EXPECT_STREQ(L"", Settings().productFolder) << folder;
    }
    // An empty name or "." would have put the copy's config folder straight into the application
    // data folder. The refusal has to come before SyncUserRecord creates folders.
    EXPECT_FALSE(FileExists(m_root.File(L"appdata\\config")));
}

TEST_F(LauncherRecord, OnlyAProgramOfTheProductOtherThanTheLauncherIsTakenForTheClient)
{
    // Two client names pass, whatever their case. Refused are scripts and other file types, other
    // programs, the launcher itself in any case, paths, a device name, a stream name, a short 8.3
    // name, and names with a trailing dot, space or control character.
    struct Case
    {
        const char* client;
        bool taken;
    } cases[] = {
        {"RuvoLIME.exe", true}, {"BRIVANT.EXE", true},     {"start.cmd", false},     {"client.bat", false},
        {"Client.exe", false},  {"RuvoRun.exe", false},    {"ruvorun.EXE", false},   {"Installer.exe", false},
        {"client.scr", false},  {"client.com", false},     {"client.pif", false},    {"client.lnk", false},
        {".exe", false},        {"client.exe.", false},    {"client.exe ", false},   {"bin\\client.exe", false},
        {"..\\client.exe", false}, {"C:\\client.exe", false}, {"\\\\host\\c.exe", false}, {"nul.exe", false},
        {"client.exe:x", false}, {"CLIENT~1.EXE", false}, {"client\x01.exe", false},
    };
    for (const Case& c : cases) {
        ProductRecord record = MakeRecord("Halvenix", "1.0", "10.0.0.1");
        record.SetText(ProductRecord::MainProgram, c.client);
        ASSERT_TRUE(WriteBytes(Installed(), RecordFile(record)));
        // Without this the copy of the case before, written within the same second, could count as
        // recent enough and be kept, and the load would judge the previous client name.
        DeleteFileW(UserCopy().c_str());
        EXPECT_EQ(c.taken ? 1 : 0, LoadLauncherSettings()) << c.client;
    }
    // In launched mode the command line names the client.
    ASSERT_TRUE(WriteBytes(Installed(), RecordFile(MakeRecord("Halvenix", "1.0", "10.0.0.1"))));
    LaunchArgs& args = LaunchArguments();
    args.launched = 1;
    // The path stays in the program folder, so the installed record is found and the client's file
    // name alone decides the result.
    args.programPath = CStringW(m_root.File(L"program\\start.cmd").c_str());
    EXPECT_EQ(0, LoadLauncherSettings());
    args.programPath = CStringW(m_root.File(L"program\\RuvoRun.exe").c_str());
    EXPECT_EQ(0, LoadLauncherSettings());
    args.programPath = CStringW(m_root.File(L"program\\Brivant.exe").c_str());
    EXPECT_EQ(1, LoadLauncherSettings());
}

TEST_F(LauncherRecord, AnAddressThatDoesNotFitItsFieldIsNotSaved)
{
    ASSERT_TRUE(WriteBytes(Installed(), RecordFile(MakeRecord("Halvenix", "1.0", "10.0.0.1"))));
    ASSERT_EQ(1, LoadLauncherSettings());
    // 128 characters are one more than the address field takes. SaveServerAddress returns before
    // it writes, so the copy keeps both its address and its version.
    Settings().serverAddress = CStringW(std::wstring(128, L'x').c_str());
    EXPECT_EQ(0, SaveServerAddress());
    ProductRecord copy;
    ASSERT_EQ(1, ReadProductRecord(UserCopy().c_str(), copy));
    EXPECT_EQ("10.0.0.1", copy.GetText(ProductRecord::ServerIP));
    EXPECT_EQ("1.0", copy.GetText(ProductRecord::InstalledVersion));
}

TEST_F(LauncherRecord, TreeDeleteRemovesReadOnlyFilesInSubfolders)
{
    std::wstring tree = m_root.File(L"tree");
    ASSERT_TRUE(WriteBytes(tree + L"\\a.txt", "a"));
    ASSERT_TRUE(WriteBytes(tree + L"\\sub\\deeper\\b.dll", "b"));
    // DeleteFileW refuses a read-only file, so a plain delete would leave b.dll and with it the
    // folders above it.
    SetFileAttributesW((tree + L"\\sub\\deeper\\b.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(1, DeleteFolderTree(tree.c_str()));
    EXPECT_FALSE(FileExists(tree));
    EXPECT_EQ(0, DeleteFolderTree(tree.c_str()));  // nothing there
}

namespace {

// The log takes its clock as a plain function, which can carry no state, so the time it reports is
// kept in a global.
SYSTEMTIME g_clock;
void TestClock(SYSTEMTIME* now) { *now = g_clock; }

}  // namespace

TEST_F(LauncherRecord, LogLinesGoToOneFileADay)
{
    // The log's folder is named after the product folder, which the fixture leaves empty and no
    // load fills in this test.
    Settings().productFolder = L"Halvenix";
    SetLogClock(TestClock);
    // The third value of a SYSTEMTIME is the day of the week: 5 is Friday, then comes the 16th.
    // The next time set is three seconds later but past midnight, so its line belongs in a new
    // file.
    g_clock = SYSTEMTIME{2015, 1, 5, 16, 23, 59, 58, 0};
    WriteLauncherLog(L"SERVER IP %d => %s", 0, L"10.0.0.1");
    WriteLauncherLog(L"second");
    g_clock = SYSTEMTIME{2015, 1, 6, 17, 0, 0, 1, 0};
    WriteLauncherLog(L"next day");
    // Takes the test's clock out again, as the hook outlives this test.
    SetLogClock(nullptr);

    std::wstring folder = m_root.File(L"documents\\Halvenix\\Log");
    EXPECT_EQ("Main - [2015/01/16, 23:59:58] [RUVORUN] SERVER IP 0 => 10.0.0.1\r\n"
              "Main - [2015/01/16, 23:59:58] [RUVORUN] second\r\n",
              ReadBytes(folder + L"\\RUVORUN_20150116.log"));
    EXPECT_EQ("Main - [2015/01/17, 00:00:01] [RUVORUN] next day\r\n", ReadBytes(folder + L"\\RUVORUN_20150117.log"));
}

TEST(PercentProgress, TextAndFillFollowThePosition)
{
    // The text is the share of upper with two decimals, the fill the same share of the width in
    // whole pixels: 3 of 4 gives 75.00 % and 150 of 200, 1 of 3 gives 33.33 % and 33 of 100. With
    // upper 0 there is nothing to divide by.
    struct Case
    {
        int position, lower, upper, width;
        const wchar_t* text;
        int fill;
    } cases[] = {
        {3, 0, 4, 200, L"75.00 %", 150},
        {0, 0, 4, 200, L"0.00 %", 0},
        {1, 0, 3, 100, L"33.33 %", 33},
        {5, 0, 0, 100, L"0.00 %", 0},  // no range: nothing to fill
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.text, CPercentProgressCtrl::PositionText(c.position, c.upper)) << c.text;
        EXPECT_EQ(c.fill, CPercentProgressCtrl::FillWidth(c.position, c.lower, c.upper, c.width)) << c.text;
    }
}

TEST(PercentProgress, SetPosUpdatesTheWindowText)
{
    CPercentProgressCtrl bar;
    EXPECT_EQ(-1, bar.SetPos(1));  // no window yet
    // Off the screen: tests running beside this one read pixels there.
    RECT rect = {-1000, -1000, -800, -980};
    // The window is 200 pixels wide, from -1000 to -800, and a popup without a border, so position
    // 3 of 4 must fill 150 pixels.
    ASSERT_TRUE(bar.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, rect, nullptr, 0));
    bar.ShowWithRange(4);
    EXPECT_EQ(0, bar.SetPos(3));
    wchar_t text[32] = {};
    ::GetWindowTextW(bar.m_hWnd, text, 32);
    EXPECT_STREQ(L"75.00 %", text);
    EXPECT_EQ(150, bar.GetFillWidth());
    bar.DestroyWindow();
}
