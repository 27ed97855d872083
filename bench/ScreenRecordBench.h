// What the screen-recording benchmarks share: the figures of a side, the
// bare loop every recorder is set beside (BitBlt of the rectangle into a
// memory bitmap, GetDIBits, ICCompress with the recorder's codec, quality
// and key-frame spacing, paced by the same clock, no file), the count of
// frames that reached a recording and of those it dropped, the printed rows
// and the judgement of the drops.
//
// A recorder that drops frames is wrong, unless the machine could not keep
// up: the bare loop, which does the same picture work one frame after the
// other, is run right after the recorder at the same rate, and while the
// recorder runs a thread of this process that asks to wake every 5 ms notes
// its longest wait. When the bare loop dropped frames too, or that thread
// once waited a frame interval or more (the machine held the process back
// while the recorder ran), the recorder's drops are printed and not judged
// (a loaded machine makes no result wrong); otherwise the run ends with
// status 1 and a WRONG: line naming the recorder's first dropped frame.
#pragma once

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"
#include "bench/KeepUpWatch.h"
#include "classlib/window/Gdi.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviWalk.h"
#include "testsupport/TestFolders.h"

#include <windows.h>
#include <mmsystem.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace screen_bench {

constexpr DWORD kX264 = mmioFOURCC('X', '2', '6', '4');
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Figures
{
    double seconds = 0;
    int written = 0;  // frames that reached the file (or the codec)
    int dropped = 0;  // frames due by the clock that never did
    int firstDropped = -1;  // the index of the first of them
    int longestWaitMs = 0;  // the recorder's run: the longest the watching thread waited to wake
    double cpuSeconds = 0;

    double WrittenPerSecond() const { return seconds > 0 ? written / seconds : 0; }
    double CpuMsPerFrame() const { return written > 0 ? cpuSeconds * 1000 / written : 0; }
};

// The recording's timeline: every index up to the last frame written, empty
// chunks where the recorder's own clock made a frame due that it dropped.
// The recording ran from before the timed span to after it, so its timeline
// reaches at least the frames the timed span makes due; any short of that
// were dropped at the end. Fills written, dropped and firstDropped.
inline bool CountRecorded(const std::wstring& path, int fps, Figures& figures)
{
    AviFile avi;
    std::string error;
    if (!WalkAvi(testsupport::ReadBytes(path), avi, error) || avi.streams.empty()) {
        std::printf("the recording does not walk: %s\n", error.c_str());
        return false;
    }
    const std::vector<std::vector<uint8_t>>& chunks = avi.streams[0].chunks;
    figures.written = int(avi.streams[0].NonEmptyChunks());
    figures.dropped = 0;
    figures.firstDropped = -1;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].empty() && figures.dropped++ == 0)
            figures.firstDropped = int(i);
    }
    const int due = int(figures.seconds * fps);
    if (due > int(chunks.size())) {
        if (figures.dropped == 0)
            figures.firstDropped = int(chunks.size());
        figures.dropped += due - int(chunks.size());
    }
    return true;
}

// A started recording's time: it records for milliseconds, then stop()
// ends it. The start (file, codec, threads) is left out, as the loop's
// set-up is; the stop's closing of the file and its index is the
// recording's work. Fills seconds and cpuSeconds.
inline void TimeRecording(DWORD milliseconds, Figures& figures, const std::function<void()>& stop)
{
    CKeepUpWatch watch;
    CBenchClock clock;
    double cpu = ProcessCpuSeconds();
    LARGE_INTEGER start = clock.Now();
    Sleep(milliseconds);
    figures.seconds = clock.Seconds(start, clock.Now());
    stop();
    figures.cpuSeconds = ProcessCpuSeconds() - cpu;
    figures.longestWaitMs = watch.Stop();
}

