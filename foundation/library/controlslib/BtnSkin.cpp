/*
 * Draws a push button from a strip of state images and gives its window the outline of the first
 * one. Creation loads the strip, measures it and cuts the outline before the window exists,
 * because the window takes its size from the box and its region during WM_CREATE. Painting turns
 * the window's state into a draw-item record; DrawItem picks the visual state from it, and
 * PaintState composes that state off screen. The message handler keeps the hover and pressed flags
 * and repaints at once when the look changes. Painting loads the strip again, so its file or
 * resource must stay available.
 */
#include "foundation/library/controlslib/BtnSkin.h"

#include <commctrl.h>

#include "classlib/window/WinApp.h"

namespace {

// The image of each state (disabled, pressed, hover, normal) by the number of
// images in the strip.
const int kStateImage[5][4] = {
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 1, 0, 0},
    {2, 1, 0, 0},
    {3, 2, 1, 0},
};

// With three images, Disabled gives 2, Pressed 1, and Hover and Normal share 0. A count or state
// outside the table falls back to the first image.
int StateImage(int count, int state)
{
    if (count < 1 || count > 4 || state < 0 || state > 3)
        return 0;
    return kStateImage[count][state];
}

} // namespace

CBtnSkin::CBtnSkin()
    : m_overlayBitmap(0),
      m_pParent(nullptr),
      m_nImageCount(0),
      m_nImageWidth(0),
      m_nImageHeight(0),
      m_imageResource(0),
      m_cursorId(0),
      m_bShaped(false),
      m_nCurrentState(Normal),
      m_bPressed(false),
      m_hCursor(nullptr),
      m_bHoverArmed(TRUE),
      m_lastItemState(3),
      m_notifyWindow(nullptr),
      m_notifyMessage(0),
      m_notifyText(),
      m_textColour(0)
{
    // These colours lie under the transparent parts of the image, inside the window region.
    for (COLORREF& colour : m_stateColour)
        colour = ::GetSysColor(COLOR_BTNFACE);
}

CBtnSkin::~CBtnSkin()
{
    // The window goes first, while its messages still reach this class.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    // WM_DESTROY clears the handle, so this frees a cursor loaded for a button that never got its
    // window.
    if (m_hCursor)
        ::DestroyCursor(m_hCursor);
}

// ---------------------------------------------------------------- strip and shape

BOOL CBtnSkin::LoadStrip(UINT resource, CBitmap* strip) const
{
    if (resource) {
        // A DIB section keeps the bitmap's own pixel format instead of converting it to the
        // screen's.
        HANDLE loaded = ::LoadImageW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0,
                                     LR_CREATEDIBSECTION);
        return strip->Attach(loaded);
    }
    return LoadImageFile(m_strImageFile, strip);
}

// Sets the image size, the box and the outline from a loaded strip; a width of 159 with 3 images
// gives 53 each. The window is not touched: WM_CREATE or ApplyShape hands the outline over.
BOOL CBtnSkin::BuildShape(CBitmap* strip, int count, bool shaped)
{
    BITMAP info = {};
    if (count < 1 || !strip->GetBitmap(&info))
        return FALSE;
    m_nImageCount = count;
    m_nImageWidth = info.bmWidth / count;
    m_nImageHeight = info.bmHeight;
    m_bShaped = shaped;
    m_imageOrigin = CPoint(0, 0);
    // Drops an outline that was never given to a window, so that the new one can be attached.
    m_region.DeleteObject();
    if (!shaped) {
        m_box.SetRect(0, 0, m_nImageWidth, m_nImageHeight);
        return TRUE;
    }
    HRGN outline = CreateRegionFromBitmap(*strip, kSkinKeyColour);
    if (!outline)
        return FALSE;
    // Only the first image gives the outline.
    CRgn rest;
    // Covers all columns from the second image on; subtracting it leaves the first image's
    // outline.
    rest.CreateRectRgn(m_nImageWidth, 0, info.bmWidth + m_nImageWidth, info.bmHeight);
    ::CombineRgn(outline, outline, rest, RGN_DIFF);
    // If the first opaque column is 5 and the first opaque row 3, the outline moves by (-5, -3)
    // and the origin becomes (5, 3). The box then starts at (0, 0) and holds only the visible
    // part.
    CRect bound;
    ::GetRgnBox(outline, &bound);
    ::OffsetRgn(outline, -bound.left, -bound.top);
    m_imageOrigin = CPoint(bound.left, bound.top);
    ::GetRgnBox(outline, &m_box);
    // From here m_region owns the handle.
    m_region.Attach(outline);
    return TRUE;
}

