// TSCRec3.dll: the screen-capture SDK stand-in behind VantRecoder. Setters
// store their values; CamStartCapture records the rectangle to the AVI file
// through Skarn (the suite's own recorder), and CamStopCapture finishes the
// file on a thread of its own, after which the state reads 8.
//
// Transcript: OUTSIDE_TSCREC3_LOG, one line per call with its arguments.
// Knobs (environment):
//   OUTSIDE_TSCREC3_START_ERROR=<code>  CamStartCapture fails with that code
//   OUTSIDE_TSCREC3_NEVER_STOPS=1       the state never reaches 8 after a stop
//   OUTSIDE_TSCREC3_FAIL=<function>     that function returns 0 (e.g. CamSetOutput)
#include "interfaces/tscrec3.h"

#include "outside/skarnrec/SkarnRecording.h"
#include "classlib/Handle.h"
#include "classlib/String.h"
#include "classlib/Sync.h"
#include "outside/include/transcript.h"

#include <windows.h>
#include <vfw.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Capture states beside CAM_STATE_STOPPED.
enum
{
    kStateRecording = 1,
    kStatePaused = 2,
    // Holds from CamStopCapture until the file is finished.
    kStateStopping = 7,
};

// SDK error codes the stand-in reports.
enum
{
    // StartRecording puts these in lastError, where CamGetLastError finds them; the call itself
    // just returns 0.
    kErrorInvalidState = 1,
    kErrorInvalidParameter = 2,
    kErrorOutputUninitialised = 4,
    kErrorInvalidInput = 5,
    kErrorAudioDeviceOpen = 15,
    kErrorVideoFileOpen = 10,
};

// Everything set for one handle, plus its running recording. The map holds it by pointer, so its
// address stays the same while other captures come and go; the stopping thread relies on that.
struct Capture
{
    // Input and timing.
    int inputKind = 0;
    RECT rect = {};
    // The rate is fps * frames / seconds, worked out when the recording starts.
    int fps = 0;
    int frames = 1;
    int seconds = 1;
    bool startPaused = false;
    bool recordCursor = true;
    bool roundFrameSize = false;
    // Output.
    bool audio = false;
    // As a UINT, -1 is WAVE_MAPPER, the system's default device.
    int audioDevice = -1;
    // Handed back by CamGetTempFolderA; the recording does not use it.
    std::string tempFolder;
    std::string fileName;
    // Codec.
    DWORD codec = 0;
    int keyFrameRate = 0;
    // Like codec and quality, kept for its getter and without effect on the recording.
    int dataRate = 0;
    int quality = 0;
    // Opaque bytes, given back as they came; the recorder is not told of them or of the audio
    // format.
    std::vector<BYTE> codecState;
    std::vector<BYTE> audioFormat;
    // Run.
    HSKARNCAPTURE recorder = nullptr;
    // Atomic because the stopping thread writes it while the caller polls CamGetCaptureState.
    std::atomic<int> state{ CAM_STATE_STOPPED };
    // Changed by starts alone: a failed one sets a code and a successful one clears it.
    int lastError = 0;
    // The thread that finishes the file. It stays valid after the thread has ended, until
    // WaitForStopper closes it.
    CHandle stopper;
};

CCriticalSection g_capturesLock;  // guards g_captures and g_nextHandle
std::map<int, std::unique_ptr<Capture>> g_captures;
// Starts at 1, since CamCreateCaptureA returns 0 for failure.
int g_nextHandle = 1;

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_TSCREC3_LOG", format, args);
    va_end(args);
}

