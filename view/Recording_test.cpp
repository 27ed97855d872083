// The recording functions, method by method: what each start answers with
// its recorder present, missing, refusing or without sound; the names at a
// fixed clock; the exact Reelsmith line; and where the recording lies at the
// end. The screen recorders record the desktop, so the test takes it in turn.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/window/MessageBox.h"
#include "foundation/ConfigStore.h"
#include "media/audio/RuvoAudio.h"
#include "media/bindings/MngrAudioLib.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviChecks.h"
#include "testsupport/AviFrames.h"
#include "testsupport/AviWalk.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/ColourWindow.h"
#include "testsupport/HostDecoder.h"
#include "testsupport/LogCapture.h"
#include "testsupport/MessagePump.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/SystemFolder.h"
#include "testsupport/TestFolders.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/RecordUtils.h"
#include "view/ViewTestSupport.h"

namespace {

using testsupport::FileExists;

void FixedClock(SYSTEMTIME* now)
{
    *now = SYSTEMTIME{2014, 3, 1, 3, 9, 5, 7, 0};
}

using testsupport::RecordBox;
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

DWORD g_chooserFlags = 0;
BOOL CancelChooser(OPENFILENAMEW* request)
{
    g_chooserFlags = request->Flags;
    return FALSE;
}

std::wstring Beside(const wchar_t* name)
{
    return testsupport::TestFolder() + L"\\" + name;
}

std::string ReadText(const std::wstring& path)
{
    return testsupport::ReadBytes(path);
}

class Recording : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CoInitialize(nullptr);
        ASSERT_TRUE(InstallX264CodecForTests());
        ASSERT_TRUE(CopyIntoSystemFolder(testsupport::ProgramFolder() + L"\\TSCRec3.dll", L"TSCRec3.dll"));
        ASSERT_EQ(0, testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", false));
        ASSERT_EQ(1, RuvoAudio_Init());
        SetMessageBoxHandler(RecordBox);
        SetRecordingClock(FixedClock);
    }
    static void TearDownTestSuite()
    {
        SetRecordingClock(nullptr);
        SetMessageBoxHandler(nullptr);
        RuvoAudio_Release();
        testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", true);
        CoUninitialize();
    }

    void SetUp() override
    {
        g_boxes.clear();
        m_out = m_config.Folder() + L"\\records";
        view_test::SetRecordingOptions(m_config, m_out, 1042);
        m_temp = m_config.Folder() + L"\\common\\temp\\record_20140303_090507";
        m_output = m_out + L"\\record_20140303_090507.avi";
    }

    void Method(int method) { m_config.Store().GetProductConfig()->option_record_method = method; }

    view_test::TestConfig m_config;
    std::wstring m_out, m_temp, m_output;
};

// The screen recorder library: loaded at construction, recording into the
// temporary file, moved to the output after the stop, replacing an older
// file there; a move that fails keeps the recording and says so.
TEST_F(Recording, ScreenLibraryRecordsAndMovesToTheOutput)
{
    ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"\\VantRecoder.dll").c_str(), Beside(L"VantRecoder.dll").c_str(),
                          FALSE));
    ASSERT_TRUE(testsupport::WriteBytes(m_output, "an older recording"));
    Method(RECMODE_SCREEN_LIB);
    {
        CRecordUtils utils;
        EXPECT_EQ(RECMODE_SCREEN_LIB, m_config.Store().GetProductConfig()->option_record_method);
        ASSERT_TRUE(utils.StartRecord(nullptr, 0, 0, 320, 240, RECMODE_SCREEN_LIB));
        EXPECT_EQ(m_output, utils.outputPath);
        EXPECT_EQ(m_temp + L".avi", utils.temporaryVideoPath);
        EXPECT_EQ(m_temp + L".wav", utils.temporarySoundPath);
        testsupport::PumpFor(1500);
        EXPECT_TRUE(utils.StopRecord(0, -1, 1));
        EXPECT_EQ(RECORD_STOP_SAVED, utils.stopResult);
        EXPECT_FALSE(FileExists(m_temp + L".avi"));
        AviFile avi;
        std::string error;
        ASSERT_TRUE(WalkAvi(testsupport::ReadBytes(m_output), avi, error)) << error;
        ASSERT_FALSE(avi.streams.empty());
        EXPECT_EQ(320, avi.streams[0].width);

        // The output folder has gone: the recording stays where it was made.
        COptionConfig* option = m_config.Store().GetOptionConfig();
        lstrcpynW(option->record_path, (m_out + L"\\gone").c_str(), MAX_PATH);
        testsupport::LogCapture logged(L"recording-move.log");
        ASSERT_TRUE(utils.StartRecord(nullptr, 0, 0, 320, 240, RECMODE_SCREEN_LIB));
        testsupport::PumpFor(1500);
        EXPECT_FALSE(utils.StopRecord(0, -1, 1));
        EXPECT_EQ(RECORD_STOP_KEPT, utils.stopResult);
        EXPECT_EQ(m_temp + L".avi", utils.keptPath) << "the user is told where it is";
        EXPECT_TRUE(logged.Contains(L"the recording could not be put at"));
        EXPECT_TRUE(WalkAvi(testsupport::ReadBytes(m_temp + L".avi"), avi, error)) << error;
        testsupport::DeleteOutput(m_temp + L".avi");
        lstrcpynW(option->record_path, m_out.c_str(), MAX_PATH);
    }

    // Without the library the program falls back to Skarn, and method 0
    // starts nothing.
    DeleteFileW(Beside(L"VantRecoder.dll").c_str());
    testsupport::DeleteOutput(m_output);
    CRecordUtils without;
    EXPECT_EQ(RECMODE_SCREEN_AVI, m_config.Store().GetProductConfig()->option_record_method);
    EXPECT_FALSE(without.StartRecord(nullptr, 0, 0, 320, 240, RECMODE_SCREEN_LIB));
    EXPECT_FALSE(FileExists(m_output));
}