// The bare loop: the same picture work as a recorder of the kWidth x kHeight
// rectangle at the screen's origin, for milliseconds at fps, a key frame
// every keyFrameEvery frames at the codec quality (0..10000).
inline bool BareLoop(int fps, DWORD milliseconds, int keyFrameEvery, int quality, Figures& figures)
{
    HIC codec = ICOpen(ICTYPE_VIDEO, kX264, ICMODE_COMPRESS);
    if (codec == nullptr) {
        std::printf("ICOpen X264 failed\n");
        return false;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(screen, kWidth, kHeight);
    BITMAP info = {};
    GetObjectW(bitmap, sizeof(info), &info);
    BITMAPINFOHEADER in = X264RgbFormat(kWidth, kHeight, WORD(info.bmBitsPixel));
    BITMAPINFOHEADER out = {};
    ICCompressGetFormat(codec, &in, &out);
    std::vector<BYTE> picture(in.biSizeImage), coded(ICCompressGetSize(codec, &in, &out));
    bool ok = ICCompressBegin(codec, &in, &out) == ICERR_OK;

    CBenchClock clock;
    double cpu = ProcessCpuSeconds();
    DWORD start = timeGetTime();
    LARGE_INTEGER wallStart = clock.Now();
    int last = -1;
    for (DWORD now = start; ok && now - start < milliseconds; now = timeGetTime()) {
        int due = int(uint64_t(now - start) * DWORD(fps) / 1000);
        if (due == last) {
            Sleep(1);
            continue;
        }
        last = due;
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, kWidth, kHeight, screen, 0, 0, SRCCOPY | CAPTUREBLT);
        SelectObject(memory, previous);
        BITMAPINFOHEADER format = in;
        GetDIBits(memory, bitmap, 0, kHeight, picture.data(), reinterpret_cast<BITMAPINFO*>(&format),
                  DIB_RGB_COLORS);
        DWORD flags = 0, chunk = 0;
        DWORD key = figures.written % keyFrameEvery == 0 ? ICCOMPRESS_KEYFRAME : 0;
        ok = ICCompress(codec, key, &out, coded.data(), &in, picture.data(), &chunk, &flags, figures.written, 0,
                        quality, nullptr, nullptr) == ICERR_OK;
        if (ok)
            ++figures.written;
    }
    figures.seconds = clock.Seconds(wallStart, clock.Now());
    figures.cpuSeconds = ProcessCpuSeconds() - cpu;
    // Each index due within the run is done once or passed over.
    const int lastDue = int(uint64_t(milliseconds - 1) * DWORD(fps) / 1000);
    figures.dropped = lastDue + 1 > figures.written ? lastDue + 1 - figures.written : 0;

    ICCompressEnd(codec);
    ICClose(codec);
    bitmap.DeleteObject();
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok)
        std::printf("ICCompress failed\n");
    return ok;
}

inline void PrintHeader()
{
    std::printf("%-14s %3s %8s %10s %8s %12s\n", "side", "fps", "wall s", "written/s", "dropped", "cpu ms/frame");
}

inline void Print(const char* side, int fps, const Figures& figures)
{
    std::printf("%-14s %3d %8.1f %10.1f %8d %12.2f\n", side, fps, figures.seconds, figures.WrittenPerSecond(),
                figures.dropped, figures.CpuMsPerFrame());
}

inline void PrintRatio(int fps, const Figures& recorder, const Figures& loop)
{
    std::printf("%-14s %3d   cpu per frame %.2fx the bare loop's; written/s %.2fx\n", "ratio", fps,
                loop.CpuMsPerFrame() > 0 ? recorder.CpuMsPerFrame() / loop.CpuMsPerFrame() : 0,
                loop.WrittenPerSecond() > 0 ? recorder.WrittenPerSecond() / loop.WrittenPerSecond() : 0);
}

// The recorder's drops at fps, judged beside the bare loop's at the same rate.
inline void JudgeDrops(const char* side, int fps, const Figures& recorder, const Figures& loop,
                       CBenchVerdict& verdict)
{
    char first[80];
    std::snprintf(first, sizeof(first), "at index %d (%.2f s into the recording)", recorder.firstDropped,
                  double(recorder.firstDropped) / fps);
    JudgeLost(verdict,
              {std::string(side) + " at " + std::to_string(fps) + " fps", "dropped", recorder.dropped, first,
               "the bare loop", loop.dropped},
              recorder.longestWaitMs, 1000 / fps);
}

// A recorder's run: records the rectangle at fps for milliseconds into
// path and fills the figures; false when it could not.
using RecordFn = std::function<bool(int fps, DWORD milliseconds, const std::wstring& path, Figures& figures)>;

// The benchmark's main: [seconds per run] from the command line, the codec
// installed in the throwaway prefix, then at 15 and 30 fps the recorder's
// run beside the bare loop's, and the ratios. install puts anything else
// the recorder needs into the prefix.
inline int RunBeside(int argc, char** argv, const char* side, const wchar_t* scratch, int keyFrameEvery,
                     int quality, const std::function<bool()>& install, const RecordFn& record)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 8;
    if (seconds < 1)
        seconds = 8;
    if (GetSystemMetrics(SM_CXSCREEN) < kWidth || GetSystemMetrics(SM_CYSCREEN) < kHeight) {
        std::printf("the screen is smaller than %dx%d\n", kWidth, kHeight);
        return 1;
    }
    if (!InstallX264CodecForTests() || !install()) {
        std::printf("cannot install what the recorder needs in this prefix\n");
        return 1;
    }
    timeBeginPeriod(1);
    testsupport::ScratchFolder folder(scratch);
    std::printf("%dx%d, %d s a run, 'X264' quality %d, a key frame every %d\n", kWidth, kHeight, seconds, quality,
                keyFrameEvery);
    PrintHeader();
    int result = 0;
    CBenchVerdict verdict;
    for (int fps : { 15, 30 }) {
        Figures recorded, loop;
        if (!record(fps, DWORD(seconds) * 1000, folder.File(L"bench.avi"), recorded) ||
            !BareLoop(fps, DWORD(seconds) * 1000, keyFrameEvery, quality, loop)) {
            result = 1;
            break;
        }
        Print(side, fps, recorded);
        Print("BitBlt+ICM", fps, loop);
        PrintRatio(fps, recorded, loop);
        JudgeDrops(side, fps, recorded, loop, verdict);
    }
    timeEndPeriod(1);
    return result != 0 ? result : verdict.Status();
}

}  // namespace screen_bench
