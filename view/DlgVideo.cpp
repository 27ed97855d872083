#include "view/DlgVideo.h"

#include <gdiplus.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/Utils.h"
#include "imageview/mvImage.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/bindings/ModuleStarter.h"
#include "resources/resource.h"
#include "view/ConferenceHost.h"
#include "view/DlgDraw.h"
#include "view/DlgDrawBack.h"
#include "view/DlgVideoFrame.h"
#include "view/PaneHooks.h"

namespace {

SnapshotViewerFunction g_snapshotViewer = nullptr;

const COLORREF kPaneBackground = RGB(47, 49, 57);

// Snapshots of these cameras are made at a size of their own in UI type 2.
struct SnapshotSize
{
    const wchar_t* camera;
    int width;   // 0: the visible size
    int height;
};
const SnapshotSize kSnapshotSizes[] = {
    {L"Vistelle VT-150", 0, 0},
    {L"Vistelle VT-300", 3840, 2160},
    {L"Vistelle VT-700", 3840, 2160},
};

int CameraDevice()
{
    return g_pAppConfig != nullptr ? g_pAppConfig->GetCameraConfig()->device : 0;
}

// Saves a bitmap as a BMP file through GDI+; false when it could not be saved.
bool SaveBitmap(HBITMAP bitmap, const wchar_t* path)
{
    CLSID encoder;
    if (mvImage::FindEncoder(L"image/bmp", &encoder) < 0)
        return false;
    Gdiplus::Bitmap* picture = Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr);
    if (picture == nullptr)
        return false;
    bool saved = picture->GetLastStatus() == Gdiplus::Ok && picture->Save(path, &encoder, nullptr) == Gdiplus::Ok;
    delete picture;
    return saved;
}

}  // namespace

SnapshotViewerFunction SetSnapshotViewer(SnapshotViewerFunction viewer)
{
    SnapshotViewerFunction previous = g_snapshotViewer;
    g_snapshotViewer = viewer;
    return previous;
}

CDlgVideo::CDlgVideo(int paneIndex, CDlgVideoFrame* frame)
    : CDialogEx(IDD_DLGVIDEO, frame),
      m_fullScreen(FALSE),
      m_overlay(nullptr),
      m_frame(frame),
      m_paneIndex(paneIndex),
      m_videoWidth(320),
      m_videoHeight(240),
      m_forceSize(FALSE),
      m_rotation(0),
      m_paused(FALSE),
      m_inUse(FALSE),
      m_local(FALSE),
      m_resetRequest(TRUE),
      m_dead(false)
{
    if (g_nUiType == UiType::Custom)
        m_background.CreateSolidBrush(kPaneBackground);
}

CDlgVideo::~CDlgVideo()
{
    DestroyWindow();
}

BOOL CDlgVideo::CreatePane(CWnd* frame)
{
    return Create(IDD_DLGVIDEO, frame);
}

