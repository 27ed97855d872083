// Skarn through its exports, as the main program and outside callers use it:
// recordings of the caller's own surface, with sound, read back by an
// independent AVI walker.
#include "capture/skarn/SkarnTestSupport.h"
#include "testsupport/DialogCatcher.h"
#include "testsupport/SmallVolume.h"
#include "testsupport/WaitUntil.h"

#include <functional>

namespace {

using namespace skarntest;

TEST(SkarnExports, NullCaptureIsRefused)
{
    RECT rect = { 0, 0, 10, 10 };
    const std::function<int()> calls[] = {
        [] { return SkarnDestroyCapture(nullptr); },
        [] { return SkarnSetAudioDevice(nullptr, WAVE_MAPPER); },
        [] { return SkarnSetVideoDevice(nullptr, -1); },
        [&] { return SkarnSetScreenInput(nullptr, 2, nullptr, &rect); },
        [] { return SkarnSetRecordCursor(nullptr, TRUE); },
        [] { return SkarnSetRecordLogo(nullptr, TRUE); },
        [] { return SkarnSetCustomCursor(nullptr, nullptr); },
        [] { return SkarnSetCustomLogo(nullptr, nullptr, 1); },
        [] { return SkarnGetCaptureState(nullptr); },
        [] { return SkarnGetCaptureFrames(nullptr); },
        [] { return SkarnGetDuration(nullptr); },
        [] { return SkarnSetFileName(nullptr, L"x.avi"); },
        [] { return SkarnSetAviOptions(nullptr, 15, 1, 1); },
        [] { return SkarnSetAviVideoCodec(nullptr, 1, 1); },
        [] { return SkarnSetAviVideoCodecProperty(nullptr, ICTYPE_VIDEO, kX264, 30, 8, 50, 1); },
        [] { return SkarnSetAviAudioCodec(nullptr, 2); },
        [] { return SkarnSetAviAudioCodecs(nullptr, 2, 1, 16, 8000); },
        [] { return SkarnStart(nullptr, FALSE); },
        [] { return SkarnStop(nullptr); },
        [] { return SkarnPause(nullptr); },
        [] { return SkarnResume(nullptr); },
    };
    for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i)
        EXPECT_EQ(0, calls[i]()) << "call " << i;
    EXPECT_EQ(3, SkarnGetLastError(nullptr));
    EXPECT_EQ(nullptr, SkarnGetLastErrorMsg(1));
    EXPECT_STREQ(L"Can't open the AVI File", SkarnGetLastErrorMsg(17));
}

TEST(SkarnExports, RequestsOutsideTheirStatesAreRefused)
{
    HSKARNCAPTURE capture = SkarnCreateCapture(0, nullptr, nullptr);
    ASSERT_NE(nullptr, capture);
    EXPECT_EQ(6, SkarnGetCaptureState(capture));
    EXPECT_EQ(0, SkarnGetLastError(capture));
    EXPECT_EQ(0, SkarnPause(capture));
    EXPECT_EQ(0, SkarnResume(capture));
    EXPECT_EQ(0, SkarnStop(capture));
    EXPECT_EQ(0, SkarnSetScreenInput(capture, 7, nullptr, nullptr));
    EXPECT_EQ(0, SkarnSetCustomLogo(capture, nullptr, 5));
    EXPECT_EQ(0, SkarnSetFileName(capture, nullptr));
    EXPECT_EQ(1, SkarnDestroyCapture(capture));
}

// A recording shorter than the sound device takes to deliver its first
// sound (about 1.5 s under PulseAudio when no other input runs, as at a
// program's first recording) still has its sound track: what the device
// heard up to the stop, and silence for the rest, as long as the pictures.
TEST_F(SkarnRecording, ShortRecordingKeepsItsSoundTrack)
{
    path = TempFile(L"short.avi");
    CallerSurface surface(64, 48);
    surface.Fill(RGB(0, 0, 200));
    ASSERT_NO_FATAL_FAILURE(CreateOnSurface(surface, 10));
    ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 2, 1, 16, 8000));
    ASSERT_EQ(1, SkarnStart(capture, TRUE)) << SkarnGetLastError(capture);
    DWORD started = timeGetTime();
    Sleep(700);
    double seconds = (timeGetTime() - started) / 1000.0;
    ASSERT_EQ(1, SkarnStop(capture));
    EXPECT_EQ(0, SkarnGetLastError(capture));

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    ASSERT_NE(nullptr, walked.sound);
    // The clock starts inside SkarnStart, a little before the test's.
    EXPECT_GE(double(walked.sound->dataBytes), (seconds - 0.05) * 16000);
    EXPECT_LE(double(walked.sound->dataBytes), (seconds + 0.3) * 16000);
}

