// A video frame: the window that hosts one video pane and decides where and
// how large the pane is inside it. It keeps the picture's aspect ratio,
// zooms in percent steps, lets the user drag a zoomed picture, and switches
// between its place in the conference window and the whole screen. The
// conference window reaches the pane only through its frame.
#pragma once

#include "classlib/window/Dialog.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"

class CDlgVideo;

// Sent by the conference window: wParam is the zoom in percent.
const UINT WM_SET_ZOOM = WM_USER + 167;
// Posted by the pane when a frame brings a new video size: lay out again.
const UINT WM_FRAME_LAYOUT = WM_APP + 0x20;

class CDlgVideoFrame : public CDialogEx
{
public:
    CDlgVideoFrame(int paneIndex, CWnd* parent);
    ~CDlgVideoFrame() override;

    // Creates the frame's window as a child of the parent given at construction.
    BOOL CreateFrame();

    void Layout();
    void ZoomStep(BOOL up);
    void SetZoom(int percent);
    int GetZoom() const { return m_zoom; }
    // code 0 starts a drag, 1 moves it to the screen point; others do nothing.
    // The drag is CPaneHooks' (one at a time).
    void Pan(int code, int x, int y);
    void ToggleFullScreen();
    void SetFullScreen(BOOL on);
    void StartLocalCamera(int widthCode, int fps);

    CDlgVideo* GetPane() const { return m_pane; }
    int GetPaneIndex() const { return m_paneIndex; }
    POINT GetPanOffset() const { return m_pan; }

    // The pane's operations, through the frame.
    BOOL IsBusy() const;
    void SyncRender();
    void TakeSnapshot();
    void ClearDrawing(bool shared = false);
    void RotateView();
    void SetPaused(int value);
    BOOL AddRemoteUser(const wchar_t* userId, BOOL local);
    void RemoveRemoteUser();
    void StopCamera();
    void RequestBufferReset();
    BOOL IsInUse() const;
    void UpdatePreviewRect();
    void OnRemoteVideoInfo(int value);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnCreate();
    void OnDestroy();
    bool IsRecording() const;
    void RaiseOverlay();

    CDlgVideo* m_pane;
    int m_paneIndex;
    int m_zoom;
    POINT m_pan;
    CRect m_savedRect;
    CBrush m_background;
};