// Skarn records an even rectangle straight to the output.
TEST_F(Recording, SkarnRecordsAnEvenRectangleToTheOutput)
{
    Method(RECMODE_SCREEN_AVI);
    CRecordUtils utils;
    ASSERT_TRUE(utils.StartRecord(nullptr, 10, 10, 10 + 801, 10 + 401, RECMODE_SCREEN_AVI));
    testsupport::PumpFor(1500);
    EXPECT_TRUE(utils.StopRecord(0, RECMODE_SCREEN_AVI, 1));
    AviFile avi;
    std::string error;
    ASSERT_TRUE(WalkAvi(testsupport::ReadBytes(m_output), avi, error)) << error;
    ASSERT_FALSE(avi.streams.empty());
    EXPECT_EQ(800, avi.streams[0].width);
    EXPECT_EQ(400, avi.streams[0].height);
    EXPECT_GT(avi.streams[0].length, 0u);
}

// The colour the screen shows at (x, y).
COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF pixel = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return pixel;
}

// The capture component records the conference window (1001 x 601 taken at
// 1000 x 600) and the voice library the sound; Reelsmith is handed both, and
// joins them into a file whose every picture shows the window, read back
// through AVIFile and by the host's ffmpeg.
TEST_F(Recording, ComponentRecordsTheConferenceWindowForReelsmith)
{
    testsupport::ScratchFolder folder(L"recording-reelsmith");
    std::wstring log = folder.File(L"reelsmith.log");
    SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", log.c_str());
    m_config.Store().GetOptionConfig()->general_lang_langid = 1033;
    view_test::TestConference conference(RECT{20, 20, 20 + 1001, 20 + 601});
    // Two halves of different colours over the window, the pointer away from them.
    const COLORREF left = RGB(200, 0, 0), right = RGB(0, 0, 200);
    ColourWindow leftHalf(left, 20, 20, 500, 601), rightHalf(right, 520, 20, 501, 601);
    SetCursorPos(0, 0);
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] { return NearColour(left, ScreenPixel(270, 320), 8) && NearColour(right, ScreenPixel(770, 320), 8); },
        30000));
    Method(RECMODE_COM_CAPTURE);
    {
        CRecordUtils utils;
        testsupport::LogCapture logged(L"recording-com.log");
        ASSERT_TRUE(utils.StartRecord(nullptr, 0, 0, 0, 0, RECMODE_COM_CAPTURE));
        testsupport::PumpFor(1500);
        // The voice library is not started here (no conference), so its
        // recording holds no sound, and the stop says so; Reelsmith still joins.
        EXPECT_FALSE(utils.StopRecord(0, -1, 1));
        EXPECT_EQ(RECORD_STOP_NO_SOUND, utils.stopResult);
        EXPECT_FALSE(logged.Contains(L"the sound recording did not start"));
    }
    testsupport::PumpUntil([&] { return !ReadText(log).empty(); }, 30000);
    SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
    const std::wstring line = m_temp + L".avi|" + m_temp + L".wav|" + m_output + L"|0||1|";
    EXPECT_EQ(line + L"\r\n", CStringA(ReadText(log)).ToWide(CP_UTF8).GetString());
    AviFile avi;
    std::string error;
    ASSERT_TRUE(WalkAvi(testsupport::ReadBytes(m_temp + L".avi"), avi, error)) << error;
    ASSERT_FALSE(avi.streams.empty());
    EXPECT_EQ(1000, avi.streams[0].width);
    EXPECT_EQ(600, avi.streams[0].height);
    const size_t recorded = avi.streams[0].NonEmptyChunks();
    ASSERT_GT(recorded, 0u);
    EXPECT_TRUE(FileExists(m_temp + L".wav"));
    EXPECT_TRUE(g_boxes.empty());

    // Reelsmith itself, with that line: the joined file is there once the
    // inputs are gone.
    std::vector<wchar_t> arguments(line.begin(), line.end());
    arguments.push_back(L'\0');
    ASSERT_TRUE(CProcess().Create(Beside(L"files\\Reelsmith.exe").c_str(), arguments.data()));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return FileExists(m_output) && !FileExists(m_temp + L".avi"); }, 120000))
        << "no joined recording";
    AviFrameReader frames(m_output.c_str());
    ASSERT_TRUE(frames.IsOpen());
    const LONG length = frames.Length();
    ASSERT_GT(length, 0);
    for (LONG i = 0; i < length; ++i) {
        COLORREF l = 0, r = 0;
        ASSERT_TRUE(frames.Pixel(i, 250, 300, &l) && frames.Pixel(i, 750, 300, &r)) << "frame " << i;
        EXPECT_TRUE(NearColour(left, l) && NearColour(right, r)) << "frame " << i << ": " << std::hex << l << " " << r;
    }
    HostPictures pictures;
    ASSERT_TRUE(DecodeOnHost(m_output, 1000, 600, pictures)) << pictures.errors;
    EXPECT_EQ(recorded, pictures.count);
    for (size_t i = 0; i < pictures.count; ++i) {
        COLORREF l = pictures.Pixel(i, 250, 300), r = pictures.Pixel(i, 750, 300);
        EXPECT_TRUE(NearColour(left, l) && NearColour(right, r)) << "frame " << i << ": " << std::hex << l << " " << r;
    }
}