// A headless recording of the caller's surface with PCM sound: the file walks
// cleanly with its index, the frames follow the clock, the sound the rate,
// the pictures show what the caller drew, and destroying the capture leaves
// the caller's DC and bitmap alone.
TEST_F(SkarnRecording, CallerSurfaceWithSound)
{
    path = TempFile(L"surface.avi");
    CallerSurface surface(320, 240);
    surface.Fill(RGB(200, 0, 0));
    ASSERT_NO_FATAL_FAILURE(CreateOnSurface(surface, 15));
    ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 2, 1, 16, 8000));

    ASSERT_EQ(1, SkarnStart(capture, TRUE)) << SkarnGetLastError(capture);
    DWORD started = timeGetTime();
    Sleep(1500);
    surface.Fill(RGB(0, 0, 200));
    Sleep(2000);
    EXPECT_EQ(2, SkarnGetCaptureState(capture));
    double seconds = (timeGetTime() - started) / 1000.0;
    ASSERT_EQ(1, SkarnStop(capture));
    EXPECT_EQ(6, SkarnGetCaptureState(capture));
    EXPECT_EQ(0, SkarnGetLastError(capture));
    int captured = SkarnGetCaptureFrames(capture);

    EXPECT_EQ(1, SkarnDestroyCapture(capture));
    capture = nullptr;
    EXPECT_EQ(OBJ_MEMDC, GetObjectType(surface.dc));
    BITMAP bitmap = {};
    EXPECT_NE(0, GetObjectW(surface.bitmap, sizeof(bitmap), &bitmap));

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    const AviStream& video = *walked.video;
    EXPECT_EQ(320, video.width);
    EXPECT_EQ(240, video.height);
    EXPECT_EQ(mmioFOURCC('H', '2', '6', '4'), video.compression);
    CheckFrameTiming(video, 15, seconds);
    EXPECT_EQ(size_t(captured), video.NonEmptyChunks());
    CheckSound(walked.sound, ExpectedSound{ 1, 8000, 2, 18, 16000 }, seconds);

    AviFrameReader frames(path.c_str());
    ASSERT_TRUE(frames.IsOpen());
    COLORREF first = 0, last = 0;
    ASSERT_TRUE(frames.Pixel(0, 160, 120, &first));
    ASSERT_TRUE(frames.Pixel(LastPictureIndex(video), 160, 120, &last));
    EXPECT_TRUE(NearColour(RGB(200, 0, 0), first)) << std::hex << first;
    EXPECT_TRUE(NearColour(RGB(0, 0, 200), last)) << std::hex << last;
}

// A stop keeps what was grabbed before it and lasts until it: the frames
// still queued for the writer (which falls behind on large, noisy pictures)
// go into the file, and a picture at the stop ends the video there.
TEST_F(SkarnRecording, StopKeepsQueuedFramesAndLastsUntilIt)
{
    path = TempFile(L"stop.avi");
    CallerSurface surface(1920, 1080);
    surface.Noise();
    const int fps = 30;
    ASSERT_NO_FATAL_FAILURE(CreateOnSurface(surface, fps));
    ASSERT_EQ(1, SkarnStart(capture, FALSE)) << SkarnGetLastError(capture);
    DWORD started = timeGetTime();
    Sleep(1000);
    double seconds = (timeGetTime() - started) / 1000.0;
    ASSERT_EQ(1, SkarnStop(capture));
    EXPECT_EQ(0, SkarnGetLastError(capture));
    int captured = SkarnGetCaptureFrames(capture);

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    EXPECT_EQ(size_t(captured), walked.video->NonEmptyChunks()) << "frames grabbed before the stop were lost";
    EXPECT_GE(double(walked.video->length), seconds * fps) << "the video ends before the stop";
}

