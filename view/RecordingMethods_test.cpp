// Every recording method as a user gets its file: a few seconds of the test
// cameras and the screen while a tone plays into the microphone source, the
// stop, and the file the user finds, played by the host's ffprobe and ffmpeg.
// The pictures last as long as the recording ran by the test's own clock,
// the sound as long as the pictures, the tone is heard and every picture
// decodes. A recording stopped before its first picture leaves no file.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/FilePlacement.h"
#include "media/audio/RuvoAudio.h"
#include "media/video/H264CameraTestSupport.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviWalk.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/HostProbe.h"
#include "testsupport/HostTone.h"
#include "testsupport/MessagePump.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/SmallVolume.h"
#include "testsupport/SystemFolder.h"
#include "testsupport/TestFolders.h"
#include "view/RecordUtils.h"
#include "view/ViewTestSupport.h"

namespace {

using testsupport::FileExists;

const double kToneHz = 1000;

using testsupport::RecordBox;
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

std::atomic<bool> g_microphoneHeard{false};
void __stdcall OnDeviceUse(const wchar_t*, int inUse)
{
    g_microphoneHeard = inUse != 0;
}

// The files in a folder and the folders below it.
std::vector<std::wstring> FilesBelow(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (const std::wstring& below : FilesBelow(folder + L"\\" + name))
                files.push_back(below);
        } else {
            files.push_back(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// Where the video library keeps an H.264 recording until Reelsmith joins it.
std::wstring H264RecordFolder()
{
    wchar_t common[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common);
    return std::wstring(common) + L"\\Tamsell";
}

std::wstring Beside(const wchar_t* name)
{
    return testsupport::TestFolder() + L"\\" + name;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

struct MethodCase
{
    const char* name;
    int method;
    DWORD recordMs;
    // The voice library runs, as in a conference: the sound system is
    // started already and the tone must be heard. Without it, the sound
    // system starts with the recording and hears nothing for its first
    // second or so, as at a program's first recording: those cases come first.
    bool voice;
    // The recorder stops before its first picture (the capture component's knob).
    bool noPicture;
    // The capture component takes this long to close its file after the
    // recording has ended, as on a busy machine (its knob).
    int slowCloseMs = 0;
    // The records folder lies on a small volume, full from the start or
    // filled by the recording.
    bool fullDisk = false;
    // The voice engine holds the sound's stop this long, as a busy
    // machine's engine thread does (its knob).
    int slowSoundStopMs = 0;
    // The output's volume has room for the recorded files, but not for what
    // the join adds to them.
    bool roomForTheFilesOnly = false;
};

class RecordingMethods : public ::testing::TestWithParam<MethodCase>
{
protected:
    static void SetUpTestSuite()
    {
        CoInitialize(nullptr);
        ASSERT_TRUE(InstallX264CodecForTests());
        ASSERT_TRUE(CopyIntoSystemFolder(testsupport::ProgramFolder() + L"\\TSCRec3.dll", L"TSCRec3.dll"));
        ASSERT_TRUE(CopyFileW((testsupport::ProgramFolder() + L"\\VantRecoder.dll").c_str(),
                              Beside(L"VantRecoder.dll").c_str(), FALSE));
        ASSERT_EQ(0, testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", false));
        StartTestH264Camera();
        ASSERT_EQ(1, RuvoAudio_Init());
        SetMessageBoxHandler(RecordBox);
    }
    static void TearDownTestSuite()
    {
        SetMessageBoxHandler(nullptr);
        if (s_voice)
            RuvoAudio_Stop();
        RuvoAudio_SetCallbackDeviceUse(nullptr);
        RuvoAudio_Release();
        EndTestH264Camera();
        testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\ComCapture.dll", true);
        DeleteFileW(Beside(L"VantRecoder.dll").c_str());
        CoUninitialize();
    }

    void SetUp() override
    {
        g_boxes.clear();
        view_test::SetRecordingOptions(m_config, m_config.Folder() + L"\\records", 1033);
    }

    // The recording cannot be written to the output's disk: the stop says
    // so (the recording lost, or kept elsewhere and told where), and no file
    // is left at the output, nor anything else in its folder.
    void RecordOnFullDisks(const MethodCase& c)
    {
        for (const FullDiskCase& disk : kFullDiskCases) {
            SCOPED_TRACE(disk.name);
            testsupport::ScratchFolder folder(L"recordingfull");
            SmallVolume volume(folder, 16, disk.fullAtStart);
            ASSERT_TRUE(volume.ready) << volume.failure;
            const std::wstring records = volume.File(L"records");
            view_test::SetRecordingOptions(m_config, records, 1033);
            // The component records the conference window.
            std::unique_ptr<view_test::TestConference> conference;
            if (c.method == RECMODE_COM_CAPTURE)
                conference.reset(new view_test::TestConference(RECT{40, 40, 40 + 320, 40 + 240}));
            const std::vector<std::wstring> keptBefore = FilesBelow(H264RecordFolder());
            CRecordUtils utils;
            ASSERT_TRUE(utils.StartRecord(nullptr, 40, 40, 40 + 320, 40 + 240, c.method));
            testsupport::PumpFor(c.recordMs);
            EXPECT_FALSE(utils.StopRecord(1, c.method, 1));
            if (utils.stopResult == RECORD_STOP_KEPT) {
                EXPECT_TRUE(GetFileAttributesW(utils.keptPath) != INVALID_FILE_ATTRIBUTES) << Narrow(utils.keptPath);
            } else {
                EXPECT_EQ(RECORD_STOP_WRITE_FAILED, utils.stopResult);
            }
            EXPECT_FALSE(FileExists(utils.outputPath)) << Narrow(utils.outputPath);
            for (const std::wstring& left : FilesBelow(records))
                ADD_FAILURE() << "left in the output's folder: " << Narrow(left);
            EXPECT_TRUE(g_boxes.empty());
            // What the video library kept goes with the test.
            for (const std::wstring& kept : FilesBelow(H264RecordFolder())) {
                if (std::find(keptBefore.begin(), keptBefore.end(), kept) == keptBefore.end())
                    DeleteFileW(kept.c_str());
            }
        }
    }

    // The output's volume has room for the recording's two files but not for
    // what the join may write from them, which adds headers, chunk headers
    // and an index: the stop does not say saved, the files stay where it
    // says, and Reelsmith is not started. The room is left once both files
    // are closed, while the component, made to close slowly, holds the stop
    // before its check.
    void RecordWithRoomForTheFilesOnly(const MethodCase& c)
    {
        testsupport::ScratchFolder folder(L"recordingroom");
        SmallVolume volume(folder, 16 * 1024);
        ASSERT_TRUE(volume.mounted) << volume.failure;
        const std::wstring records = volume.File(L"records");
        view_test::SetRecordingOptions(m_config, records, 1033);
        CRecordUtils utils;
        ASSERT_TRUE(utils.StartRecord(nullptr, 40, 40, 40 + 320, 40 + 240, c.method));
        testsupport::PumpFor(c.recordMs);
        const std::wstring component = folder.File(L"comcapture.log"), reelsmith = folder.File(L"reelsmith.log");
        SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_LOG", component.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_SLOW_CLOSE", L"5000");
        SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", reelsmith.c_str());
        // The sound is whole once the voice library's temporary file is gone.
        const std::wstring soundPart = std::wstring(utils.temporarySoundPath) + L".tmp";
        uint64_t files = 0;
        bool roomLeft = false, beforeTheCheck = false;
        std::thread room([&] {
            for (int i = 0; i < 6000; ++i) {
                const std::string said = testsupport::ReadBytes(component);
                if (said.find("Stop: closing slowly as asked") != std::string::npos && !FileExists(soundPart) &&
                    FileExists(utils.temporarySoundPath)) {
                    files = FileBytes(utils.temporaryVideoPath) + FileBytes(utils.temporarySoundPath);
                    roomLeft = volume.LeaveRoom((files + 4095) / 4096 * 4096);
                    beforeTheCheck = testsupport::ReadBytes(component).find("Stop: file closed") == std::string::npos;
                    return;
                }
                Sleep(10);
            }
        });
        const BOOL saved = utils.StopRecord(1, c.method, 1);
        room.join();
        SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_SLOW_CLOSE", nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_LOG", nullptr);
        SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
        ASSERT_TRUE(roomLeft) << "the volume's room was not left for " << files << " bytes";
        EXPECT_TRUE(beforeTheCheck) << "the room was left after the stop's check";
        EXPECT_FALSE(saved);
        EXPECT_EQ(RECORD_STOP_KEPT, utils.stopResult);
        EXPECT_EQ(std::wstring(utils.temporaryVideoPath), utils.keptPath);
        EXPECT_TRUE(FileExists(utils.temporaryVideoPath) && FileExists(utils.temporarySoundPath));
        EXPECT_FALSE(FileExists(reelsmith)) << "Reelsmith was started";
        for (const std::wstring& left : FilesBelow(records))
            ADD_FAILURE() << "left in the output's folder: " << Narrow(left);
        EXPECT_TRUE(g_boxes.empty());
        DeleteFileW(utils.temporaryVideoPath);
        DeleteFileW(utils.temporarySoundPath);
    }

    static bool s_voice;
    view_test::TestConfig m_config;
};

bool RecordingMethods::s_voice = false;

// The recording the user finds once the stop (and Reelsmith, for the
// methods it joins) is done: the output file alone, its inputs gone.
bool WaitForOutput(const CRecordUtils& utils)
{
    return testsupport::PumpUntil(
        [&] {
            return FileExists(utils.outputPath) && !FileExists(utils.temporaryVideoPath) &&
                   !FileExists(utils.temporarySoundPath);
        },
        120000);
}

TEST_P(RecordingMethods, PlaysAtRealSpeedWithItsSound)
{
    const MethodCase& c = GetParam();
    m_config.Store().GetProductConfig()->option_record_method = c.method;
    if (c.fullDisk) {
        RecordOnFullDisks(c);
        return;
    }
    testsupport::ScratchFolder folder(L"recordingmethods");
    HostTone tone(folder, kToneHz);
    ASSERT_TRUE(tone.started) << "the host did not play the tone";
    // The conference window, which the component records.
    view_test::TestConference conference(RECT{40, 40, 40 + 640, 40 + 480});
    if (c.voice && !s_voice) {
        RuvoAudio_SetCallbackDeviceUse(reinterpret_cast<void*>(&OnDeviceUse));
        s_voice = RuvoAudio_Start(0, 0, false) == 1;
        ASSERT_TRUE(s_voice && testsupport::PumpUntil([] { return g_microphoneHeard.load(); }, 30000))
            << "the voice library does not hear the microphone";
    }
    ASSERT_EQ(c.voice, s_voice) << "the cases without the voice library come first";
    if (c.roomForTheFilesOnly) {
        RecordWithRoomForTheFilesOnly(c);
        return;
    }
    CRecordUtils utils;
    ASSERT_EQ(c.method, m_config.Store().GetProductConfig()->option_record_method) << "the recorder did not load";

    if (c.noPicture)
        SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_NO_PICTURES", L"1");
    if (c.slowCloseMs > 0)
        SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_SLOW_CLOSE", std::to_wstring(c.slowCloseMs).c_str());
    if (c.slowSoundStopMs > 0)
        SetEnvironmentVariableW(L"OUTSIDE_GIPS_SLOW_RECORDING_STOP", std::to_wstring(c.slowSoundStopMs).c_str());
    // The recording runs at least from the start's return to the stop's call
    // and at most from the start's call to the stop's return: a recorder
    // starts its clock somewhere in the start, which a loaded machine may
    // take a while over.
    const DWORD starting = GetTickCount();
    ASSERT_TRUE(utils.StartRecord(nullptr, 40, 40, 40 + 320, 40 + 240, c.method));
    const DWORD started = GetTickCount();
    testsupport::PumpFor(c.recordMs);
    const DWORD stopping = GetTickCount();
    const BOOL stopped = utils.StopRecord(1, c.method, 1);
    const double wall = (stopping - started) / 1000.0, longest = (GetTickCount() - starting) / 1000.0;
    SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_NO_PICTURES", nullptr);
    SetEnvironmentVariableW(L"OUTSIDE_COMCAPTURE_SLOW_CLOSE", nullptr);
    SetEnvironmentVariableW(L"OUTSIDE_GIPS_SLOW_RECORDING_STOP", nullptr);
    if (c.noPicture) {
        // No file a player cannot open is left, and the user is to be told.
        EXPECT_FALSE(stopped);
        EXPECT_EQ(RECORD_STOP_NOTHING, utils.stopResult);
        testsupport::PumpFor(1500);
        EXPECT_FALSE(FileExists(utils.outputPath)) << "Reelsmith joined nothing";
        EXPECT_FALSE(FileExists(utils.temporaryVideoPath));
        EXPECT_FALSE(FileExists(utils.temporarySoundPath));
        return;
    }
    EXPECT_TRUE(stopped);
    ASSERT_TRUE(WaitForOutput(utils)) << "no recording at " << Narrow(utils.outputPath);

    HostMedia media;
    const bool played = ProbeOnHost(utils.outputPath, media);
    AviFile avi;
    std::string error;
    ASSERT_TRUE(WalkAvi(testsupport::ReadBytes(utils.outputPath), avi, error)) << error;
    printf("%s: video %.2f s (%zu pictures), sound %.2f s, wall %.2f s (at most %.2f s)\n", c.name,
           media.videoSeconds, media.pictures, media.SoundSeconds(), wall, longest);
    EXPECT_TRUE(played) << media.errors;
    ASSERT_TRUE(media.hasVideo);
    EXPECT_GE(media.videoSeconds, wall * 0.9) << "the pictures do not last as long as the recording";
    EXPECT_LE(media.videoSeconds, longest * 1.1) << "the pictures last longer than the recording";
    ASSERT_TRUE(media.hasSound) << "no sound stream";
    // The pictures last to the end of the frame the stop falls in, the sound
    // to the stop: within a tenth beyond that one frame.
    double frameSeconds = 0;
    for (const AviStream& stream : avi.streams) {
        if (stream.type == "vids" && stream.rate != 0)
            frameSeconds = double(stream.scale) / stream.rate;
    }
    EXPECT_NEAR(media.videoSeconds, media.SoundSeconds(), media.videoSeconds / 10 + frameSeconds)
        << "the sound does not last as long as the pictures";
    // The tone stands well above the silence of the null source somewhere
    // in the sound, when the sound system could hear it.
    const size_t tenth = HostMedia::kSoundRate / 10;
    if (c.voice) {
        EXPECT_GT(media.LoudestRms(tenth), 1000) << "the tone is not heard";
    }
    // Every picture the file holds decodes.
    for (const AviStream& stream : avi.streams) {
        if (stream.type == "vids") {
            EXPECT_EQ(stream.NonEmptyChunks(), media.pictures);
        }
    }
    EXPECT_TRUE(g_boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Methods, RecordingMethods,
    ::testing::Values(MethodCase{"SkarnFirstSecond", RECMODE_SCREEN_AVI, 1000, false, false},
                      MethodCase{"SkarnOnAFullDisk", RECMODE_SCREEN_AVI, 3000, false, false, 0, true},
                      MethodCase{"ScreenLibraryOnAFullDisk", RECMODE_SCREEN_LIB, 2000, false, false, 0, true},
                      MethodCase{"CameraH264OnAFullDisk", RECMODE_CAMERA_H264, 2000, false, false, 0, true},
                      MethodCase{"ComponentJoinedOnAFullDisk", RECMODE_COM_CAPTURE, 2000, false, false, 0, true},
                      MethodCase{"ScreenLibraryFirstSecond", RECMODE_SCREEN_LIB, 1000, false, false},
                      MethodCase{"CameraH264FirstSecond", RECMODE_CAMERA_H264, 1000, false, false},
                      MethodCase{"Skarn", RECMODE_SCREEN_AVI, 4000, true, false},
                      MethodCase{"SkarnShort", RECMODE_SCREEN_AVI, 1000, true, false},
                      MethodCase{"ScreenLibrary", RECMODE_SCREEN_LIB, 4000, true, false},
                      MethodCase{"ScreenLibraryShort", RECMODE_SCREEN_LIB, 1000, true, false},
                      MethodCase{"CameraH264", RECMODE_CAMERA_H264, 4000, true, false},
                      MethodCase{"CameraH264Short", RECMODE_CAMERA_H264, 1000, true, false},
                      MethodCase{"ComponentJoined", RECMODE_COM_CAPTURE, 4000, true, false},
                      MethodCase{"ComponentJoinedShort", RECMODE_COM_CAPTURE, 1000, true, false},
                      MethodCase{"ComponentJoinedClosingSlowly", RECMODE_COM_CAPTURE, 1000, true, false, 1000},
                      MethodCase{"ComponentJoinedWhileTheSoundStopsSlowly", RECMODE_COM_CAPTURE, 1000, true, false, 0,
                                 false, 1200},
                      MethodCase{"ComponentJoinedWithRoomForItsFilesOnly", RECMODE_COM_CAPTURE, 2000, true, false, 0,
                                 false, 0, true},
                      MethodCase{"ComponentStoppedBeforeItsFirstPicture", RECMODE_COM_CAPTURE, 1000, true, true}),
    [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

}  // namespace
