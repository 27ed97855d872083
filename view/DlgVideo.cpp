#include "view/DlgVideo.h"

#include <gdiplus.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "classlib/window/Gdi.h"
#include "classlib/window/WinApp.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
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
#include "view/VideoTurn.h"

CDlgVideo* g_pActivePane = nullptr;
BOOL g_bPanMode = FALSE;

namespace {

SnapshotViewerFunction g_snapshotViewer = nullptr;

// DrawDib flags: the same drawing parameters as the last call; and for
// drawing, a background palette as well.
const UINT kBeginFlags = 0x0008;
const UINT kDrawFlags = 0x0208;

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

void SetActivePane(CDlgVideo* pane)
{
    g_pActivePane = pane;
}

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
      m_videoWidth(320),
      m_videoHeight(240),
      m_forceSize(FALSE),
      m_frame(frame),
      m_rotation(0),
      m_paused(FALSE),
      m_paneIndex(paneIndex),
      m_inUse(FALSE),
      m_local(FALSE),
      m_drawingDC(nullptr),
      m_drawDib(nullptr),
      m_lastWidth(0),
      m_lastHeight(0),
      m_lastBitCount(0),
      m_resetRequest(TRUE),
      m_lastRotation(0),
      m_frozenTaken(FALSE),
      m_keyboardHook(nullptr),
      m_mouseHook(nullptr),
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

BOOL CDlgVideo::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    return TRUE;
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
    case WM_PAINT:
        if (IsInUse()) {
            // The picture is drawn by DrawFrame.
            ValidateRect(m_hWnd, nullptr);
        } else {
            // A free pane shows its background: the picture and the name of
            // a user who has gone would stay on the screen.
            PAINTSTRUCT paint;
            ::BeginPaint(m_hWnd, &paint);
            ::EndPaint(m_hWnd, &paint);
        }
        result = 0;
        return true;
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
        // The click reached the picture: the window manager may have raised
        // the window over the drawing, which the stroke must show on.
        RaiseOverlay();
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
    m_overlay = overlay;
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
        CSyncGuard guard;
        m_dead = true;
        overlay = m_overlay;
        m_overlay = nullptr;
        m_frozenHeader.clear();
        m_frozenBits.clear();
        m_frozenTaken = FALSE;
        CloseDrawDib();
        if (m_drawingDC != nullptr) {
            ::ReleaseDC(m_hWnd, m_drawingDC);
            m_drawingDC = nullptr;
        }
    }
    RemoveHooks();
    if (g_pActivePane == this)
        g_pActivePane = nullptr;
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
        CSyncGuard guard;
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

    // The libraries are called without the pane lock: the video library holds
    // its own locks while it hands a frame to DrawFrame.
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
        CSyncGuard guard;
        if (m_drawingDC == nullptr)
            m_drawingDC = ::GetDC(m_hWnd);
        m_displayName = name;
        m_userId = userId;
        m_inUse = TRUE;
        m_local = local;
    }
    ShowOverlay();
    if (local)
        InstallHooks();
    return TRUE;
}

void CDlgVideo::RemoveRemoteUser()
{
    CStringW userId;
    BOOL wasLocal;
    {
        CSyncGuard guard;
        m_inUse = FALSE;
        userId = m_userId;
        wasLocal = m_local;
        CloseDrawDib();
        if (m_drawingDC != nullptr) {
            ::ReleaseDC(m_hWnd, m_drawingDC);
            m_drawingDC = nullptr;
        }
        m_lastWidth = m_lastHeight = 0;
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
        CSyncGuard guard;
        m_userId.Empty();
        m_local = FALSE;
    }
    if (wasLocal)
        RemoveHooks();
    Invalidate(TRUE);
}

void CDlgVideo::InstallHooks()
{
    if (m_keyboardHook == nullptr)
        m_keyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, &CDlgVideo::KeyboardHook, GetModuleHandleW(nullptr), 0);
    if (m_mouseHook == nullptr)
        m_mouseHook = SetWindowsHookExW(WH_MOUSE_LL, &CDlgVideo::MouseHook, GetModuleHandleW(nullptr), 0);
}

void CDlgVideo::RemoveHooks()
{
    if (m_keyboardHook != nullptr) {
        UnhookWindowsHookEx(m_keyboardHook);
        m_keyboardHook = nullptr;
    }
    if (m_mouseHook != nullptr) {
        UnhookWindowsHookEx(m_mouseHook);
        m_mouseHook = nullptr;
    }
}

