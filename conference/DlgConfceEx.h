// The conference window, the user's main window: a skinned pop-up that holds
// the tool bar, the tool buttons, the own camera's and the remote
// participant's video frames, the chat and the user list, and draws the
// recording time. It keeps the window (its skin, its layout for the UI type
// and the login state, its status text) and hands each message to the part
// whose it is: the meeting (CMeeting: invitations, the server's user and room
// events), the login view (CConfLoginView), the user list's place
// (CUserListPlace), the tool buttons and commands (CToolButtons,
// CConfCommands), the recordings (CConfRecording) and the own camera
// (CConfCamera). docs/architecture.md draws them.
//
// UI thread, but for the class-wide lock that attaching and detaching the
// remote participant take.
#pragma once

#include <memory>

#include "classlib/String.h"
#include "classlib/window/Types.h"
#include "classlib/window/WindowOwner.h"
#include "conference/ConfCamera.h"
#include "conference/ConfLayout.h"
#include "conference/ConfLoginView.h"
#include "conference/ConfMeeting.h"
#include "conference/ConfRecording.h"
#include "conference/ConfToolButtons.h"
#include "conference/ConferenceEvents.h"
#include "conference/FocusWatch.h"
#include "conference/SettingsDialog.h"
#include "conference/UserListOwner.h"
#include "conference/UserListPlace.h"
#include "foundation/MultiThreadSync.h"
#include "foundation/library/controlslib/DlgSkin.h"

class CDlgVideoFrame;

// Posted to itself for each invitation received; lParam is the room.
const UINT WM_INVITATION = WM_USER + 161;
// lParam: the layout mode; nothing in the program sends it.
const UINT WM_LAYOUT_MODE = WM_USER + 162;
// Posted by the server event callback when the server connection is lost.
const UINT WM_SERVER_CONNECTION_LOST = WM_USER + 163;
// Posted by the remote resolution callback: wParam width, lParam height.
const UINT WM_REMOTE_RESOLUTION = WM_USER + 164;
// Posted by the remote resolution callback: wParam the rotation.
const UINT WM_REMOTE_ROTATION = WM_USER + 165;
// Runs the login button's action (the login at start in UI type 1).
const UINT WM_RUN_LOGIN_BUTTON = WM_USER + 166;
// Posted by the relay's callback when the stream to the relay server broke.
const UINT WM_RELAY_STREAM_BROKEN = WM_USER + 167;
// Posted to itself once the window is up: the own pane, the audio engine
// and the camera start (StartOwnMedia).
const UINT WM_START_OWN_MEDIA = WM_USER + 168;
// Posted when another window came in front: Wine's cursor clip is put away.
const UINT WM_RELEASE_CURSOR_CLIP = WM_USER + 169;
// Posted by the focus watch once the focus moved into the window.
const UINT WM_FOCUS_CAME_IN = WM_USER + 170;

// Timers of the window; 1 and 4 are the recordings' (RecordingTimer).
enum ConfceTimer {
    kTimerAutoAnswer = 2,
    kTimerAutoReject = 3,
    kTimerLoginAtStart = 5,
    kTimerCloseEndBox = 6,
    kTimerInviterGone = 7,
    kTimerRaiseDrawings = 8
};
// How long after its activation the window raises the drawings over its
// pictures again: the window manager raises the window in that time.
const UINT kRaiseDrawingsDelayMs = 200;

