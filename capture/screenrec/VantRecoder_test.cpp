// VantRecoder as the main program uses it: loaded by full path from the
// program folder, over the TSCREC3 stand-in installed in the system folder,
// whose transcript shows what the library asked of the SDK.
#include "capture/screenrec/VantRecorder.h"
#include "classlib/Handle.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviWalk.h"
#include "testsupport/DialogCatcher.h"
#include "testsupport/SystemFolder.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <vfw.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const DWORD kX264 = mmioFOURCC('X', '2', '6', '4');

// Built narrow by hand: the recorder takes its file names as ANSI text.
std::string TempPath(const char* name)
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA ends the folder with a backslash, so the name follows directly. The process id
    // keeps test runs going on at the same time apart.
    return std::string(folder) + "vantrecoder_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// Binary mode keeps the bytes as they are, which the AVI needs. A file that cannot be opened reads
// as empty text, so a search in a transcript not yet written finds nothing.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The library, loaded and resolved the way the main program does it.
class VantRecoder : public ::testing::Test
{
public:
    // The codec, the SDK library and the transcript variable are put in place before the module is
    // loaded, so they are there from its first SDK call.
    void SetUp() override
    {
        ASSERT_TRUE(InstallX264CodecForTests());
        ASSERT_TRUE(CopyIntoSystemFolder(testsupport::ProgramFolder() + L"\\TSCRec3.dll", L"TSCRec3.dll"));
        transcript = TempPath("sdk.log");
        DeleteFileA(transcript.c_str());
        SetEnvironmentVariableA("OUTSIDE_TSCREC3_LOG", transcript.c_str());
        ASSERT_TRUE(module.Load((testsupport::ProgramFolder() + L"\\VantRecoder.dll").c_str()));
        init = Resolve<VantRecorderInitFn>("VantRecorder_Init");
        release = Resolve<VantRecorderReleaseFn>("VantRecorder_Release");
        start = Resolve<VantRecorderStartRecordFn>("VantRecorder_StartRecord");
        stop = Resolve<VantRecorderStopRecordFn>("VantRecorder_StopRecord");
        videoSetup = Resolve<VantRecorderVideoSetupFn>("VantRecorder_VideoSetup");
        codecName = Resolve<VantRecorderGetSelectedCodecNameFn>("VantRecorder_GetSelectedCodecName");
        ASSERT_TRUE(init && release && start && stop && videoSetup && codecName);
        // Pause and resume are only checked for being exported; no test here calls them.
        ASSERT_NE(nullptr, Resolve<void*>("VantRecorder_PauseRecord"));
        ASSERT_NE(nullptr, Resolve<void*>("VantRecorder_ResumeRecord"));
    }
    void TearDown() override
    {
        // Null when SetUp ended before resolving the exports. The release must come before the
        // module is freed, since the function lies inside it.
        if (release != nullptr)
            release();
        module.Free();
        // Environment variables belong to the whole process, so one left set would change the
        // tests that run later.
        for (const char* knob : { "OUTSIDE_TSCREC3_START_ERROR", "OUTSIDE_TSCREC3_NEVER_STOPS",
                                  "OUTSIDE_TSCREC3_FAIL", "VANTRECODER_STOP_TIMEOUT_MS", "OUTSIDE_TSCREC3_LOG" })
            SetEnvironmentVariableA(knob, nullptr);
        DeleteFileA(transcript.c_str());
        if (!avi.empty())
            DeleteFileA(avi.c_str());
    }

    template <class Function>
    Function Resolve(const char* name)
    {
        return module.GetProc<Function>(name);
    }

    // Set avi before calling this. The rectangle is 321 by 241, odd on purpose of the rounding
    // check: the recorded frame is expected to be 320 by 240.
    int Start(int fps = 10, BOOL audio = FALSE)
    {
        return start(nullptr, avi.c_str(), 100, 100, 421, 341, fps, kX264, 10, TRUE, audio, -1);
    }

    CModule module;
    VantRecorderInitFn init = nullptr;
    VantRecorderReleaseFn release = nullptr;
    VantRecorderStartRecordFn start = nullptr;
    VantRecorderStopRecordFn stop = nullptr;
    VantRecorderVideoSetupFn videoSetup = nullptr;
    VantRecorderGetSelectedCodecNameFn codecName = nullptr;
    std::string transcript;
    std::string avi;
};

