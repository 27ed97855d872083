// The Reelsmith.exe stand-in as the recordings start it, the field text
// apart from the program path: with a transcript named it records each line
// and leaves the files alone; without one the program folder's Reelsmith
// gets the line.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/String.h"
#include "testsupport/TestFolders.h"

namespace {

std::wstring StandIn()
{
    return testsupport::TestFolder() + L"\\files\\Reelsmith.exe";
}

// The line becomes the whole command line, with no program name in front; the executable is named
// separately.
bool Start(const std::wstring& line, CProcess& process)
{
    // CreateProcessW may write to the command line it is given, so it gets a terminated, writable
    // copy.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    return process.Create(StandIn().c_str(), buffer.data(), DETACHED_PROCESS);
}

std::string Utf8(const std::wstring& text)
{
    return CStringW(text).ToCodePage(CP_UTF8).Str();
}

TEST(ReelsmithStandIn, RecordsEachLineAndTouchesNothing)
{
    testsupport::ScratchFolder folder(L"reelsmith-standin");
    const std::wstring transcript = folder.File(L"reelsmith.log");
    const std::wstring video = folder.File(L"v.avi"), sound = folder.File(L"s.wav"), output = folder.File(L"o.avi");
    testsupport::WriteBytes(video, "video");
    testsupport::WriteBytes(sound, "sound");
    // The first line brings non-ASCII text, quotes and spaces to the UTF-8 conversion; the second
    // names inputs that exist, so a join that did run could show up as the output file.
    const std::wstring lines[] = {
        L"C:\\rec\\video.avi|C:\\ProgramData\\Tamsell\\RecordTemp.wav|C:\\녹화\\out.avi|0|"
        L"\"C:\\Program Files\\Vistelle\\files\\avc2avi.exe\" -f 30.000000 -i \"a b.H264\" -o \"v.avi\"|1|",
        video + L"|" + sound + L"|" + output + L"|0||0|",
    };
    ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", transcript.c_str());
    // Each start inherits the variable set above and is waited for before the next, which fixes
    // the order of the transcript's lines.
    for (const std::wstring& line : lines) {
        CProcess process;
        ASSERT_TRUE(Start(line, process));
        ASSERT_EQ(WAIT_OBJECT_0, process.Wait(60000));
    }
    ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
    EXPECT_EQ(Utf8(lines[0]) + "\r\n" + Utf8(lines[1]) + "\r\n", testsupport::ReadBytes(transcript));
    EXPECT_EQ("video", testsupport::ReadBytes(video));
    EXPECT_EQ("sound", testsupport::ReadBytes(sound));
    EXPECT_FALSE(testsupport::FileExists(output));
}

// The program's own answer to a line of two fields is its message box.
struct Box
{
    const wchar_t* text;
    bool answered;
};

// Called once per top-level window: TRUE moves on to the next one, FALSE ends the enumeration once
// the box is answered.
BOOL CALLBACK AnswerBox(HWND window, LPARAM context)
{
    Box* box = reinterpret_cast<Box*>(context);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    wchar_t text[256] = {};
    HWND label = GetDlgItem(window, 0xFFFF);
    if (wcscmp(name, L"#32770") != 0 || label == nullptr || GetWindowTextW(label, text, 256) == 0 ||
        wcscmp(text, box->text) != 0)
        return TRUE;
    // Posted, not sent, so the test does not block on the other process handling the click.
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    box->answered = true;
    return FALSE;
}

TEST(ReelsmithStandIn, WithoutATranscriptTheProgramGetsTheLine)
{
    CProcess process;
    ASSERT_TRUE(Start(L"a|b", process));
    Box box = {L"Invalide parameter!!! (1-2)", false};
    // The 10 ms wait paces the search, giving the box roughly 30 seconds (3000 rounds) to appear;
    // an early exit of the process ends the loop.
    for (int i = 0; i < 3000 && !box.answered && process.Wait(10) != WAIT_OBJECT_0; ++i)
        EnumWindows(AnswerBox, reinterpret_cast<LPARAM>(&box));
    EXPECT_TRUE(box.answered);
    EXPECT_EQ(WAIT_OBJECT_0, process.Wait(60000));
}

}  // namespace
