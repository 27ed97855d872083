// Logger.dll through the suite's binding, and its exports called directly.
// The test executable runs from build/bin/tests; Logger.dll is in the
// program folder build/bin above it.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/LoggerBinding.h"
#include "interfaces/logger.h"
#include "testsupport/TestFolders.h"

namespace {

// Writes log lines through the binding or the library's own exports, then reads the resulting file
// back as bytes and splits it into records to compare. The fixture gives a test a scratch folder,
// points the environment variable at a file in it and loads the library; a test that needs the
// dated file, or no library, first undoes that part. The loaded handle g_hLogger and the
// environment variable belong to the whole process, so the fixture clears both after the test.
// ReadLines, ParseRecord and Texts form the path from file to comparison.
const wchar_t EnvironmentName[] = L"OUTSIDE_LOGGER_FILE";

using testsupport::FileExists;
using testsupport::ProgramFolder;

// The lines of a log file; a final line without "\r\n" counts as one too,
// so that a cut record shows up as a wrong line.
std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::string bytes = testsupport::ReadBytes(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // Only the pair "\r\n" ends a line, so a lone '\n' stays visible inside the text. "a\r\nb"
        // gives "a" and "b<no line end>".
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        // Steps over both bytes of the line end. After a final "\r\n" start equals the size, so no
        // empty last line is added.
        start = end + 2;
    }
    return lines;
}

// The fields are kept as the text between the bars, not converted, so a wrong number format also
// fails a comparison.
struct Record
{
    std::string time, level, thread, text;
};

// "time|level|thread id|text"; the text may itself hold '|'.
bool ParseRecord(const std::string& line, Record& record)
{
    // A failed search is passed on as npos instead of searching on, because npos + 1 wraps to 0
    // and would start again at the front of the line. For "10:00|0|42|a|b" the bars are at 5, 7
    // and 10, which gives level "0", thread "42" and text "a|b".
    size_t first = line.find('|');
    size_t second = first == std::string::npos ? first : line.find('|', first + 1);
    size_t third = second == std::string::npos ? second : line.find('|', second + 1);
    if (third == std::string::npos)
        return false;
    record.time = line.substr(0, first);
    record.level = line.substr(first + 1, second - first - 1);
    record.thread = line.substr(second + 1, third - second - 1);
    record.text = line.substr(third + 1);
    return true;
}

// A line that does not parse stays in the result with a marker, so it fails the comparison instead
// of vanishing from the count.
std::vector<std::string> Texts(const std::wstring& path)
{
    std::vector<std::string> texts;
    for (const std::string& line : ReadLines(path)) {
        Record record;
        texts.push_back(ParseRecord(line, record) ? record.text : "<not a record> " + line);
    }
    return texts;
}

// Decimal, as the library prints the id with %lu. It must be called on the thread that writes the
// line.
std::string CurrentThreadText()
{
    return std::to_string(GetCurrentThreadId());
}

// Repeats the name pattern of the library: 5 March 2024 gives "Logger_20240305.log". The two
// patterns must change together.
std::wstring DatedFileName(const SYSTEMTIME& day)
{
    wchar_t name[32];
    _snwprintf(name, 32, L"Logger_%04u%02u%02u.log", day.wYear, day.wMonth, day.wDay);
    // _snwprintf writes no terminator when the text fills the buffer.
    name[31] = L'\0';
    return name;
}

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(m_folder));
        m_file = m_folder + L"\\lines.log";
        // The library runs in this process and asks for the variable at each record, so setting it
        // here is enough.
        SetEnvironmentVariableW(EnvironmentName, m_file.c_str());
        ASSERT_TRUE(LoadLoggerLibrary(ProgramFolder().c_str()))
            << "Logger.dll is missing from the program folder";
    }

    void TearDown() override
    {
        // Also runs after tests that have already freed the library, so the handle may be null
        // here.
        FreeLoggerLibrary();
        // A null value removes the variable, so the next test does not inherit this file name.
        SetEnvironmentVariableW(EnvironmentName, nullptr);
    }

    std::vector<std::wstring> FilesInFolder() const { return testsupport::FilesIn(m_folder); }

    testsupport::ScratchFolder m_scratch{L"logger-test"};  // removed with its files after each test
    // Must stay below m_scratch: members are initialised in the order of declaration, and this one
    // asks m_scratch for its path.
    const std::wstring m_folder = m_scratch.Path();
    std::wstring m_file;  // the file OUTSIDE_LOGGER_FILE names
};