// Gives an empty string for a variable that is unset, empty or too long for the buffer; in the
// last case Windows returns the size needed, which is not below the buffer's. It is read anew at
// each call, so a test can change a knob between calls.
std::string Environment(const char* name)
{
    char value[256];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

Capture* Find(int h)
{
    // The lock covers the lookup and not the use. The pointer stays good until CamDestroyCapture
    // takes the capture out of the map.
    CCriticalSectionLock lock(g_capturesLock);
    auto found = g_captures.find(h);
    return found != g_captures.end() ? found->second.get() : nullptr;
}

// Runs a call on its capture: 0 for an unknown handle or when the test made
// this function fail; else what the call gives.
template <class Call>
int On(const char* name, int h, Call call)
{
    Capture* capture = Find(h);
    if (capture == nullptr) {
        Log("%s: no capture %d", name, h);
        return 0;
    }
    // Compared after the lookup, so an unknown handle is logged as such even when this function
    // was told to fail.
    if (Environment("OUTSIDE_TSCREC3_FAIL") == name) {
        Log("%s: fails as asked", name);
        return 0;
    }
    return call(*capture);
}

// A setter: stores (or ignores) the value and succeeds.
template <class Store>
int Set(const char* name, int h, Store store)
{
    // The lambda returns 1 whatever was stored, so a setter fails just for the two reasons in On.
    // Bad values are found later, by StartRecording.
    return On(name, h, [&](Capture& capture) {
        store(capture);
        return 1;
    });
}

// The order of the checks decides which error is reported when several apply. A failure leaves the
// state and the recorder as they were. The caller must have waited for an earlier stop first.
int StartRecording(Capture& capture)
{
    std::string error = Environment("OUTSIDE_TSCREC3_START_ERROR");
    if (!error.empty()) {
        capture.lastError = std::atoi(error.c_str());
        Log("CamStartCapture: fails with %d as asked", capture.lastError);
        return 0;
    }
    // Also refuses a restart when the state was told never to reach stopped.
    if (capture.state != CAM_STATE_STOPPED) {
        capture.lastError = kErrorInvalidState;
        return 0;
    }
    // Whole-number division: 5, 1, 2 gives 2 fps, while 1, 1, 2 gives 0 and is refused below. Zero
    // seconds gives 0 too, without dividing.
    int fps = capture.seconds > 0 ? capture.fps * capture.frames / capture.seconds : 0;
    if (capture.fps <= 0 || fps <= 0) {
        capture.lastError = kErrorInvalidParameter;
        return 0;
    }
    if (capture.fileName.empty()) {
        capture.lastError = kErrorOutputUninitialised;
        return 0;
    }
    RECT rect = capture.rect;
    // Clears the lowest bit of width and height, so 101 becomes 100 with the left and top edges
    // kept. A width of 1 becomes 0, which is why the check for an empty rectangle comes after
    // this.
    if (capture.roundFrameSize) {
        rect.right = rect.left + ((rect.right - rect.left) & ~1);
        rect.bottom = rect.top + ((rect.bottom - rect.top) & ~1);
    }
    // Kind 2 is the one that can be recorded. A new capture has kind 0, so CamSetInput must have
    // been called.
    if (capture.inputKind != 2 || rect.right <= rect.left || rect.bottom <= rect.top) {
        capture.lastError = kErrorInvalidInput;
        return 0;
    }

    // The recorder's codec, whatever was asked for (such as the default
    // 'MP43', which no system of the suite has).
    SkarnRecordingSettings settings;
    settings.rect = rect;
    settings.fps = fps;
    settings.handler = X264OrUncompressed();
    // With no rate set, each frame is a key frame.
    settings.keyFrameEvery = capture.keyFrameRate > 0 ? capture.keyFrameRate : 1;
    settings.recordCursor = capture.recordCursor;
    // The SDK call takes the path in the system's ANSI code page, and Skarn wants it wide.
    settings.path = CStringA(capture.fileName).ToWide(CP_ACP).Str();
    settings.sound = capture.audio;
    settings.soundDevice = UINT(capture.audioDevice);
    int skarnError = 0;
    HSKARNCAPTURE recorder = StartSkarnRecording(settings, &skarnError);
    if (recorder == nullptr) {
        // Skarn's error 12 becomes the audio device error; any other failure is reported as a
        // video file that could not be opened.
        capture.lastError = skarnError == 12 ? kErrorAudioDeviceOpen : kErrorVideoFileOpen;
        return 0;
    }
    // %.4s prints the code's four bytes as letters; the precision stops it there, as no null
    // follows them.
    const DWORD handler = settings.handler;
    Log("CamStartCapture: recording %ldx%ld at %d fps with %.4s%s", rect.right - rect.left, rect.bottom - rect.top,
        fps, reinterpret_cast<const char*>(&handler), capture.audio ? " and sound" : "");
    capture.recorder = recorder;
    capture.lastError = 0;
    // The recording is started first and paused at once. If the pause fails it keeps running, and
    // the state then says recording.
    if (capture.startPaused && SkarnPause(recorder)) {
        capture.state = kStatePaused;
        return 1;
    }
    capture.state = kStateRecording;
    return 1;
}

// Runs on the stopper thread, or on the caller's own when that thread could not be created. The
// state is set last, so a caller who sees stopped finds the file already closed.
DWORD WINAPI FinishRecording(void* context)
{
    Capture* capture = static_cast<Capture*>(context);
    EndSkarnRecording(capture->recorder);
    // Cleared so that CamDestroyCapture does not end the same recording again.
    capture->recorder = nullptr;
    bool neverStops = Environment("OUTSIDE_TSCREC3_NEVER_STOPS") == "1";
    Log(neverStops ? "recording finished; the state stays as asked" : "recording finished");
    if (!neverStops)
        capture->state = CAM_STATE_STOPPED;
    return 0;
}

// Waits for a stop in progress to finish the file.
void WaitForStopper(Capture& capture)
{
    // After the wait the handle is closed, which lets the next CamStopCapture start a thread of
    // its own.
    if (capture.stopper.IsValid())
        capture.stopper.Wait();
    capture.stopper.Close();
}

}  // namespace