BOOL CBtnSkin::TakeShape(UINT resource, int count, BOOL shaped)
{
    CBitmap strip;
    return LoadStrip(resource, &strip) && BuildShape(&strip, count, shaped != FALSE);
}

// The shape is taken before CreateEx because the window's size comes from m_box. When the strip
// fails, no window is made, though the cursor may already be loaded.
BOOL CBtnSkin::CreateButton(DWORD style, int x, int y, int count, BOOL shaped, int cursorId, CWnd* parent, UINT id)
{
    m_pParent = parent;
    SetCursorId(cursorId);
    if (!TakeShape(m_imageResource, count, shaped))
        return FALSE;
    // A box of 33 x 25 placed at (10, 10) becomes the rectangle (10, 10, 43, 35).
    CRect rect = m_box;
    rect.OffsetRect(x, y);
    return CreateEx(0, L"BUTTON", L"", style, rect, parent->m_hWnd, id);
}

BOOL CBtnSkin::CreateFromFile(DWORD style, const POINT& position, const wchar_t* file, int count, BOOL shaped,
                              int cursorId, CWnd* parent, UINT id)
{
    // One object holds one window, so a second creation is refused before any field changes.
    if (m_hWnd || !parent || !parent->m_hWnd)
        return FALSE;
    m_strImageFile = file ? file : L"";
    // Zero makes LoadStrip use the file, here and at each later paint.
    m_imageResource = 0;
    return CreateButton(style, position.x, position.y, count, shaped, cursorId, parent, id);
}

BOOL CBtnSkin::CreateFromResource(DWORD style, int x, int y, UINT bitmapId, int count, BOOL shaped, int cursorId,
                                  CWnd* parent, UINT id)
{
    if (m_hWnd || !parent || !parent->m_hWnd)
        return FALSE;
    m_imageResource = bitmapId;
    return CreateButton(style, x, y, count, shaped, cursorId, parent, id);
}

BOOL CBtnSkin::SetBitmapFile(const wchar_t* file, int count, BOOL shaped)
{
    m_strImageFile = file ? file : L"";
    return TakeShape(0, count, shaped);
}

BOOL CBtnSkin::SetBitmapResource(UINT bitmapId, int count, BOOL shaped)
{
    return TakeShape(bitmapId, count, shaped);
}

// Only the source changes; image count, image width and outline stay, so the new strip should have
// the same layout as the old one.
void CBtnSkin::SetBitmapResourceId(UINT bitmapId)
{
    if (bitmapId == m_imageResource)
        return;
    m_imageResource = bitmapId;
    if (m_hWnd)
        Invalidate(TRUE);
}

void CBtnSkin::SetCursorId(int cursorId)
{
    // 0 keeps the present cursor, while -1 passes through and removes it.
    if (!cursorId)
        return;
    m_cursorId = cursorId;
    LoadCursorResource(cursorId);
}

void CBtnSkin::SetTextColor(COLORREF colour)
{
    m_textColour = colour;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CBtnSkin::SetOverlayBitmap(UINT bitmapId)
{
    m_overlayBitmap = bitmapId;
    if (m_hWnd)
        Invalidate(TRUE);
}

void CBtnSkin::ApplyShape()
{
    if (!m_hWnd)
        return;
    SetWindowPos(nullptr, 0, 0, m_box.Width(), m_box.Height(), SWP_NOMOVE | SWP_NOZORDER);
    // On success the system owns the region, so the handle is detached and not deleted here; on
    // failure it stays with m_region.
    if (m_region.m_hObject && ::SetWindowRgn(m_hWnd, m_region, TRUE))
        m_region.Detach();
}

BOOL CBtnSkin::HitTest(int x, int y) const
{
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    // ERROR means that the window has no region, and then the whole client area counts as inside.
    const int kind = ::GetWindowRgn(m_hWnd, region);
    BOOL inside;
    if (kind == ERROR) {
        CRect client;
        GetClientRect(&client);
        inside = client.PtInRect(CPoint(x, y));
    } else {
        // The point must lie in the bounding box and in the region itself, so a hole such as a cut
        // corner is outside.
        CRect bound;
        ::GetRgnBox(region, &bound);
        inside = bound.PtInRect(CPoint(x, y)) && ::PtInRegion(region, x, y);
    }
    return inside;
}

void CBtnSkin::SetHoverNotify(const wchar_t* text, HWND window, UINT message)
{
    // A null window leaves the earlier target in place. The text is copied, cut to 1023
    // characters, so the caller need not keep it and the address sent later stays valid as long as
    // the button.
    if (!window)
        return;
    ::lstrcpynW(m_notifyText, text ? text : L"", 1024);
    m_notifyWindow = window;
    m_notifyMessage = message;
}

BOOL CBtnSkin::LoadCursorResource(int cursorId)
{
    // The cursor is loaded unshared, so the button owns it and must destroy it before taking
    // another.
    if (m_hCursor) {
        ::DestroyCursor(m_hCursor);
        m_hCursor = nullptr;
    }
    // -1 asks for no cursor of its own, and WM_SETCURSOR then goes on to the default handling.
    if (cursorId == -1)
        return TRUE;
    m_hCursor = static_cast<HCURSOR>(::LoadImageW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(cursorId),
                                                  IMAGE_CURSOR, 0, 0, LR_DEFAULTCOLOR | LR_DEFAULTSIZE));
    return m_hCursor != nullptr;
}