// The conference window recorded while its own camera's pane shows live
// video under its drawing overlay: each quadrant of the camera's picture is
// in the recorded frames at the pane's place, as the screen shows it.
TEST_F(Recording, ComponentRecordsTheLivePictureOfAVideoPane)
{
    testsupport::ScratchFolder folder(L"recording-pane");
    SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", folder.File(L"reelsmith.log").c_str());
    view_test::FakeMedia media;
    const POINT window = {20, 20};
    view_test::TestConference conference(RECT{window.x, window.y, window.x + 640, window.y + 480}, true);
    // Above every other window while it records, as the conference window keeps itself.
    conference.window.SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::unique_ptr<CDlgVideoFrame> frame =
        view_test::OpenFrame(conference, 0, RECT{10, 10, 10 + 320, 10 + 240}, 320, 240);
    ASSERT_NE(nullptr, frame);
    CDlgVideo* pane = frame->GetPane();
    ASSERT_TRUE(pane->AddRemoteUser(L"me", TRUE));
    const COLORREF kTopLeft = RGB(220, 30, 30), kTopRight = RGB(30, 200, 40), kBottomLeft = RGB(30, 40, 210),
                   kBottomRight = RGB(230, 220, 30);
    const view_test::TestFrame camera =
        view_test::QuadrantFrame(320, 240, 24, kTopLeft, kTopRight, kBottomLeft, kBottomRight);
    // The camera's thread hands its pictures to the pane, as the video library does.
    std::atomic<bool> stop(false);
    std::thread cameraThread([&] {
        while (!stop) {
            pane->DrawFrame(&camera.header, camera.bits.data());
            Sleep(30);
        }
    });
    RECT client = {};
    POINT origin = {0, 0};
    pane->GetClientRect(&client);
    ::ClientToScreen(pane->m_hWnd, &origin);
    const int w = client.right, h = client.bottom;
    const struct
    {
        int x, y;
        COLORREF colour;
    } quadrants[] = {{w / 4, h / 4, kTopLeft},
                     {w * 3 / 4, h / 4, kTopRight},
                     {w / 4, h * 3 / 4, kBottomLeft},
                     {w * 3 / 4, h * 3 / 4, kBottomRight}};
    const bool onScreen = view_test::PumpUntil([&] {
        view_test::PixelCapture screen = view_test::CaptureScreenOver(pane->m_hWnd);
        for (const auto& q : quadrants)
            if (!view_test::Near(screen.At(q.x, q.y), q.colour))
                return false;
        return true;
    });

    Method(RECMODE_COM_CAPTURE);
    if (onScreen) {
        CRecordUtils utils;
        EXPECT_TRUE(utils.StartRecord(nullptr, 0, 0, 0, 0, RECMODE_COM_CAPTURE));
        testsupport::PumpFor(1500);
        utils.StopRecord(0, -1, 1);
        EXPECT_NE(RECORD_STOP_NOTHING, utils.stopResult);
    }
    stop = true;
    cameraThread.join();
    SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
    ASSERT_TRUE(onScreen) << "the screen never showed the pane's picture";

    AviFrameReader frames((m_temp + L".avi").c_str());
    ASSERT_TRUE(frames.IsOpen());
    ASSERT_GT(frames.Length(), 1);
    // The recording's frame has the window's top left corner at its own.
    for (LONG index : {LONG(1), frames.Length() - 1}) {
        for (const auto& q : quadrants) {
            COLORREF pixel = 0;
            ASSERT_TRUE(frames.Pixel(index, origin.x - window.x + q.x, origin.y - window.y + q.y, &pixel));
            EXPECT_TRUE(NearColour(q.colour, pixel))
                << "frame " << index << " at (" << q.x << ", " << q.y << ") of the pane: " << std::hex << pixel;
        }
    }
}

