/*
 * Paints a dialog from a background image and optional centre image, overlay and caption, and lets
 * a resizable dialog be dragged by its edges. The setters only load images and store settings;
 * OnEraseBkgnd composes everything in a memory bitmap according to the background mode and copies
 * it to the window in one step. OnMessage receives the window messages, offers mouse input to
 * TrackBorderResize first and passes what it does not finish to CDialog. The frame modes cut the
 * background into the pieces of m_bitmapMap, and OnSize uses the same pieces to decide what to
 * repaint.
 */
#include "foundation/library/controlslib/DlgSkin.h"

#include <cstdlib>

#include "classlib/window/WinApp.h"

namespace {

const UINT kCaptionFormat = DT_SINGLELINE | DT_VCENTER;
const int kCornerZone = 9;  // corner zones are this many pixels square
const int kEdgeZone = 4;    // edge zones are this thick
const COLORREF kBandColour = RGB(172, 172, 172);

} // namespace

// Starts with nothing loaded. The value -1 means none for the caption kind and for both zones, and
// it switches the inner fill off for its margin.
CDlgSkin::CDlgSkin(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent),
      m_bBackgroundLoaded(false),
      m_nBackgroundMode(SkinTile),
      m_fillColour(0),
      m_bOverlayLoaded(FALSE),
      m_nOverlayX(0),
      m_nOverlayY(0),
      m_nCaptionKind(-1),
      m_bCaptionBitmapLoaded(FALSE),
      m_nCaptionX(0),
      m_nCaptionY(0),
      m_captionColour(0),
      m_captionFormat(kCaptionFormat),
      m_bCaptionBold(TRUE),
      m_contentRect(0, 0, 0, 0),
      m_bCenterImageSet(FALSE),
      m_bCenterImageLoaded(FALSE),
      m_bShowCenterImage(TRUE),
      m_nHoverZone(-1),
      m_nActiveZone(-1),
      m_bBandDrawn(false),
      m_zoneCursor(nullptr),
      m_bResizable(FALSE),
      m_nMinWidth(0),
      m_nMinHeight(0),
      m_nSizingEdge(0),
      m_nPrevWidth(0),
      m_nPrevHeight(0),
      m_bMouseLeft(FALSE),
      m_nInnerFillMargin(-1)
{
}

CDlgSkin::~CDlgSkin() {}

// ---------------------------------------------------------------- images

void CDlgSkin::FitWindowToBackground()
{
    // Setters may be called before the window is created; the image is then kept but the window is
    // not resized to it.
    if (!m_bBackgroundLoaded || !m_hWnd)
        return;
    // Without SWP_NOZORDER the window also comes to the top of its Z order.
    SetWindowPos(nullptr, 0, 0, m_background.GetWidth(), m_background.GetHeight(), SWP_NOMOVE);
}

// Also puts the mode back to tiling, so the setters must call this before they store their own
// mode.
void CDlgSkin::FreeBackground()
{
    m_nBackgroundMode = SkinTile;
    m_bBackgroundLoaded = false;
    m_background.DeleteObject();
}

// Returns whether the image loaded. A null path or a failed load leaves no background, and the
// dialog then paints with its default handling, though the mode and fill colour are stored all the
// same.
bool CDlgSkin::SetBackgroundImage(const wchar_t* path, int mode, COLORREF fill)
{
    FreeBackground();
    m_nBackgroundMode = mode;
    m_fillColour = fill;
    m_bBackgroundLoaded = path && m_background.LoadPicture(path);
    FitWindowToBackground();
    return m_bBackgroundLoaded;
}

bool CDlgSkin::SetBackgroundResource(UINT bitmapId, int mode, COLORREF fill)
{
    FreeBackground();
    m_nBackgroundMode = mode;
    m_fillColour = fill;
    // LoadResourceBitmap looks in the module of the running program, while SetCaptionBitmap uses
    // CWinApp::GetResourceHandle(), so the two may search different modules.
    m_bBackgroundLoaded = m_background.LoadResourceBitmap(bitmapId) != FALSE;
    FitWindowToBackground();
    return m_bBackgroundLoaded;
}