OUTSIDE_API int CamCreateCaptureA()
{
    // There is no handle yet for On to look up, so the knob is checked here.
    if (Environment("OUTSIDE_TSCREC3_FAIL") == "CamCreateCaptureA") {
        Log("CamCreateCaptureA: fails as asked");
        return 0;
    }
    CCriticalSectionLock lock(g_capturesLock);
    int h = g_nextHandle++;
    std::unique_ptr<Capture> capture(new Capture);
    char folder[MAX_PATH] = {};
    // The user's temporary folder is the default until CamSetTempFolderA replaces it.
    GetTempPathA(MAX_PATH, folder);
    capture->tempFolder = folder;
    g_captures[h] = std::move(capture);
    Log("CamCreateCaptureA %d", h);
    return h;
}

OUTSIDE_API int CamDestroyCapture(int h)
{
    Log("CamDestroyCapture %d", h);
    std::unique_ptr<Capture> capture;
    {
        // The capture leaves the map under the lock, so no later call finds it. The slow part then
        // runs without the lock and does not hold up other captures.
        CCriticalSectionLock lock(g_capturesLock);
        auto found = g_captures.find(h);
        if (found == g_captures.end())
            return 0;
        capture = std::move(found->second);
        g_captures.erase(found);
    }
    // The stopping thread uses the capture through a plain pointer and must be done before it is
    // freed. If it finished the file, recorder is null and the next call does nothing; a recording
    // still running is ended there.
    WaitForStopper(*capture);
    EndSkarnRecording(capture->recorder);
    return 1;
}

OUTSIDE_API int CamSetInput(int h, int kind, HWND owner, int left, int top, int right, int bottom)
{
    Log("CamSetInput %d %d %d %d %d %d", h, kind, left, top, right, bottom);
    // Stored unchecked: an empty rectangle or another kind is refused when the recording starts.
    // The owner window is not used.
    return Set("CamSetInput", h, [&](Capture& capture) {
        capture.inputKind = kind;
        SetRect(&capture.rect, left, top, right, bottom);
    });
}

