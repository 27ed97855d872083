// The conference window's own camera: its kind, the size and encoder
// settings a meeting gives it (conference/CameraProfiles.h), the size it gets
// back after the meeting, its restarts, and the start of the own media.
//
// UI thread.
#pragma once

#include "conference/CameraProfiles.h"

class CDlgVideoFrame;

// What the camera asks of the conference window.
class CCameraSite
{
public:
    // The own (0) or the remote (1) video frame; null when it is not there.
    virtual CDlgVideoFrame* VideoFrame(int index) = 0;
    virtual void ArrangeLayout(int resizeToCamera, int resizeToRemote) = 0;
    virtual void CentreOnDesktop() = 0;
    // Lets the messages run that many times, pausing pauseMs after each.
    virtual void PumpMessages(int times, unsigned long pauseMs) = 0;
    // False once the meeting being started has ended while its start let
    // messages run.
    virtual bool MeetingStillStarting(const wchar_t* step) = 0;

protected:
    ~CCameraSite() = default;
};

class CConfCamera
{
public:
    explicit CConfCamera(CCameraSite& site) : m_site(site) {}
    CConfCamera(const CConfCamera&) = delete;
    CConfCamera& operator=(const CConfCamera&) = delete;

    // The configured camera's kind, as the video library reports it.
    static bool IsQelCamera();
    static bool IsZedCamera();
    static camprofiles::CameraKind Kind();
    // The maker's camera takes its encoder settings as extension units.
    static void SetQelExtensionUnits(int quality, int frame, int resolution, unsigned bitRateMode);

    // Restarts the own camera at that width and frame rate (0: the
    // configured ones) unless a meeting's or a recording's camera runs;
    // always 1.
    int RestartCamera(int width, int frameRate);
    // The own user in frame 0 (which starts the audio engine) and the camera.
    void StartOwnMedia();
    // A meeting starts: the size configured is kept, the camera set for the
    // meeting.
    void SetConferenceCamera();
    // The meeting ended: the meeting's camera stops and the camera gets back
    // the size configured before it.
    void RestoreAfterConference();
    // Logged out: no size is kept for a meeting any more.
    void ForgetConferenceSize() { m_savedWidth = m_savedHeight = -1; }

private:
    CCameraSite& m_site;
    int m_savedWidth = -1;   // the camera configured before the meeting; -1: none kept
    int m_savedHeight = -1;
};
