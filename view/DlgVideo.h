// A video pane: the window that shows one video picture, the own camera
// (pane 0) or one remote participant (pane 1), inside its video frame
// (CDlgVideoFrame), with a drawing overlay (CDlgDrawBack) laid over it.
//
// Frames arrive on the video library's threads through DrawFrame and are
// drawn with DrawDib into a device context kept for the purpose. One lock,
// the pane lock shared by both panes, guards the panes' own fields; the
// pane never calls another library while it holds it, because the video
// library holds its own locks while it delivers a frame. A pane that is
// free or being destroyed draws nothing.
//
// The own-camera pane also installs the low-level keyboard and mouse hooks
// that leave full screen on Esc and drag a zoomed picture.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <vector>

#include "classlib/String.h"
#include "classlib/window/Dialog.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"
#include "foundation/MultiThreadSync.h"

class CDlgDrawBack;
class CDlgVideoFrame;

// Posted to the pane: opens the snapshot viewer on the last snapshot.
const UINT WM_OPEN_SNAPSHOT = WM_USER + 1030;
// Commands of the pane's menu: the camera settings; two that do nothing.
const UINT ID_VIDEO_CAMERA_SETTING = 32771;

class CDlgVideo : public CDialogEx, public CMultiThreadSync<CDlgVideo>
{
public:
    CDlgVideo(int paneIndex, CDlgVideoFrame* frame);
    ~CDlgVideo() override;

    // Creates the pane's window inside the frame.
    BOOL CreatePane(CWnd* frame);

    // The own camera in this pane: width code 160, 320, 640, 800 or 1280
    // picks the size (another keeps the configured one); fps > 0 the rate.
    void StartCamera(int widthCode, int fps);
    void StopCamera();
    // Attaches a participant of the room, or the own camera; a pane in use
    // is detached first. FALSE when the participant is not in the room or
    // the relay refuses it.
    BOOL AddRemoteUser(const wchar_t* userId, BOOL local);
    void RemoveRemoteUser();

    // One frame, on the video library's threads.
    void DrawFrame(const BITMAPINFOHEADER* header, const BYTE* bits);
    // One frame of this user, on the video library's threads: drawn, and
    // TRUE, only while the pane shows that user (the own identifier too);
    // the pane lock covers both the look at the user and the drawing.
    BOOL DrawFrameOf(const wchar_t* userId, const BITMAPINFOHEADER* header, const BYTE* bits);
    BOOL IsBusy() const { return FALSE; }
    // Returns once a frame being drawn is finished.
    void SyncRender();
    void UpdatePreviewRect();
    void PositionOverlay();
    void ClearDrawing(bool shared = false);
    // A received whiteboard record, on the relay's receive thread.
    void OnDrawData(const void* record, int length);
    void HideOverlay();
    void ShowOverlay();
    // Lays the overlay above the windows, without activating it.
    void RaiseOverlay();
    void TakeSnapshot();
    // The next rotation step of the own camera's view.
    void RotateView();
    // The rotation of a remote participant's view, as the sender reports it.
    void SetRotation(int degrees);
    int GetRotation() const;
    // 0 or 1 sets, -1 toggles.
    void SetPaused(int value);
    BOOL IsPaused() const;
    void OnRemoteVideoInfo(int) {}
    BOOL IsInUse() const { return m_inUse; }
    // TRUE when the pane shows this user, the own camera's identifier too
    // (ignoring case); any thread.
    BOOL IsShowingUser(const wchar_t* userId) const;
    // TRUE when the pane shows this participant of the room (ignoring case);
    // any thread.
    BOOL IsShowingParticipant(const wchar_t* userId) const;
    BOOL IsLocal() const { return m_local; }
    void RequestBufferReset();
    void ForwardPan(int code, int x, int y);
    BOOL IsFrameZoomed() const;

    // What the frame reads and writes.
    int GetPaneIndex() const { return m_paneIndex; }
    CDlgVideoFrame* GetFrame() const { return m_frame; }
    CDlgDrawBack* GetOverlay() const { return m_overlay; }
    void GetVideoSize(int* width, int* height) const;
    void SetVideoSize(int width, int height);
    void SetForceSize();
    BOOL IsFullScreen() const { return m_fullScreen; }
    void SetFullScreenFlag(BOOL on) { m_fullScreen = on; }
    void SetVisibleRect(const RECT& rect) { m_visibleRect = rect; }
    const CRect& GetVisibleRect() const { return m_visibleRect; }
    const CStringW& GetSnapshotPath() const { return m_snapshotPath; }
    const CStringW& GetUserId() const { return m_userId; }
    const CStringW& GetDisplayName() const { return m_displayName; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    // The hook procedures of the own-camera pane (public for the tests).
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam);
    BOOL HasHooks() const { return m_keyboardHook != nullptr && m_mouseHook != nullptr; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnCreate();
    void OnDestroy();
    void ForwardButton(UINT message, WPARAM wParam, LPARAM lParam);
    // With the pane lock held.
    void DrawFrameLocked(const BITMAPINFOHEADER* header, const BYTE* bits);
    bool ShowsUserLocked(const wchar_t* userId) const;
    void TakeFrozenCopy(const BITMAPINFOHEADER* header, const BYTE* bits);
    void DropFrozenCopy();
    bool OpenDrawDib(const BITMAPINFOHEADER* header);
    void CloseDrawDib();
    void InstallHooks();
    void RemoveHooks();

    BOOL m_fullScreen;
    CDlgDrawBack* m_overlay;
    int m_videoWidth;
    int m_videoHeight;
    BOOL m_forceSize;
    CDlgVideoFrame* m_frame;
    int m_rotation;
    BOOL m_paused;
    CRect m_visibleRect;
    int m_paneIndex;
    BOOL m_inUse;
    BOOL m_local;
    CStringW m_userId;
    CStringW m_displayName;
    CStringW m_snapshotPath;
    HDC m_drawingDC;
    HDRAWDIB m_drawDib;
    int m_lastWidth;           // the picture DrawDib was begun for
    int m_lastHeight;
    int m_lastBitCount;
    BOOL m_resetRequest;
    int m_lastRotation;
    CRect m_lastClient;
    std::vector<uint8_t> m_frozenHeader;
    std::vector<uint8_t> m_frozenBits;
    BOOL m_frozenTaken;
    std::vector<uint8_t> m_turned;     // the turned pixels of the frame being drawn
    CBrush m_background;
    HHOOK m_keyboardHook;
    HHOOK m_mouseHook;
    bool m_dead;               // the window is being destroyed: draw nothing
};

// The pane on which the user last pressed or moved the mouse in pointer
// mode, read by the hooks; the left button is held in pointer mode while
// g_bPanMode is set. UI thread only.
extern CDlgVideo* g_pActivePane;
extern BOOL g_bPanMode;
void SetActivePane(CDlgVideo* pane);

// The snapshot viewer that a pane opens on its snapshot (modally); none
// until the viewer is installed. Returns the previous one.
typedef void (*SnapshotViewerFunction)(CWnd* parent, const wchar_t* path);
SnapshotViewerFunction SetSnapshotViewer(SnapshotViewerFunction viewer);
