/*
 * Hosts one video pane in a frame window, places it there and passes calls on to it. The pane
 * lives from WM_CREATE to WM_DESTROY, so the methods that use it check m_pane first. Wheel turns
 * and WM_SET_ZOOM go through WheelZoom or RequestedZoom, which return the new zoom and say whether
 * to lay out and move the slider. Layout gives sizes, zoom and pan to ComputeFrameLayout and moves
 * the pane to the result; Pan moves the pane directly and leaves its offset in m_pan for the next
 * Layout.
 */
#include "view/DlgVideoFrame.h"

#include "foundation/AppGlobals.h"
#include "resources/resource.h"
#include "view/ConferenceHost.h"
#include "view/DlgDraw.h"
#include "view/DlgDrawBack.h"
#include "view/DlgVideo.h"
#include "view/FrameLayout.h"
#include "view/PaneHooks.h"

namespace {

const UINT_PTR kFirstLayoutTimer = 1;
// In milliseconds, counted from OnCreate.
const UINT kFirstLayoutDelay = 500;
const COLORREF kFrameBackground = RGB(47, 49, 57);

// Reads the globals at every call, so a changed limit counts from the next zoom request on.
ZoomRange CurrentZoomRange()
{
    return ZoomRange{g_nZoomMin, g_nZoomStep, g_nZoomMax};
}

}  // namespace

CDlgVideoFrame::CDlgVideoFrame(int paneIndex, CWnd* parent)
    : CDialogEx(IDD_DLGVIDEO, parent),
      m_pane(nullptr),
      m_paneIndex(paneIndex),
      m_zoom(100),
      m_pan{0, 0}
{
    // Only the Custom type gets a brush of its own; without one, WM_CTLCOLORDLG answers with the
    // stock white brush.
    if (g_nUiType == UiType::Custom)
        m_background.CreateSolidBrush(kFrameBackground);
}

CDlgVideoFrame::~CDlgVideoFrame()
{
    // The window has to go while this class is still whole: once the destructor body ends, a
    // virtual OnMessage no longer reaches this class and OnDestroy would not run. After OnDestroy
    // m_pane is null and the delete below does nothing.
    DestroyWindow();
    delete m_pane;
}

BOOL CDlgVideoFrame::CreateFrame()
{
    return Create(IDD_DLGVIDEO, m_pParentWnd);
}

BOOL CDlgVideoFrame::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    return TRUE;
}

// Returning true ends the handling with the given result; other messages go on to CDialogEx. Where
// Default is called, it comes first, so the frame's own work starts from the state the system has
// settled.
bool CDlgVideoFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        result = Default(message, wParam, lParam);
        OnCreate();
        return true;
    case WM_TIMER:
        // A one-shot timer: it is killed at its first tick. The message still goes on to the base
        // class.
        if (wParam == kFirstLayoutTimer) {
            KillTimer(kFirstLayoutTimer);
            Layout();
            GetConferenceHost().SetZoomPos(m_zoom);
        }
        break;
    case WM_SIZE:
        result = Default(message, wParam, lParam);
        Layout();
        // The size can change while there is no pane; Layout makes the same check for itself.
        if (m_pane != nullptr)
            m_pane->SetForceSize();
        return true;
    case WM_MOVE:
        result = Default(message, wParam, lParam);
        // Moved within the window, the frame keeps its pane where it was in
        // it: the pane hears of no move, and its overlay, a window of its
        // own, would stay behind over whatever is there now.
        if (m_pane != nullptr)
            m_pane->PositionOverlay();
        return true;
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        OnDestroy();
        return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        result = Default(message, wParam, lParam);
        RaiseOverlay();
        return true;
    // The system fills the frame's background with the returned brush but does not take it over,
    // so the frame must keep it alive as long as it paints.
    case WM_CTLCOLORDLG:
        result = reinterpret_cast<LRESULT>(m_background.m_hObject != nullptr ? m_background.m_hObject
                                                                            : GetStockObject(WHITE_BRUSH));
        return true;
    // A delta of 0 counts as a turn up.
    case WM_MOUSEWHEEL:
        // The pane's mouse hook gives the frame the focus for the wheel: the
        // turn zooms the picture here, where the pane would never see it.
        ZoomStep(GET_WHEEL_DELTA_WPARAM(wParam) >= 0);
        result = 0;
        return true;
    case WM_SET_ZOOM:
        SetZoom(static_cast<int>(wParam));
        result = 0;
        return true;
    case WM_FRAME_LAYOUT:
        Layout();
        result = 0;
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