// A pause leaves no gap: the frames after it continue the indexes, and the
// duration counts the recorded time only.
TEST_F(SkarnRecording, PauseAndResume)
{
    path = TempFile(L"pause.avi");
    CallerSurface surface(64, 48);
    surface.Fill(RGB(0, 150, 0));
    ASSERT_NO_FATAL_FAILURE(CreateOnSurface(surface, 10));

    // The recorded time, measured: a busy machine's sleeps last longer.
    const DWORD starting = GetTickCount();
    ASSERT_EQ(1, SkarnStart(capture, FALSE));
    Sleep(1000);
    ASSERT_EQ(1, SkarnPause(capture));
    DWORD recordedMs = GetTickCount() - starting;
    EXPECT_EQ(3, SkarnGetCaptureState(capture));
    EXPECT_EQ(0, SkarnPause(capture));
    int framesAtPause = SkarnGetCaptureFrames(capture);
    Sleep(1500);
    EXPECT_LE(SkarnGetCaptureFrames(capture), framesAtPause + 1);
    const DWORD resuming = GetTickCount();
    ASSERT_EQ(1, SkarnResume(capture));
    EXPECT_EQ(0, SkarnResume(capture));
    Sleep(1000);
    ASSERT_EQ(1, SkarnStop(capture));
    recordedMs += GetTickCount() - resuming;
    int duration = SkarnGetDuration(capture);
    EXPECT_GE(duration, 1);
    EXPECT_LE(duration, int((recordedMs + 999) / 1000)) << recordedMs << " ms recorded";

    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    EXPECT_EQ(nullptr, walked.sound);
    EXPECT_GE(walked.video->length, 14u);
    // 10 frames a second of the recorded time (and the frame each stop
    // falls in); the 1.5 s of the pause would add 15.
    EXPECT_LE(walked.video->length, recordedMs / 100 + 3) << recordedMs << " ms recorded";
}

TEST_F(SkarnRecording, FailedStartsEndStopped)
{
    // The file cannot be created.
    CallerSurface surface(64, 48);
    path = TempFile(L"missing\\folder\\x.avi");
    ASSERT_NO_FATAL_FAILURE(CreateOnSurface(surface, 10));
    EXPECT_EQ(0, SkarnStart(capture, FALSE));
    EXPECT_EQ(17, SkarnGetLastError(capture));
    EXPECT_EQ(6, SkarnGetCaptureState(capture));

    EXPECT_FALSE(testsupport::FileExists(path));

    // No such sound device: the user is told, and nothing is left running.
    path = TempFile(L"nodevice.avi");
    SetVideo(10);
    ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 2, 1, 16, 8000));
    ASSERT_EQ(1, SkarnSetAudioDevice(capture, 1000));
    {
        DialogCatcher boxes;
        ASSERT_TRUE(boxes.IsHooked());
        EXPECT_EQ(0, SkarnStart(capture, TRUE));
        ASSERT_EQ(1u, boxes.Seen().size());
        EXPECT_EQ(L"Audio Error", boxes.Seen()[0].caption);
        EXPECT_FALSE(boxes.Seen()[0].text.empty());
    }
    EXPECT_EQ(12, SkarnGetLastError(capture));
    EXPECT_EQ(6, SkarnGetCaptureState(capture));
    EXPECT_FALSE(testsupport::FileExists(path)) << "a refused start leaves no file";

    // The same capture records once the set-up is right, also when stopped
    // at once (before its capture thread may have run): the file opens with
    // a picture, as players need.
    EXPECT_EQ(1, SkarnStart(capture, FALSE));
    EXPECT_EQ(0, SkarnStart(capture, FALSE));
    EXPECT_EQ(1, SkarnStop(capture));
    Walked walked;
    ASSERT_NO_FATAL_FAILURE(Walk(path, walked));
    EXPECT_GE(walked.video->NonEmptyChunks(), 1u);
}

