/*
 * Gives the own camera the size and encoder settings of a meeting and puts the user's configured
 * size back afterwards. SetConferenceCamera saves that size, restarts the camera and starts H.264
 * capture as the profile for the camera's kind demands; RestoreAfterConference reverses this. The
 * two share g_bConferenceCamera with RestartCamera, which starts no camera while it is set. Both
 * let window messages run while the camera settles, so other code of the window can run in the
 * middle of them.
 */
#include "conference/ConfCamera.h"

#include <windows.h>

#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/OptionTables.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/bindings/ModuleStarter.h"
#include "view/DlgVideoFrame.h"

using namespace camprofiles;

bool CConfCamera::IsQelCamera()
{
    return GetModuleStarter().VideoIsQelCamera(g_pAppConfig->GetCameraConfig()->device) != 0;
}

bool CConfCamera::IsZedCamera()
{
    return GetModuleStarter().VideoIsZedCamera(g_pAppConfig->GetCameraConfig()->device) != 0;
}

CameraKind CConfCamera::Kind()
{
    const bool qel = IsQelCamera();
    // The second question is put to the library only when the first was answered with no.
    return KindOf(qel, !qel && IsZedCamera());
}

void CConfCamera::SetQelExtensionUnits(int quality, int frame, int resolution, unsigned bitRateMode)
{
    const ExtensionUnits units =
        ExtensionUnitsOf(GetBitRate(static_cast<unsigned>(quality), bitRateMode),
                         static_cast<unsigned>(GetFrameRateOfType(static_cast<unsigned>(frame))),
                         static_cast<unsigned>(GetResolutionCode(static_cast<unsigned>(resolution))));
    // Each unit is read first and written only when it differs, so settings already in place cause
    // no write.
    for (const ExtensionUnit& target : units.unit) {
        unsigned value = 0;
        g_mngrVideoLib.GetQelExtentionUnit(target.unit, value);
        if (value != target.value)
            g_mngrVideoLib.QelExtentionUnit(target.unit, target.value);
    }
}

int CConfCamera::RestartCamera(int width, int frameRate)
{
    if (g_mngrVideoLib.GetCount() <= 0)
        return 1;
    // Both frames are asked for a buffer reset even when the flags below keep the camera from
    // being started.
    for (int i = 0; i < 2; ++i)
        if (CDlgVideoFrame* frame = m_site.VideoFrame(i))
            frame->RequestBufferReset();
    CDlgVideoFrame* own = m_site.VideoFrame(0);
    if (!g_bConferenceCamera && !g_bCameraRecording && own != nullptr)
        own->StartLocalCamera(width, frameRate);
    return 1;
}

void CConfCamera::StartOwnMedia()
{
    CDlgVideoFrame* frame = m_site.VideoFrame(0);
    // Without an own frame nobody is added to it, which would have started the audio engine, so
    // audio is started directly.
    if (frame == nullptr) {
        g_mngrAudioLib.StartConfigured();
        return;
    }
    g_mngrVideoLib.SetDataSend(0);
    frame->AddRemoteUser(g_strConfUserId, TRUE);
    if (g_mngrVideoLib.GetCount() > 0)
        RestartCamera(0, 0);
}

void CConfCamera::SetConferenceCamera()
{
    CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    m_savedWidth = camera->width;
    m_savedHeight = camera->height;
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    const CameraKind kind = Kind();
    const MeetingCamera meeting =
        MeetingCameraOf(kind, CameraSize{camera->width, camera->height},
                        GetResolutionWidth(static_cast<unsigned>(option->conference_resolution2)),
                        GetQualityFrameRate(static_cast<unsigned>(option->conference_quality2)));
    if (meeting.start.restart) {
        RestartCamera(meeting.start.width, meeting.start.frameRate);
        m_site.ArrangeLayout(0, 1);
        m_site.CentreOnDesktop();
        if (SettlesAfterRestart(kind)) {
            m_site.PumpMessages(50, 10);
            // The meeting can end while messages run. Going on would set g_bConferenceCamera for a
            // meeting that is over and block later restarts.
            if (!m_site.MeetingStillStarting(L"camera"))
                return;
        }
    }
    if (meeting.encoder) {
        SetQelExtensionUnits(option->conference_quality2, option->conference_frame2, option->conference_resolution2,
                             1);
        g_mngrVideoLib.StartCaptureH264();
        // Layout and centring happen once: after the restart above, or here when there was none.
        if (!meeting.start.restart) {
            m_site.ArrangeLayout(0, 1);
            m_site.CentreOnDesktop();
        }
    }
    g_bConferenceCamera = 1;
}

void CConfCamera::RestoreAfterConference()
{
    // Has to be cleared before RestartCamera below, which would otherwise not start the camera.
    g_bConferenceCamera = 0;
    const bool settles = SettlesAfterRestart(Kind());
    if (settles)
        g_mngrVideoLib.StopCaptureH264();
    // With -1 no size was kept, and neither the configuration nor the camera is touched. The kept
    // size stays until ForgetConferenceSize or the next meeting.
    const bool saved = m_savedWidth >= 0 && m_savedHeight >= 0;
    if (saved) {
        CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
        camera->width = static_cast<unsigned short>(m_savedWidth);
        camera->height = static_cast<unsigned short>(m_savedHeight);
        g_pAppConfig->SaveUserSettings();
    }
    // 50 rounds of 10 ms give the camera about half a second between the end of capture and the
    // restart.
    if (settles)
        m_site.PumpMessages(50, 10);
    if (saved) {
        RestartCamera(0, 0);
        m_site.ArrangeLayout(1, 1);
        m_site.CentreOnDesktop();
    }
}
