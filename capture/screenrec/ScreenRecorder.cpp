/*
 * Drives one capture object of the TSCREC3 SDK from creation through start, pause, stop and
 * destruction. Create has to succeed first, because the recording calls and the compressor dialog
 * pass m_handle to the SDK. Codec settings live in members and are pushed to the SDK at creation
 * and again at each start; the compressor dialog changes them in the SDK and then reads them back
 * into the members. Stopping pumps the thread's messages while it waits, so other calls on the
 * recorder can arrive in the middle of a stop, which m_stopping marks.
 */
#include "capture/screenrec/ScreenRecorder.h"

#include "capture/screenrec/CamErrorText.h"
#include "classlib/Handle.h"
#include "classlib/window/MessageBox.h"
#include "foundation/LoggerBinding.h"
#include "interfaces/tscrec3.h"

#include <vfw.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const DWORD kDefaultCodec = mmioFOURCC('M', 'P', '4', '3');
const DWORD kDefaultStopTimeoutMs = 60000;
const DWORD kStopPollMs = 100;
// Key frames, preview and all compressors, as the options dialog offers them.
const UINT kChooseFlags = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_PREVIEW | ICMF_CHOOSE_ALLCOMPRESSORS;

// The settings of one recording, in the order the SDK is given them.
struct RecordSettings
{
    int inputKind;
    int left, top, right, bottom;
    int optimalFrameRate;
    int frameRate, frameRateFrames, frameRateUnit;
    int startPaused;
    int captureLayeredWindows;
    int cursorHighlight;
    // Passed to CamSetClickHighlight one by one, with the array index as its second argument.
    int clickHighlight[3];
    int captureMode;
    int reserved1[3];
    int recordCursor;
    int boostPriority;
    int hideCaptureRectangle;
    int captureRectanglePan;
    int output;
    int audioSource;
    int audioCaptureDevice;
    int reserved2[2];
    char tempFolder[MAX_PATH];
    char aviPath[MAX_PATH];
};

// The frame-rate unit's length in seconds: per second, minute or hour.
int UnitSeconds(int unit)
{
    // Any unit other than 1 or 2 counts as seconds. StartRecord leaves the unit at 0, so 10 fps
    // reaches the SDK as 10, 1, 1.
    return unit == 1 ? 60 : unit == 2 ? 3600 : 1;
}

// Reads the environment at each stop, so a change takes effect without reloading the library.
DWORD StopTimeoutMs()
{
    char value[32];
    DWORD length = GetEnvironmentVariableA("VANTRECODER_STOP_TIMEOUT_MS", value, sizeof(value));
    // The call returns 0 for an unset variable and the needed size when the buffer is too small;
    // both give the default.
    if (length == 0 || length >= sizeof(value))
        return kDefaultStopTimeoutMs;
    long ms = std::strtol(value, nullptr, 10);
    // "1500" gives 1500 ms; text without a leading number parses as 0 and, like a negative value,
    // gives the default.
    return ms > 0 ? DWORD(ms) : kDefaultStopTimeoutMs;
}

// The library's file name without its extension: the caption of its boxes.
std::wstring LibraryName()
{
    HMODULE self = nullptr;
    // Looking the module up by an address inside it finds this library rather than the program
    // that loaded it. The reference count stays as it was, so there is no handle to release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LibraryName), &self);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring name(path);
    // With no separator, find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole
    // name.
    name = name.substr(name.find_last_of(L"\\/") + 1);
    return name.substr(0, name.find_last_of(L'.'));
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());  // the SDK's texts are ASCII
}

// Handles every message already waiting on this thread. A WM_QUIT is kept
// for the thread's own loop: it is posted again and pumping ends.
bool PumpWaitingMessages()
{
    MSG message;
    // The null window takes messages for all windows of this thread. Their handlers run inside
    // this loop and may call back into the recorder.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(int(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

}  // namespace

// Makes no SDK call; that is left to Create, which can report a failure.
ScreenRecorder::ScreenRecorder(DWORD codec, int quality)
{
    StoreCodec(codec, quality);
}

