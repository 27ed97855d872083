// Skarn recording a 1280x720 rectangle of the screen to AVI with the 'X264'
// codec, at 15 and 30 frames per second, beside a bare loop doing the same
// picture work in the same process: BitBlt of the rectangle into a memory
// bitmap, GetDIBits, ICCompress with the same codec and key frame spacing,
// paced by the same clock, no file. For each side: frames that reached the
// file (or the codec) per second of wall time, frames dropped (due by the
// clock but never written), process CPU time per frame; then the recorder's
// CPU time per frame over the loop's (its overhead: threads, the frame pool,
// AVIFile, the index).
//
//   SkarnRecord_bench.exe [seconds per run]
//
// Run in a throwaway prefix (scripts/winenv.sh) under a display of at least
// 1280x720: it installs the codec there. Sound is off on both sides, and so
// is the cursor (the loop draws none).
#include "bench/BenchClock.h"
#include "capture/skarn/Skarn.h"
#include "classlib/window/Gdi.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviWalk.h"
#include "testsupport/TestFolders.h"

#include <windows.h>
#include <mmsystem.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kX264 = mmioFOURCC('X', '2', '6', '4');
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kKeyFrameEvery = 30;
constexpr int kQuality = 8;  // Skarn's scale; the codec gets 8000

struct Figures
{
    double seconds = 0;
    int written = 0;  // frames that reached the file (or the codec)
    int dropped = 0;  // frames due by the clock that never did
    double cpuSeconds = 0;

    double WrittenPerSecond() const { return seconds > 0 ? written / seconds : 0; }
    double CpuMsPerFrame() const { return written > 0 ? cpuSeconds * 1000 / written : 0; }
};

bool RecordWithSkarn(int fps, DWORD milliseconds, const std::wstring& path, Figures& figures)
{
    HSKARNCAPTURE capture = SkarnCreateCapture(0, nullptr, nullptr);
    if (capture == nullptr)
        return false;
    RECT rect = { 0, 0, kWidth, kHeight };
    bool set = SkarnSetScreenInput(capture, SKARN_INPUT_RECT, nullptr, &rect) &&
        SkarnSetAviVideoCodecProperty(capture, ICTYPE_VIDEO, kX264, kKeyFrameEvery, kQuality, 1000 / fps, 1) &&
        SkarnSetAviOptions(capture, fps, kQuality, kKeyFrameEvery) && SkarnSetRecordCursor(capture, FALSE) &&
        SkarnSetFileName(capture, path.c_str());
    if (!set || !SkarnStart(capture, FALSE)) {
        std::printf("SkarnStart failed: error %d\n", SkarnGetLastError(capture));
        SkarnDestroyCapture(capture);
        return false;
    }
    // The start (file, codec, threads) is left out, as the loop's set-up is;
    // the stop's closing of the file and its index is the recording's work.
    CBenchClock clock;
    double cpu = ProcessCpuSeconds();
    LARGE_INTEGER start = clock.Now();
    Sleep(milliseconds);
    figures.seconds = clock.Seconds(start, clock.Now());
    SkarnStop(capture);
    figures.cpuSeconds = ProcessCpuSeconds() - cpu;
    SkarnDestroyCapture(capture);

    // The file's timeline: every index up to the last frame written, empty
    // chunks where a frame was dropped.
    AviFile avi;
    std::string error;
    if (!WalkAvi(testsupport::ReadBytes(path), avi, error) || avi.streams.empty()) {
        std::printf("the recording does not walk: %s\n", error.c_str());
        return false;
    }
    const AviStream& video = avi.streams[0];
    figures.written = int(video.NonEmptyChunks());
    int due = int(figures.seconds * fps);
    figures.dropped = due > figures.written ? due - figures.written : 0;
    return true;
}

bool BareLoop(int fps, DWORD milliseconds, Figures& figures)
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
        DWORD key = figures.written % kKeyFrameEvery == 0 ? ICCOMPRESS_KEYFRAME : 0;
        ok = ICCompress(codec, key, &out, coded.data(), &in, picture.data(), &chunk, &flags, figures.written, 0,
                        kQuality * 1000, nullptr, nullptr) == ICERR_OK;
        if (ok)
            ++figures.written;
    }
    figures.seconds = clock.Seconds(wallStart, clock.Now());
    figures.cpuSeconds = ProcessCpuSeconds() - cpu;
    int due = int(figures.seconds * fps);
    figures.dropped = due > figures.written ? due - figures.written : 0;

    ICCompressEnd(codec);
    ICClose(codec);
    bitmap.DeleteObject();
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!ok)
        std::printf("ICCompress failed\n");
    return ok;
}

void Print(const char* side, int fps, const Figures& figures)
{
    std::printf("%-14s %3d %8.1f %10.1f %8d %12.2f\n", side, fps, figures.seconds, figures.WrittenPerSecond(),
                figures.dropped, figures.CpuMsPerFrame());
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 8;
    if (seconds < 1)
        seconds = 8;
    if (GetSystemMetrics(SM_CXSCREEN) < kWidth || GetSystemMetrics(SM_CYSCREEN) < kHeight) {
        std::printf("the screen is smaller than %dx%d\n", kWidth, kHeight);
        return 1;
    }
    // A throwaway prefix: install the codec there as Windows installs one.
    if (!InstallX264CodecForTests()) {
        std::printf("cannot install X264Codec.dll in this prefix\n");
        return 1;
    }
    timeBeginPeriod(1);
    testsupport::ScratchFolder folder(L"skarn_bench");
    std::printf("%dx%d, %d s a run, 'X264' quality %d, a key frame every %d\n", kWidth, kHeight, seconds,
                kQuality * 1000, kKeyFrameEvery);
    std::printf("%-14s %3s %8s %10s %8s %12s\n", "side", "fps", "wall s", "written/s", "dropped", "cpu ms/frame");
    int result = 0;
    for (int fps : { 15, 30 }) {
        Figures recorder, loop;
        if (!RecordWithSkarn(fps, DWORD(seconds) * 1000, folder.File(L"bench.avi"), recorder) ||
            !BareLoop(fps, DWORD(seconds) * 1000, loop)) {
            result = 1;
            break;
        }
        Print("Skarn", fps, recorder);
        Print("BitBlt+ICM", fps, loop);
        std::printf("%-14s %3d   cpu per frame %.2fx the bare loop's; written/s %.2fx\n", "ratio", fps,
                    loop.CpuMsPerFrame() > 0 ? recorder.CpuMsPerFrame() / loop.CpuMsPerFrame() : 0,
                    loop.WrittenPerSecond() > 0 ? recorder.WrittenPerSecond() / loop.WrittenPerSecond() : 0);
    }
    timeEndPeriod(1);
    return result;
}