// ---------------------------------------------------------------- painting

void CBtnSkin::DrawItem(const DRAWITEMSTRUCT* item)
{
    HDC dc = item->hDC;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    // The first match wins: a disabled button looks disabled even while pushed, and a pushed one
    // looks pressed even while hovered.
    int state = Normal;
    if (item->itemState & ODS_DISABLED)
        state = Disabled;
    else if (item->itemState & ODS_SELECTED)
        state = Pressed;
    else if (m_hover.IsHovering())
        state = Hover;
    m_lastItemState = item->itemState;

    // GetWindowRgn copies into an existing region, so one is created first. Without a window
    // region it is set empty, and PaintState then fills no background colour.
    CRgn clip;
    clip.CreateRectRgn(0, 0, 0, 0);
    if (::GetWindowRgn(m_hWnd, clip) == ERROR)
        ::SetRectRgn(clip, 0, 0, 0, 0);

    CBitmap canvas;
    PaintState(dc, memory, &canvas, state, clip);
    HGDIOBJ old = memory.SelectObject(&canvas);
    // Drawn after PaintState, so the overlay lies over both image and text.
    if (m_overlayBitmap) {
        CBitmap overlay;
        if (overlay.Attach(::LoadImageW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(m_overlayBitmap), IMAGE_BITMAP,
                                        0, 0, LR_DEFAULTCOLOR)))
            DrawTransparentBitmap(&overlay, memory, 20, 20, kSkinKeyColour);
    }
    if (m_bShaped)
        ::SelectClipRgn(dc, clip);
    ::BitBlt(dc, m_box.left, m_box.top, m_box.Width(), m_box.Height(), memory, 0, 0, SRCCOPY);
    // The DC belongs to the caller and gets its clipping removed again.
    if (m_bShaped)
        ::SelectClipRgn(dc, nullptr);
    // The canvas must leave the DC before its destructor can delete it.
    memory.SelectObject(old);
}

// Composes background, image and text in that order into a new bitmap. The bitmap is made from
// reference, because a fresh memory DC holds a monochrome bitmap and would give another one.
void CBtnSkin::PaintState(HDC reference, HDC memory, CBitmap* bitmap, int state, HRGN region)
{
    bitmap->CreateCompatibleBitmap(reference, m_box.Width(), m_box.Height());
    HGDIOBJ old = ::SelectObject(memory, bitmap->GetSafeHandle());

    CBitmap strip;
    HIMAGELIST images = nullptr;
    if (LoadStrip(m_imageResource, &strip) && m_nImageCount > 0) {
        BITMAP info = {};
        strip.GetBitmap(&info);
        // The mask turns key-coloured pixels transparent, and AddMasked splits the strip into
        // images by the width given here.
        images = ImageList_Create(m_nImageWidth, info.bmHeight, ILC_COLORDDB | ILC_MASK, m_nImageCount, 1);
        if (images)
            ImageList_AddMasked(images, strip, kSkinKeyColour);
    }

    // An opaque text call without text fills the canvas black. In a button without a window region
    // this is what shows through the key-coloured pixels.
    const RECT box = {0, 0, m_box.Width(), m_box.Height()};
    ::SetBkColor(memory, 0);
    ::ExtTextOutW(memory, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
    CBrush brush(m_stateColour[state]);
    ::FillRgn(memory, region, brush);
    // The outline was moved to the box's origin; the image moves with it.
    if (images)
        ImageList_Draw(images, StateImage(m_nImageCount, state), memory, -m_imageOrigin.x, -m_imageOrigin.y,
                       ILD_TRANSPARENT);
    DrawButtonText(memory);

    ::SelectObject(memory, old);
    if (images)
        ImageList_Destroy(images);
    // Records what was last painted, so GetCurrentState follows a change only after the repaint.
    m_nCurrentState = state;
}

void CBtnSkin::DrawButtonText(HDC dc)
{
    CStringW text;
    GetWindowText(text);
    UINT format = DT_CENTER | DT_VCENTER;
    // DT_VCENTER works only with DT_SINGLELINE, so the text of a BS_MULTILINE button starts at the
    // top.
    if (!(GetStyle() & BS_MULTILINE))
        format |= DT_SINGLELINE;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColour);
    // Text is laid out in the window, not the box; the two differ after a strip change until
    // ApplyShape.
    CRect client;
    GetClientRect(&client);
    ::DrawTextW(dc, text, text.GetLength(), client, format);
    ::SetBkMode(dc, oldMode);
}