OUTSIDE_API int CamSetOptimalCaptureFrameRate(int h, int on)
{
    Log("CamSetOptimalCaptureFrameRate %d %d", h, on);
    // Nothing is stored. Like the other setters with an empty lambda, this succeeds for a known
    // handle and leaves its arguments in the transcript.
    return Set("CamSetOptimalCaptureFrameRate", h, [](Capture&) {});
}

OUTSIDE_API int CamSetOptimalFrameRateProperties(int h, int minFps, int step, int percent, int periodMs)
{
    Log("CamSetOptimalFrameRateProperties %d %d %d %d %d", h, minFps, step, percent, periodMs);
    return Set("CamSetOptimalFrameRateProperties", h, [](Capture&) {});
}

OUTSIDE_API int CamSetCaptureFrameRate(int h, int fps, int frames, int seconds)
{
    Log("CamSetCaptureFrameRate %d %d %d %d", h, fps, frames, seconds);
    // All three are kept as given; a zero or negative rate shows up as an invalid parameter at the
    // start.
    return Set("CamSetCaptureFrameRate", h, [&](Capture& capture) {
        capture.fps = fps;
        capture.frames = frames;
        capture.seconds = seconds;
    });
}

OUTSIDE_API int CamSetStartPaused(int h, int on)
{
    Log("CamSetStartPaused %d %d", h, on);
    return Set("CamSetStartPaused", h, [&](Capture& capture) { capture.startPaused = on != 0; });
}

OUTSIDE_API int CamSetCaptureLayeredWindows(int h, int on)
{
    Log("CamSetCaptureLayeredWindows %d %d", h, on);
    return Set("CamSetCaptureLayeredWindows", h, [](Capture&) {});
}

OUTSIDE_API int CamSetCaptureMode(int h, int mode)
{
    Log("CamSetCaptureMode %d %d", h, mode);
    return Set("CamSetCaptureMode", h, [](Capture&) {});
}

OUTSIDE_API int CamSetCursorHighlight(int h, int on)
{
    Log("CamSetCursorHighlight %d %d", h, on);
    return Set("CamSetCursorHighlight", h, [](Capture&) {});
}

OUTSIDE_API int CamSetClickHighlight(int h, int button, int on)
{
    Log("CamSetClickHighlight %d %d %d", h, button, on);
    return Set("CamSetClickHighlight", h, [](Capture&) {});
}

OUTSIDE_API int CamSetRecordCursor(int h, int on)
{
    Log("CamSetRecordCursor %d %d", h, on);
    return Set("CamSetRecordCursor", h, [&](Capture& capture) { capture.recordCursor = on != 0; });
}

OUTSIDE_API int CamSetHideCaptureRectangle(int h, int on)
{
    Log("CamSetHideCaptureRectangle %d %d", h, on);
    return Set("CamSetHideCaptureRectangle", h, [](Capture&) {});
}

OUTSIDE_API int CamSetCaptureRectanglePan(int h, int on)
{
    Log("CamSetCaptureRectanglePan %d %d", h, on);
    return Set("CamSetCaptureRectanglePan", h, [](Capture&) {});
}

OUTSIDE_API int CamSetCaptureRectangleOpacity(int h, int percent)
{
    Log("CamSetCaptureRectangleOpacity %d %d", h, percent);
    return Set("CamSetCaptureRectangleOpacity", h, [](Capture&) {});
}

OUTSIDE_API int CamSetRoundFrameSize(int h, int on)
{
    Log("CamSetRoundFrameSize %d %d", h, on);
    // Applied to a copy at the start, so the stored rectangle keeps the size that was set.
    return Set("CamSetRoundFrameSize", h, [&](Capture& capture) { capture.roundFrameSize = on != 0; });
}

