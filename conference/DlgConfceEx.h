// The conference window, the user's main window: a skinned pop-up that holds
// the tool bar, the tool buttons, the own camera's and the remote
// participant's video frames, the chat and the user list, and draws the
// recording time. It logs the user in and out, answers and sends
// invitations, follows the server's user and room events, and lays itself
// out for the UI type and the login state.
//
// UI thread, but for the class-wide lock that attaching and detaching the
// remote participant take.
#pragma once

#include <deque>
#include <memory>

#include "classlib/String.h"
#include "classlib/window/Types.h"
#include "conference/ConfCamera.h"
#include "conference/ConfLayout.h"
#include "conference/ConfRecording.h"
#include "conference/ConferenceEvents.h"
#include "conference/SettingsDialog.h"
#include "conference/UserListOwner.h"
#include "foundation/MultiThreadSync.h"
#include "foundation/library/controlslib/DlgSkin.h"

class CBtnSkin;
class CDlgChat;
class CDlgMenuBar;
class CDlgUserList;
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
// How soon a timer that answers a box looks again while the box does not show.
const UINT kBoxRetryMs = 250;

// An invitation received and not yet answered.
struct CInvitation
{
    CStringW inviterId;
    int room = 0;
    int tick = 0;     // the inviter's video data identifier for the meeting
};