// A recording in which no picture could be grabbed (here the caller's
// bitmap is gone) leaves no file, which no player would open, and says so.
TEST_F(SkarnRecording, ARecordingWithoutPicturesLeavesNoFile)
{
    path = TempFile(L"nopicture.avi");
    CallerSurface surface(64, 48);
    CBitmap gone;
    gone.CreateCompatibleBitmap(surface.dc, 64, 48);
    HBITMAP handle = gone;
    gone.DeleteObject();
    capture = SkarnCreateCapture(0, surface.dc, handle);
    ASSERT_NE(nullptr, capture);
    RECT rect = {0, 0, 64, 48};
    ASSERT_EQ(1, SkarnSetScreenInput(capture, 2, nullptr, &rect));
    SetVideo(10);
    ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 2, 1, 16, 8000));
    ASSERT_EQ(1, SkarnStart(capture, TRUE)) << SkarnGetLastError(capture);
    Sleep(500);
    EXPECT_EQ(1, SkarnStop(capture));
    EXPECT_EQ(0, SkarnGetCaptureFrames(capture));
    EXPECT_EQ(20, SkarnGetLastError(capture));
    EXPECT_STREQ(L"No picture was recorded", SkarnGetLastErrorMsg(SkarnGetLastError(capture)));
    EXPECT_FALSE(testsupport::FileExists(path));
}

// A compressor that cannot be had, or that refuses the frames, refuses the
// start, and the caller learns why.
TEST_F(SkarnRecording, RefusedCompressorIsReportedUnsupported)
{
    const struct
    {
        const char* name;
        DWORD handler;
        int width, height;
    } cases[] = {
        {"no such compressor", mmioFOURCC('Z', 'Z', 'Z', 'Z'), 64, 48},
        {"odd width the codec refuses", kX264, 63, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        path = TempFile(L"refused.avi");
        CallerSurface surface(c.width, c.height);
        ASSERT_NO_FATAL_FAILURE(CreateOnSurface(surface, 10));
        ASSERT_EQ(1, SkarnSetAviVideoCodecProperty(capture, ICTYPE_VIDEO, c.handler, 30, 8, 100, 1));
        EXPECT_EQ(0, SkarnStart(capture, FALSE));
        EXPECT_EQ(6, SkarnGetCaptureState(capture));
        EXPECT_EQ(16, SkarnGetLastError(capture));
        EXPECT_STREQ(L"Unsupported", SkarnGetLastErrorMsg(SkarnGetLastError(capture)));
        EXPECT_FALSE(testsupport::FileExists(path)) << "a refused start leaves no file";
        EXPECT_EQ(1, SkarnDestroyCapture(capture));
        capture = nullptr;
    }
}

// A disk that is full, from the start or once the recording has filled it:
// the stop reports that the recording could not be written, and no cut or
// empty file is left in its name (AVIFile's own writes say nothing of it).
TEST_F(SkarnRecording, FullDiskFailsTheRecording)
{
    for (const FullDiskCase& c : kFullDiskCases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder folder(L"skarn_full");
        SmallVolume volume(folder, 256, c.fullAtStart);
        ASSERT_TRUE(volume.ready) << volume.failure;
        path = volume.File(L"full.avi");
        CallerSurface surface(320, 240);
        surface.Noise();
        ASSERT_NO_FATAL_FAILURE(CreateOnSurface(surface, 10));
        ASSERT_EQ(1, SkarnSetAviAudioCodecs(capture, 2, 1, 16, 8000));
        ASSERT_EQ(1, SkarnStart(capture, TRUE)) << SkarnGetLastError(capture);
        // Pictures of noise, each new, far more than the volume holds.
        DWORD seed = 1;
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] {
                surface.Noise(++seed);
                return SkarnGetCaptureFrames(capture) >= 12;
            },
            60000));
        EXPECT_EQ(0, SkarnStop(capture));
        const int error = SkarnGetLastError(capture);
        EXPECT_TRUE(error == 14 || error == 15 || error == 18) << error;
        EXPECT_NE(nullptr, SkarnGetLastErrorMsg(error));
        EXPECT_EQ(6, SkarnGetCaptureState(capture));
        EXPECT_FALSE(testsupport::FileExists(path)) << "a file not written whole is left";
        EXPECT_EQ(1, SkarnDestroyCapture(capture));
        capture = nullptr;
    }
}

}  // namespace