OUTSIDE_API int CamSetBoostPriority(int h, int on)
{
    Log("CamSetBoostPriority %d %d", h, on);
    return Set("CamSetBoostPriority", h, [](Capture&) {});
}

OUTSIDE_API int CamSetVideoCallback(int h, void* callback, void* context, int format)
{
    Log("CamSetVideoCallback %d %p %p %d", h, callback, context, format);
    // The callback is not kept, so it is not called during a recording.
    return Set("CamSetVideoCallback", h, [](Capture&) {});
}

OUTSIDE_API int CamSetAudioCallback(int h, void* callback, void* context)
{
    Log("CamSetAudioCallback %d %p", h, callback);
    return Set("CamSetAudioCallback", h, [](Capture&) {});
}

OUTSIDE_API int CamSetCompressedVideoCallback(int h, void* callback, void* context)
{
    Log("CamSetCompressedVideoCallback %d %p", h, callback);
    return Set("CamSetCompressedVideoCallback", h, [](Capture&) {});
}

OUTSIDE_API int CamSetOutput(int h, int output)
{
    Log("CamSetOutput %d %d", h, output);
    // The choice is not kept; a recording goes to the AVI file whatever is passed.
    return Set("CamSetOutput", h, [](Capture&) {});
}

OUTSIDE_API int CamSetAudioSource(int h, int on)
{
    Log("CamSetAudioSource %d %d", h, on);
    return Set("CamSetAudioSource", h, [&](Capture& capture) { capture.audio = on != 0; });
}

OUTSIDE_API int CamSetAudioCaptureDevice(int h, int device)
{
    Log("CamSetAudioCaptureDevice %d %d", h, device);
    // The number goes to Skarn as it is when the recording starts.
    return Set("CamSetAudioCaptureDevice", h, [&](Capture& capture) { capture.audioDevice = device; });
}

OUTSIDE_API int CamGetTempFolderA(int h, char* folder, int flags)
{
    Log("CamGetTempFolderA %d %d", h, flags);
    return On("CamGetTempFolderA", h, [&](Capture& capture) {
        if (folder == nullptr)
            return 0;
        // The caller's buffer must hold MAX_PATH characters. A longer folder is cut to 259 and a
        // null.
        lstrcpynA(folder, capture.tempFolder.c_str(), MAX_PATH);
        return 1;
    });
}

OUTSIDE_API int CamSetTempFolderA(int h, const char* folder, int flags)
{
    Log("CamSetTempFolderA %d %s %d", h, folder ? folder : "(null)", flags);
    return Set("CamSetTempFolderA", h, [&](Capture& capture) { capture.tempFolder = folder ? folder : ""; });
}

OUTSIDE_API int CamSetFileSaveDialog(int h, int on)
{
    Log("CamSetFileSaveDialog %d %d", h, on);
    return Set("CamSetFileSaveDialog", h, [](Capture&) {});
}

OUTSIDE_API int CamSetFileSaveDialogOwnerWindow(int h, HWND owner)
{
    Log("CamSetFileSaveDialogOwnerWindow %d", h);
    return Set("CamSetFileSaveDialogOwnerWindow", h, [](Capture&) {});
}

OUTSIDE_API int CamSetFileNameA(int h, const char* aviPath)
{
    Log("CamSetFileNameA %d %s", h, aviPath ? aviPath : "(null)");
    // A null path is stored as empty, and the start then fails with the output error.
    return Set("CamSetFileNameA", h, [&](Capture& capture) { capture.fileName = aviPath ? aviPath : ""; });
}

OUTSIDE_API int CamSetSaveAudioFile(int h, int on)
{
    Log("CamSetSaveAudioFile %d %d", h, on);
    return Set("CamSetSaveAudioFile", h, [](Capture&) {});
}