TEST_F(VantRecoder, RecordsAnAviThroughTheSdk)
{
    avi = TempPath("screen.avi");
    EXPECT_EQ(0, Start()) << "a start before the recorder exists";
    EXPECT_FALSE(Contains(ReadText(transcript), "CamSetInput")) << "the SDK was called without a recorder";

    ASSERT_EQ(1, init(kX264, 10));
    EXPECT_EQ(0, init(kX264, 10)) << "a second recorder";
    ASSERT_EQ(1, Start(10, TRUE));
    // At 10 frames a second this makes about 15 frames; the check below asks for only 5, which
    // leaves room for a slow machine.
    Sleep(1500);
    stop();

    std::string calls = ReadText(transcript);
    // The numbers are the capture handle, the input kind and then left, top, right and bottom.
    EXPECT_TRUE(Contains(calls, "CamSetInput 1 2 100 100 421 341"));
    // After the handle come the rate, the frame count and the unit's length of 1 second.
    EXPECT_TRUE(Contains(calls, "CamSetCaptureFrameRate 1 10 1 1"));
    EXPECT_TRUE(Contains(calls, "CamSetAudioSource 1 1"));
    EXPECT_TRUE(Contains(calls, "recording finished"));

    AviFile file;
    std::string error;
    ASSERT_TRUE(WalkAvi(ReadText(avi), file, error)) << error;
    // Audio was switched on for this start, so a sound stream is expected beside the video.
    ASSERT_EQ(2u, file.streams.size());
    EXPECT_EQ("vids", file.streams[0].type);
    EXPECT_EQ(320, file.streams[0].width);  // the SDK rounds the frame to even sizes
    EXPECT_EQ(240, file.streams[0].height);
    EXPECT_GE(file.streams[0].length, 5u);
    EXPECT_EQ("auds", file.streams[1].type);
}

TEST_F(VantRecoder, TheDefaultCodecAndItsName)
{
    ASSERT_EQ(1, init(0, 10));
    EXPECT_TRUE(Contains(ReadText(transcript), "CamSetAviVideoCodec 1 MP43"));
    char name[512] = "unchanged";
    EXPECT_EQ(0, codecName(name)) << "no system of the suite has 'MP43'";
    // A second init is refused while a recorder exists, so the first has to go before another
    // codec can be given.
    release();

    ASSERT_EQ(1, init(kX264, 10));
    // The expected name is taken from the installed codec itself with the same conversion the
    // library uses, so the test does not depend on the codec's wording.
    ICINFO info = {};
    HIC codec = ICOpen(ICTYPE_VIDEO, kX264, ICMODE_QUERY);
    ASSERT_NE(nullptr, codec);
    ICGetInfo(codec, &info, sizeof(info));
    ICClose(codec);
    char expected[512];
    WideCharToMultiByte(CP_ACP, 0, info.szDescription, -1, expected, sizeof(expected), nullptr, nullptr);
    ASSERT_EQ(1, codecName(name));
    EXPECT_STREQ(expected, name);
}

// An SDK error code reaches the user as the SDK's text after
// "CamStartCapture Error", in a box captioned with the library's name.
TEST_F(VantRecoder, StartErrorsShowTheSdkText)
{
    avi = TempPath("error.avi");
    ASSERT_EQ(1, init(kX264, 10));
    struct Case
    {
        const char* code;
        const wchar_t* text;
    };
    // The codes 0 and 24 lie just outside the table's range of 1 to 23, and 7 lies within it.
    const Case cases[] = {
        { "7", L"CamStartCapture Error: No Wavein Device" },
        { "0", L"CamStartCapture Error: Unknown Error" },
        { "24", L"CamStartCapture Error: Unknown Error" },
    };
    for (const Case& c : cases) {
        SetEnvironmentVariableA("OUTSIDE_TSCREC3_START_ERROR", c.code);
        // Made anew for each case, so the count of one box covers that start alone.
        DialogCatcher boxes;
        ASSERT_TRUE(boxes.IsHooked());
        EXPECT_EQ(0, Start()) << c.code;
        ASSERT_EQ(1u, boxes.Seen().size()) << c.code;
        EXPECT_EQ(c.text, boxes.Seen()[0].text);
        EXPECT_EQ(L"VantRecoder", boxes.Seen()[0].caption);
    }
}