bool CDlgVideo::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        result = Default(message, wParam, lParam);
        OnCreate();
        return true;
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        OnDestroy();
        return true;
    case WM_PAINT: {
        // The picture is drawn by DrawFrame; the erasing leaves it alone in a
        // pane in use. A free pane shows its background: the picture and
        // the name of a user who has gone would stay on the screen.
        PAINTSTRUCT paint;
        ::BeginPaint(m_hWnd, &paint);
        ::EndPaint(m_hWnd, &paint);
        result = 0;
        return true;
    }
    case WM_ERASEBKGND:
        if (IsInUse()) {
            EraseBesidePicture(reinterpret_cast<HDC>(wParam));
            result = TRUE;
            return true;
        }
        break;
    case WM_CTLCOLORDLG:
        result = reinterpret_cast<LRESULT>(m_background.m_hObject != nullptr ? m_background.m_hObject
                                                                            : GetStockObject(WHITE_BRUSH));
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_VIDEO_CAMERA_SETTING) {
            GetConferenceHost().OnCameraSetting();
            result = 0;
            return true;
        }
        break;
    case WM_RAISE_DRAWINGS:
        m_raisePosted = false;
        RaiseDrawings();
        result = 0;
        return true;
    case WM_OPEN_SNAPSHOT:
        if (g_snapshotViewer != nullptr)
            g_snapshotViewer(this, m_snapshotPath);
        else
            LogWriteln(0, L"CDlgVideo : no snapshot viewer for %s", m_snapshotPath.GetString());
        result = 1;
        return true;
    case WM_SIZE:
    case WM_MOVE:
        result = Default(message, wParam, lParam);
        PositionOverlay();
        return true;
    case WM_LBUTTONDOWN:
        // The click reached the picture: the window manager (or Wine in a
        // desktop of its own) raised the window over the drawings, which the
        // stroke must show on.
        RaiseDrawings();
        ForwardButton(message, wParam, lParam);
        LogWriteln(0, L"OnLButtonDown");
        break;
    case WM_LBUTTONUP:
        ForwardButton(message, wParam, lParam);
        break;
    case WM_LBUTTONDBLCLK: {
        CConferenceHost& host = GetConferenceHost();
        if (!host.IsWindowRecording() && !host.IsCameraRecording() && m_frame != nullptr)
            m_frame->ToggleFullScreen();
        break;
    }
    case WM_MOUSEWHEEL:
        // Handled here: passed on, the frame would take the same turn again.
        if (m_frame != nullptr)
            m_frame->ZoomStep(GET_WHEEL_DELTA_WPARAM(wParam) >= 0);
        result = 0;
        return true;
    case WM_ENABLE:
        result = Default(message, wParam, lParam);
        if (m_overlay != nullptr && m_overlay->m_hWnd != nullptr)
            m_overlay->EnableWindow(static_cast<BOOL>(wParam));
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

void CDlgVideo::EraseBesidePicture(HDC dc)
{
    // Beside a turned picture the pane shows its background: what it
    // showed there before (the upright picture, or the bits carried over
    // when the frame gave it its new size) would stay.
    CRect picture;
    {
        CCriticalSectionLock drawing(m_renderer.Lock());
        picture = m_renderer.PictureRect();
    }
    CRect client;
    GetClientRect(&client);
    const int saved = ::SaveDC(dc);
    if (!picture.IsRectEmpty())
        ::ExcludeClipRect(dc, picture.left, picture.top, picture.right, picture.bottom);
    HBRUSH brush = m_background.m_hObject != nullptr ? static_cast<HBRUSH>(m_background.m_hObject)
                                                     : static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    ::FillRect(dc, &client, brush);
    ::RestoreDC(dc, saved);
}

void CDlgVideo::ForwardButton(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_overlay == nullptr || m_overlay->m_hWnd == nullptr || !m_overlay->IsWindowVisible())
        return;
    CDlgDraw* draw = m_overlay->GetDrawWindow();
    if (draw != nullptr && draw->m_hWnd != nullptr)
        draw->PostMessage(message, wParam, lParam);
}

void CDlgVideo::OnCreate()
{
    if (m_overlay != nullptr)
        return;
    CDlgDrawBack* overlay = new CDlgDrawBack(this);
    if (!overlay->CreateOverlay()) {
        LogWriteln(0, L"CDlgVideo::OnCreate : overlay window could not be created");
        delete overlay;
        return;
    }
    {
        CCriticalSectionLock drawing(m_renderer.Lock());
        m_overlay = overlay;
    }
    RaiseOverlay();
    g_pVideoPane[m_paneIndex] = overlay;
    if (CDlgDraw* draw = overlay->GetDrawWindow())
        draw->SetPane(this, m_paneIndex);
    SetWindowText(L"video_sub");
}

void CDlgVideo::OnDestroy()
{
    CDlgDrawBack* overlay = nullptr;
    {
        // No frame or record may be drawn into what goes now.
        CCriticalSectionLock drawing(m_renderer.Lock());
        {
            CPaneLock lock(*this);
            m_dead = true;
        }
        overlay = m_overlay;
        m_overlay = nullptr;
        m_renderer.Close();
    }
    CPaneHooks::Get().Forget(this);
    if (overlay != nullptr) {
        if (g_pVideoPane[m_paneIndex] == overlay)
            g_pVideoPane[m_paneIndex] = nullptr;
        overlay->DestroyWindow();
        delete overlay;
    }
    m_background.DeleteObject();
}