TEST_F(LoggerTest, BindingLinesCarryLevelThreadAndText)
{
    LogWriteln(0, L"CTLVideoConfenceApp load");
    LogWriteln(1, L"ConfJoin error : wait time = %d", 20000);
    LogWrite(0, L"%s = %s", L"StartCaptureH264", L"The device is not ready.");

    std::vector<std::string> lines = ReadLines(m_file);
    // Has to stop the test on a mismatch, since the loop below indexes two arrays of three with
    // the line number.
    ASSERT_EQ(3u, lines.size());
    const char* levels[] = {"0", "1", "0"};
    const char* texts[] = {"CTLVideoConfenceApp load", "ConfJoin error : wait time = 20000",
                           "StartCaptureH264 = The device is not ready."};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        Record record;
        ASSERT_TRUE(ParseRecord(lines[i], record));
        EXPECT_EQ(levels[i], record.level);
        EXPECT_EQ(CurrentThreadText(), record.thread);
        EXPECT_EQ(texts[i], record.text);
        // "YYYY-MM-DD hh:mm:ss.mmm"
        ASSERT_EQ(23u, record.time.size());
        // The time itself cannot be predicted, so only its length and three separators are
        // checked: 10 characters of date, a space, 8 of time, then the dot at index 19 and 3
        // digits make 23.
        EXPECT_EQ('-', record.time[4]);
        EXPECT_EQ(' ', record.time[10]);
        EXPECT_EQ('.', record.time[19]);
    }
}

struct FormatCase
{
    const char* name;
    // The case makes the call itself, because the number and types of the variadic arguments
    // differ from case to case.
    void (*write)(Logger_WritelnFn write);
    const char* expected;  // UTF-8 bytes of the text part of the record
};

// Each row must yield exactly one record, as results are matched to rows by index. In the row with
// inner line breaks each '\r' and '\n' becomes its own space, so "a\r\nb" turns into "a", two
// spaces and "b".
const FormatCase formatCases[] = {
    {"decimal argument",
     [](Logger_WritelnFn w) { w(0, L"Data Overflow ==> Size : %d,", 70000); },
     "Data Overflow ==> Size : 70000,"},
    {"lower-case hex argument",
     [](Logger_WritelnFn w) { w(0, L"waveInProc WIM_OPEN : hwi=%x", 0xbeefu); },
     "waveInProc WIM_OPEN : hwi=beef"},
    {"%s takes a wide Korean string, not a narrow one",
     [](Logger_WritelnFn w) { w(0, L"%s = %s", L"서버", L"커멘드"); },
     "\xEC\x84\x9C\xEB\xB2\x84 = \xEC\xBB\xA4\xEB\xA9\x98\xEB\x93\x9C"},
    {"%hs takes a narrow string, not a wide one",
     [](Logger_WritelnFn w) { w(0, L"login %hs from %hs", "user01", "192.168.0.10"); },
     "login user01 from 192.168.0.10"},
    {"Korean in the format itself",
     [](Logger_WritelnFn w) { w(0, L"(1)서버 커멘드 => Main : %d", 9); },
     "(1)\xEC\x84\x9C\xEB\xB2\x84 \xEC\xBB\xA4\xEB\xA9\x98\xEB\x93\x9C => Main : 9"},
    {"character beyond the BMP is one UTF-8 sequence, not two halves",
     [](Logger_WritelnFn w) { w(0, L"smile %s", L"\U0001F600"); },
     "smile \xF0\x9F\x98\x80"},
    {"ellipsis in the format",
     [](Logger_WritelnFn w) { w(0, L"Reset Buffer\u2026"); },
     "Reset Buffer\xE2\x80\xA6"},
    {"percent sign escaped",
     [](Logger_WritelnFn w) { w(0, L"100%% done"); },
     "100% done"},
    {"line break that ends a system error text does not end the record early",
     [](Logger_WritelnFn w) { w(0, L"%s = %s", L"Run", L"Unspecified error\r\n"); },
     "Run = Unspecified error"},
    {"inner line breaks do not split the record",
     [](Logger_WritelnFn w) { w(0, L"a\r\nb\nc"); },
     "a  b c"},
    {"empty text",
     [](Logger_WritelnFn w) { w(0, L""); },
     ""},
};

