/*
 * Starts and stops a recording by one of four methods and judges what it left on disk. StartRecord
 * settles the output and temporary paths, which the stop reads again, and hands over to
 * StartByMethod; StopRecord needs the same method, since each has a recorder of its own.
 * RECMODE_SCREEN_LIB and RECMODE_COM_CAPTURE record into the temporary folder, and StopByMethod
 * then moves the file to outputPath or has it joined there. InspectRecording opens a finished file
 * to see whether it holds pictures and sound, and stopResult and keptPath carry the outcome to the
 * caller.
 */
#include "view/RecordUtils.h"

#include <mmsystem.h>
#include <shlobj.h>
#include <vfw.h>

#include <algorithm>
#include <string>
#include <vector>

#include "capture/screenrec/VantRecorder.h"
#include "capture/skarn/Skarn.h"
#include "classlib/Handle.h"
#include "classlib/window/Wnd.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/FilePlacement.h"
#include "foundation/JoinedSize.h"
#include "foundation/LoggerBinding.h"
#include "foundation/OptionTables.h"
#include "foundation/PathUtils.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "view/ConferenceHost.h"

namespace {

// While these two are null, StartRecord takes the system's local time and shows the system's save
// dialog.
RecordingClock g_clock = nullptr;
RecordingSaveChooser g_saveChooser = nullptr;

const wchar_t kComVideoCodec[] = L"x264vfw - H.264/MPEG-4 AVC codec";
const wchar_t kComAudioCodec[] = L"DivX ;-) Audio Codec";
const int kComFramesPerSecond = 15;

// The sound's stop, run beside the pictures' stop.
struct SoundStop {
    DWORD started = 0;
    DWORD stopped = 0;
};

// Runs on a thread of its own, or as a plain call when no thread could be made. The SoundStop
// belongs to the caller's stack, so the caller has to wait for the thread before it returns.
DWORD WINAPI StopSound(void* parameter)
{
    g_mngrAudioLib.StopRecording();
    static_cast<SoundStop*>(parameter)->stopped = timeGetTime();
    return 0;
}

// The length of -1 makes both calls count the terminator: "abc" needs 4 bytes, and the last resize
// leaves 3 characters. A failed conversion gives an empty string.
std::string Ansi(const wchar_t* text)
{
    int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes > 0 ? bytes : 1), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

// Hands back the clock set before, so that the caller can restore it; null brings back the
// system's time.
RecordingClock SetRecordingClock(RecordingClock clock)
{
    RecordingClock previous = g_clock;
    g_clock = clock;
    return previous;
}

RecordingSaveChooser SetRecordingSaveChooser(RecordingSaveChooser chooser)
{
    RecordingSaveChooser previous = g_saveChooser;
    g_saveChooser = chooser;
    return previous;
}

// Reads a recording through AVIFile, the voice recording's .wav as well as the .avi files. A file
// that cannot be opened leaves the content at its initial values, which the callers see as no
// pictures and no sound.
RecordedContent InspectRecording(const wchar_t* path)
{
    RecordedContent content;
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpenW(&file, path, OF_READ | OF_SHARE_DENY_NONE, nullptr) == 0) {
        content.opened = true;
        PAVISTREAM video = nullptr;
        if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) == 0) {
            // A skipped frame is an empty one; a picture has bytes.
            content.frames = std::max(AVIStreamLength(video), LONG(0));
            // Frame numbers run from the stream's start, which need not be 0: a start of 2 and a
            // length of 5 cover frames 2 to 6. The loop ends at the first frame with bytes.
            const LONG end = AVIStreamStart(video) + AVIStreamLength(video);
            for (LONG frame = AVIStreamStart(video); frame < end && !content.pictures; ++frame) {
                LONG bytes = 0;
                // With a null buffer AVIStreamRead copies nothing and only reports the frame's
                // size.
                content.pictures = AVIStreamRead(video, frame, 1, nullptr, 0, &bytes, nullptr) == 0 && bytes > 0;
            }
            AVIStreamRelease(video);
        }
        PAVISTREAM sound = nullptr;
        if (AVIFileGetStream(file, &sound, streamtypeAUDIO, 0) == 0) {
            content.soundStream = true;
            content.soundSamples = AVIStreamLength(sound);
            AVIStreamRelease(sound);
        }
        AVIFileRelease(file);
    }
    AVIFileExit();
    return content;
}