// A null path removes the image. The flag for being set is kept apart from the one for being
// loaded, so a path that fails to load is still remembered in m_strCenterImage; painting requires
// both flags.
void CDlgSkin::SetCenterImage(const wchar_t* path)
{
    m_centerImage.DeleteData();
    if (path) {
        m_bCenterImageSet = TRUE;
        m_strCenterImage = path;
        m_bCenterImageLoaded = m_centerImage.LoadPicture(path);
    } else {
        m_bCenterImageSet = FALSE;
        m_strCenterImage = L"";
        m_bCenterImageLoaded = FALSE;
    }
    if (m_hWnd)
        Invalidate(TRUE);
}

// Replaces any earlier overlay. No repaint is requested here, so the change shows when the
// background is next erased.
BOOL CDlgSkin::SetOverlayImage(int x, int y, const wchar_t* path)
{
    RemoveOverlayImage();
    m_nOverlayX = x;
    m_nOverlayY = y;
    m_bOverlayLoaded = path && m_overlay.LoadPicture(path);
    return m_bOverlayLoaded;
}

void CDlgSkin::RemoveOverlayImage()
{
    if (!m_bOverlayLoaded)
        return;
    m_bOverlayLoaded = FALSE;
    m_overlay.DeleteData();
}

// Loads the new bitmap, then deletes the old one before attaching its successor. The position is
// in client pixels, and the bitmap is drawn only in the SkinFrame and SkinTopEdge modes.
void CDlgSkin::SetCaptionBitmap(int x, int y, UINT bitmapId)
{
    m_nCaptionX = x;
    m_nCaptionY = y;
    HANDLE loaded = ::LoadImageW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0,
                                 LR_DEFAULTCOLOR);
    m_captionBitmap.DeleteObject();
    m_bCaptionBitmapLoaded = m_captionBitmap.Attach(loaded);
    m_nCaptionKind = 0;
}

// Kind 1 places the text at a point. Format, colour and weight go back to their defaults, so
// styling from an earlier SetCaptionTextEx call does not carry over.
void CDlgSkin::SetCaptionText(int x, int y, const wchar_t* text)
{
    m_nCaptionX = x;
    m_nCaptionY = y;
    m_strCaption = text ? text : L"";
    m_captionFormat = kCaptionFormat;
    m_captionColour = 0;
    m_bCaptionBold = TRUE;
    m_nCaptionKind = 1;
}

void CDlgSkin::SetCaptionTextRect(const RECT& rect, const wchar_t* text)
{
    SetCaptionTextEx(rect, text, kCaptionFormat, 0, TRUE);
}

// Kind 2 lays the text out inside a rectangle with DrawText flags. Unlike SetCaptionText it also
// invalidates that rectangle, so an existing window shows the new text without further help.
void CDlgSkin::SetCaptionTextEx(const RECT& rect, const wchar_t* text, UINT format, COLORREF colour, BOOL bold)
{
    m_captionRect = rect;
    m_strCaption = text ? text : L"";
    m_captionFormat = format;
    m_captionColour = colour;
    m_bCaptionBold = bold;
    m_nCaptionKind = 2;
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, &m_captionRect, TRUE);
}

CRect CDlgSkin::SetContentRect(int left, int top, int right, int bottom)
{
    m_contentRect.SetRect(left, top, right, bottom);
    return m_contentRect;
}

CRect CDlgSkin::GetContentRect() const
{
    // A rectangle set by the caller wins only if it has both width and height. The initial
    // all-zero one therefore counts as not set, and the area is worked out from the frame pieces.
    if (m_contentRect.Width() > 0 && m_contentRect.Height() > 0)
        return m_contentRect;
    CRect client;
    if (m_hWnd)
        GetClientRect(&client);
    const CRect* piece = m_bitmapMap.m_rect;
    return CRect(piece[CBitmapMap::LeftEdge].right, piece[CBitmapMap::TopEdge].bottom,
                 client.Width() - piece[CBitmapMap::RightEdge].Width(),
                 client.Height() - piece[CBitmapMap::TopEdge].Height() - piece[CBitmapMap::BottomRight].Height());
}

// ---------------------------------------------------------------- painting