OUTSIDE_API int CamSetAviInterleave(int h, int mode, int every)
{
    Log("CamSetAviInterleave %d %d %d", h, mode, every);
    return Set("CamSetAviInterleave", h, [](Capture&) {});
}

OUTSIDE_API int CamSetAviCustomPlaybackFrameRate(int h, int on)
{
    Log("CamSetAviCustomPlaybackFrameRate %d %d", h, on);
    return Set("CamSetAviCustomPlaybackFrameRate", h, [](Capture&) {});
}

OUTSIDE_API int CamSetAviPlaybackFrameRate(int h, int fps, int frames, int seconds)
{
    Log("CamSetAviPlaybackFrameRate %d %d %d %d", h, fps, frames, seconds);
    // The recorder is given the capture rate alone, so this rate does not reach the file.
    return Set("CamSetAviPlaybackFrameRate", h, [](Capture&) {});
}

OUTSIDE_API int CamSetAviVideoCodec(int h, DWORD fourcc)
{
    Log("CamSetAviVideoCodec %d %.4s", h, reinterpret_cast<const char*>(&fourcc));
    // Comes back from CamGetAviVideoCodec; the recorder's own choice of codec does not look at it.
    return Set("CamSetAviVideoCodec", h, [&](Capture& capture) { capture.codec = fourcc; });
}

OUTSIDE_API int CamSetAviKeyframeRate(int h, int rate)
{
    Log("CamSetAviKeyframeRate %d %d", h, rate);
    return Set("CamSetAviKeyframeRate", h, [&](Capture& capture) { capture.keyFrameRate = rate; });
}

OUTSIDE_API int CamSetAviDataRate(int h, int rate)
{
    Log("CamSetAviDataRate %d %d", h, rate);
    return Set("CamSetAviDataRate", h, [&](Capture& capture) { capture.dataRate = rate; });
}

OUTSIDE_API int CamSetAviQuality(int h, int quality)
{
    Log("CamSetAviQuality %d %d", h, quality);
    return Set("CamSetAviQuality", h, [&](Capture& capture) { capture.quality = quality; });
}

OUTSIDE_API int CamSetAviVideoCodecState(int h, int size, const void* state)
{
    Log("CamSetAviVideoCodecState %d %d", h, size);
    return On("CamSetAviVideoCodecState", h, [&](Capture& capture) {
        // A size of 0 is allowed even with a null pointer and clears the stored state.
        if (size < 0 || (size > 0 && state == nullptr))
            return 0;
        const BYTE* bytes = static_cast<const BYTE*>(state);
        capture.codecState.assign(bytes, bytes + size);
        return 1;
    });
}

OUTSIDE_API int CamGetAviVideoCodec(int h, DWORD* fourcc)
{
    // The comma expression stores the value and then yields 1; a null pointer yields 0 with
    // nothing written. The getters below work alike.
    return On("CamGetAviVideoCodec", h, [&](Capture& capture) { return fourcc ? (*fourcc = capture.codec, 1) : 0; });
}

OUTSIDE_API int CamGetAviKeyframeRate(int h, int* rate)
{
    return On("CamGetAviKeyframeRate", h, [&](Capture& capture) {
        return rate ? (*rate = capture.keyFrameRate, 1) : 0;
    });
}

OUTSIDE_API int CamGetAviDataRate(int h, int* rate)
{
    return On("CamGetAviDataRate", h, [&](Capture& capture) { return rate ? (*rate = capture.dataRate, 1) : 0; });
}

OUTSIDE_API int CamGetAviQuality(int h, int* quality)
{
    return On("CamGetAviQuality", h, [&](Capture& capture) { return quality ? (*quality = capture.quality, 1) : 0; });
}