ScreenRecorder::~ScreenRecorder()
{
    if (m_handle != 0)
        CamDestroyCapture(m_handle);
}

// Runs at construction and at each start, so the key frame rate and data rate return to 80 and 0
// each time.
void ScreenRecorder::StoreCodec(DWORD codec, int quality)
{
    m_codec = codec != 0 ? codec : kDefaultCodec;
    m_keyFrameRate = 80;
    m_dataRate = 0;
    m_quality = quality;
}

bool ScreenRecorder::Create()
{
    m_handle = CamCreateCaptureA();
    if (m_handle == 0)
        return false;
    ApplyCodecSettings();
    CamSetCaptureRectangleOpacity(m_handle, 70);
    return true;
}

// Needs a valid m_handle. The codec goes first and its state last; an empty state is passed as
// size 0 with a null pointer.
void ScreenRecorder::ApplyCodecSettings()
{
    CamSetAviVideoCodec(m_handle, m_codec);
    CamSetAviKeyframeRate(m_handle, m_keyFrameRate);
    CamSetAviDataRate(m_handle, m_dataRate);
    CamSetAviQuality(m_handle, m_quality);
    if (!m_codecState.empty())
        CamSetAviVideoCodecState(m_handle, int(m_codecState.size()), m_codecState.data());
    else
        CamSetAviVideoCodecState(m_handle, 0, nullptr);
}

bool ScreenRecorder::StartRecord(HWND owner, const char* aviPath, int left, int top, int right, int bottom, int fps,
                                 DWORD codec, int quality, BOOL recordCursor, BOOL audioOn, int audioDevice)
{
    // Zeroed first, so the fields not assigned below, such as startPaused and captureMode, reach
    // the SDK as 0.
    RecordSettings settings = {};
    settings.inputKind = 2;
    settings.left = left;
    settings.top = top;
    settings.right = right;
    settings.bottom = bottom;
    settings.frameRate = fps;
    settings.frameRateFrames = 1;
    settings.recordCursor = recordCursor;
    settings.hideCaptureRectangle = 1;
    settings.output = 1;
    settings.audioSource = audioOn ? 1 : 0;
    settings.audioCaptureDevice = audioDevice;
    settings.reserved2[0] = 1;
    // The folder read from the SDK here is handed back to it by CamSetTempFolderA in the chain
    // below.
    CamGetTempFolderA(m_handle, settings.tempFolder, 0);
    // The copy is cut to MAX_PATH - 1 characters and terminated; a null path leaves the name
    // empty.
    if (aviPath != nullptr)
        lstrcpynA(settings.aviPath, aviPath, MAX_PATH);

    StoreCodec(codec, quality);
    ApplyCodecSettings();
    CamSetCaptureRectangleOpacity(m_handle, 70);

    // In this order; the first setter that fails ends the start, without a message.
    const int h = m_handle;
    bool set = CamSetInput(h, settings.inputKind, owner, settings.left, settings.top, settings.right,
                           settings.bottom) &&
        CamSetOptimalCaptureFrameRate(h, settings.optimalFrameRate) &&
        CamSetOptimalFrameRateProperties(h, 15, 1, 95, 1000) &&
        CamSetCaptureFrameRate(h, settings.frameRate, settings.frameRateFrames, UnitSeconds(settings.frameRateUnit)) &&
        CamSetStartPaused(h, settings.startPaused);
    if (!set)
        return false;
    CamSetCaptureLayeredWindows(h, settings.captureLayeredWindows);  // the SDK may refuse it; that is no failure
    // The && chain stops at the first refusal: if CamSetOutput fails, CamSetAudioSource and all
    // that follow are not called.
    set = CamSetCursorHighlight(h, settings.cursorHighlight) &&
        CamSetClickHighlight(h, 0, settings.clickHighlight[0]) &&
        CamSetClickHighlight(h, 1, settings.clickHighlight[1]) &&
        CamSetClickHighlight(h, 2, settings.clickHighlight[2]) && CamSetCaptureMode(h, settings.captureMode) &&
        CamSetVideoCallback(h, nullptr, nullptr, 0) && CamSetAudioCallback(h, nullptr, this) &&
        CamSetCompressedVideoCallback(h, nullptr, this) && CamSetRecordCursor(h, settings.recordCursor) &&
        CamSetBoostPriority(h, settings.boostPriority) && CamSetRoundFrameSize(h, 1) &&
        CamSetHideCaptureRectangle(h, settings.hideCaptureRectangle) &&
        CamSetCaptureRectanglePan(h, settings.captureRectanglePan) && CamSetOutput(h, settings.output) &&
        CamSetAudioSource(h, settings.audioSource) && CamSetAudioCaptureDevice(h, settings.audioCaptureDevice) &&
        CamSetTempFolderA(h, settings.tempFolder, 0) && CamSetFileSaveDialog(h, 0) &&
        CamSetFileSaveDialogOwnerWindow(h, owner) && CamSetFileNameA(h, settings.aviPath) &&
        CamSetSaveAudioFile(h, 0) && CamSetAviInterleave(h, 2, 1) && CamSetAviCustomPlaybackFrameRate(h, 0) &&
        CamSetAviPlaybackFrameRate(h, 5, 1, 1);
    if (!set)
        return false;

    if (CamStartCapture(h))
        return true;
    // Read straight after the failed start, before another SDK call could replace the error. Code
    // 7 makes the text "CamStartCapture Error: No Wavein Device".
    int error = CamGetLastError(h);
    std::wstring text = L"CamStartCapture Error" + Widen(screenrec::CamErrorText(error));
    LogWriteln(0, L"ScreenRecorder::StartRecord : %s (%d)", text.c_str(), error);
    ShowMessageBox(nullptr, text.c_str(), LibraryName().c_str(), MB_OK);
    return false;
}