BOOL CDlgSkin::OnEraseBkgnd(HDC dc)
{
    // GetBits() is checked as well because OnDestroy frees the image without clearing the loaded
    // flag.
    if (!m_bBackgroundLoaded || !m_background.GetBits())
        return static_cast<BOOL>(Default(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));

    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    const int w = m_background.GetWidth(), h = m_background.GetHeight();

    // Drawing goes to a bitmap in memory so that the overlapping layers never appear on screen one
    // by one, which would flicker.
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return FALSE;
    CBitmap canvas;
    if (!canvas.CreateCompatibleBitmap(dc, W, H))
        return FALSE;
    // The old bitmap has to be selected back before canvas is destroyed, because GDI will not
    // delete a bitmap that is still selected.
    HBITMAP oldCanvas = memory.SelectObject(&canvas);

    const CRect* piece = m_bitmapMap.m_rect;
    // A fill colour of 0 means no fill, so plain black cannot be asked for.
    auto fill = [&]() {
        if (m_fillColour != 0)
            memory.FillSolidRect(client, m_fillColour);
    };
    // Repeats one frame piece across the full width. With W = 100 and a piece 30 wide it draws at
    // 0, 30, 60 and 90, and the last copy is clipped by the canvas. The step test prevents an
    // endless loop when the piece is empty.
    auto tileAcross = [&](int index, int y) {
        const int step = piece[index].Width();
        for (int x = 0; step > 0 && x < W; x += step)
            m_background.DrawPart(memory, x, y, piece[index]);
    };
    auto tileDown = [&](int index, int x) {
        const int step = piece[index].Height();
        for (int y = 0; step > 0 && y < H; y += step)
            m_background.DrawPart(memory, x, y, piece[index]);
    };
    auto drawCaptionBitmap = [&]() {
        if (m_bCaptionBitmapLoaded)
            DrawTransparentBitmap(&m_captionBitmap, memory, m_nCaptionX, m_nCaptionY, kSkinKeyColour);
    };

    switch (m_nBackgroundMode) {
    case SkinDrawAtOrigin:
        Default(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        m_background.Draw(memory, 0, 0);
        break;
    case SkinTile:
        // The tests on h and w keep an image without extent from looping for ever, as in
        // tileAcross.
        for (int y = 0; h > 0 && y < H; y += h)
            for (int x = 0; w > 0 && x < W; x += w)
                m_background.Draw(memory, x, y);
        break;
    case SkinStretch:
        m_background.Stretch(memory, 0, 0, W, H);
        break;
    case SkinCentre:
        Default(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        // A 300-wide image in a 400-wide window starts at 50. If the image is larger the offset is
        // negative and it is cropped on both sides.
        m_background.Draw(memory, (W - w) / 2, (H - h) / 2);
        break;
    case SkinFrame:
        fill();
        // The edges run the whole length of each side, under the corners as well. The corner
        // pieces must be drawn after them to cover the overlap.
        tileAcross(CBitmapMap::TopEdge, 0);
        tileAcross(CBitmapMap::BottomEdge, H - piece[CBitmapMap::BottomEdge].Height());
        tileDown(CBitmapMap::LeftEdge, 0);
        tileDown(CBitmapMap::RightEdge, W - piece[CBitmapMap::RightEdge].Width());
        m_background.DrawPart(memory, 0, 0, piece[CBitmapMap::TopLeft]);
        m_background.DrawPart(memory, W - piece[CBitmapMap::TopRight].Width(), 0, piece[CBitmapMap::TopRight]);
        m_background.DrawPart(memory, 0, H - piece[CBitmapMap::BottomLeft].Height(), piece[CBitmapMap::BottomLeft]);
        m_background.DrawPart(memory, W - piece[CBitmapMap::BottomRight].Width(),
                              H - piece[CBitmapMap::BottomRight].Height(), piece[CBitmapMap::BottomRight]);
        drawCaptionBitmap();
        // Black is no fill colour, and magenta leaves the inside to the key.
        if (m_fillColour != 0 && m_fillColour != kSkinKeyColour) {
            // The inner fill covers the window less a margin on every side, so a margin of 0 fills
            // all of it, frame included.
            if (m_nInnerFillMargin >= 0) {
                CRect inner = client;
                inner.InflateRect(-m_nInnerFillMargin, -m_nInnerFillMargin);
                memory.FillSolidRect(inner, m_fillColour);
            }
            if (m_contentRect.Width() >= 1)
                memory.FillSolidRect(m_contentRect, m_fillColour);
        }
        break;
    case SkinTopEdge:
        fill();
        tileAcross(CBitmapMap::TopEdge, 0);
        m_background.DrawPart(memory, 0, 0, piece[CBitmapMap::TopLeft]);
        m_background.DrawPart(memory, W - piece[CBitmapMap::TopRight].Width(), 0, piece[CBitmapMap::TopRight]);
        drawCaptionBitmap();
        break;
    default:
        break;
    }

    if (m_bShowCenterImage && m_bCenterImageSet && m_bCenterImageLoaded) {
        // Centred in the content area and not in the window, so the frame does not shift it. It is
        // drawn after the fills above, which would otherwise hide it.
        const CRect content = GetContentRect();
        m_centerImage.Draw(memory, content.left + (content.Width() - m_centerImage.GetWidth()) / 2,
                           content.top + (content.Height() - m_centerImage.GetHeight()) / 2);
    }
    if (m_bOverlayLoaded)
        m_overlay.Stretch(memory, m_nOverlayX, m_nOverlayY, m_overlay.GetWidth(), m_overlay.GetHeight());
    // The caption comes last so that no image can cover it.
    DrawCaptionText(memory);

    ::BitBlt(dc, 0, 0, W, H, memory, 0, 0, SRCCOPY);
    memory.SelectObject(oldCanvas);
    return TRUE;
}

void CDlgSkin::DrawCaptionText(HDC dc)
{
    // A negative kind means no caption was ever set, and an empty text would draw nothing.
    if (m_nCaptionKind < 0 || m_strCaption.IsEmpty())
        return;
    LOGFONTW logFont = {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont);
    ::lstrcpynW(logFont.lfFaceName, L"돋움", LF_FACESIZE);
    // Converts 9 points to pixels for the device: at 96 dots per inch that is 9 * 96 / 72 = 12.
    // The minus sign makes GDI take it as character height without internal leading.
    logFont.lfHeight = -::MulDiv(9, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
    if (m_bCaptionBold)
        logFont.lfWeight = FW_BOLD;
    CFont font;
    font.CreateFontIndirect(&logFont);
    // The old font must be put back before the function ends, since the new one is destroyed with
    // the local object.
    HGDIOBJ oldFont = ::SelectObject(dc, font.GetSafeHandle());
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_captionColour);
    if (m_nCaptionKind == 1) {
        ::TextOutW(dc, m_nCaptionX, m_nCaptionY, m_strCaption, m_strCaption.GetLength());
    } else {
        // DrawText may alter the rectangle it is given, depending on the flags, so it works on a
        // copy and m_captionRect stays as set.
        CRect box = m_captionRect;
        ::DrawTextW(dc, m_strCaption, m_strCaption.GetLength(), box, m_captionFormat);
    }
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
}

// Chooses the brush a control or the dialog paints its background with. The null brush paints
// nothing, so the skin shows through behind static texts; edit fields, lists and buttons keep the
// default brush and remain readable.
HBRUSH CDlgSkin::OnCtlColor(HDC dc, HWND control, UINT type, HBRUSH dialogBrush)
{
    if (!m_bBackgroundLoaded || !m_background.GetBits())
        return dialogBrush;
    if (type == CTLCOLOR_DLG)
        return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
    if (type == CTLCOLOR_STATIC) {
        // A trackbar asks as a static but must keep its own background.
        wchar_t className[64] = L"";
        ::GetClassNameW(control, className, 64);
        if (::lstrcmpiW(className, L"msctls_trackbar32") != 0) {
            ::SetBkMode(dc, TRANSPARENT);
            return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
        }
    }
    return dialogBrush;
}

// Invalidates just the strips where the frame pieces were and now are. This matters in the two
// modes whose pieces are placed from the right or bottom edge; the others return before the sizes
// are recorded.
void CDlgSkin::OnSize(int cx, int cy)
{
    if (!m_bBackgroundLoaded || (m_nBackgroundMode != SkinFrame && m_nBackgroundMode != SkinTopEdge))
        return;
    // The first call has no earlier size to compare with and only records one.
    if (m_nPrevWidth > 0 || m_nPrevHeight > 0) {
        // The right and bottom frame pieces move with the edge being dragged.
        const CRect right(cx - std::abs(m_nPrevWidth - cx) - m_bitmapMap.m_rect[CBitmapMap::RightEdge].Width(), 0,
                          cx, cy);
        // The strip reaches back by the change in size plus one piece. If the height goes from 480
        // to 500 with a 10-pixel piece it starts at 500 - 20 - 10 = 470, which covers the old
        // piece at 470 to 480 and the new one at 490 to 500.
        const CRect bottom(0, cy - std::abs(m_nPrevHeight - cy) - m_bitmapMap.m_rect[CBitmapMap::BottomEdge].Height(),
                           cx, cy);
        // A corner drag changes both directions and needs both strips, and so does a size change
        // with no edge recorded (0).
        switch (m_nSizingEdge) {
        case WMSZ_LEFT:
        case WMSZ_RIGHT:
            ::InvalidateRect(m_hWnd, &right, TRUE);
            break;
        case WMSZ_TOP:
        case WMSZ_BOTTOM:
            ::InvalidateRect(m_hWnd, &bottom, TRUE);
            break;
        default:
            ::InvalidateRect(m_hWnd, &right, TRUE);
            ::InvalidateRect(m_hWnd, &bottom, TRUE);
            break;
        }
    }
    m_nPrevWidth = cx;
    m_nPrevHeight = cy;
}

// Maps the background's palette into the system palette and returns how many entries changed. The
// palette must exist, as it is dereferenced unchecked; OnMessage tests for it before calling
// either handler.
UINT CDlgSkin::RealisePalette(bool foreground)
{
    CDIBitmap::CBmpPalette* palette = m_background.GetPalette();
    CClientDC dc(m_hWnd);
    // TRUE would force a background palette, so the active case passes FALSE to let this window
    // claim its colours first.
    HPALETTE old = ::SelectPalette(dc, *palette, foreground ? FALSE : TRUE);
    const UINT changed = ::RealizePalette(dc);
    ::SelectPalette(dc, old, TRUE);
    return changed;
}

BOOL CDlgSkin::OnQueryNewPalette()
{
    if (RealisePalette(true) == 0)
        return FALSE;
    Invalidate(TRUE);
    return TRUE;
}

// Runs when another window changed the system palette. The colours are matched again as a
// background window, and a repaint follows only if some entry moved.
void CDlgSkin::OnPaletteChanged(HWND changer)
{
    if (RealisePalette(false) > 0)
        Invalidate(TRUE);
}

// Runs after the default handling of WM_DESTROY. The background is released unconditionally, which
// is harmless when empty, and its null bits then stop the painting code from using it.
void CDlgSkin::OnDestroy()
{
    if (m_bCaptionBitmapLoaded)
        m_captionBitmap.DeleteObject();
    m_background.DeleteData();
    if (m_bOverlayLoaded)
        m_overlay.DeleteData();
}

// ---------------------------------------------------------------- border dragging

void CDlgSkin::DrawBand(HDC screen)
{
    // The tracked rectangle is in client coordinates, but the band is drawn on the screen's device
    // context, so both corners are converted on a copy.
    CRect band = m_trackRect;
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&band.left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<POINT*>(&band.right));
    // Negative amounts shrink the rectangle by one pixel on each side, which leaves room for the
    // 2-pixel pen.
    band.InflateRect(-1, -1);
    ::Rectangle(screen, band.left, band.top, band.right, band.bottom);
}

// A small state machine over three messages. Moving without a drag finds the zone under the
// pointer, pressing turns that hover zone into the active one, moving then drags an outline, and
// releasing applies it. The window itself keeps its size until the release. TRUE means the message
// is used up.
BOOL CDlgSkin::TrackBorderResize(UINT message, CPoint point)
{
    CRect window;
    GetWindowRect(&window);
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&window.left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&window.right));
    // The window rectangle is expressed in client coordinates to match the mouse point. If the
    // window has a caption or border, L and T are negative.
    const int L = window.left, T = window.top, R = window.right, B = window.bottom;

    if (message == WM_MOUSEMOVE && m_nActiveZone == -1) {
        // The edge zones stop where the corner zones begin, so they never compete. In a window 200
        // wide starting at 0, the top zone spans 9 to 191 and the corners take the 9 pixels at
        // either end.
        struct Zone {
            CRect rect;
            LPCWSTR cursor;
            int code;
        } const zones[] = {
            {CRect(L + kCornerZone, T, R - kCornerZone, T + kEdgeZone), IDC_SIZENS, HTTOP},
            {CRect(L + kCornerZone, B - kEdgeZone, R - kCornerZone, B), IDC_SIZENS, HTBOTTOM},
            {CRect(L, T + kCornerZone, L + kEdgeZone, B - kCornerZone), IDC_SIZEWE, HTLEFT},
            {CRect(R - kEdgeZone, T + kCornerZone, R, B - kCornerZone), IDC_SIZEWE, HTRIGHT},
            {CRect(L, T, L + kCornerZone, T + kCornerZone), IDC_SIZENWSE, HTTOPLEFT},
            {CRect(R - kCornerZone, B - kCornerZone, R, B), IDC_SIZENWSE, HTBOTTOMRIGHT},
            {CRect(R - kCornerZone, T, R, T + kCornerZone), IDC_SIZENESW, HTTOPRIGHT},
            {CRect(L, B - kCornerZone, L + kCornerZone, B), IDC_SIZENESW, HTBOTTOMLEFT},
        };
        // Cleared on each move, so a press after the pointer has left the border does not start a
        // drag.
        m_zoneCursor = nullptr;
        m_nHoverZone = -1;
        for (const Zone& zone : zones) {
            if (zone.rect.PtInRect(point)) {
                m_zoneCursor = zone.cursor;
                m_nHoverZone = zone.code;
                ::SetCursor(::LoadCursorW(nullptr, m_zoneCursor));
                break;
            }
        }
        // FALSE even when a zone was found, so the move still reaches the hover tracking in
        // OnMessage.
        return FALSE;
    }

    if (message == WM_LBUTTONDOWN) {
        // The codes HTLEFT to HTBOTTOMRIGHT are consecutive, 10 to 17, and cover the eight zones;
        // the value -1 for no zone falls outside the range.
        if (m_nHoverZone < HTLEFT || m_nHoverZone > HTBOTTOMRIGHT)
            return FALSE;
        ::SetCapture(m_hWnd);
        // From here on m_nActiveZone decides how moves are handled. Capture was taken first, so
        // moves and the release arrive even when the pointer is outside the window.
        m_nActiveZone = m_nHoverZone;
        m_nHoverZone = -1;
        m_bBandDrawn = false;
        m_trackRect.SetRect(L, T, R, B);
        ::SetCursor(::LoadCursorW(nullptr, m_zoneCursor));
        return TRUE;
    }

    if (message == WM_MOUSEMOVE && m_nActiveZone != -1) {
        // The null window gives the device context of the whole screen, because the outline may
        // extend beyond the dialog when it is made larger.
        HDC screen = ::GetDC(nullptr);
        CPen pen;
        pen.CreatePen(PS_SOLID, 2, kBandColour);
        HGDIOBJ oldPen = ::SelectObject(screen, pen);
        HGDIOBJ oldBrush = ::SelectObject(screen, ::GetStockObject(HOLLOW_BRUSH));
        // With this mode, drawing the same outline twice restores the pixels underneath. Each move
        // therefore erases the old band before m_trackRect changes and draws the new one after.
        const int oldMix = ::SetROP2(screen, R2_NOTXORPEN);
        if (m_bBandDrawn)
            DrawBand(screen);  // drawn again, it disappears
        m_bBandDrawn = true;

        CRect& r = m_trackRect;
        // A corner sets two of these four flags, so both directions are adjusted in the same move.
        const bool left = m_nActiveZone == HTLEFT || m_nActiveZone == HTTOPLEFT || m_nActiveZone == HTBOTTOMLEFT;
        const bool right = m_nActiveZone == HTRIGHT || m_nActiveZone == HTTOPRIGHT || m_nActiveZone == HTBOTTOMRIGHT;
        const bool top = m_nActiveZone == HTTOP || m_nActiveZone == HTTOPLEFT || m_nActiveZone == HTTOPRIGHT;
        const bool bottom = m_nActiveZone == HTBOTTOM || m_nActiveZone == HTBOTTOMLEFT || m_nActiveZone == HTBOTTOMRIGHT;
        if (left) {
            r.left = point.x;
            // The edge being dragged gives way and the opposite one stays put. With right = 300, a
            // minimum of 200 and the pointer at 150, the width of 150 is too small and left
            // becomes 100. A minimum of 0 still stops the edge from crossing over.
            if (r.Width() < m_nMinWidth)
                r.left = r.right - m_nMinWidth;
        }
        if (right) {
            r.right = point.x;
            if (r.Width() < m_nMinWidth)
                r.right = r.left + m_nMinWidth;
        }
        if (top) {
            r.top = point.y;
            if (r.Height() < m_nMinHeight)
                r.top = r.bottom - m_nMinHeight;
        }
        if (bottom) {
            r.bottom = point.y;
            if (r.Height() < m_nMinHeight)
                r.bottom = r.top + m_nMinHeight;
        }
        DrawBand(screen);

        ::SetROP2(screen, oldMix);
        ::SelectObject(screen, oldBrush);
        ::SelectObject(screen, oldPen);
        // The pen has been deselected by now, which GDI requires before it can be deleted.
        pen.DeleteObject();
        ::ReleaseDC(nullptr, screen);
        return TRUE;
    }

    if (message == WM_LBUTTONUP && m_nActiveZone != -1) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        // Ends the drag state before capture is released and the window is resized, so messages
        // sent by those calls find no active drag.
        m_nActiveZone = -1;
        m_bBandDrawn = false;
        m_zoneCursor = nullptr;
        ::ReleaseCapture();
        // Stays in screen coordinates for the desktop redraw below, which clears the last outline
        // from the screen; the placement uses its own copy.
        CRect screenRect = m_trackRect;
        ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&screenRect), 2);
        // A child window (the user list inside the conference window) is placed
        // in its parent's client coordinates, not on the screen.
        CRect placed = screenRect;
        HWND parent = ::GetParent(m_hWnd);
        if ((GetStyle() & WS_CHILD) && parent)
            ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
        SetWindowPos(HWND_TOP, placed.left, placed.top, placed.Width(), placed.Height(), SWP_FRAMECHANGED);
        ::RedrawWindow(::GetDesktopWindow(), &screenRect, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- messages

bool CDlgSkin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (m_bResizable && (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == WM_MOUSEMOVE)) {
        // The coordinates are signed 16-bit values. While the mouse is captured they can be
        // negative: 0xFFF6 means -10, and without the cast it would read as 65526.
        const CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (TrackBorderResize(message, point)) {
            result = 1;
            return true;
        }
    }

    switch (message) {
    case WM_QUERYNEWPALETTE:
        if (m_background.GetPalette() && m_hWnd) {
            result = OnQueryNewPalette();
            return true;
        }
        break;
    case WM_PALETTECHANGED: {
        HWND changer = reinterpret_cast<HWND>(wParam);
        // Changes caused by this window or its children are ignored, because answering them would
        // set off another change and could go on for ever.
        if (m_background.GetPalette() && m_hWnd && changer != m_hWnd && !::IsChild(m_hWnd, changer)) {
            OnPaletteChanged(changer);
            result = 0;
            return true;
        }
        break;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR: {
        // The messages run in the order of the CTLCOLOR_ types.
        HBRUSH dialogBrush = reinterpret_cast<HBRUSH>(Default(message, wParam, lParam));
        // Subtracting the first message of the group gives the matching type: WM_CTLCOLORSTATIC is
        // 0x138 and WM_CTLCOLORMSGBOX 0x132, so the result is 6, CTLCOLOR_STATIC. The default
        // handler ran first to supply the brush that OnCtlColor may return unchanged.
        result = reinterpret_cast<LRESULT>(OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam),
                                                      message - WM_CTLCOLORMSGBOX, dialogBrush));
        return true;
    }
    case WM_ERASEBKGND:
        result = OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
        return true;
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        OnDestroy();
        return true;
    case WM_SIZE:
        result = Default(message, wParam, lParam);
        // Called after the default handling, with the new client size from lParam.
        OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return true;
    case WM_SIZING:
        // Only remembers which edge is being dragged; the WM_SIZE that follows uses it in OnSize.
        m_nSizingEdge = static_cast<int>(wParam);
        break;
    case WM_MOUSEMOVE:
        // Reached only when no border drag used up the move, so hover tracking pauses during a
        // drag.
        m_hover.Track(m_hWnd);
        break;
    case WM_MOUSEHOVER:
        m_hover.Enter();
        result = 0;
        return true;
    case WM_MOUSELEAVE:
        // This flag is set here and not cleared when the pointer comes back; the present hover
        // state is kept by m_hover.
        m_bMouseLeft = TRUE;
        m_hover.Leave();
        result = 0;
        return true;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}
