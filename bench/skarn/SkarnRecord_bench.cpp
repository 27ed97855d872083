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
#include "bench/ScreenRecordBench.h"
#include "capture/skarn/Skarn.h"

#include <cstdio>
#include <string>

namespace {

using namespace screen_bench;

constexpr int kKeyFrameEvery = 30;
constexpr int kQuality = 8;  // Skarn's scale; the codec gets 8000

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
    TimeRecording(milliseconds, figures, [capture] { SkarnStop(capture); });
    SkarnDestroyCapture(capture);
    return CountRecorded(path, fps, figures);
}

}  // namespace

int main(int argc, char** argv)
{
    return RunBeside(argc, argv, "Skarn", L"skarn_bench", kKeyFrameEvery, kQuality * 1000, [] { return true; },
                     RecordWithSkarn);
}
