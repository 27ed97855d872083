// The camera view's recording functions: one of four ways to record picture
// and sound to an AVI file (the screen recorder library loaded at run time,
// Skarn on a screen rectangle, the video library's H.264 recording, or the
// screen-capture component with the voice library's sound, joined afterwards
// by Reelsmith). It names the recording, asks for or derives the output
// file, prepares the temporary folder, and starts and stops the recorder.
// Every operation runs on the UI thread.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "classlib/Handle.h"
#include "classlib/String.h"
#include "view/BytecountRecorder.h"
#include "view/RecordMethods.h"

class CConfigStore;
struct SkarnCaptureHandle;

// What the conference window keeps about a running recording.
struct CRecordingState
{
    int savedWidth = 0;
    int savedHeight = 0;
    int cameraRecording = 0;
    int windowRecording = 0;
};

class CRecordUtils
{
public:
    // config null: the program's store. Falls back from method 0 to method 1
    // when the screen recorder library cannot be loaded.
    explicit CRecordUtils(CConfigStore* config = nullptr);
    ~CRecordUtils();
    CRecordUtils(const CRecordUtils&) = delete;
    CRecordUtils& operator=(const CRecordUtils&) = delete;

    // FALSE when the user cancels the file dialog, the temporary folder cannot
    // be made, or nothing started (the recorder is stopped again).
    BOOL StartRecord(HWND owner, int left, int top, int right, int bottom, int method);
    // method -1: the configured one. TRUE when the recording is at the output
    // path with its sound (or Reelsmith was started to join it there);
    // otherwise stopResult and keptPath say what became of it.
    BOOL StopRecord(int assemble, int method, int wait);
    // TRUE when a recording runs afterwards.
    BOOL StartByMethod(HWND owner, const wchar_t* temporaryVideo, int left, int top, int right, int bottom,
                       int method);
    // Starts Reelsmith with the six-field line; not waited for. FALSE when
    // it could not be started.
    BOOL AssembleRecording(const wchar_t* video, const wchar_t* sound, const wchar_t* output);
    BOOL LoadScreenRecorder(DWORD codec, int quality);
    void ReleaseScreenRecorder();
    BOOL SetupSkarnCapture(int left, int top, int right, int bottom, const wchar_t* output);

    // "record_YYYYMMDD_hhmmss" of the local time.
    static CStringW RecordingName(const SYSTEMTIME& now);
    // The Reelsmith command line for the three paths and the language.
    static CStringW AssemblyCommandLine(const wchar_t* video, const wchar_t* sound, const wchar_t* output,
                                        unsigned short languageId);

    CRecordingState state;
    wchar_t outputPath[MAX_PATH];
    wchar_t temporaryVideoPath[MAX_PATH];
    wchar_t temporarySoundPath[MAX_PATH];
    RecordStopResult stopResult;  // of the last stop
    wchar_t keptPath[MAX_PATH];   // where the recording stays, for RECORD_STOP_KEPT and _NOT_JOINED

private:
    CConfigStore& Config();
    RecordStopResult StopByMethod(int method);
    RecordStopResult FinishScreenRecording(const wchar_t* recorded);

    CConfigStore* m_config;
    SkarnCaptureHandle* m_capture;
    CModule m_screenRecorder;
    CBytecountRecorder m_recorder;
};

// The name of a wave-in device (at most 32 characters); FALSE when the query
// fails or the device reports no formats.
BOOL GetWaveInName(UINT device, CStringW& name);

// What a recorded file holds, read through AVIFile: how many video frames
// it has and whether any of them carries a picture, and how many sound
// samples it has (an AVI's sound stream, or a WAV file's).
struct RecordedContent
{
    bool opened = false;
    long frames = 0;
    bool pictures = false;
    bool soundStream = false;
    long soundSamples = 0;
};
RecordedContent InspectRecording(const wchar_t* path);

// Seams for tests: the clock that names recordings, and the file dialog that
// asks for the output. Null restores the system's.
typedef void (*RecordingClock)(SYSTEMTIME* now);
RecordingClock SetRecordingClock(RecordingClock clock);
typedef BOOL (*RecordingSaveChooser)(OPENFILENAMEW* request);
RecordingSaveChooser SetRecordingSaveChooser(RecordingSaveChooser chooser);