// A device that reports no formats counts as absent. On FALSE, name is left as it was.
BOOL GetWaveInName(UINT device, CStringW& name)
{
    WAVEINCAPSW caps = {};
    if (waveInGetDevCapsW(device, &caps, sizeof(caps)) != MMSYSERR_NOERROR || caps.dwFormats == 0)
        return FALSE;
    // Terminated by hand, in case a driver fills the whole array.
    caps.szPname[MAXPNAMELEN - 1] = L'\0';
    name = caps.szPname;
    return TRUE;
}

// When the screen recorder cannot be loaded, the configured method itself is changed to
// RECMODE_SCREEN_AVI, so a later StopRecord with method -1 follows the change.
CRecordUtils::CRecordUtils(CConfigStore* config)
    : stopResult(RECORD_STOP_NOT_RECORDING), m_config(config), m_capture(nullptr)
{
    outputPath[0] = temporaryVideoPath[0] = temporarySoundPath[0] = keptPath[0] = L'\0';
    CProductConfig* product = Config().GetProductConfig();
    if (product->option_record_method == RECMODE_SCREEN_LIB &&
        !LoadScreenRecorder(DWORD(Config().GetOptionConfig()->record_fcchandle), 5000))
        product->option_record_method = RECMODE_SCREEN_AVI;
}

CRecordUtils::~CRecordUtils()
{
    ReleaseScreenRecorder();
    // A Skarn capture still running is stopped before it is destroyed.
    if (m_capture != nullptr) {
        SkarnStop(m_capture);
        SkarnDestroyCapture(m_capture);
        m_capture = nullptr;
    }
}

// A store given to the constructor goes before the program's own; without one, g_pAppConfig must
// be set before the first use.
CConfigStore& CRecordUtils::Config()
{
    return m_config != nullptr ? *m_config : *g_pAppConfig;
}