// The frame rate and quality the options give each screen recorder: the
// recorder library gets the frame type's rate and the quality times 1000
// (its stand-in's transcript shows what it received); Skarn gets 20 frames
// a second for any frame type but the first (one a second) and the quality
// as it stands, which it takes times 1000 for the codec. The files have that rate.
TEST_F(Recording, ScreenRecordersGetTheFrameRateAndQualityOfTheOptions)
{
    ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"\\VantRecoder.dll").c_str(), Beside(L"VantRecoder.dll").c_str(),
                          FALSE));
    const struct
    {
        int method;
        int frameType;
        int qualityType;
        unsigned fps;
        unsigned quality;  // what the recorder library or the file's stream states
    } cases[] = {
        {RECMODE_SCREEN_LIB, 0, 3, 5, 3000},
        {RECMODE_SCREEN_LIB, 4, 1, 25, 1000},
        {RECMODE_SCREEN_AVI, 0, 3, 1, 3000},
        {RECMODE_SCREEN_AVI, 3, 1, 20, 1000},
    };
    testsupport::ScratchFolder folder(L"recording-rates");
    const std::wstring transcript = folder.File(L"tscrec3.log");
    SetEnvironmentVariableW(L"OUTSIDE_TSCREC3_LOG", transcript.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + ", frame type " + std::to_string(c.frameType));
        DeleteFileW(transcript.c_str());
        COptionConfig* option = m_config.Store().GetOptionConfig();
        option->record_frame2 = c.frameType;
        option->record_quality2 = c.qualityType;
        Method(c.method);
        CRecordUtils utils;
        ASSERT_TRUE(utils.StartRecord(nullptr, 0, 0, 320, 240, c.method));
        testsupport::PumpFor(1200);
        EXPECT_TRUE(utils.StopRecord(0, c.method, 1));
        Walked walked;
        ASSERT_NO_FATAL_FAILURE(Walk(m_output, walked));
        ASSERT_GT(walked.video->scale, 0u);
        EXPECT_EQ(c.fps, walked.video->rate / walked.video->scale);
        if (c.method == RECMODE_SCREEN_LIB) {
            const std::string log = ReadText(transcript);
            EXPECT_NE(std::string::npos, log.find("CamSetCaptureFrameRate 1 " + std::to_string(c.fps) + " 1 1")) << log;
            EXPECT_NE(std::string::npos, log.find("CamSetAviQuality 1 " + std::to_string(c.quality))) << log;
        } else {
            EXPECT_EQ(c.quality, walked.video->quality);
        }
        testsupport::DeleteOutput(m_output);
    }
    SetEnvironmentVariableW(L"OUTSIDE_TSCREC3_LOG", nullptr);
    DeleteFileW(Beside(L"VantRecoder.dll").c_str());
}

struct StartCase
{
    const char* what;
    int method;
    bool conferenceWindow;
    bool componentMissing;
    bool componentRefuses;
    bool soundBusy;
    BOOL started;
    const wchar_t* box;
    const wchar_t* logged;
};