// A setter the SDK refuses ends the start there, without a message.
TEST_F(VantRecoder, ARefusedSetterEndsTheStartQuietly)
{
    avi = TempPath("refused.avi");
    ASSERT_EQ(1, init(kX264, 10));
    SetEnvironmentVariableA("OUTSIDE_TSCREC3_FAIL", "CamSetOutput");
    DialogCatcher boxes;
    EXPECT_EQ(0, Start());
    EXPECT_TRUE(boxes.Seen().empty());
    // Copied before the second start, so the checks below see only the calls of the refused one.
    std::string calls = ReadText(transcript);
    // In the recorder's chain this setter comes directly before CamSetOutput and CamSetAudioSource
    // directly after, which pins the place where the start ended.
    EXPECT_TRUE(Contains(calls, "CamSetCaptureRectanglePan"));
    EXPECT_FALSE(Contains(calls, "CamSetAudioSource")) << "calls went on after the refusal";
    EXPECT_FALSE(Contains(calls, "CamStartCapture"));

    // Refused by CamSetCaptureLayeredWindows, whose result does not count, the start goes on.
    SetEnvironmentVariableA("OUTSIDE_TSCREC3_FAIL", "CamSetCaptureLayeredWindows");
    EXPECT_EQ(1, Start());
    stop();
}

// A window procedure gets no pointer to the fixture, so the test passes itself through this
// global.
VantRecoder* g_reentering = nullptr;
// -1 means the click never ran, which keeps that apart from 0, a refused start.
int g_reentrantStart = -1;

// Runs from inside the outer stop, when the recorder's wait dispatches the posted message, and so
// calls the library while it is still stopping.
LRESULT CALLBACK SecondClick(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_APP)
        return DefWindowProcW(window, message, wParam, lParam);
    g_reentrantStart = g_reentering->Start();
    g_reentering->stop();
    g_reentering->release();
    return 0;
}

TEST_F(VantRecoder, AStopThatNeverCompletesEndsByTimeOut)
{
    avi = TempPath("never.avi");
    ASSERT_EQ(1, init(kX264, 10));
    ASSERT_EQ(1, Start());
    Sleep(300);
    // Set only after the recording has begun; the time-out is read when the stop starts, so
    // setting it here is early enough.
    SetEnvironmentVariableA("OUTSIDE_TSCREC3_NEVER_STOPS", "1");
    SetEnvironmentVariableA("VANTRECODER_STOP_TIMEOUT_MS", "1500");

    // While the stop waits, a click runs through the message loop: its start
    // and stop are refused and its release waits for the stop.
    g_reentering = this;
    g_reentrantStart = -1;
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    // Replaces the STATIC class's own procedure, so that WM_APP reaches SecondClick.
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SecondClick));
    // Posted rather than sent: it stays in the queue until the stop below pumps messages.
    PostMessageW(window, WM_APP, 0, 0);

    DWORD began = GetTickCount();
    stop();
    DWORD waited = GetTickCount() - began;
    DestroyWindow(window);
    // The lower bound sits 100 ms under the time-out to allow for the coarse tick count. The upper
    // one is far below the 60000 ms default, so passing shows that the variable was used.
    EXPECT_GE(waited, 1400u);
    EXPECT_LT(waited, 15000u);
    EXPECT_EQ(0, g_reentrantStart);
    // Init returns 0 while a recorder exists, so a 1 here proves that the delayed release was
    // carried out.
    EXPECT_EQ(1, init(kX264, 10)) << "the release asked for during the stop did not happen";
}

// The system's compressor choice: cancelled, nothing changes; chosen, the
// SDK gets the choice and the caller its handler.
TEST_F(VantRecoder, CompressorChoice)
{
    ASSERT_EQ(1, init(kX264, 10));
    DWORD chosen = 0;
    {
        // The block ends this catcher before the next one, with the other answer, is made.
        DialogCatcher dialogs(IDCANCEL);
        EXPECT_EQ(0, videoSetup(&chosen, 0));
        EXPECT_EQ(1u, dialogs.Seen().size());
    }
    // The library writes the handler only after a completed choice, so the starting 0 is still
    // there.
    EXPECT_EQ(0u, chosen);
    {
        DialogCatcher dialogs(IDOK);
        EXPECT_EQ(1, videoSetup(&chosen, 0));
        EXPECT_EQ(1u, dialogs.Seen().size());
    }
    std::string calls = ReadText(transcript);
    // Searched from the end because init has already logged a codec; the last such line comes from
    // the dialog's choice. The blank after the name keeps CamSetAviVideoCodecState from matching.
    size_t lastCodec = calls.rfind("CamSetAviVideoCodec 1 ");
    ASSERT_NE(std::string::npos, lastCodec);
    // The searched text is 22 characters long, so the code's four letters start there. A FOURCC
    // keeps its first letter in the lowest byte, so its bytes in memory read in the same order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&chosen), 4), calls.substr(lastCodec + 22, 4));
}

}  // namespace
