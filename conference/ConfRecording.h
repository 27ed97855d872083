// The conference window's recordings: the own camera's picture (a camera of
// the maker's or of the Zed kind) and the whole window, each started and
// stopped by its button, with the recording time in the window's status text
// and a word to the user when a recording did not end up whole at its output
// file. The rules are conference/RecordingRules.h; the recording itself is
// the camera view's (view/RecordUtils.h).
//
// UI thread.
#pragma once

#include <memory>

#include "classlib/String.h"
#include "classlib/window/Types.h"
#include "conference/ConfCamera.h"
#include "conference/ConfLayout.h"

class CRecordUtils;
class CWnd;

// The window's timers that the recordings run.
enum RecordingTimer {
    kTimerRecordTime = 1,     // the recording time, each second
    kTimerRecordButton = 4,   // the camera button rests while a recording is put together
};

// What the recordings ask of the conference window, besides what the camera does.
class CRecordingSite : public CCameraSite
{
public:
    virtual CWnd& Window() = 0;
    virtual void SetStatusText(const wchar_t* text) = 0;
    virtual void UpdateToolButtons() = 0;
    virtual void EnableButton(int index, bool enabled) = 0;
    // The recording buttons' images for the state the recordings are in.
    virtual void UpdateCameraRecordImage() = 0;
    virtual void UpdateWindowRecordImage() = 0;
    virtual void SetZoomPos(int position) = 0;

protected:
    ~CRecordingSite() = default;
};

class CConfRecording
{
public:
    CConfRecording(CRecordingSite& site, CConfCamera& camera);
    ~CConfRecording();
    CConfRecording(const CConfRecording&) = delete;
    CConfRecording& operator=(const CConfRecording&) = delete;

    bool IsCameraRecording() const { return m_cameraRecording; }
    bool IsWindowRecording() const { return m_windowRecording; }
    bool IsRecording() const { return m_cameraRecording || m_windowRecording; }
    conflayout::RecordingKind Kind() const;
    // Whether the window may be dragged by its body (recrules::WindowMayMove).
    bool WindowMayMove() const;
    // Null until the first recording.
    CRecordUtils* GetRecorder() const { return m_recorder.get(); }
    // What the user is told about the recorder's last stop; empty when the
    // recording is simply saved.
    static CStringW RecordingStopText(const CRecordUtils& recorder);

    // The recording buttons: each starts its recording or stops it.
    void OnCameraRecordButton();
    void OnWindowRecordButton();
    // 1 when the recording started.
    int StartCameraRecording();
    int StartZedCameraRecording();
    void StopCameraRecording();
    int StartWindowRecording();
    void StopWindowRecording();
    // Leaving a meeting: a recording of the window stops, with its time.
    void EndWindowRecording();
    // The window goes: the time and the button's rest end, the recordings
    // stop (the log keeps what became of them) and the recorder goes.
    void StopAtExit();
    // kTimerRecordTime and kTimerRecordButton.
    void OnTimer(UINT_PTR id);

private:
    void ShowRecordTime();
    CRecordUtils& Recorder();
    bool AskRecordWithoutVoice();
    // Stops the running recording; when it did not end up whole at its
    // output file, logs and returns what the user is told about it.
    CStringW StopRecording();
    // A message box with that text, unless it is empty.
    void TellRecordingProblem(const CStringW& text);
    void StartRecordTime();
    void StopRecordTime();
    bool RestoreRecordedCameraSize();
    void SaveCameraSizeForRecording();
    int FinishCameraRecordingStart(BOOL started);
    void StopRecordingsAtExit();
    // The buttons' images, and whether a start may be given.
    void ShowCameraRecordState();
    void ShowWindowRecordState();
    // The window recording centres the window on the screen; once it ends
    // (or does not start) the window goes back where it was, beside its
    // user list.
    void KeepWindowPlace();
    void PutWindowBack();

    CRecordingSite& m_site;
    CConfCamera& m_camera;
    bool m_cameraRecording = false;  // a recording of the camera's picture runs
    bool m_windowRecording = false;  // a recording of the whole window runs
    bool m_cameraRecordIdle = true;  // the camera button offers a start
    bool m_windowRecordIdle = true;  // the window button offers a start
    int m_recordMethod = 0;
    bool m_windowPlaceKept = false;  // m_windowPlace holds where the window recording found the window
    POINT m_windowPlace = {0, 0};
    long long m_recordStart = 0;     // tick of the start; 0: no time shown
    std::unique_ptr<CRecordUtils> m_recorder;  // made at the first recording
};