void CDlgVideo::StartCamera(int widthCode, int fps)
{
    CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    if (camera->frame == 0)
        camera->frame = 5;
    if (camera->width < 160 || camera->height < 120) {
        camera->width = 160;
        camera->height = 120;
    }
    // The rate the camera runs at; the configured rate stays the user's.
    int rate = GetModuleStarter().VideoIsQelCamera(camera->device) ? 25 : 5;
    struct SizeCode
    {
        int code, width, height;
    };
    static const SizeCode kSizes[] = {
        {160, 160, 120}, {320, 320, 240}, {640, 640, 480}, {800, 800, 600}, {1280, 1280, 720},
    };
    for (const SizeCode& size : kSizes) {
        if (size.code == widthCode) {
            camera->width = static_cast<unsigned short>(size.width);
            camera->height = static_cast<unsigned short>(size.height);
        }
    }
    if (fps > 0)
        rate = fps;
    g_pAppConfig->SaveUserSettings();

    CRect client;
    GetClientRect(&client);
    g_mngrVideoLib.StartCapture(m_hWnd, client, camera->device, camera->width, camera->height, rate);
    g_mngrVideoLib.SetFPS(rate);

    {
        CPaneLock lock(*this);
        m_videoWidth = camera->width;
        m_videoHeight = camera->height;
        m_resetRequest = TRUE;
    }
    LogWriteln(0, L"***************  StartCamera : %d , %d , %d", camera->width, camera->height, rate);
}

void CDlgVideo::StopCamera()
{
    g_mngrVideoLib.StopCapture();
}

BOOL CDlgVideo::AddRemoteUser(const wchar_t* userId, BOOL local)
{
    if (m_inUse)
        RemoveRemoteUser();

    // The libraries are called without the pane's locks: the video library
    // holds its own locks while it hands a frame to DrawFrame.
    CConferenceHost& host = GetConferenceHost();
    CStringW name;
    if (local) {
        name = host.GetDisplayName();
        g_mngrAudioLib.Stop();
        g_mngrAudioLib.StartConfigured();
    } else {
        CRoomParticipant participant;
        if (!host.FindParticipant(userId, &participant))
            return FALSE;
        int sameNetwork = participant.publicAddress == host.GetPublicIp() ? 1 : 0;
        if (!GetModuleStarter().ProxyAddRmtInConf(userId, participant.localAddress, GetRelayPort(),
                                                  participant.publicAddress, participant.publicPort,
                                                  sameNetwork, 0))
            return FALSE;
        g_mngrVideoLib.AddRmtUser(userId, m_hWnd, 0);
        g_mngrAudioLib.UserAdd(userId);
        name = participant.name;
    }

    {
        CCriticalSectionLock drawing(m_renderer.Lock());
        m_renderer.Open(m_hWnd);
        CPaneLock lock(*this);
        m_displayName = name;
        m_userId = userId;
        m_inUse = TRUE;
        m_local = local;
    }
    ShowOverlay();
    if (local)
        CPaneHooks::Get().Install(this);
    return TRUE;
}

void CDlgVideo::RemoveRemoteUser()
{
    CStringW userId;
    BOOL wasLocal;
    {
        // A frame being drawn for the user is finished first.
        CCriticalSectionLock drawing(m_renderer.Lock());
        {
            CPaneLock lock(*this);
            m_inUse = FALSE;
            userId = m_userId;
            wasLocal = m_local;
        }
        m_renderer.Release();
    }
    if (!wasLocal && !userId.IsEmpty()) {
        g_mngrVideoLib.RemoveAtRmtUser(userId);
        g_mngrAudioLib.UserRemoveAt(userId);
        GetModuleStarter().ProxyRemoveRmtFromConf(userId);
    }
    if (m_overlay != nullptr && m_overlay->m_hWnd != nullptr)
        m_overlay->ShowWindow(SW_HIDE);
    ClearDrawing();
    {
        CPaneLock lock(*this);
        m_userId.Empty();
        m_local = FALSE;
    }
    if (wasLocal)
        CPaneHooks::Get().Remove(this);
    Invalidate(TRUE);
}

void CDlgVideo::DrawFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (header != nullptr)
        DrawFrameFor(nullptr, header, bits);
}

BOOL CDlgVideo::DrawFrameOf(const wchar_t* userId, const BITMAPINFOHEADER* header, const BYTE* bits)
{
    return header != nullptr && userId != nullptr && DrawFrameFor(userId, header, bits);
}