// The fields are padded with zeros, so names sort by time: 9:05:07 ends in "_090507". Two
// recordings started within one second get the same name.
CStringW CRecordUtils::RecordingName(const SYSTEMTIME& now)
{
    CStringW name;
    name.Format(L"record_%04d%02d%02d_%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
    return name;
}

// Six fields, each closed by a bar: a.avi, b.wav and c.avi with language 1033 (US English) give
// "a.avi|b.wav|c.avi|0||1|", and another language ends in "0|".
CStringW CRecordUtils::AssemblyCommandLine(const wchar_t* video, const wchar_t* sound, const wchar_t* output,
                                           unsigned short languageId)
{
    CStringW line;
    line.Format(L"%s|%s|%s|%d|%s|%d|", video, sound, output, 0, L"", languageId == 1033 ? 1 : 0);
    return line;
}

// The output is settled before anything starts, and a cancelled dialog returns FALSE with
// outputPath and stopResult unchanged. The temporary files take the recording's own name, not the
// one the user chose.
BOOL CRecordUtils::StartRecord(HWND owner, int left, int top, int right, int bottom, int method)
{
    SYSTEMTIME now;
    if (g_clock != nullptr)
        g_clock(&now);
    else
        GetLocalTime(&now);
    const CStringW name = RecordingName(now);
    COptionConfig* option = Config().GetOptionConfig();

    if (option->record_auto_save) {
        _snwprintf(outputPath, MAX_PATH, L"%s\\%s.avi", option->record_path, name.GetString());
        // _snwprintf writes no terminator when the text fills the buffer, so the last place is set
        // by hand here and for the paths below.
        outputPath[MAX_PATH - 1] = L'\0';
    } else {
        // Carries the suggested name into the dialog and the chosen path out of it.
        wchar_t file[MAX_PATH] = {};
        lstrcpynW(file, name, MAX_PATH);
        OPENFILENAMEW request = {};
        request.lStructSize = sizeof(request);
        // Owned by the window the user records: in front of it, which waits
        // for the answer.
        request.hwndOwner = owner;
        request.lpstrFilter = L"avi Files (*.avi)\0*.avi\0\0";
        request.lpstrFile = file;
        request.nMaxFile = MAX_PATH;
        request.lpstrDefExt = L"*.avi";
        // A new file is the usual answer; an existing one is replaced only
        // when the user agrees.
        request.Flags = OFN_HIDEREADONLY | OFN_NODEREFERENCELINKS | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
        BOOL chosen = g_saveChooser != nullptr ? g_saveChooser(&request) : GetSaveFileNameW(&request);
        if (!chosen)
            return FALSE;
        lstrcpynW(outputPath, file, MAX_PATH);
    }

    wchar_t folder[MAX_PATH];
    _snwprintf(folder, MAX_PATH, L"%s\\%s", Config().GetFolderConfig()->common, L"temp");
    folder[MAX_PATH - 1] = L'\0';
    int made = SHCreateDirectoryExW(owner, folder, nullptr);
    // A folder that is there already is the usual case and no failure.
    if (made != ERROR_SUCCESS && made != ERROR_FILE_EXISTS && made != ERROR_ALREADY_EXISTS)
        return FALSE;
    _snwprintf(temporaryVideoPath, MAX_PATH, L"%s\\%s.avi", folder, name.GetString());
    temporaryVideoPath[MAX_PATH - 1] = L'\0';
    _snwprintf(temporarySoundPath, MAX_PATH, L"%s\\%s.wav", folder, name.GetString());
    temporarySoundPath[MAX_PATH - 1] = L'\0';

    LogWriteln(0, L"UTILS ==========>>> 녹화시작 --- 1");
    if (StartByMethod(owner, temporaryVideoPath, left, top, right, bottom, method))
        return TRUE;
    LogWriteln(0, L"UTILS ==========>>> 녹화시작 --- Error 1");
    // A failed start goes through the method's own stop, so that a part already running does not
    // record on; stopResult then holds what that stop found.
    StopRecord(0, method, 1);
    return FALSE;
}

// The methods differ in where they write: the screen library and the capture component get
// temporaryVideo, Skarn writes outputPath directly, and the video library is given both.
BOOL CRecordUtils::StartByMethod(HWND owner, const wchar_t* temporaryVideo, int left, int top, int right, int bottom,
                                 int method)
{
    COptionConfig* option = Config().GetOptionConfig();
    CAudioConfig* audio = Config().GetAudioConfig();
    switch (method) {
    case RECMODE_SCREEN_LIB: {
        if (m_screenRecorder.m_hModule == nullptr)
            return FALSE;  // nothing to record with
        auto start = m_screenRecorder.GetProc<VantRecorderStartRecordFn>("VantRecorder_StartRecord");
        if (start == nullptr)
            return FALSE;
        // The ANSI path is a temporary that lives until the call returns. The quality setting is
        // scaled by a thousand: 5 is passed as 5000.
        return start(owner, Ansi(temporaryVideo).c_str(), left, top, right, bottom,
                     GetFrameRateOfType(unsigned(option->record_frame2)), DWORD(option->record_fcchandle),
                     option->record_quality2 * 1000, TRUE, TRUE, audio->input) != 0;
    }
    case RECMODE_SCREEN_AVI:
        m_capture = nullptr;
        // H.264 with the usual halved colour planes needs even sides, so an odd one loses its last
        // pixel: 0 to 641 becomes 0 to 640.
        if ((right - left) % 2 != 0)
            right -= 1;
        if ((bottom - top) % 2 != 0)
            bottom -= 1;
        // On failure SetupSkarnCapture has already destroyed the capture and cleared m_capture.
        if (!SetupSkarnCapture(left, top, right, bottom, outputPath))
            return FALSE;
        if (SkarnStart(m_capture, TRUE))
            return TRUE;
        SkarnDestroyCapture(m_capture);
        m_capture = nullptr;
        return FALSE;
    case RECMODE_CAMERA_H264: {
        CStringW device;
        // A device without a name is passed as an empty string, beside its number, and does not
        // stop the recording.
        if (!GetWaveInName(UINT(audio->input), device))
            device = L"";
        // Copied into a string of its own because the library takes a pointer to writable text.
        std::wstring name(device.GetString());
        return g_mngrVideoLib.StartRecordH264(const_cast<wchar_t*>(temporaryVideo), outputPath, &name[0],
                                              unsigned(audio->input)) != 0;
    }
    case RECMODE_COM_CAPTURE: {
        // Only the conference window is recorded this way.
        CWnd* conference = GetConferenceHost().GetWindow();
        HWND window = conference != nullptr ? conference->GetSafeHwnd() : nullptr;
        if (window == nullptr || !::IsWindow(window))
            return FALSE;
        const DWORD starting = timeGetTime();
        // The pictures start first, and only their failure fails the start. Without sound the
        // recording goes on, and the stop reports RECORD_STOP_NO_SOUND when the sound file turns
        // out empty.
        if (!m_recorder.Start(temporaryVideo, window, kComVideoCodec, kComAudioCodec, kComFramesPerSecond))
            return FALSE;
        const DWORD picturesStarted = timeGetTime();
        if (!g_mngrAudioLib.StartRecording(temporarySoundPath))
            LogWriteln(0, L"CRecordUtils::StartByMethod : the sound recording did not start (%s)", temporarySoundPath);
        // How far the sound's start lags the pictures' (the joined file's sync).
        LogWriteln(0, L"CRecordUtils::StartByMethod : the pictures' recorder started in %lu ms, the sound %lu ms after it",
                   static_cast<unsigned long>(picturesStarted - starting),
                   static_cast<unsigned long>(timeGetTime() - picturesStarted));
        return TRUE;
    }
    default:
        LogWriteln(0, L"CRecordUtils::StartByMethod : no recording method %d", method);
        return FALSE;
    }
}

// Makes the capture if there is none and sets it up without starting it. On failure the capture is
// destroyed, so m_capture is either fully set up or null.
BOOL CRecordUtils::SetupSkarnCapture(int left, int top, int right, int bottom, const wchar_t* output)
{
    COptionConfig* option = Config().GetOptionConfig();
    if (m_capture == nullptr) {
        m_capture = SkarnCreateCapture(0, nullptr, nullptr);
        if (m_capture == nullptr)
            return FALSE;
    }
    RECT rect = {left, top, right, bottom};
    // The chain stops at the first call that fails, and the settings after it are not made.
    bool ok = SkarnSetAudioDevice(m_capture, UINT(-1)) && SkarnSetVideoDevice(m_capture, -1) &&
              SkarnSetScreenInput(m_capture, SKARN_INPUT_RECT, nullptr, &rect) &&
              SkarnSetAviVideoCodecProperty(m_capture, mmioFOURCC('v', 'i', 'd', 'c'), mmioFOURCC('X', '2', '6', '4'),
                                            30, option->record_quality2, option->record_frame2 > 0 ? 50 : 1000, 1) &&
              SkarnSetAviAudioCodecs(m_capture, 1, 44100, 8957, 0) && SkarnSetRecordCursor(m_capture, TRUE) &&
              SkarnSetFileName(m_capture, output);
    if (ok)
        return TRUE;
    SkarnDestroyCapture(m_capture);
    m_capture = nullptr;
    return FALSE;
}

// TRUE means RECORD_STOP_SAVED and nothing else: a recording without sound gives FALSE although
// its file is in place, so a caller that must tell the two apart reads stopResult.
BOOL CRecordUtils::StopRecord(int assemble, int method, int wait)
{
    // -1 stands for the configured method, which the constructor may have replaced.
    if (method == -1)
        method = Config().GetProductConfig()->option_record_method;
    // Cleared first, so that a path found here afterwards comes from this stop and not from an
    // earlier one.
    keptPath[0] = L'\0';
    stopResult = StopByMethod(method);
    return stopResult == RECORD_STOP_SAVED;
}

// A screen recording no player could open (no picture in it) is removed; one
// whose sound track is empty is said so.
RecordStopResult CRecordUtils::FinishScreenRecording(const wchar_t* recorded)
{
    // Pictures are judged before sound: a file with sound but no picture is removed as well.
    const RecordedContent content = InspectRecording(recorded);
    if (!content.pictures) {
        LogWriteln(0, L"CRecordUtils::StopRecord : no picture was recorded; %s removed", recorded);
        DeleteFileW(recorded);
        return RECORD_STOP_NOTHING;
    }
    if (content.soundSamples <= 0) {
        LogWriteln(0, L"CRecordUtils::StopRecord : the recording %s has no sound", recorded);
        return RECORD_STOP_NO_SOUND;
    }
    return RECORD_STOP_SAVED;
}

// Each method first checks or asks its own recorder, then turns what it finds into one result. The
// results that leave a recording elsewhere, KEPT and NOT_JOINED, are the ones that fill keptPath.
RecordStopResult CRecordUtils::StopByMethod(int method)
{
    switch (method) {
    case RECMODE_SCREEN_LIB: {
        if (m_screenRecorder.m_hModule == nullptr)
            return RECORD_STOP_NOT_RECORDING;
        if (auto stop = m_screenRecorder.GetProc<VantRecorderStopRecordFn>("VantRecorder_StopRecord"))
            stop();
        // The library records into the temporary file: the user's file is the output.
        if (GetFileAttributesW(temporaryVideoPath) == INVALID_FILE_ATTRIBUTES) {
            LogWriteln(0, L"CRecordUtils::StopRecord : the screen recorder left no file at %s", temporaryVideoPath);
            return RECORD_STOP_NOTHING;
        }
        // Inspected while still in the temporary folder, so a recording without pictures never
        // reaches outputPath.
        RecordStopResult recorded = FinishScreenRecording(temporaryVideoPath);
        if (recorded == RECORD_STOP_NOTHING)
            return recorded;
        // Whole or not at all: a move across volumes that runs out of room
        // would leave a cut file under the user's name.
        DWORD error = 0;
        if (!PlaceFileWhole(temporaryVideoPath, outputPath, &error)) {
            LogWriteln(0, L"CRecordUtils::StopRecord : the recording could not be put at %s (error %lu)", outputPath,
                       error);
            // The temporary file is left where it is, and keptPath tells the caller where to find
            // it.
            lstrcpynW(keptPath, temporaryVideoPath, MAX_PATH);
            return RECORD_STOP_KEPT;
        }
        return recorded;
    }
    case RECMODE_SCREEN_AVI: {
        if (m_capture == nullptr)
            return RECORD_STOP_NOT_RECORDING;
        // A recording Skarn could not write (a full disk) is no file: the
        // stop fails with the write's error, and what was cut is removed.
        const bool written = SkarnStop(m_capture) != 0;
        // Read before the capture is destroyed, since the error is asked of the capture itself.
        const int error = SkarnGetLastError(m_capture);
        SkarnDestroyCapture(m_capture);
        m_capture = nullptr;
        if (!written) {
            LogWriteln(0, L"CRecordUtils::StopRecord : %s could not be written (Skarn error %d)", outputPath, error);
            return RECORD_STOP_WRITE_FAILED;
        }
        // This method has no temporary file: a recording without pictures is deleted at the user's
        // path.
        return FinishScreenRecording(outputPath);
    }
    case RECMODE_CAMERA_H264: {
        wchar_t unused[260] = {};
        // The video library's answer is the only source of the result here; the file is not
        // inspected.
        const int stopped = g_mngrVideoLib.StopRecordH264(unused);
        switch (stopped) {
        case 1:
            return RECORD_STOP_SAVED;
        case 3:
            return RECORD_STOP_WRITE_FAILED;
        case 2:
        case 4: {
            // The video library keeps an unjoined recording in its record
            // folder: Reelsmith could not be started (2), or the output's
            // disk has no room for the joined file (4).
            wchar_t common[MAX_PATH] = {};
            // keptPath names a folder here, not a file, and stays empty when the system folder
            // cannot be found.
            if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
                _snwprintf(keptPath, MAX_PATH, L"%s\\Tamsell", common);
            keptPath[MAX_PATH - 1] = L'\0';
            return stopped == 4 ? RECORD_STOP_KEPT : RECORD_STOP_NOT_JOINED;
        }
        default:
            return RECORD_STOP_NOTHING;
        }
    }
    case RECMODE_COM_CAPTURE: {
        if (!m_recorder.IsRunning())
            return RECORD_STOP_NOT_RECORDING;
        // The join needs both to end together, and either stop may take its
        // time on a busy machine: the component closing the pictures' file,
        // the voice engine waiting for its own thread. The sound is stopped
        // on a thread of its own while this one stops the pictures (the
        // component belongs to this thread's apartment), so neither records
        // on while the other is being stopped.
        SoundStop soundStop;
        // One starting time serves both measurements, so the two durations in the log can be
        // compared directly.
        soundStop.started = timeGetTime();
        CHandle soundThread(CreateThread(nullptr, 0, StopSound, &soundStop, 0, nullptr));
        // Without a thread the sound is stopped here first, and the pictures record on until it is
        // done.
        if (soundThread.m_handle == nullptr)
            StopSound(&soundStop);
        m_recorder.Stop();
        const DWORD picturesStopped = timeGetTime();
        // The wait comes before soundStop is read and before the sound file is inspected, which
        // the voice library may still be writing until then.
        if (soundThread.m_handle != nullptr)
            WaitForSingleObject(soundThread.m_handle, INFINITE);
        LogWriteln(0, L"CRecordUtils::StopRecord : the sound stopped in %lu ms, the pictures' recorder in %lu ms",
                   static_cast<unsigned long>(soundStop.stopped - soundStop.started),
                   static_cast<unsigned long>(picturesStopped - soundStop.started));
        const RecordedContent sound = InspectRecording(temporarySoundPath);
        // Only the missing pictures matter from this result; its answer about sound is replaced
        // below, because the joined file does not use the pictures' own sound track.
        RecordStopResult recorded = FinishScreenRecording(temporaryVideoPath);
        if (recorded == RECORD_STOP_NOTHING) {
            // Sound without pictures is of no use to the join, so its file goes too.
            DeleteFileW(temporarySoundPath);
            return recorded;
        }
        // The joined file takes its sound from the voice library's recording.
        recorded = sound.soundSamples > 0 ? RECORD_STOP_SAVED : RECORD_STOP_NO_SOUND;
        if (recorded == RECORD_STOP_NO_SOUND)
            LogWriteln(0, L"CRecordUtils::StopRecord : no sound was recorded into %s", temporarySoundPath);
        // A volume with less room than the joined file may take cannot hold
        // it, and Reelsmith, detached, would say so only in a box of its
        // own. The recording stays where it is.
        JoinInputSizes inputs;
        // The sizes are taken after both recorders have stopped, when the files have their final
        // length. The picture count includes empty frames.
        inputs.videoBytes = FileBytes(temporaryVideoPath);
        inputs.videoIsAvi = true;
        inputs.pictures = uint64_t(InspectRecording(temporaryVideoPath).frames);
        inputs.soundBytes = FileBytes(temporarySoundPath);
        if (!FolderHasRoomFor(outputPath, JoinedFileBytesAtMost(inputs))) {
            LogWriteln(0, L"CRecordUtils::StopRecord : no room for the recording beside %s", outputPath);
            // keptPath names the pictures' file; the sound lies beside it under the same name,
            // ending in .wav.
            lstrcpynW(keptPath, temporaryVideoPath, MAX_PATH);
            return RECORD_STOP_KEPT;
        }
        // Success means that the joining program was started, not that it has finished: outputPath
        // may not exist yet when the stop returns.
        if (!AssembleRecording(temporaryVideoPath, temporarySoundPath, outputPath)) {
            lstrcpynW(keptPath, temporaryVideoPath, MAX_PATH);
            return RECORD_STOP_NOT_JOINED;
        }
        return recorded;
    }
    }
    // Reached for a method that is none of the four.
    return RECORD_STOP_NOT_RECORDING;
}

// Starts the joining program and returns without waiting for it. The temporary files must stay in
// place, as the program reads them after this call.
BOOL CRecordUtils::AssembleRecording(const wchar_t* video, const wchar_t* sound, const wchar_t* output)
{
    CStringW program = GetModuleFolderText() + L"\\files\\Reelsmith.exe";
    CStringW line = AssemblyCommandLine(video, sound, output, Config().GetOptionConfig()->general_lang_langid);
    // CreateProcessW may write into its command line, so it gets a copy of its own; the added 1
    // takes the terminator along.
    std::vector<wchar_t> buffer(line.GetString(), line.GetString() + line.GetLength() + 1);
    CProcess process;
    if (process.Create(program, buffer.data(), DETACHED_PROCESS))
        return TRUE;
    LogWriteln(0, L"CRecordUtils::AssembleRecording : CreateProcess failed (error %lu)", GetLastError());
    return FALSE;
}

// Both files are looked for before anything is loaded, so when one is missing a recorder loaded
// earlier stays as it was. TRUE requires the library's own init to succeed as well.
BOOL CRecordUtils::LoadScreenRecorder(DWORD codec, int quality)
{
    wchar_t system[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_SYSTEM | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, system)))
        return FALSE;
    CStringW sdk = CStringW(system) + L"\\TSCRec3.dll";
    if (GetFileAttributesW(sdk) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    CStringW library = GetModuleFolderText() + L"\\VantRecoder.dll";
    if (GetFileAttributesW(library) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    // An earlier copy is let go first, so that its release function runs before the new load takes
    // its place.
    ReleaseScreenRecorder();
    if (!m_screenRecorder.Load(library))
        return FALSE;
    auto init = m_screenRecorder.GetProc<VantRecorderInitFn>("VantRecorder_Init");
    if (init == nullptr)
        return FALSE;
    return init(codec, quality) != 0;
}

void CRecordUtils::ReleaseScreenRecorder()
{
    if (m_screenRecorder.m_hModule == nullptr)
        return;
    // Called while the library is still loaded, since the function lives inside it. A library
    // without this export is simply freed.
    if (auto release = m_screenRecorder.GetProc<VantRecorderReleaseFn>("VantRecorder_Release"))
        release();
    m_screenRecorder.Free();
}
