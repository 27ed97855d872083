// The VantRecoder exports: one recorder per process, made by
// VantRecorder_Init and destroyed by VantRecorder_Release. All are called
// on the caller's UI thread.
#include "capture/screenrec/ScreenRecorder.h"
#include "capture/screenrec/VantRecorder.h"
#include "foundation/LoggerBinding.h"

namespace {

// Null means that no recorder exists: Init refuses while it is set, and the other exports do
// nothing or return 0 while it is null.
ScreenRecorder* g_recorder = nullptr;
// A release that came while a stop waited (through a message the stop let
// through): done once the stop returns.
bool g_releaseAfterStop = false;

// Serves a failed Init, a plain release and a release put off by a stop alike. It undoes Init in
// reverse order and clears the flag, which would otherwise end the next recorder at its first
// stop.
void DestroyRecorder()
{
    delete g_recorder;
    g_recorder = nullptr;
    g_releaseAfterStop = false;
    FreeLoggerLibrary();
}

}  // namespace

VANTRECODER_API int __stdcall VantRecorder_Init(DWORD codec, int quality)
{
    if (g_recorder != nullptr)
        return 0;
    LoadLoggerLibrary();
    g_recorder = new ScreenRecorder(codec, quality);
    if (!g_recorder->Create()) {
        DestroyRecorder();
        return 0;
    }
    return 1;
}

VANTRECODER_API void __stdcall VantRecorder_Release()
{
    if (g_recorder == nullptr)
        return;
    // A stop is still on the stack below this call and goes on using the recorder, so it must not
    // be deleted here.
    if (g_recorder->IsStopping()) {
        g_releaseAfterStop = true;
        return;
    }
    DestroyRecorder();
}

VANTRECODER_API int __stdcall VantRecorder_StartRecord(HWND owner, const char* aviPath, int left, int top, int right,
                                                      int bottom, int fps, DWORD codec, int quality,
                                                      BOOL recordCursor, BOOL audioOn, int audioDevice)
{
    if (g_recorder == nullptr || g_recorder->IsStopping())
        return 0;
    return g_recorder->StartRecord(owner, aviPath, left, top, right, bottom, fps, codec, quality, recordCursor,
                                   audioOn, audioDevice)
               ? 1
               : 0;
}

VANTRECODER_API void __stdcall VantRecorder_StopRecord()
{
    // A nested stop returns here, so only the outer one reaches the deletion below.
    if (g_recorder == nullptr || g_recorder->IsStopping())
        return;
    g_recorder->StopRecord();
    // The flag can only have been set while StopRecord ran, as Release destroys the recorder at
    // once at other times.
    if (g_releaseAfterStop)
        DestroyRecorder();
}

VANTRECODER_API void __stdcall VantRecorder_PauseRecord()
{
    if (g_recorder != nullptr)
        g_recorder->PauseRecord();
}

VANTRECODER_API void __stdcall VantRecorder_ResumeRecord()
{
    if (g_recorder != nullptr)
        g_recorder->ResumeRecord();
}

VANTRECODER_API int __stdcall VantRecorder_VideoSetup(DWORD* codecOut, int)
{
    return g_recorder != nullptr && g_recorder->VideoSetup(codecOut) ? 1 : 0;
}

VANTRECODER_API int __stdcall VantRecorder_GetSelectedCodecName(char* out)
{
    return g_recorder != nullptr && g_recorder->GetSelectedCodecName(out) ? 1 : 0;
}