void ScreenRecorder::StopRecord()
{
    // A message handled during the wait below can ask for a stop again; that nested call returns
    // at once and leaves the outer one to finish.
    if (m_stopping)
        return;
    m_stopping = true;
    CamStopCapture(m_handle);
    const DWORD limit = StopTimeoutMs();
    const DWORD start = GetTickCount();
    int state;
    // The state is checked before any waiting, so a capture that has already stopped returns
    // without pumping messages.
    while ((state = CamGetCaptureState(m_handle)) != CAM_STATE_STOPPED) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 0x200, or 512 ms.
        if (GetTickCount() - start >= limit) {
            LogWriteln(0, L"ScreenRecorder::StopRecord : the capture did not finish within %lu ms (state %d)", limit,
                       state);
            break;
        }
        // After a WM_QUIT the reposted message would wake the message wait again and again, so a
        // plain sleep keeps the polling pace. Otherwise the wait ends early when input arrives,
        // and windows stay responsive.
        if (!PumpWaitingMessages())
            Sleep(kStopPollMs);
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, kStopPollMs, QS_ALLINPUT);
    }
    m_stopping = false;
}

void ScreenRecorder::PauseRecord()
{
    CamPauseCapture(m_handle);
}

void ScreenRecorder::ResumeRecord()
{
    CamResumeCapture(m_handle);
}

