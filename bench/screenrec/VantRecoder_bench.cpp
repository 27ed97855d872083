// VantRecoder recording a 1280x720 rectangle of the screen to AVI with the
// 'X264' codec, at 15 and 30 frames per second, loaded by full path and
// resolved by name as the main program does, beside a bare loop doing the
// same picture work in the same process (BitBlt, GetDIBits, ICCompress with
// the recorder's codec, quality and key-frame spacing, paced by the same
// clock, no file). For each side: frames that reached the file (or the
// codec) per second of wall time, frames dropped, process CPU time per
// frame; then the recorder's CPU time per frame over the loop's (its
// overhead: the capture SDK's threads, AVIFile, the index).
//
//   VantRecoder_bench.exe [seconds per run]
//
// Run in a throwaway prefix (scripts/winenv.sh) under a display of at least
// 1280x720: it installs the codec and the capture SDK there. Sound is off on
// both sides, and so is the cursor (the loop draws none).
#include "bench/ScreenRecordBench.h"
#include "capture/screenrec/VantRecorder.h"
#include "classlib/Handle.h"
#include "testsupport/SystemFolder.h"

#include <cstdio>
#include <string>

namespace {

using namespace screen_bench;

constexpr int kKeyFrameEvery = 80;  // the recorder's own spacing
constexpr int kQuality = 8000;      // the codec's scale, as the program passes it

struct Recorder
{
    CModule module;
    VantRecorderInitFn init = nullptr;
    VantRecorderReleaseFn release = nullptr;
    VantRecorderStartRecordFn start = nullptr;
    VantRecorderStopRecordFn stop = nullptr;

    bool Load()
    {
        if (!module.Load((testsupport::ProgramFolder() + L"\\VantRecoder.dll").c_str())) {
            std::printf("VantRecoder.dll did not load (%lu)\n", GetLastError());
            return false;
        }
        init = module.GetProc<VantRecorderInitFn>("VantRecorder_Init");
        release = module.GetProc<VantRecorderReleaseFn>("VantRecorder_Release");
        start = module.GetProc<VantRecorderStartRecordFn>("VantRecorder_StartRecord");
        stop = module.GetProc<VantRecorderStopRecordFn>("VantRecorder_StopRecord");
        return init && release && start && stop;
    }
};

bool RecordWithVantRecoder(Recorder& recorder, int fps, DWORD milliseconds, const std::wstring& path,
                           Figures& figures)
{
    char narrow[MAX_PATH];
    if (WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, narrow, MAX_PATH, nullptr, nullptr) == 0)
        return false;
    if (!recorder.init(kX264, kQuality)) {
        std::printf("VantRecorder_Init failed\n");
        return false;
    }
    if (!recorder.start(nullptr, narrow, 0, 0, kWidth, kHeight, fps, kX264, kQuality, FALSE, FALSE, -1)) {
        std::printf("VantRecorder_StartRecord failed\n");
        recorder.release();
        return false;
    }
    TimeRecording(milliseconds, figures, [&recorder] { recorder.stop(); });
    recorder.release();
    return CountRecorded(path, fps, figures);
}

}  // namespace

int main(int argc, char** argv)
{
    // The capture SDK goes into the system folder, as its installer puts it.
    Recorder recorder;
    auto install = [&] {
        return CopyIntoSystemFolder(testsupport::ProgramFolder() + L"\\TSCRec3.dll", L"TSCRec3.dll") &&
            recorder.Load();
    };
    return RunBeside(argc, argv, "VantRecoder", L"vantrecoder_bench", kKeyFrameEvery, kQuality, install,
                     [&](int fps, DWORD milliseconds, const std::wstring& path, Figures& figures) {
                         return RecordWithVantRecoder(recorder, fps, milliseconds, path, figures);
                     });
}