// Copies a stored block: its size with a null buffer, else at most *size bytes.
static int CopyOut(const std::vector<BYTE>& stored, void* buffer, int* size)
{
    if (size == nullptr)
        return 0;
    // Lets a caller ask for the size, allocate, and call again with a buffer.
    if (buffer == nullptr) {
        *size = int(stored.size());
        return 1;
    }
    // With 40 bytes stored and room for 16, 16 are copied and *size becomes 16. That still returns
    // 1, so the caller has to compare with the size asked for earlier to notice the cut.
    int n = *size < int(stored.size()) ? *size : int(stored.size());
    if (n > 0)
        std::memcpy(buffer, stored.data(), size_t(n));
    *size = n;
    return 1;
}

OUTSIDE_API int CamGetAviVideoCodecState(int h, void* state, int* size)
{
    return On("CamGetAviVideoCodecState", h, [&](Capture& capture) {
        return CopyOut(capture.codecState, state, size);
    });
}

OUTSIDE_API int CamGetAviAudioFormat(int h, void* format, int* size)
{
    // Before any format is set the stored block is empty, and the size comes back as 0.
    return On("CamGetAviAudioFormat", h, [&](Capture& capture) { return CopyOut(capture.audioFormat, format, size); });
}

OUTSIDE_API int CamSetAviAudioFormat(int h, const void* format, int size)
{
    Log("CamSetAviAudioFormat %d %d", h, size);
    return On("CamSetAviAudioFormat", h, [&](Capture& capture) {
        // Unlike the codec state, an empty block is refused, so a stored format can be replaced
        // but not cleared.
        if (format == nullptr || size <= 0)
            return 0;
        const BYTE* bytes = static_cast<const BYTE*>(format);
        capture.audioFormat.assign(bytes, bytes + size);
        return 1;
    });
}

OUTSIDE_API int CamStartCapture(int h)
{
    Log("CamStartCapture %d", h);
    return On("CamStartCapture", h, [&](Capture& capture) {
        // Without this, a start soon after a stop would find the state still stopping and be
        // refused.
        WaitForStopper(capture);
        return StartRecording(capture);
    });
}

OUTSIDE_API int CamGetLastError(int h)
{
    return On("CamGetLastError", h, [&](Capture& capture) { return capture.lastError; });
}

OUTSIDE_API int CamStopCapture(int h)
{
    Log("CamStopCapture %d", h);
    return On("CamStopCapture", h, [&](Capture& capture) {
        // Stopping when nothing runs, or a second time, counts as success and starts no further
        // thread.
        if (capture.recorder == nullptr || capture.stopper.IsValid())
            return 1;
        // Set before the thread exists. Set afterwards, it could overwrite the stopped state of a
        // thread that finished quickly, and the caller would poll for ever.
        capture.state = kStateStopping;
        capture.stopper.Attach(CreateThread(nullptr, 0, FinishRecording, &capture, 0, nullptr));
        // With no thread to be had, the file is finished here, and the call returns after it is
        // closed.
        if (!capture.stopper.IsValid())
            FinishRecording(&capture);
        return 1;
    });
}

OUTSIDE_API int CamGetCaptureState(int h)
{
    return On("CamGetCaptureState", h, [&](Capture& capture) { return capture.state.load(); });
}

OUTSIDE_API int CamPauseCapture(int h)
{
    Log("CamPauseCapture %d", h);
    return On("CamPauseCapture", h, [&](Capture& capture) {
        // The state is tested first, so Skarn is not called with a null recorder before a start.
        // If Skarn refuses, the state stays recording.
        if (capture.state != kStateRecording || !SkarnPause(capture.recorder))
            return 0;
        capture.state = kStatePaused;
        return 1;
    });
}

OUTSIDE_API int CamResumeCapture(int h)
{
    Log("CamResumeCapture %d", h);
    return On("CamResumeCapture", h, [&](Capture& capture) {
        // The reverse of CamPauseCapture, and also the way on for a capture that was started
        // paused.
        if (capture.state != kStatePaused || !SkarnResume(capture.recorder))
            return 0;
        capture.state = kStateRecording;
        return 1;
    });
}