// Builds the record the system would send for an owner-drawn button, from the window's live state,
// so DrawItem works the same for both.
void CBtnSkin::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(::GetDlgCtrlID(m_hWnd));
    item.itemAction = ODA_DRAWENTIRE;
    if (!IsWindowEnabled())
        item.itemState |= ODS_DISABLED;
    if (SendMessage(BM_GETSTATE) & BST_PUSHED)
        item.itemState |= ODS_SELECTED;
    if (::GetFocus() == m_hWnd)
        item.itemState |= ODS_FOCUS;
    item.hwndItem = m_hWnd;
    item.hDC = dc;
    GetClientRect(&item.rcItem);
    DrawItem(&item);
    ::EndPaint(m_hWnd, &paint);
}

void CBtnSkin::Redraw()
{
    // RDW_UPDATENOW paints before the call returns, so the new state is on screen when the message
    // handler ends.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---------------------------------------------------------------- messages

bool CBtnSkin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        // The button class sets itself up first; -1 from it cancels the creation, and no style or
        // region is applied.
        result = Default(message, wParam, lParam);
        if (result == -1)
            return true;
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, ::GetWindowLongPtrW(m_hWnd, GWL_STYLE) | BS_OWNERDRAW);
        // The system owns the region once it is set; deleting it from here would break the
        // window's shape.
        if (m_region.m_hObject && ::SetWindowRgn(m_hWnd, m_region, TRUE))
            m_region.Detach();
        result = 0;
        return true;
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case BM_SETSTATE:
    case WM_ENABLE:
        // The system draws an owner-drawn button's change through the parent.
        result = Default(message, wParam, lParam);
        Redraw();
        return true;
    case WM_ERASEBKGND:
        // Claims the background as erased: painting covers the box in one copy, without a flash of
        // background.
        result = TRUE;
        return true;
    case WM_MOUSEMOVE:
        // A held button does not start hover tracking; the release starts it again.
        if (!m_bPressed)
            m_hover.Track(m_hWnd);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A quick second click presses the button again.
        result = Default(WM_LBUTTONDOWN, wParam, lParam);
        m_bPressed = true;
        return true;
    case WM_LBUTTONUP: {
        // Kept in a local because m_hWnd may have changed by the time the click has been handled.
        HWND window = m_hWnd;
        result = Default(message, wParam, lParam);
        // The click may have destroyed the button.
        if (::IsWindow(window) && m_hWnd == window) {
            m_bPressed = false;
            m_hover.Track(m_hWnd);
        }
        return true;
    }
    case WM_SETCURSOR:
        if (m_hCursor) {
            ::SetCursor(m_hCursor);
            result = TRUE;
            return true;
        }
        break;
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        if (m_hCursor) {
            ::DestroyCursor(m_hCursor);
            m_hCursor = nullptr;
        }
        return true;
    case WM_MOUSEHOVER:
        // Only the first hover after the mouse enters counts. WM_MOUSELEAVE arms it again, so a
        // resting mouse sends one notification.
        if (!m_bHoverArmed) {
            result = 1;
            return true;
        }
        m_bHoverArmed = FALSE;
        result = 0;
        if (m_hover.IsHovering())
            return true;
        // Sent, not posted, so the receiver handles the text before the button goes on to its
        // hover look.
        if (m_notifyWindow && ::IsWindow(m_notifyWindow))
            ::SendMessageW(m_notifyWindow, m_notifyMessage, 0, reinterpret_cast<LPARAM>(m_notifyText));
        m_hover.Enter();
        Redraw();
        return true;
    case WM_MOUSELEAVE:
        if (m_notifyWindow && ::IsWindow(m_notifyWindow))
            ::InvalidateRect(m_notifyWindow, nullptr, TRUE);
        // The hover must end before Redraw, since DrawItem asks m_hover for the state.
        m_bHoverArmed = TRUE;
        m_hover.Leave();
        Redraw();
        result = 0;
        return true;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}
