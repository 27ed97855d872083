// The Skarn exports: each checks its capture and calls the capture object.
#include "capture/skarn/Skarn.h"
#include "capture/skarn/SkarnCapture.h"
#include "foundation/LoggerBinding.h"

using skarn::CSkarnCapture;

namespace {

// The handle given to the program is the object's own address, so this cast undoes the one in
// SkarnCreateCapture. It checks nothing: callers test for null first, and a handle already
// destroyed must not come here.
CSkarnCapture* From(HSKARNCAPTURE capture)
{
    return reinterpret_cast<CSkarnCapture*>(capture);
}

// Captures alive: the log library is loaded with the first and freed with
// the last, when no capture's threads run.
LONG g_captures = 0;

// A setter: 0 for a null capture, else 1 once the value is stored.
template <class Store>
int Set(HSKARNCAPTURE capture, Store store)
{
    // The null test comes before From, because store is handed a reference and a null capture has
    // no object to refer to.
    if (capture == nullptr)
        return 0;
    // The store runs before Set returns, so the setters below may capture their parameters by
    // reference.
    store(*From(capture));
    return 1;
}

}  // namespace

// Returns the new object as the handle, or null when Create refuses; a non-null handle must go
// back through SkarnDestroyCapture to release its count.
SKARN_API HSKARNCAPTURE __stdcall SkarnCreateCapture(int, HDC dc, HBITMAP bitmap)
{
    // Counted before Create, so the log library is already loaded while the first object is built.
    // Only the call that moves the count from 0 to 1 loads it.
    if (InterlockedIncrement(&g_captures) == 1)
        LoadLoggerLibrary();
    CSkarnCapture* capture = CSkarnCapture::Create(dc, bitmap);
    // A refused capture gives its count back here, since no handle exists to destroy later; if it
    // was the only one, the library goes too.
    if (capture == nullptr && InterlockedDecrement(&g_captures) == 0)
        FreeLoggerLibrary();
    return reinterpret_cast<HSKARNCAPTURE>(capture);
}

SKARN_API int __stdcall SkarnDestroyCapture(HSKARNCAPTURE capture)
{
    if (capture == nullptr)
        return 0;
    // Deleted before the count drops, so the destructor still runs with the log library loaded.
    // The handle is dead from here on.
    delete From(capture);
    if (InterlockedDecrement(&g_captures) == 0)
        FreeLoggerLibrary();
    return 1;
}


SKARN_API int __stdcall SkarnSetAudioDevice(HSKARNCAPTURE capture, UINT device)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetAudioDevice(device); });
}

SKARN_API int __stdcall SkarnSetVideoDevice(HSKARNCAPTURE capture, int device)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetVideoDevice(device); });
}

SKARN_API int __stdcall SkarnSetScreenInput(HSKARNCAPTURE capture, int type, HWND window, const RECT* rect)
{
    // This calls the object directly instead of using Set, because the object may refuse the
    // input: 0 means either a null capture or a refusal.
    return capture != nullptr && From(capture)->SetScreenInput(type, window, rect) ? 1 : 0;
}

SKARN_API int __stdcall SkarnSetRecordCursor(HSKARNCAPTURE capture, BOOL on)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetRecordCursor(on != FALSE); });
}

SKARN_API int __stdcall SkarnSetRecordLogo(HSKARNCAPTURE capture, BOOL on)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetRecordLogo(on != FALSE); });
}

SKARN_API int __stdcall SkarnSetCustomCursor(HSKARNCAPTURE capture, HICON icon)
{
    // Only the icon handle is stored, not a copy, so the icon must outlive the capture's use of
    // it.
    return Set(capture, [&](CSkarnCapture& object) { object.SetCustomCursor(icon); });
}

SKARN_API int __stdcall SkarnSetCustomLogo(HSKARNCAPTURE capture, HBITMAP logo, int position)
{
    return capture != nullptr && From(capture)->SetCustomLogo(logo, position) ? 1 : 0;
}

SKARN_API int __stdcall SkarnGetCaptureState(HSKARNCAPTURE capture)
{
    // 0 is outside CaptureState, whose values run from 1 to 6, so a null capture can be told from
    // a stopped one.
    return capture != nullptr ? From(capture)->State() : 0;
}

SKARN_API int __stdcall SkarnGetCaptureFrames(HSKARNCAPTURE capture)
{
    return capture != nullptr ? From(capture)->FramesCaptured() : 0;
}

SKARN_API int __stdcall SkarnGetDuration(HSKARNCAPTURE capture)
{
    return capture != nullptr ? int(From(capture)->Duration()) : 0;
}

SKARN_API int __stdcall SkarnSetFileName(HSKARNCAPTURE capture, const wchar_t* name)
{
    return capture != nullptr && From(capture)->SetFileName(name) ? 1 : 0;
}

SKARN_API int __stdcall SkarnSetAviOptions(HSKARNCAPTURE capture, int fps, int quality, int keyFrameRate)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetAviOptions(fps, quality, keyFrameRate); });
}

SKARN_API int __stdcall SkarnSetAviVideoCodec(HSKARNCAPTURE capture, int value, BYTE flag)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetAviVideoCodec(value, flag); });
}

SKARN_API int __stdcall SkarnSetAviVideoCodecProperty(HSKARNCAPTURE capture, DWORD type, DWORD handler,
                                                      int keyFrameEvery, int quality, DWORD interval, DWORD flags)
{
    return Set(capture, [&](CSkarnCapture& object) {
        object.SetAviVideoCodecProperty(type, handler, keyFrameEvery, quality, interval, flags);
    });
}

SKARN_API int __stdcall SkarnSetAviAudioCodec(HSKARNCAPTURE capture, int type)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetAviAudioCodec(type); });
}

SKARN_API int __stdcall SkarnSetAviAudioCodecs(HSKARNCAPTURE capture, int type, int a, int b, int c)
{
    return Set(capture, [&](CSkarnCapture& object) { object.SetAviAudioCodecs(type, a, b, c); });
}

SKARN_API int __stdcall SkarnGetLastError(HSKARNCAPTURE capture)
{
    // A null capture yields code 3, for which SkarnGetLastErrorMsg returns null, so callers must
    // be ready for a missing text.
    return capture != nullptr ? From(capture)->LastError() : skarn::kErrorNoCapture;
}

SKARN_API const wchar_t* __stdcall SkarnGetLastErrorMsg(int code)
{
    return skarn::ErrorText(code);
}

SKARN_API int __stdcall SkarnStart(HSKARNCAPTURE capture, BOOL withAudio)
{
    return capture != nullptr && From(capture)->Start(withAudio != FALSE) ? 1 : 0;
}

SKARN_API int __stdcall SkarnStop(HSKARNCAPTURE capture)
{
    return capture != nullptr && From(capture)->Stop() ? 1 : 0;
}

SKARN_API int __stdcall SkarnPause(HSKARNCAPTURE capture)
{
    return capture != nullptr && From(capture)->Pause() ? 1 : 0;
}

SKARN_API int __stdcall SkarnResume(HSKARNCAPTURE capture)
{
    return capture != nullptr && From(capture)->Resume() ? 1 : 0;
}