bool CDlgVideo::DrawFrameFor(const wchar_t* userId, const BITMAPINFOHEADER* header, const BYTE* bits)
{
    CCriticalSectionLock drawing(m_renderer.Lock());
    bool paused, inUse;
    int rotation;
    CStringW caption;
    {
        CPaneLock lock(*this);
        if (userId != nullptr && !ShowsUserLocked(userId))
            return false;
        paused = m_paused != FALSE;
        rotation = m_rotation;
        inUse = m_inUse != FALSE;
        if (inUse)
            caption = m_displayName;
        if (m_resetRequest) {
            m_renderer.RequestReset();
            m_resetRequest = FALSE;
        }
    }
    int layoutWidth = 0, layoutHeight = 0;
    if (!m_renderer.Prepare(header, bits, paused, rotation, &layoutWidth, &layoutHeight))
        return true;
    bool newSize = false;
    {
        CPaneLock lock(*this);
        if (m_forceSize || m_videoWidth != layoutWidth || m_videoHeight != layoutHeight) {
            m_forceSize = FALSE;
            m_videoWidth = layoutWidth;
            m_videoHeight = layoutHeight;
            newSize = true;
        }
    }
    const HWND frame = m_frame != nullptr ? m_frame->m_hWnd : nullptr;
    // The frame moves windows: that is the UI thread's work.
    if (newSize && frame != nullptr)
        ::PostMessageW(frame, WM_FRAME_LAYOUT, 0, 0);
    m_renderer.Draw(frame, inUse ? caption.GetString() : nullptr);
    return true;
}

void CDlgVideo::SyncRender()
{
    CCriticalSectionLock drawing(m_renderer.Lock());
}

void CDlgVideo::UpdatePreviewRect()
{
    if (m_local) {
        CRect client;
        GetClientRect(&client);
        g_mngrVideoLib.SetPreviewRect(client.left, client.top, client.right, client.bottom);
    }
    PositionOverlay();
}

void CDlgVideo::PositionOverlay()
{
    if (m_overlay == nullptr || m_overlay->m_hWnd == nullptr)
        return;
    CRect pane;
    GetWindowRect(&pane);
    // A zoomed picture is larger than its frame: the overlay covers only the
    // part the frame shows, never the windows around it (a window region
    // does not cut a colour-keyed window everywhere).
    CRect visible = pane;
    if (m_frame != nullptr && m_frame->m_hWnd != nullptr) {
        CRect frame;
        m_frame->GetWindowRect(&frame);
        ::IntersectRect(&visible, &pane, &frame);
    }
    m_overlay->PlaceOver(pane, visible);
}

void CDlgVideo::ClearDrawing(bool shared)
{
    if (m_overlay == nullptr)
        return;
    if (CDlgDraw* draw = m_overlay->GetDrawWindow())
        if (draw->m_hWnd != nullptr)
            draw->ClearDrawing(shared);
}

bool CDlgVideo::ShowsUserLocked(const wchar_t* userId) const
{
    return userId != nullptr && userId[0] != L'\0' && m_inUse && !m_dead && lstrcmpiW(m_userId, userId) == 0;
}

BOOL CDlgVideo::IsShowingUser(const wchar_t* userId) const
{
    CPaneLock lock(*this);
    return ShowsUserLocked(userId);
}

BOOL CDlgVideo::IsShowingParticipant(const wchar_t* userId) const
{
    CPaneLock lock(*this);
    return ShowsUserLocked(userId) && !m_local;
}

void CDlgVideo::OnDrawData(const void* record, int length)
{
    // The overlay stays while its record is drawn.
    CCriticalSectionLock drawing(m_renderer.Lock());
    if (m_overlay == nullptr)
        return;
    CDlgDraw* draw = m_overlay->GetDrawWindow();
    if (draw != nullptr && draw->m_hWnd != nullptr)
        draw->OnReceiveDrawData(record, length);
    // What was drawn must show: the conference window may lie over the
    // overlays on the display (below), which the UI thread changes.
    if (!m_raisePosted.exchange(true) && !::PostMessageW(m_hWnd, WM_RAISE_DRAWINGS, 0, 0))
        m_raisePosted = false;
}