LRESULT CALLBACK CDlgVideo::KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        CDlgVideo* pane = g_pActivePane;
        // Esc released (and only that: an injected or extended key has other flags).
        if (key->vkCode == VK_ESCAPE && key->flags == LLKHF_UP && pane != nullptr && pane->m_fullScreen &&
            pane->m_frame != nullptr)
            pane->m_frame->ToggleFullScreen();
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK CDlgVideo::MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const MSLLHOOKSTRUCT* mouse = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        CDlgVideo* pane = g_pActivePane;
        if (pane != nullptr && pane->m_frame != nullptr) {
            if (wParam == WM_MOUSEMOVE && g_bPanMode)
                pane->m_frame->Pan(1, mouse->pt.x, mouse->pt.y);
            else if (wParam == WM_MOUSEWHEEL)
                ::SetFocus(pane->m_frame->m_hWnd);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool CDlgVideo::OpenDrawDib(const BITMAPINFOHEADER* header)
{
    m_drawDib = DrawDibOpen();
    if (m_drawDib == nullptr)
        return false;
    HDC dc = ::GetDC(m_hWnd);
    BOOL begun = DrawDibBegin(m_drawDib, dc, 0, 0, const_cast<BITMAPINFOHEADER*>(header), header->biWidth,
                              std::abs(header->biHeight), kBeginFlags);
    ::ReleaseDC(m_hWnd, dc);
    if (!begun) {
        CloseDrawDib();
        return false;
    }
    m_lastWidth = header->biWidth;
    m_lastHeight = header->biHeight;
    m_lastBitCount = header->biBitCount;
    m_resetRequest = FALSE;
    return true;
}

void CDlgVideo::CloseDrawDib()
{
    if (m_drawDib == nullptr)
        return;
    DrawDibStop(m_drawDib);
    DrawDibClose(m_drawDib);
    m_drawDib = nullptr;
}

void CDlgVideo::TakeFrozenCopy(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    DropFrozenCopy();
    m_frozenTaken = TRUE;
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > sizeof(BITMAPV5HEADER) || bits == nullptr)
        return;
    const bool uncompressed = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS;
    uint32_t imageBytes = FrameImageBytes(header->biWidth, header->biHeight, header->biBitCount, uncompressed,
                                          header->biSizeImage);
    if (imageBytes == 0)
        return;
    uint32_t headerBytes = FrameHeaderBytes(header->biSize, header->biCompression == BI_BITFIELDS,
                                            header->biBitCount, header->biClrUsed);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(header);
    m_frozenHeader.assign(block, block + headerBytes);
    m_frozenBits.assign(bits, bits + imageBytes);
    // The copy states its own size, whatever the frame said.
    reinterpret_cast<BITMAPINFOHEADER*>(m_frozenHeader.data())->biSizeImage = imageBytes;
}

void CDlgVideo::DropFrozenCopy()
{
    m_frozenHeader.clear();
    m_frozenBits.clear();
    m_frozenTaken = FALSE;
}

void CDlgVideo::DrawFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (header == nullptr)
        return;
    CSyncGuard guard;
    DrawFrameLocked(header, bits);
}

BOOL CDlgVideo::DrawFrameOf(const wchar_t* userId, const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (header == nullptr)
        return FALSE;
    CSyncGuard guard;
    if (!ShowsUserLocked(userId))
        return FALSE;
    DrawFrameLocked(header, bits);
    return TRUE;
}

void CDlgVideo::DrawFrameLocked(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    // A free pane has no drawing context, and a dying one draws nothing.
    if (m_dead || m_drawingDC == nullptr)
        return;

    if (m_paused) {
        if (!m_frozenTaken)
            TakeFrozenCopy(header, bits);
        if (m_frozenBits.empty())
            return;
        header = reinterpret_cast<const BITMAPINFOHEADER*>(m_frozenHeader.data());
        bits = m_frozenBits.data();
    } else if (m_frozenTaken) {
        DropFrozenCopy();
    }
    if (bits == nullptr)
        return;

    CRect client;
    GetClientRect(&client);

    // The turned picture is drawn upright; DrawDib keeps one format while the rotation stays.
    const int frameWidth = header->biWidth;
    const int frameHeight = header->biHeight;
    const int rotation = m_rotation;
    std::vector<uint8_t> turnedHeader;
    const BITMAPINFOHEADER* drawHeader = header;
    const BYTE* drawBits = bits;
    bool turned = false;
    int32_t turnedWidth = 0, turnedHeight = 0;
    if (rotation != 0 && header->biCompression == BI_RGB &&
        TurnFrame(bits, frameWidth, frameHeight, header->biBitCount, rotation, &m_turned, &turnedWidth,
                  &turnedHeight)) {
        turnedHeader.assign(reinterpret_cast<const uint8_t*>(header),
                            reinterpret_cast<const uint8_t*>(header) + sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(turnedHeader.data());
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = turnedWidth;
        h->biHeight = turnedHeight;
        h->biSizeImage = static_cast<DWORD>(m_turned.size());
        drawHeader = h;
        drawBits = m_turned.data();
        turned = true;
    }

    if (m_drawDib == nullptr || m_resetRequest || drawHeader->biWidth != m_lastWidth ||
        drawHeader->biHeight != m_lastHeight || drawHeader->biBitCount != m_lastBitCount) {
        // Only DrawDib is opened again; the drawing context stays.
        CloseDrawDib();
        if (!OpenDrawDib(drawHeader))
            return;
    }

    const bool rotationChanged = rotation != m_lastRotation;
    const bool clientChanged = client != m_lastClient;
    m_lastRotation = rotation;
    m_lastClient = client;

    // The pane is laid out square while the picture stands on its side.
    const int layoutWidth = frameWidth;
    const int layoutHeight = (rotation == 90 || rotation == 270) ? frameWidth : std::abs(frameHeight);
    if (m_forceSize || m_videoWidth != layoutWidth || m_videoHeight != layoutHeight) {
        m_forceSize = FALSE;
        m_videoWidth = layoutWidth;
        m_videoHeight = layoutHeight;
        // The frame moves windows: that is the UI thread's work.
        if (m_frame != nullptr && m_frame->m_hWnd != nullptr)
            m_frame->PostMessage(WM_FRAME_LAYOUT);
    }

    TurnPlacement place = turned ? PlaceTurnedPicture(rotation, client.Width(), client.Height(), frameWidth,
                                                      frameHeight)
                                 : TurnPlacement{0, 0, client.Width(), client.Height()};
    if (turned && (rotation == 90 || rotation == 270) && clientChanged) {
        const RECT left = {0, 0, place.left, client.Height()};
        const RECT right = {place.left + place.width, 0, client.Width(), client.Height()};
        ::InvalidateRect(m_hWnd, &left, TRUE);
        ::InvalidateRect(m_hWnd, &right, TRUE);
    }
    DrawDibDraw(m_drawDib, m_drawingDC, client.left + place.left, client.top + place.top, place.width, place.height,
                const_cast<BITMAPINFOHEADER*>(drawHeader), const_cast<BYTE*>(drawBits), 0, 0, drawHeader->biWidth,
                std::abs(drawHeader->biHeight), kDrawFlags);

    if (rotationChanged) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        if (m_frame != nullptr && m_frame->m_hWnd != nullptr)
            ::InvalidateRect(m_frame->m_hWnd, nullptr, TRUE);
    }

    if (m_inUse) {
        CRect caption(client);
        caption.InflateRect(-3, -3);
        DrawTextWithFont(m_drawingDC, m_displayName, caption, RGB(0, 0, 0), 10, FALSE, DT_SINGLELINE);
        caption.InflateRect(-1, -1);
        DrawTextWithFont(m_drawingDC, m_displayName, caption, RGB(255, 255, 255), 10, FALSE, DT_SINGLELINE);
    }
}