void CDlgVideoFrame::OnCreate()
{
    m_zoom = g_nUiType == UiType::Custom ? g_nZoomMin : 100;
    SetWindowText(L"Video");
    // The pane object stays even if its window cannot be created, which is why Layout tests m_hWnd
    // as well as the pointer.
    m_pane = new CDlgVideo(m_paneIndex, this);
    if (m_pane->CreatePane(this))
        m_pane->ShowWindow(SW_SHOW);
    SetTimer(kFirstLayoutTimer, kFirstLayoutDelay);
}

void CDlgVideoFrame::OnDestroy()
{
    // The pane's window goes before its object, and the pointer is cleared so that later messages
    // and the destructor find no pane.
    if (m_pane != nullptr) {
        m_pane->DestroyWindow();
        delete m_pane;
        m_pane = nullptr;
    }
    m_background.DeleteObject();
}

void CDlgVideoFrame::RaiseOverlay()
{
    if (m_pane != nullptr)
        m_pane->RaiseOverlay();
}

// Either kind of recording counts. The answer goes into both zoom calculations and blocks panning.
bool CDlgVideoFrame::IsRecording() const
{
    CConferenceHost& host = GetConferenceHost();
    return host.IsWindowRecording() || host.IsCameraRecording();
}

void CDlgVideoFrame::Layout()
{
    if (m_pane == nullptr || m_pane->m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    FrameLayoutInput in = {};
    in.clientWidth = client.Width();
    in.clientHeight = client.Height();
    m_pane->GetVideoSize(&in.videoWidth, &in.videoHeight);
    in.zoom = m_zoom;
    in.panX = m_pan.x;
    in.panY = m_pan.y;
    // Compared with FALSE because a BOOL may hold any nonzero value for true.
    in.fullScreen = m_pane->IsFullScreen() != FALSE;
    const FrameLayout out = ComputeFrameLayout(in);
    // With no placement given, the pane, its visible rectangle and the pan all stay as they were.
    if (!out.place)
        return;

    m_pane->MoveWindow(out.x, out.y, out.width, out.height, TRUE);
    // The first two values are the pane's point at the frame's top left corner: a pane placed at x
    // = -200 is seen from its own x = 200 on. The last two are the frame's client width and
    // height.
    m_pane->SetVisibleRect(CRect(-out.x, -out.y, in.clientWidth, in.clientHeight));
    if (out.small) {
        Invalidate(TRUE);
    } else {
        // Only the strips are erased and redrawn, not the whole frame, which saves repainting the
        // rest at every layout.
        for (const FrameStrip& strip : out.strips) {
            const RECT r = {strip.left, strip.top, strip.right, strip.bottom};
            ::InvalidateRect(m_hWnd, &r, TRUE);
        }
    }
    // Cleared after the placement, so the next Layout or Pan starts from no offset.
    if (out.resetPan)
        m_pan = POINT{0, 0};
}

void CDlgVideoFrame::ZoomStep(BOOL up)
{
    // UI type 1 has no zoom slider: the wheel is the user's only way back
    // from the zoom that a camera setting starts with.
    if ((g_nUiType != UiType::SecondSkin && g_nUiType != UiType::Custom) || m_pane == nullptr)
        return;
    int width, height;
    m_pane->GetVideoSize(&width, &height);
    const ZoomChange change = WheelZoom(m_zoom, up != FALSE, IsRecording(), width, height, CurrentZoomRange());
    // Stored before Layout runs, because Layout reads m_zoom and not the change.
    m_zoom = change.zoom;
    if (change.layout)
        Layout();
    // The slider is the own camera's zoom: set, it zooms frame 0. The remote
    // picture's wheel would zoom the own camera along with it.
    if (change.moveSlider && m_paneIndex == 0)
        GetConferenceHost().SetZoomPos(m_zoom);
}

// Unlike ZoomStep this works for every UI type and also without a pane, in which case the video
// size goes in as 0 by 0. The zoom kept is the one RequestedZoom returns, which need not be the
// percent asked for.
void CDlgVideoFrame::SetZoom(int percent)
{
    int width = 0, height = 0;
    if (m_pane != nullptr)
        m_pane->GetVideoSize(&width, &height);
    const ZoomChange change = RequestedZoom(m_zoom, percent, IsRecording(), width, height, CurrentZoomRange());
    m_zoom = change.zoom;
    if (change.moveSlider)
        GetConferenceHost().SetZoomPos(m_zoom);
    if (change.layout)
        Layout();
}

void CDlgVideoFrame::Pan(int code, int x, int y)
{
    // Dragging needs a zoom above 100 percent: at exactly 100 the call does nothing.
    if (IsRecording() || m_zoom <= 100 || m_pane == nullptr)
        return;
    PanDrag& drag = CPaneHooks::Get().Drag();
    if (code == 0) {
        drag.Start();
        return;
    }
    // Follow turns the screen point into a movement since the drag's last state; when it returns
    // false there is nothing to move.
    int32_t dx = 0, dy = 0;
    if (code != 1 || !drag.Follow(x, y, &dx, &dy))
        return;
    CRect frame, pane;
    GetClientRect(&frame);
    m_pane->GetClientRect(&pane);
    // PanAxis changes the offset through an int32_t pointer, which the LONG members of POINT do
    // not match, hence the copies. It returns the pane's new position on that axis.
    int32_t panX = m_pan.x, panY = m_pan.y;
    const int paneX = PanAxis(frame.Width(), pane.Width(), &panX, dx);
    const int paneY = PanAxis(frame.Height(), pane.Height(), &panY, dy);
    m_pan = POINT{panX, panY};
    // SWP_NOSIZE makes the two zeros for the size count for nothing: a drag moves the pane but
    // never scales it.
    m_pane->SetWindowPos(nullptr, paneX, paneY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pane->SetVisibleRect(CRect(-paneX, -paneY, frame.Width(), frame.Height()));
}

void CDlgVideoFrame::ToggleFullScreen()
{
    if (m_pane != nullptr)
        SetFullScreen(!m_pane->IsFullScreen());
}

void CDlgVideoFrame::SetFullScreen(BOOL on)
{
    CConferenceHost& host = GetConferenceHost();
    CWnd* conference = host.GetWindow();
    // Both flags are reduced to true or false before comparing. Leaving when nothing changes also
    // protects m_savedRect: a second switch to full screen would overwrite it with the full-screen
    // rectangle.
    if (m_pane == nullptr || (on != FALSE) == (m_pane->IsFullScreen() != FALSE) || conference == nullptr)
        return;
    // Set before the window is resized: SetWindowPos sends WM_SIZE at once, and the Layout it
    // starts asks the pane for this flag.
    m_pane->SetFullScreenFlag(on);

    if (on) {
        // Saved in screen coordinates and before the frame leaves its parent. On the way out
        // SetParent comes first and the style change from child to popup second; the way back does
        // it in reverse, as Windows asks for.
        GetWindowRect(&m_savedRect);
        ::SetParent(m_hWnd, nullptr);
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (GetStyle() & ~WS_CHILD) | WS_POPUP);
        // These metrics are the primary screen's size. SWP_FRAMECHANGED makes the new style take
        // effect.
        SetWindowPos(HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        ::SetForegroundWindow(m_hWnd);
        // The other pane's overlay is a window of its own and would otherwise stay visible over
        // the full-screen picture.
        for (int i = 0; i < 2; ++i)
            if (g_pVideoPane[i] != nullptr && i != m_paneIndex && g_pVideoPane[i]->m_hWnd != nullptr)
                g_pVideoPane[i]->ShowWindow(SW_HIDE);
        // Raised after the frame went to the top, which would cover the overlay.
        m_pane->RaiseOverlay();
        host.HideWindows();
    } else {
        const DWORD removed = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (GetStyle() & ~removed) | WS_CHILD);
        ::SetParent(m_hWnd, conference->m_hWnd);
        // Back where it was; the conference window's layout places it anew.
        POINT topLeft = {m_savedRect.left, m_savedRect.top};
        ::ScreenToClient(conference->m_hWnd, &topLeft);
        // A child is placed in its parent's client coordinates, so the saved screen corner has
        // been converted; width and height need no conversion.
        SetWindowPos(nullptr, topLeft.x, topLeft.y, m_savedRect.Width(), m_savedRect.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        host.RestoreWindows();
        host.ArrangeLayout(0, 1);
        // Brings back the overlays hidden on entry, but only where the owning frame is visible.
        // Each link from slot to frame may be null.
        for (CWnd* slot : g_pVideoPane) {
            CDlgDrawBack* overlay = static_cast<CDlgDrawBack*>(slot);
            CDlgDraw* draw = overlay != nullptr ? overlay->GetDrawWindow() : nullptr;
            CDlgVideo* pane = draw != nullptr ? draw->GetPane() : nullptr;
            if (pane != nullptr && pane->GetFrame() != nullptr && pane->GetFrame()->IsWindowVisible())
                pane->ShowOverlay();
        }
        // Comes after the loop so that this pane's overlay ends up above those just shown.
        m_pane->RaiseOverlay();
    }
    // Done in both directions, once the frame has its final size and parent.
    m_pane->UpdatePreviewRect();
    Invalidate(TRUE);
}

void CDlgVideoFrame::StartLocalCamera(int widthCode, int fps)
{
    if (m_pane == nullptr)
        return;
    m_pane->StartCamera(widthCode, fps);
    // Lays out again because the video size is read anew after the start.
    Layout();
}

BOOL CDlgVideoFrame::IsBusy() const
{
    // Frames are drawn as they come: a pane is never busy.
    return FALSE;
}

// This and the forwards below do nothing without a pane; those that return a value then answer
// FALSE.
void CDlgVideoFrame::SyncRender()
{
    if (m_pane != nullptr)
        m_pane->SyncRender();
}

void CDlgVideoFrame::TakeSnapshot()
{
    if (m_pane != nullptr)
        m_pane->TakeSnapshot();
}

void CDlgVideoFrame::ClearDrawing(bool shared)
{
    if (m_pane != nullptr)
        m_pane->ClearDrawing(shared);
}

void CDlgVideoFrame::RotateView()
{
    if (m_pane != nullptr)
        m_pane->RotateView();
}

void CDlgVideoFrame::SetPaused(int value)
{
    if (m_pane != nullptr)
        m_pane->SetPaused(value);
}

BOOL CDlgVideoFrame::AddRemoteUser(const wchar_t* userId, BOOL local)
{
    return m_pane != nullptr ? m_pane->AddRemoteUser(userId, local) : FALSE;
}

void CDlgVideoFrame::RemoveRemoteUser()
{
    if (m_pane != nullptr)
        m_pane->RemoveRemoteUser();
}

void CDlgVideoFrame::StopCamera()
{
    if (m_pane != nullptr)
        m_pane->StopCamera();
}

void CDlgVideoFrame::RequestBufferReset()
{
    if (m_pane != nullptr)
        m_pane->RequestBufferReset();
}

BOOL CDlgVideoFrame::IsInUse() const
{
    return m_pane != nullptr ? m_pane->IsInUse() : FALSE;
}

void CDlgVideoFrame::UpdatePreviewRect()
{
    if (m_pane != nullptr)
        m_pane->UpdatePreviewRect();
}

void CDlgVideoFrame::OnRemoteVideoInfo(int)
{
    // The sender's video information changes nothing here.
}