// Its meeting (CMeeting) takes the server's events from the dispatcher
// (g_mngrCtrlPacket) from the window's construction to its destruction.
class CDlgConfceEx : public CDlgSkin,
                     public CUserListOwner,
                     public CSettingsDialogOwner,
                     public CMultiThreadSync<CDlgConfceEx>
{
public:
    explicit CDlgConfceEx(CWnd* parent = nullptr);
    ~CDlgConfceEx() override;

    // Creates the window from its template with the main dialog as parent.
    virtual BOOL CreateWindowFor(CWnd* mainDialog);

    void SetActiveDialog(CWnd* dialog) override { m_activeDialog = dialog; }
    CWnd* GetActiveDialog() const { return m_activeDialog; }

    // Asks whether to leave the program; unless the answer is No the main
    // dialog is told to close.
    void LeaveProgram();

    // ------------------------------------------------ the program's close
    // Held while code of the window runs: its messages, and the server's
    // events, the user list's calls and the snapshot viewer that work it.
    // That code runs message loops (its dialogs and boxes, another
    // component's wizard, a pump while a meeting, a recording or the camera
    // starts) in which the program's close may come: the window and its
    // parts must stand until the code has returned.
    class CCodeRuns
    {
    public:
        explicit CCodeRuns(CDlgConfceEx* window);  // null: no window, nothing held
        ~CCodeRuns();
        CCodeRuns(const CCodeRuns&) = delete;
        CCodeRuns& operator=(const CCodeRuns&) = delete;

    private:
        CDlgConfceEx* m_window;
    };
    // Held while the window's code hands the thread to another component's
    // modal loop (the device check wizard): its dialogs are no window's.
    class COtherComponentsLoop
    {
    public:
        explicit COtherComponentsLoop(CDlgConfceEx& window);
        ~COtherComponentsLoop();
        COtherComponentsLoop(const COtherComponentsLoop&) = delete;
        COtherComponentsLoop& operator=(const COtherComponentsLoop&) = delete;

    private:
        CDlgConfceEx& m_window;
    };
    // While code of the window runs, the close waits: a WM_CLOSE goes to the
    // main window once the code has returned; true. False when none runs.
    bool PutOffClose(HWND mainWindow);
    // What the window's end does first, once: the recordings stop (their
    // files complete), a meeting is left, the login ends and the server is
    // disconnected. The session's end does it at once while code of the
    // window runs, which the window's destruction waits for.
    void LeaveServer();
    // Cancels the dialogs of another component's modal loop that runs for
    // the window now, and those they own; the number cancelled.
    int EndOtherComponentsDialogs();

    // ------------------------------------------------ login and states

    // ------------------------------------------------ invitations
    // The meeting: invitations, the meeting's start and end, the server's
    // events, the media callbacks.
    CMeeting& Meeting() { return m_meeting; }
    // 1 when the conference started.
    int InviteUser(const wchar_t* userId) override
    {
        CCodeRuns running(this);
        return m_meeting.InviteUser(userId);
    }
    void EndConference() override
    {
        CCodeRuns running(this);
        m_meeting.EndConference();
    }
    void OnUserListMoved(const RECT& rect) override { m_userListPlace.OnUserListMoved(rect); }

    // ------------------------------------------------ layout
    void ArrangeLayout(int resizeToCamera, int resizeToRemote);
    void SetStatusText(const wchar_t* text);

    // ------------------------------------------------ frames and others

    // What tests and the camera view look at.
    CDlgVideoFrame* GetVideoFrame(int index) const
    {
        return index == 0 || index == 1 ? m_videoFrame[index].Get() : nullptr;
    }
    // The login and the views by the login state, with the chat; the user
    // list's window and its place.
    CConfLoginView& LoginView() { return m_loginView; }
    CUserListPlace& UserListPlace() { return m_userListPlace; }
    CToolButtons& ToolButtons() { return m_toolButtons; }
    const CRect& GetStatusRect() const { return m_statusRect; }
    const CStringW& GetStatusText() const { return m_statusText; }
    CSize GetRemoteSize() const { return m_remoteSize; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The image file of a string-table image path: program folder, skin
    // folder, then the string.
    CStringW ImagePath(UINT stringId) const;

private:
    int OnCreate();
    void OnDestroy();
    conflayout::LayoutInput LayoutState() const;
    void MoveChild(CWnd* child, const conflayout::Rect& rect);
    void CentreOnDesktop();

    void OnTimer(UINT_PTR id);
    // Lays the drawings over the pictures again while the window is in front.
    void RaiseDrawings();
    void OnSizing(UINT edge, RECT* rect);
    void OnSize(int cx, int cy);
    void OnPaint();


    WindowOwner<CDlgVideoFrame> m_videoFrame[2];
    int m_layoutMode;
    CStringW m_statusText;
    CRect m_statusRect;
    CRect m_savedClientRect;
    CWnd* m_activeDialog;
    CSize m_remoteSize;
    int m_conferenceAvailable;
    CFocusWatch m_focusWatch;  // the focus moving in raises the window over the drawings

    // ------------------------------------------------ the meeting
    friend class CMeeting;  // it works the window's frames, chat, views and recording
    CMeeting m_meeting;
    // The login view and the user list's and chat's windows.
    friend class CConfLoginView;
    CUserListPlace m_userListPlace;
    CConfLoginView m_loginView;
    // Tool buttons, menus, commands and zoom: the buttons, the tool bar and
    // its slider (CToolButtons); the clicks and menu commands (CConfCommands,
    // made where a command comes in). Both reach the window's state.
    friend class CToolButtons;
    friend class CConfCommands;
    CToolButtons m_toolButtons;
    // ------------------------------------------------ recording and the camera profiles
public:
    // The camera's and the window's recordings (and what tests look at).
    CConfRecording& Recording() { return m_recording; }

private:
    class CMediaSite;
    std::unique_ptr<CMediaSite> m_mediaSite;  // what the camera and the recordings ask of this window
    CConfCamera m_camera;
    CConfRecording m_recording;
    class CHost;
    CHost* m_host;            // what the camera view asks of this window
    int m_codeRuns;           // CCodeRuns held
    int m_otherLoops;         // COtherComponentsLoop held
    HWND m_closeWhenDone;     // the main window, told to close once no code runs
    bool m_leftServer;        // LeaveServer done
};

// The conference window, from before its window exists (the program creates
// and deletes it); its media callbacks find it here.
extern CDlgConfceEx* g_pConfceDlg;