void CDlgVideo::SyncRender()
{
    CSyncGuard guard;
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
    CSyncGuard guard;
    return ShowsUserLocked(userId);
}

BOOL CDlgVideo::IsShowingParticipant(const wchar_t* userId) const
{
    CSyncGuard guard;
    return ShowsUserLocked(userId) && !m_local;
}

void CDlgVideo::OnDrawData(const void* record, int length)
{
    CSyncGuard guard;
    if (m_dead || m_overlay == nullptr)
        return;
    CDlgDraw* draw = m_overlay->GetDrawWindow();
    if (draw != nullptr && draw->m_hWnd != nullptr)
        draw->OnReceiveDrawData(record, length);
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
    if (width <= 0 || height <= 0)
        return;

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

    if (saved) {
        if (g_nUiType == UiType::Custom) {
            CStringW parameter;
            parameter.Format(L"\"%s\"", m_snapshotPath.GetString());
            ShellExecuteW(nullptr, L"open", L"mspaint.exe", parameter, nullptr, SW_SHOWNORMAL);
        } else {
            PostMessage(WM_OPEN_SNAPSHOT);
        }
    }
    ::ReleaseDC(m_hWnd, paneDC);
}

void CDlgVideo::RotateView()
{
    const int device = CameraDevice();
    const int wrap = GetModuleStarter().VideoIsZedCamera(device) ? 360 : 180;
    int rotation;
    {
        CSyncGuard guard;
        m_rotation += 90;
        if (m_rotation >= wrap)
            m_rotation = 0;
        rotation = m_rotation;
    }
    GetModuleStarter().VideoRotateView(rotation);
}

void CDlgVideo::SetRotation(int degrees)
{
    CSyncGuard guard;
    m_rotation = degrees;
}

int CDlgVideo::GetRotation() const
{
    CSyncGuard guard;
    return m_rotation;
}

void CDlgVideo::SetPaused(int value)
{
    CSyncGuard guard;
    if (value == 0 || value == 1)
        m_paused = value;
    else if (value == -1)
        m_paused = !m_paused;
}

BOOL CDlgVideo::IsPaused() const
{
    CSyncGuard guard;
    return m_paused;
}

void CDlgVideo::RequestBufferReset()
{
    CSyncGuard guard;
    m_resetRequest = TRUE;
}

void CDlgVideo::ForwardPan(int code, int x, int y)
{
    if (m_frame != nullptr)
        m_frame->Pan(code, x, y);
}

BOOL CDlgVideo::IsFrameZoomed() const
{
    return m_frame != nullptr && m_frame->GetZoom() > 100;
}

void CDlgVideo::GetVideoSize(int* width, int* height) const
{
    CSyncGuard guard;
    *width = m_videoWidth;
    *height = m_videoHeight;
}

void CDlgVideo::SetVideoSize(int width, int height)
{
    CSyncGuard guard;
    m_videoWidth = width;
    m_videoHeight = height;
}

void CDlgVideo::SetForceSize()
{
    CSyncGuard guard;
    m_forceSize = TRUE;
}