// Every writer: the binding's two (which format themselves) and the library's
// own two exports (which format with msvcrt inside the library).
TEST_F(LoggerTest, FormatsWithWideMsvcrtSemanticsToUtf8)
{
    struct Writer
    {
        const char* name;
        Logger_WritelnFn write;
    };
    // Built inside the test because the exports are looked up in the library that SetUp has just
    // loaded.
    const Writer writers[] = {
        {"LogWriteln", &LogWriteln},
        {"LogWrite", &LogWrite},
        {"Logger_Writeln", reinterpret_cast<Logger_WritelnFn>(
                               reinterpret_cast<void*>(GetProcAddress(g_hLogger, "Logger_Writeln")))},
        {"Logger_Write", reinterpret_cast<Logger_WriteFn>(
                             reinterpret_cast<void*>(GetProcAddress(g_hLogger, "Logger_Write")))},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // An export that is not found gives null, and calling through it would crash the whole
        // run.
        ASSERT_NE(nullptr, writer.write);
        // Each writer starts without a file, so record i belongs to case i. The library opens the
        // file anew for each record and creates it when absent.
        DeleteFileW(m_file.c_str());
        for (const FormatCase& c : formatCases)
            c.write(writer.write);
        std::vector<std::string> texts = Texts(m_file);
        // The empty text counts too: it still produces a record with a head and no text.
        ASSERT_EQ(sizeof formatCases / sizeof formatCases[0], texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(formatCases[i].expected, texts[i]) << formatCases[i].name;
    }
}

TEST_F(LoggerTest, LongLinesArriveWhole)
{
    // Lengths around the sizes a formatter is likely to start with or grow to.
    const size_t lengths[] = {1, 511, 512, 513, 1023, 1024, 1025, 2048, 4095, 4096, 4097, 70000};
    // Mixed one- and three-byte UTF-8 characters, so a cut anywhere shows.
    const wchar_t wide[] = {L'\uAC00', L'\uB098', L'a'};
    // Entry i is the UTF-8 form of wide[i]. A text of 512 characters has 170 full groups of 7
    // bytes plus two three-byte characters, 1196 bytes in all.
    const char* utf8[] = {"\xEA\xB0\x80", "\xEB\x82\x98", "a"};

    std::vector<std::string> expected;
    for (size_t length : lengths) {
        std::wstring text;
        std::string bytes;
        for (size_t i = 0; i < length; ++i) {
            text += wide[i % 3];
            bytes += utf8[i % 3];
        }
        // Once as an argument, once as the format itself.
        LogWriteln(0, L"%s|end", text.c_str());
        expected.push_back(bytes + "|end");
        // The text can serve as a format because it holds no percent sign.
        LogWriteln(0, text.c_str());
        expected.push_back(bytes);
    }

    std::vector<std::string> texts = Texts(m_file);
    ASSERT_EQ(expected.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // Two records were written per length, so i / 2 finds the length: records 14 and 15 belong
        // to 2048. The contents are compared as a plain bool below, which keeps a failure from
        // printing huge strings.
        EXPECT_EQ(expected[i].size(), texts[i].size()) << "length " << lengths[i / 2];
        EXPECT_TRUE(expected[i] == texts[i]) << "length " << lengths[i / 2];
    }
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWholeAndNoneIsLost)
{
    const int threadCount = 8;
    const int linesPerThread = 500;
    // Long enough that two writers without a lock would overlap.
    const std::wstring padding(200, L'x');

    // Sized before the threads start; each thread then writes only its own element, so no lock is
    // needed.
    std::vector<std::string> threadIds(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // t is copied because the loop changes it. The rest is used by reference, which holds
        // because the threads are joined before those variables go away.
        threads.emplace_back([&, t] {
            threadIds[t] = CurrentThreadText();
            for (int i = 0; i < linesPerThread; ++i)
                LogWriteln(0, L"thread %d line %d %s end", t, i, padding.c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> lines = ReadLines(m_file);
    ASSERT_EQ(size_t(threadCount * linesPerThread), lines.size());
    // The line number expected next from each thread. Lines of different threads may mix in any
    // order.
    std::vector<int> nextLine(threadCount, 0);
    const std::string tail = " " + std::string(padding.size(), 'x') + " end";
    for (const std::string& line : lines) {
        Record record;
        ASSERT_TRUE(ParseRecord(line, record)) << line;
        int t = -1, i = -1, used = 0;
        ASSERT_EQ(2, sscanf(record.text.c_str(), "thread %d line %d%n", &t, &i, &used)) << line;
        ASSERT_TRUE(t >= 0 && t < threadCount) << line;
        EXPECT_EQ(tail, record.text.substr(size_t(used))) << line;
        EXPECT_EQ(threadIds[t], record.thread) << line;
        // Each thread's lines appear once each, in the order it wrote them.
        EXPECT_EQ(nextLine[t], i) << line;
        // Continues from the number actually seen, so one lost line is reported once and not again
        // for each line after it.
        nextLine[t] = i + 1;
    }
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(linesPerThread, nextLine[t]) << "thread " << t;
}

TEST_F(LoggerTest, EnvironmentFileIsReadAtEveryLine)
{
    std::wstring second = m_folder + L"\\second.log";
    LogWriteln(0, L"first");
    SetEnvironmentVariableW(EnvironmentName, second.c_str());
    LogWriteln(0, L"second");

    EXPECT_EQ(std::vector<std::string>{"first"}, Texts(m_file));
    EXPECT_EQ(std::vector<std::string>{"second"}, Texts(second));
}

TEST_F(LoggerTest, UseFileWritesDatedFileInFolder)
{
    // The variable takes precedence over the folder, so it must be gone for the dated file to
    // appear.
    SetEnvironmentVariableW(EnvironmentName, nullptr);
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    LogUseConsole(1, 150, 400);
    LogUseFile(1, m_folder.c_str());
    LogWriteln(0, L"StartCaptureH264 : try again");
    GetLocalTime(&after);

    // The line may fall on either side of midnight.
    std::vector<std::wstring> files = FilesInFolder();
    ASSERT_EQ(1u, files.size());
    EXPECT_TRUE(files[0] == DatedFileName(before) || files[0] == DatedFileName(after));
    EXPECT_EQ(std::vector<std::string>{"StartCaptureH264 : try again"}, Texts(m_folder + L"\\" + files[0]));
}

TEST_F(LoggerTest, EnvironmentFileWinsOverFolder)
{
    LogUseFile(1, m_folder.c_str());
    LogWriteln(0, L"to the named file");

    // The list of files shows that no dated file was created beside the named one.
    EXPECT_EQ(std::vector<std::wstring>{L"lines.log"}, FilesInFolder());
    EXPECT_EQ(std::vector<std::string>{"to the named file"}, Texts(m_file));
}

TEST_F(LoggerTest, NothingIsWrittenWithoutFileOrFolder)
{
    // Without the variable only the folder could supply a target. The calls below leave it unset,
    // switched off, empty or null, and the library stores an empty folder for each of the last
    // three.
    SetEnvironmentVariableW(EnvironmentName, nullptr);
    LogWriteln(0, L"no target yet");
    LogUseFile(1, m_folder.c_str());
    LogUseFile(0, m_folder.c_str());
    LogWriteln(0, L"folder switched off");
    LogUseFile(1, L"");
    LogWriteln(0, L"empty folder, as when the documents folder is unknown");
    LogUseFile(1, nullptr);
    LogWriteln(0, L"null folder");

    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(LoggerTest, BindingWithoutLibrarySkipsEveryCall)
{
    FreeLoggerLibrary();
    EXPECT_EQ(nullptr, g_hLogger);

    LogUseConsole(1, 150, 400);
    LogUseFile(1, m_folder.c_str());
    LogWriteln(0, L"CTLVideoConfenceApp load");
    LogWrite(0, L"%s = %s", L"a", L"b");

    // The variable still names a file in this folder, so a call that reached the library would
    // have left one here.
    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(LoggerTest, BindingSkipsFunctionsTheLibraryLacks)
{
    FreeLoggerLibrary();
    // A loaded module that exports none of the Logger_ functions.
    g_hLogger = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(nullptr, g_hLogger);

    LogUseConsole(1, 150, 400);
    LogUseFile(1, m_folder.c_str());
    LogWriteln(0, L"CTLVideoConfenceApp load");
    LogWrite(0, L"%s = %s", L"a", L"b");
    // GetModuleHandleW adds no reference, so this handle must be dropped and not freed; otherwise
    // TearDown would release a module it does not own.
    g_hLogger = 0;

    EXPECT_TRUE(FilesInFolder().empty());
}

TEST_F(LoggerTest, LoadNeverFallsBackToTheSearchPath)
{
    FreeLoggerLibrary();
    // The current folder holds a planted Logger.dll; no load may take it.
    std::wstring planted = m_folder + L"\\planted";
    ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\Logger.dll").c_str(), (planted + L"\\Logger.dll").c_str(), TRUE));
    wchar_t previous[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(planted.c_str()));

    // m_folder itself has no Logger.dll, only its subfolder does. Results are stored and checked
    // at the end, because a fatal check here would skip the restoring of the current folder.
    bool fromEmptyFolder = LoadLoggerLibrary(m_folder.c_str());
    HMODULE afterEmptyFolder = g_hLogger;
    FreeLoggerLibrary();

    // Without a folder the library comes from the module's own folder, when it is there.
    wchar_t exe[MAX_PATH * 4];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
    std::wstring ownFolder(exe, n);
    ownFolder.erase(ownFolder.find_last_of(L'\\'));
    const std::wstring ownCopy = ownFolder + L"\\Logger.dll";
    // Whether a copy lies beside the test executable depends on the build, so the expected outcome
    // is taken from the disk.
    const bool ownHasOne = GetFileAttributesW(ownCopy.c_str()) != INVALID_FILE_ATTRIBUTES;
    bool fromOwnFolder = LoadLoggerLibrary();
    std::wstring loadedPath;
    if (g_hLogger) {
        wchar_t loaded[MAX_PATH * 4];
        DWORD length = GetModuleFileNameW(g_hLogger, loaded, MAX_PATH * 4);
        loadedPath.assign(loaded, length);
    }
    FreeLoggerLibrary();
    // The order matters: a loaded DLL cannot be deleted, and a folder cannot be removed while it
    // is the current one or still holds a file.
    SetCurrentDirectoryW(previous);
    DeleteFileW((planted + L"\\Logger.dll").c_str());
    RemoveDirectoryW(planted.c_str());

    EXPECT_FALSE(fromEmptyFolder);
    EXPECT_EQ(nullptr, afterEmptyFolder);
    EXPECT_EQ(ownHasOne, fromOwnFolder);
    if (fromOwnFolder) {
        EXPECT_EQ(0, lstrcmpiW(ownCopy.c_str(), loadedPath.c_str())) << "loaded from the current folder";
    }
}

TEST_F(LoggerTest, LoadTakesTheLibraryOfTheGivenFolder)
{
    FreeLoggerLibrary();
    std::wstring copy = m_folder + L"\\Logger.dll";
    ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\Logger.dll").c_str(), copy.c_str(), TRUE));

    // This load passes the folder with a trailing backslash and the second one without, so both
    // forms are covered.
    ASSERT_TRUE(LoadLoggerLibrary((m_folder + L"\\").c_str()));
    wchar_t loaded[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(g_hLogger, loaded, MAX_PATH * 4);
    EXPECT_EQ(0, lstrcmpiW(copy.c_str(), std::wstring(loaded, length).c_str()));

    // A second load keeps the one handle, so one free unloads the library.
    HMODULE first = g_hLogger;
    EXPECT_TRUE(LoadLoggerLibrary(m_folder.c_str()));
    EXPECT_EQ(first, g_hLogger);
    LogWriteln(0, L"from the copy");
    FreeLoggerLibrary();
    // Looking up the full path finds the module only while it is loaded, so null proves that one
    // free was enough after two loads.
    EXPECT_EQ(nullptr, GetModuleHandleW(copy.c_str()));
    EXPECT_EQ(std::vector<std::string>{"from the copy"}, Texts(m_file));
}

}  // namespace