// Seeds the system's compressor dialog with the SDK's current settings, gives the SDK the user's
// choice and refreshes the members from it. Returns false on cancel or failure, and writes
// codecOut, which may be null, only on success.
bool ScreenRecorder::VideoSetup(DWORD* codecOut)
{
    DWORD codec = 0;
    int dataRate = 0, quality = 0, keyFrameRate = 0;
    if (!CamGetAviVideoCodec(m_handle, &codec) || !CamGetAviDataRate(m_handle, &dataRate) ||
        !CamGetAviQuality(m_handle, &quality) || !CamGetAviKeyframeRate(m_handle, &keyFrameRate))
        return false;
    COMPVARS choice = {};
    choice.cbSize = sizeof(choice);
    // Tells ICCompressorChoose that the fields were filled in by hand, so the dialog opens with
    // the current settings.
    choice.dwFlags = ICMF_COMPVARS_VALID;
    choice.fccHandler = codec;
    choice.lKey = keyFrameRate;
    choice.lDataRate = dataRate;
    choice.lQ = quality;

    typedef BOOL(VFWAPI * ChooseFn)(HWND, UINT, LPVOID, LPVOID, PCOMPVARS, LPSTR);
    typedef void(VFWAPI * FreeFn)(PCOMPVARS);
    CModule video;
    if (!video.Load(L"MSVFW32.DLL"))
        return false;
    ChooseFn choose = video.GetProc<ChooseFn>("ICCompressorChoose");
    // Within this function, free means ICCompressorFree and hides the C library's function.
    FreeFn free = video.GetProc<FreeFn>("ICCompressorFree");
    if (choose == nullptr || free == nullptr)
        return false;
    if (!choose(nullptr, kChooseFlags, nullptr, nullptr, &choice, nullptr))
        return false;

    if (!CamSetAviVideoCodec(m_handle, choice.fccHandler) || !CamSetAviQuality(m_handle, choice.lQ) ||
        !CamSetAviKeyframeRate(m_handle, choice.lKey) || !CamSetAviDataRate(m_handle, choice.lDataRate)) {
        // Once the dialog has succeeded, each way out has to release what it put into choice.
        free(&choice);
        return false;
    }
    // The state comes from the compressor the dialog left open, so it must be fetched before free
    // closes it. A size of 0 means there is no state to pass on.
    if (choice.hic != nullptr) {
        DWORD size = DWORD(ICGetStateSize(choice.hic));
        if (size != 0) {
            std::vector<BYTE> state(size);
            ICGetState(choice.hic, state.data(), size);
            CamSetAviVideoCodecState(m_handle, int(size), state.data());
        }
    }
    DWORD chosen = choice.fccHandler;
    free(&choice);

    // The members take what the SDK now holds rather than the raw choice, so a value it adjusted
    // is kept as adjusted.
    CamGetAviVideoCodec(m_handle, &m_codec);
    CamGetAviKeyframeRate(m_handle, &m_keyFrameRate);
    CamGetAviDataRate(m_handle, &m_dataRate);
    CamGetAviQuality(m_handle, &m_quality);
    int stateSize = 0;
    m_codecState.clear();
    // The first call, with no buffer, asks only for the size. The second fills the buffer, which
    // is then resized to the size that call reports.
    if (CamGetAviVideoCodecState(m_handle, nullptr, &stateSize) && stateSize > 0) {
        m_codecState.resize(size_t(stateSize));
        CamGetAviVideoCodecState(m_handle, m_codecState.data(), &stateSize);
        m_codecState.resize(size_t(stateSize));
    }
    if (codecOut != nullptr)
        *codecOut = chosen;
    return true;
}

// Asks Video for Windows about m_codec, without the SDK. Returns false, leaving out untouched,
// when no such codec opens or it gives no information. With out null it only tells whether a name
// is available.
bool ScreenRecorder::GetSelectedCodecName(char* out) const
{
    HIC codec = ICOpen(ICTYPE_VIDEO, m_codec, ICMODE_QUERY);
    if (codec == nullptr)
        return false;
    ICINFO info = {};
    info.dwSize = sizeof(info);
    bool named = ICGetInfo(codec, &info, sizeof(info)) != 0;
    if (named && out != nullptr) {
        char name[512];
        int length = WideCharToMultiByte(CP_ACP, 0, info.szDescription, -1, name, sizeof(name), nullptr, nullptr);
        // The length includes the terminator: "ABC" gives 4 and name[3] is set to zero. A failed
        // conversion gives 0 and leaves an empty name.
        name[length > 0 ? length - 1 : 0] = '\0';
        // No size is passed in, so the caller's buffer must have room for the whole description
        // and its terminator.
        std::strcpy(out, name);
    }
    ICClose(codec);
    return named;
}