// The window takes the server's events from the dispatcher (g_mngrCtrlPacket)
// from its construction to its destruction.
class CDlgConfceEx : public CDlgSkin,
                     public CUserListOwner,
                     public CConferenceEvents,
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

    // ------------------------------------------------ login and states
    // 1 when logged in; 0 when cancelled or failed (after its message).
    int Login();
    void Logout();
    void LeaveConference();
    // Logs in when logged out, out when logged in, leaves a conference.
    void OnLoginButton();
    void OnLoginStateChanged();
    void ShowUserListWindow();
    // Puts away Wine's cursor clip of a full-screen window (DlgConfceCommands.cpp).
    static void ReleaseCursorClip();
    // Moves the window, not maximized, back within the work area where it
    // reaches past it (conflayout::MovedInto).
    void KeepWithinWorkArea();
    // UI type 0: the list, a window of its own, beside the window
    // (conflayout::UserListBeside), shown there when show is set.
    void PlaceUserListBeside(bool show);
    // Logged in: brings back a user list the user hid (its close button, or
    // the list button of UI type 2).
    void ShowUserListAgain();

    // ------------------------------------------------ invitations
    // 1 when the conference started.
    int InviteUser(const wchar_t* userId) override;
    void EndConference() override;
    void OnUserListMoved(const RECT& rect) override;

    // Server events, from the event dispatcher on the UI thread.
    void OnUserLogin(const wchar_t* userId) override;
    // Also treats the user as leaving its room.
    void OnUserLogout(const wchar_t* userId) override;
    void OnUserEnterRoom(int room, const wchar_t* userId) override;
    void MarkUserRoom(const wchar_t* userId, int room) override;
    void OnUserLeaveRoom(int room, const wchar_t* userId) override;
    void UnmarkUserRoom(const wchar_t* userId, int room) override;

    // Control texts, from the control-text reader. An invitation waits,
    // with its inviter and tick, until the window answers it: the meeting
    // that runs keeps its peer and video data identifier meanwhile.
    void OnInvitation(const wchar_t* senderId, int room, int tick) override;
    void OnInviteReply(const wchar_t* senderId, int value) override;

    // The oldest invitation not yet answered; false when none waits.
    bool TakeInvitation(CInvitation& invitation);
    const CStringW& GetPeerId() const { return m_peerId; }
    void SetPeerId(const wchar_t* peerId) { m_peerId = peerId; }

    int AttachRemoteUser(const wchar_t* userId);
    int DetachRemoteUser(const wchar_t* userId);

    // ------------------------------------------------ layout
    void ArrangeLayout(int resizeToCamera, int resizeToRemote);
    void PlaceCaptionButtons();
    void PlaceToolButtons();
    void SetStatusText(const wchar_t* text);
    void UpdateToolButtons();
    void UpdateCaptureImages();
    void UpdatePauseImage();
    void UpdateCameraRecordImage();
    void UpdateWindowRecordImage();
    void UpdateLoginImage();

    // ------------------------------------------------ frames and others
    // The frame index (0 or 1) whose pane is in use and shows the user
    // (ignoring case), or -1.
    int FindFrameByUserId(const wchar_t* userId) const;
    // The first frame from start whose pane is not in use, or -1.
    int FindFreeFrame(int start) const;
    bool HasUserFrame(const wchar_t* userId) const { return FindFrameByUserId(userId) >= 0; }
    void HideWindows();
    void RestoreWindows();
    void SetZoomPos(int position);
    void SetUserListTopmost(BOOL on);

    // From the tool bar.
    void OnToolButton(UINT id);
    // A command of the window's menu (resource 133); false for another.
    bool OnMenuCommand(UINT id);
    // The "Local" pop-up for the login state, and the drawing-tool pop-up
    // of the UI type with the current tool checked; the caller destroys them.
    HMENU BuildLocalMenu() const;
    HMENU BuildDrawToolMenu() const;
    // Selects the drawing tool, or none when it is already selected.
    static void SetDrawTool(int drawType);
    void OnCameraSetting();
    void OnDeviceCheck();

    // Whiteboard records of relay channel 3 (the relay's receive thread):
    // only the participant of frame 1 draws; the record's sender-pane field
    // picks the frame. The remote video's size and rotation (the video
    // library's thread) are posted to the window.
    static int __stdcall OnDrawPacket(const char* senderId, const void* packet, unsigned short length);
    static void __stdcall OnRemoteResolution(int width, int height, int rotation);
    // The stream to the relay server broke (the relay's thread): no media
    // reach anyone any more, and every later meeting would fail.
    static int __stdcall OnRelayStreamBroken(const char* senderId, const void* payload, unsigned short length);
    void OnZoomSliderMoved();
    void SetZoomSlider(HWND slider);

    // What tests and the camera view look at.
    CBtnSkin* GetButton(int index) const { return index >= 0 && index < conflayout::kToolButtonCount ? m_button[index] : nullptr; }
    CDlgVideoFrame* GetVideoFrame(int index) const { return index == 0 || index == 1 ? m_videoFrame[index] : nullptr; }
    CDlgMenuBar* GetToolBar() const { return m_toolBar; }
    CDlgUserList* GetUserList() const { return m_userList; }
    CDlgChat* GetChat() const { return m_chat; }
    const CRect& GetStatusRect() const { return m_statusRect; }
    const CStringW& GetStatusText() const { return m_statusText; }
    int GetZoomPosValue() const { return m_zoomPos; }
    CSize GetRemoteSize() const { return m_remoteSize; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;

    // The inviter's question box and the box that reports the end of a
    // meeting are found by their titles.
    static HWND FindBoxByTitle(const wchar_t* title);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The image file of a string-table image path: program folder, skin
    // folder, then the string.
    CStringW ImagePath(UINT stringId) const;

private:
    int OnCreate();
    void OnDestroy();
    bool LoginAllowedByCamera() const;
    void TrackMenu(HMENU popup);
    bool OnFrameToolButton(int index);
    void RegisterRelayAndVideoCallbacks();
    void UnregisterRelayAndVideoCallbacks();
    LRESULT OnRemoteResolutionMessage(int width, int height);
    LRESULT OnRemoteRotationMessage(int rotation);
    bool CreateToolButtons();
    void SetButtonImage(int index, UINT stringId);
    void ShowButton(int index, bool shown);
    void EnableButton(int index, bool enabled);
    conflayout::LayoutInput LayoutState() const;
    void MoveChild(CWnd* child, const conflayout::Rect& rect);
    void CentreOnDesktop();
    void PumpMessages(int times, DWORD pauseMs);

    LRESULT OnServerConnectionLost();
    LRESULT OnRelayStreamBrokenMessage();
    // Shows the failure of a server request, unless the request failed for a
    // connection that is gone: the lost connection's own box says it.
    void ShowRequestFailure(const CStringW& text);
    LRESULT OnInvitationMessage(LPARAM room);
    void OnTimer(UINT_PTR id);
    void OnSizing(UINT edge, RECT* rect);
    void OnSize(int cx, int cy);
    void OnPaint();
    // Answers a box of this thread that shows with titleId as if button
    // were clicked; false while none shows.
    bool AnswerBox(UINT titleId, int button);

    void ShowLoggedOutView();
    void ShowLoggedInView();
    void ShowConferenceView();
    // False, with a log line, once the meeting being started has ended while
    // its start let messages run (a lost server connection, a leave).
    bool MeetingStillStarting(const wchar_t* step) const;
    void DestroyChat();
    void DestroyUserList();
    void AddChatLine(const CStringW& line);
    CStringW UserName(const wchar_t* userId) const;
    void ShowBox(const CStringW& text, UINT type);
    void SendReply(const wchar_t* targetId, int value);
    void SetMediaSelf();
    void SetDataSend(int on);

    CStringW m_inviterId;
    CDlgVideoFrame* m_videoFrame[2];
    int m_inviteBusy;
    int m_zoomPos;
    int m_wasMaximized;
    HWND m_zoomSlider;
    CBtnSkin* m_button[conflayout::kToolButtonCount];
    CDlgUserList* m_userList;
    CDlgChat* m_chat;
    CStringW m_peerId;
    int m_inviteCancel;       // 1: the inviter logged out, 2: the inviter left its room
    int m_layoutMode;
    CStringW m_statusText;
    CRect m_statusRect;
    CRect m_savedClientRect;
    CWnd* m_activeDialog;
    CSize m_remoteSize;
    DWORD m_inviteStartTick;
    int m_inviteTimedOut;
    int m_peerEnded;
    int m_userListShown;
    bool m_userListShownBeforeHiding;  // what RestoreWindows brings back
    RECT m_userListUserPlace;          // UI type 0: where the user last put the list; empty: nowhere
    bool m_lossShown;         // a lost connection logged the user out; no login since
    int m_conferenceAvailable;
    int m_toolBarShown;
    CDlgMenuBar* m_toolBar;
    int m_toolBarTop;
    int m_toolBarHeight;

    std::deque<CInvitation> m_invitations;  // received, oldest first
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
};

// The conference window, from before its window exists (the program creates
// and deletes it); its media callbacks find it here.
extern CDlgConfceEx* g_pConfceDlg;