void CDlgVideo::HideOverlay()
{
    if (m_inUse && m_overlay != nullptr && m_overlay->m_hWnd != nullptr)
        m_overlay->ShowWindow(SW_HIDE);
}

void CDlgVideo::ShowOverlay()
{
    if (!m_inUse || m_overlay == nullptr || m_overlay->m_hWnd == nullptr)
        return;
    m_overlay->ShowWindow(SW_SHOWNA);
}

void CDlgVideo::RaiseOverlay()
{
    // The z-order only: the user's active window (the chat, say) stays active.
    if (m_overlay != nullptr && m_overlay->m_hWnd != nullptr)
        m_overlay->RaiseOnScreen();
}

void CDlgVideo::RaiseDrawings()
{
    // A Wine desktop of a machine's own has no window manager: Wine stacks
    // the windows on the display itself and lays a window above the others
    // there only when it becomes the first of the z-order. The conference
    // window, raised so when it is activated or shown again, then lies over
    // the overlays that Wine's z-order still has above it: a stroke drawn
    // into one does not show, and a click over the picture reaches the pane.
    CWnd* conference = GetConferenceHost().GetWindow();
    HWND window = conference != nullptr ? conference->GetSafeHwnd() : nullptr;
    if (window == nullptr || !::IsWindowVisible(window) || ::IsIconic(window) || !::IsWindowEnabled(window))
        return;
    // While the user works in another program, a stroke that arrives does
    // not lay the overlays over that program's windows.
    HWND foreground = ::GetForegroundWindow();
    DWORD foregroundProcess = 0;
    if (foreground != nullptr && foreground != ::GetDesktopWindow() && foreground != ::GetShellWindow() &&
        ::GetWindowThreadProcessId(foreground, &foregroundProcess) != 0 &&
        foregroundProcess != ::GetCurrentProcessId())
        return;
    for (CWnd* slot : g_pVideoPane) {
        CDlgDrawBack* overlay = static_cast<CDlgDrawBack*>(slot);
        if (overlay != nullptr && overlay->m_hWnd != nullptr && overlay->IsWindowVisible())
            overlay->RaiseOnScreen();
    }
}