// What each start answers: FALSE whenever nothing started; TRUE with a log
// line when the picture records but the sound did not start.
TEST_F(Recording, EachStartAnswersWhetherSomethingRecords)
{
    const StartCase cases[] = {
        {"unknown method", 7, true, false, false, false, FALSE, nullptr, L"no recording method 7"},
        {"H.264 without the camera", RECMODE_CAMERA_H264, true, false, false, false, FALSE, nullptr, nullptr},
        {"component without a conference window", RECMODE_COM_CAPTURE, false, false, false, false, FALSE, nullptr,
         nullptr},
        {"component missing", RECMODE_COM_CAPTURE, true, true, false, false, FALSE,
         L"Screen Capturer is not installed properly. Can't continue\n", nullptr},
        {"component refuses", RECMODE_COM_CAPTURE, true, false, true, false, FALSE, nullptr, L"Run failed"},
        {"sound failed", RECMODE_COM_CAPTURE, true, false, false, true, TRUE, nullptr,
         L"the sound recording did not start"},
    };
    testsupport::ScratchFolder folder(L"recording-starts");
    SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", folder.File(L"reelsmith.log").c_str());
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_boxes.clear();
        Method(RECMODE_SCREEN_AVI);
        std::unique_ptr<view_test::TestConference> conference;
        if (c.conferenceWindow)
            conference.reset(new view_test::TestConference(RECT{0, 0, 400, 300}));
        if (c.componentMissing)
            testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", true);
        if (c.componentRefuses)
            SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_RUN_FAILS", L"1");
        std::wstring busy = folder.File(L"busy.wav");
        if (c.soundBusy) {
            ASSERT_EQ(1, RuvoAudio_StartRecording(&busy[0]));
        }

        testsupport::LogCapture logged(L"recording-starts.log");
        CRecordUtils utils;
        EXPECT_EQ(c.started, utils.StartRecord(nullptr, 0, 0, 320, 240, c.method));
        if (c.started)
            utils.StopRecord(0, c.method, 1);
        if (c.box != nullptr) {
            ASSERT_EQ(1u, g_boxes.size());
            EXPECT_EQ(c.box, g_boxes[0].text);
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(logged.Contains(c.logged));
        }

        if (c.soundBusy)
            RuvoAudio_StopRecording();
        SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_RUN_FAILS", nullptr);
        if (c.componentMissing) {
            ASSERT_EQ(0, testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", false));
        }
    }
    SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
}

// Without automatic saving the user names the file: a save dialog that may
// name a new file and asks before replacing one; cancelling starts nothing.
TEST_F(Recording, CancellingTheFileDialogStartsNothing)
{
    m_config.Store().GetOptionConfig()->record_auto_save = 0;
    SetRecordingSaveChooser(CancelChooser);
    Method(RECMODE_SCREEN_AVI);
    CRecordUtils utils;
    EXPECT_FALSE(utils.StartRecord(nullptr, 0, 0, 320, 240, RECMODE_SCREEN_AVI));
    SetRecordingSaveChooser(nullptr);
    EXPECT_EQ(0u, g_chooserFlags & OFN_FILEMUSTEXIST);
    EXPECT_NE(0u, g_chooserFlags & OFN_OVERWRITEPROMPT);
    EXPECT_FALSE(FileExists(m_config.Folder() + L"\\common\\temp"));
}

TEST(RecordingNames, NameAndReelsmithLine)
{
    EXPECT_EQ(L"record_20140303_090507", CRecordUtils::RecordingName(SYSTEMTIME{2014, 3, 1, 3, 9, 5, 7, 0}));
    EXPECT_EQ(L"record_20261231_235959", CRecordUtils::RecordingName(SYSTEMTIME{2026, 12, 4, 31, 23, 59, 59, 999}));
    EXPECT_EQ(L"C:\\t\\v.avi|C:\\t\\v.wav|D:\\o.avi|0||1|",
              CRecordUtils::AssemblyCommandLine(L"C:\\t\\v.avi", L"C:\\t\\v.wav", L"D:\\o.avi", 1033));
    EXPECT_EQ(L"a|b|c|0||0|", CRecordUtils::AssemblyCommandLine(L"a", L"b", L"c", 1042));
}

// The microphone's name handed to the H.264 recording: none for a device
// that does not exist.
TEST(RecordingNames, WaveInName)
{
    CStringW name = L"before";
    EXPECT_FALSE(GetWaveInName(1000, name));
    EXPECT_EQ(L"before", name);
    ASSERT_TRUE(GetWaveInName(0, name));
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_LT(name.GetLength(), 32);
}

}  // namespace
