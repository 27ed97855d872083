// A video pane: the window that shows one video picture, the own camera
// (pane 0) or one remote participant (pane 1), inside its video frame
// (CDlgVideoFrame), with a drawing overlay (CDlgDrawBack) laid over it.
//
// Frames arrive on the video library's threads through DrawFrame and are
// drawn with DrawDib (CPaneRenderer). Each pane has two locks of its own:
// - the pane lock guards what the video threads and the UI thread share of
//   the pane: the user it shows and whether it is in use or going, its
//   pause, rotation, video size and reset request. Every value another
//   thread reads of the pane is read under it, or handed over as a copy
//   taken under it; it is held only for those reads and writes, never while
//   drawing and never across a call into another library or a box;
// - the drawing lock (the renderer's) is held while one frame or whiteboard
//   record is drawn, and by the UI thread while it takes or gives back what
//   is drawn with (the device context, DrawDib, the overlay). It is taken
//   before the pane lock, never after it, and likewise never across a call
//   into the media libraries or a box, because the video library holds its
//   own locks while it delivers a frame.
// A frame of a user is drawn only while the pane shows that user: the look
// and the drawing are under one hold of the drawing lock, and the pane lets
// its user go only under it. A pane that is free or being destroyed draws
// nothing. The UI thread alone writes the user, the in-use flag and the
// name, and reads them without a lock; the fields no other thread touches
// (the overlay's place, full screen, the visible part) have no lock.
//
// The own-camera pane installs the keyboard and mouse hooks (CPaneHooks)
// that leave full screen on Esc and drag a zoomed picture.
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "classlib/Sync.h"
#include "classlib/window/Dialog.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"
#include "view/PaneRenderer.h"

#include <atomic>

class CDlgDrawBack;
class CDlgVideoFrame;

// Posted to the pane: opens the snapshot viewer on the last snapshot.
const UINT WM_OPEN_SNAPSHOT = WM_USER + 1030;
// Posted to the pane when a record of another participant was drawn: the
// drawings go above the conference window on the display again.
const UINT WM_RAISE_DRAWINGS = WM_APP + 0x21;
// Commands of the pane's menu: the camera settings; two that do nothing.
const UINT ID_VIDEO_CAMERA_SETTING = 32771;

class CDlgVideo : public CDialogEx
{
public:
    CDlgVideo(int paneIndex, CDlgVideoFrame* frame);
    ~CDlgVideo() override;

    // Holds the pane lock for a scope.
    class CPaneLock : public CCriticalSectionLock
    {
    public:
        explicit CPaneLock(const CDlgVideo& pane) : CCriticalSectionLock(pane.m_lock) {}
    };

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
    // TRUE, only while the pane shows that user (the own identifier too).
    BOOL DrawFrameOf(const wchar_t* userId, const BITMAPINFOHEADER* header, const BYTE* bits);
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
    // Lays both panes' overlays above the windows while the conference
    // window shows and waits for no dialog of its own.
    void RaiseDrawings();
    void TakeSnapshot();
    // The next rotation step of the own camera's view.
    void RotateView();
    // The rotation of a remote participant's view, as the sender reports it.
    void SetRotation(int degrees);
    int GetRotation() const;
    // 0 or 1 sets, -1 toggles.
    void SetPaused(int value);
    BOOL IsPaused() const;
    // UI thread.
    BOOL IsInUse() const { return m_inUse; }
    // TRUE when the pane shows this user, the own camera's identifier too
    // (ignoring case); any thread.
    BOOL IsShowingUser(const wchar_t* userId) const;
    // TRUE when the pane shows this participant of the room (ignoring case);
    // any thread.
    BOOL IsShowingParticipant(const wchar_t* userId) const;
    void RequestBufferReset();
    BOOL IsFrameZoomed() const;

    // What the frame reads and writes.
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
    const CStringW& GetDisplayName() const { return m_displayName; }

    void OnOK() override {}
    void OnCancel() override {}

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // A raise of the drawings is posted and not yet done: the records of a
    // stroke that arrive meanwhile post no other.
    std::atomic<bool> m_raisePosted{false};
    void OnCreate();
    void OnDestroy();
    void ForwardButton(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_ERASEBKGND of a pane in use: the background around the picture.
    void EraseBesidePicture(HDC dc);
    // A frame of the user shown, or of whoever the pane shows when userId
    // is null: false when the pane does not show that user.
    bool DrawFrameFor(const wchar_t* userId, const BITMAPINFOHEADER* header, const BYTE* bits);
    // With the pane lock held.
    bool ShowsUserLocked(const wchar_t* userId) const;

    // The UI thread's.
    BOOL m_fullScreen;
    CDlgDrawBack* m_overlay;  // written under the drawing lock too
    CDlgVideoFrame* m_frame;
    CRect m_visibleRect;
    int m_paneIndex;
    CStringW m_snapshotPath;
    CBrush m_background;

    // Under the pane lock.
    mutable CCriticalSection m_lock;
    int m_videoWidth;
    int m_videoHeight;
    BOOL m_forceSize;
    int m_rotation;
    BOOL m_paused;
    BOOL m_inUse;
    BOOL m_local;
    CStringW m_userId;
    CStringW m_displayName;
    BOOL m_resetRequest;
    bool m_dead;  // the window is being destroyed: shows no one

    // Under its own lock, the drawing lock.
    CPaneRenderer m_renderer;
};

// The snapshot viewer that a pane opens on its snapshot (modally); none
// until the viewer is installed. Returns the previous one.
typedef void (*SnapshotViewerFunction)(CWnd* parent, const wchar_t* path);
SnapshotViewerFunction SetSnapshotViewer(SnapshotViewerFunction viewer);