void CDlgVideo::TakeSnapshot()
{
    CStringW folder;
    folder.Format(L"%s\\~Temp", g_pAppConfig->GetFolderConfig()->common);
    CreateDirectoryTree(folder);
    m_snapshotPath.Format(L"%s\\%d.bmp", folder.GetString(), static_cast<int>(GetTickCount()));

    CRect frameClient, paneClient;
    if (m_frame != nullptr)
        m_frame->GetClientRect(&frameClient);
    GetClientRect(&paneClient);
    const int x = m_visibleRect.left > 0 ? m_visibleRect.left : 0;
    const int y = m_visibleRect.top > 0 ? m_visibleRect.top : 0;
    int width = frameClient.Width() < paneClient.Width() ? frameClient.Width() : paneClient.Width();
    int height = (frameClient.Height() < paneClient.Height() ? frameClient.Height() : paneClient.Height()) - 1;
    if (width <= 0 || height <= 0) {
        LogWriteln(0, L"CDlgVideo::TakeSnapshot : no snapshot of a pane %d x %d in a frame %d x %d", paneClient.Width(),
                   paneClient.Height(), frameClient.Width(), frameClient.Height());
        return;
    }

    int targetWidth = width, targetHeight = height;
    int videoWidth = 0, videoHeight = 0;
    GetVideoSize(&videoWidth, &videoHeight);
    if (paneClient.Width() == videoWidth + 1 && paneClient.Height() == videoHeight + 1 &&
        width == paneClient.Width() && height == videoHeight) {
        // A small picture shows at its own size in a pane one pixel larger:
        // the snapshot is the picture, at its own size.
        width = paneClient.Width();
        height = paneClient.Height();
        targetWidth = videoWidth;
        targetHeight = videoHeight;
    }
    const int device = CameraDevice();
    if (g_nUiType == UiType::Custom && !GetModuleStarter().VideoIsZedCamera(device)) {
        targetWidth = 2 * targetWidth;
        targetHeight = 2 * targetHeight;
        wchar_t name[256] = {};
        if (GetModuleStarter().VideoGetName(device, name)) {
            for (const SnapshotSize& size : kSnapshotSizes) {
                if (wcscmp(name, size.camera) == 0) {
                    targetWidth = size.width != 0 ? size.width : targetWidth / 2;
                    targetHeight = size.height != 0 ? size.height : targetHeight / 2;
                }
            }
        }
    }

    HDC paneDC = ::GetDC(m_hWnd);
    HDC memoryDC = CreateCompatibleDC(paneDC);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(paneDC, targetWidth, targetHeight);
    bool saved = false;
    if (memoryDC != nullptr && bitmap.m_hObject != nullptr) {
        HGDIOBJ old = SelectObject(memoryDC, bitmap);
        BOOL copied = targetWidth == width && targetHeight == height
                          ? BitBlt(memoryDC, 0, 0, width, height, paneDC, x, y, SRCCOPY)
                          : StretchBlt(memoryDC, 0, 0, targetWidth, targetHeight, paneDC, x, y, width, height,
                                       SRCCOPY);
        SelectObject(memoryDC, old);
        saved = copied && SaveBitmap(bitmap, m_snapshotPath);
    }
    bitmap.DeleteObject();
    if (memoryDC != nullptr)
        DeleteDC(memoryDC);

    ::ReleaseDC(m_hWnd, paneDC);
    if (!saved) {
        LogWriteln(0, L"CDlgVideo::TakeSnapshot : %s could not be saved (%d x %d)", m_snapshotPath.GetString(),
                   targetWidth, targetHeight);
        return;
    }
    if (g_nUiType != UiType::Custom) {
        PostMessage(WM_OPEN_SNAPSHOT);
        return;
    }
    // The system's picture editor opens it.
    CStringW parameter;
    parameter.Format(L"\"%s\"", m_snapshotPath.GetString());
    const INT_PTR started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"mspaint.exe", parameter, nullptr, SW_SHOWNORMAL));
    if (started > 32)
        return;
    LogWriteln(0, L"CDlgVideo::TakeSnapshot : ShellExecuteW(mspaint.exe) failed (error %d) for %s",
               static_cast<int>(started), m_snapshotPath.GetString());
    // A machine without the editor would show nothing at all: the user is
    // told where the snapshot went.
    CStringW text;
    text.Format(LoadResString(IDS_SNAPSHOT_EDITOR_FAILED).GetString(), m_snapshotPath.GetString());
    ShowMessageBox(::GetAncestor(m_hWnd, GA_ROOT), text, g_strAppTitle, MB_OK | MB_ICONWARNING);
}

void CDlgVideo::RotateView()
{
    const int device = CameraDevice();
    const int wrap = GetModuleStarter().VideoIsZedCamera(device) ? 360 : 180;
    int rotation;
    {
        CPaneLock lock(*this);
        m_rotation += 90;
        if (m_rotation >= wrap)
            m_rotation = 0;
        rotation = m_rotation;
    }
    GetModuleStarter().VideoRotateView(rotation);
}

void CDlgVideo::SetRotation(int degrees)
{
    CPaneLock lock(*this);
    m_rotation = degrees;
}

int CDlgVideo::GetRotation() const
{
    CPaneLock lock(*this);
    return m_rotation;
}

void CDlgVideo::SetPaused(int value)
{
    CPaneLock lock(*this);
    if (value == 0 || value == 1)
        m_paused = value;
    else if (value == -1)
        m_paused = !m_paused;
}

BOOL CDlgVideo::IsPaused() const
{
    CPaneLock lock(*this);
    return m_paused;
}

void CDlgVideo::RequestBufferReset()
{
    CPaneLock lock(*this);
    m_resetRequest = TRUE;
}

BOOL CDlgVideo::IsFrameZoomed() const
{
    return m_frame != nullptr && m_frame->GetZoom() > 100;
}

void CDlgVideo::GetVideoSize(int* width, int* height) const
{
    CPaneLock lock(*this);
    *width = m_videoWidth;
    *height = m_videoHeight;
}

void CDlgVideo::SetVideoSize(int width, int height)
{
    CPaneLock lock(*this);
    m_videoWidth = width;
    m_videoHeight = height;
}

void CDlgVideo::SetForceSize()
{
    CPaneLock lock(*this);
    m_forceSize = TRUE;
}
