/*
 * Draws on an overlay window above a video pane, both from the local mouse and from records that
 * arrive from others. OnMessage leads a stroke from press through moves to EndStroke; these draw
 * straight on the window through m_primitives and send the result through m_sync. A received
 * record is drawn on the window at once and also waits in the history, from which OnPaint merges
 * it into m_picture, the image it stretches onto the window. Records arrive on the relay's thread
 * while painting runs on the UI thread, and the history is where the two meet.
 */
#include "view/DlgDraw.h"

#include "classlib/window/Gdi.h"
#include "classlib/window/WinApp.h"
#include "foundation/DrawingState.h"
#include "foundation/LoggerBinding.h"
#include "foundation/NMemDC.h"
#include "foundation/Utils.h"
#include "resources/resource.h"
#include "view/ConferenceHost.h"
#include "view/DlgDrawBack.h"
#include "view/DlgVideo.h"
#include "view/DrawPacket.h"
#include "view/PaneHooks.h"

namespace {

// A shape dragged by this many pixels or less both ways is neither drawn nor sent.
const int kShapeThreshold = 1;

// The test relies on the numeric order of the tool constants: a new constant placed inside either
// range counts as a shape.
bool IsShapeTool(int tool)
{
    return (tool >= DRAW_RECT && tool <= DRAW_ELLIPSE_FILL) || (tool >= DRAW_TRIANGLE1 && tool <= DRAW_TRIANGLE4);
}

POINT ToClient(HWND window, const DrawPoint& canvas)
{
    POINT client;
    CanvasToClientPoint(window, canvas.x, canvas.y, &client);
    return client;
}

RECT ToClient(HWND window, const DrawRectangle& canvas)
{
    RECT client;
    CanvasToClientRect(window, canvas.left, canvas.top, canvas.right, canvas.bottom, &client);
    return client;
}

// The whole overlay, named by a clear-all record.
const RECT kEverything = {-3000, -3000, 3000, 3000};

}  // namespace

CDlgDraw::CDlgDraw(CWnd* parent)
    : CDialogEx(IDD_DLGDRAW, parent),
      m_pane(nullptr),
      m_paneIndex(-1),
      m_start{0, 0},
      m_end{0, 0},
      m_previous{0, 0, 0, 0},
      m_result{0, 0, 0, 0},
      m_mouseDown(FALSE),
      m_lastPoint{0, 0},
      m_pictureRect{0, 0, 0, 0}
{
}

CDlgDraw::~CDlgDraw()
{
    // Destroying the window here, while the members still exist, lets the messages it causes reach
    // this class's OnMessage.
    DestroyWindow();
}

void CDlgDraw::SetPane(CDlgVideo* pane, int paneIndex)
{
    // Kept as a plain pointer that may be null. Uses in this class test it first, but the pane
    // hooks' Press and Release get it as it is.
    m_pane = pane;
    m_paneIndex = paneIndex;
}

BOOL CDlgDraw::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The window handle exists only from here on, so the constructor could not pass it.
    m_sync.SetOwner(m_hWnd);
    // The overlay never takes the focus: the user's window stays active.
    return FALSE;
}

bool CDlgDraw::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // While the mouse is captured, positions left of or above the window are negative. The cast to
    // short keeps the sign: 0xFFFB reads as -5, not 65531.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    switch (message) {
    case WM_LBUTTONDOWN:
        OnLButtonDown(wParam, x, y);
        break;
    case WM_MOUSEMOVE:
        // The button came up where this window did not see it (another
        // window, or the capture lost on the way): the stroke ends here.
        if (m_mouseDown && (wParam & MK_LBUTTON) == 0)
            OnLButtonUp(wParam, x, y);
        else
            OnMouseMove(wParam, x, y);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(wParam, x, y);
        break;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a menu, a box, the window manager):
        // the stroke ends where it was, and the mouse stays with the other.
        if (m_mouseDown && reinterpret_cast<HWND>(lParam) != m_hWnd)
            EndStroke(m_lastPoint.x, m_lastPoint.y);
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(wParam, lParam);
        break;
    case WM_MOUSEWHEEL:
        // The wheel zooms the pane's frame.
        if (m_pane != nullptr && m_pane->m_hWnd != nullptr)
            m_pane->PostMessage(WM_MOUSEWHEEL, wParam, lParam);
        break;
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    // TRUE tells Windows that both are dealt with: the background is not filled before OnPaint,
    // and the cursor set by SetToolCursor is not put back to the default.
    case WM_ERASEBKGND:
    case WM_SETCURSOR:
        result = TRUE;
        return true;
    case WM_MOUSEACTIVATE:
        // Drawing leaves the user's active window (the chat, say) active.
        result = MA_NOACTIVATE;
        return true;
    // A null brush paints nothing, so the dialog's background does not cover the picture.
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

void CDlgDraw::SetToolCursor(UINT id)
{
    // An id of 0 asks for the arrow, which also serves when the resource cannot be loaded.
    HCURSOR cursor = id != 0 ? LoadCursorW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(id)) : nullptr;
    if (cursor == nullptr)
        cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    ::SetCursor(cursor);
}

void CDlgDraw::OnLButtonDown(WPARAM, int x, int y)
{
    CConferenceHost& host = GetConferenceHost();
    if (host.GetWindow() != nullptr)
        host.SetUserListTopmost(TRUE);
    m_mouseDown = TRUE;
    // Set at the press as well, so that a stroke cut off before the first move has a point to end
    // at. The capture that follows brings moves and the release here even from outside the window.
    m_lastPoint = POINT{x, y};
    ::SetCapture(m_hWnd);

    const int tool = g_drawingState.drawType;
    if (tool == DRAW_NONE) {
        if (m_pane != nullptr)
            SetToolCursor(m_pane->IsFrameZoomed() ? IDC_CURSOR_DRAGGING : 0);
        CPaneHooks::Get().Press(m_pane, x, y);
    } else if (tool == DRAW_PEN) {
        SetToolCursor(IDC_CURSOR_PEN);
        m_start = POINT{x, y};
        CClientDC dc(m_hWnd);
        m_primitives.PenSegment(dc, x, y, x, y);
        m_sync.SetPane(m_paneIndex);
        // The last argument is 0 for a point within a stroke; EndStroke sends 1 with the point
        // that closes it.
        m_sync.SendPenPoint(DRAW_PEN, g_drawingState.penColor, g_drawingState.penWidth, x, y, 0);
    } else if (tool == DRAW_LINE || tool == DRAW_ARROW) {
        SetToolCursor(IDC_CURSOR_SHAPE);
        SetRectEmpty(&m_result);
        // With both ends on the same point, the first RubberLine call starts from a line without
        // length.
        m_start = m_end = POINT{x, y};
    } else if (IsShapeTool(tool)) {
        SetToolCursor(IDC_CURSOR_SHAPE);
        // Both rectangles still hold the last shape; RubberShape gets them by pointer and must not
        // take them for this one's.
        SetRectEmpty(&m_result);
        SetRectEmpty(&m_previous);
        m_start = POINT{x, y};
    }
}

void CDlgDraw::OnMouseMove(WPARAM, int x, int y)
{
    // The cursor is chosen before the button is tested, so it also follows the tool while the
    // mouse just hovers.
    const int tool = g_drawingState.drawType;
    if (tool == DRAW_NONE) {
        bool zoomed = m_pane != nullptr && m_pane->IsFrameZoomed();
        SetToolCursor(zoomed ? (m_mouseDown ? IDC_CURSOR_DRAGGING : IDC_CURSOR_DRAGGABLE) : 0);
    } else if (tool == DRAW_PEN) {
        SetToolCursor(IDC_CURSOR_PEN);
    } else if (tool == DRAW_LINE || IsShapeTool(tool)) {
        SetToolCursor(IDC_CURSOR_SHAPE);
    }
    if (!m_mouseDown)
        return;

    const POINT point = {x, y};
    // WM_CAPTURECHANGED carries no position; the stroke it cuts off ends at this point.
    m_lastPoint = point;
    CClientDC dc(m_hWnd);
    switch (tool) {
    case DRAW_NONE:
        if (m_pane != nullptr)
            CPaneHooks::Get().SetActivePane(m_pane);  // the drag itself follows the mouse hook
        break;
    case DRAW_PEN:
        m_primitives.PenSegment(dc, m_start.x, m_start.y, x, y);
        m_sync.SetPane(m_paneIndex);
        m_sync.SendPenPoint(DRAW_PEN, g_drawingState.penColor, g_drawingState.penWidth, x, y, 0);
        // Each segment starts where the last one ended: a press at (10,10) and moves to (12,11)
        // and (15,13) give (10,10)-(12,11) and (12,11)-(15,13).
        m_start = point;
        break;
    case DRAW_LINE:
    case DRAW_ARROW:
        // m_start stays at the press while m_end carries the moving end from call to call. The
        // last argument is false during the drag and true at the end of the stroke.
        m_primitives.RubberLine(dc, m_start, point, &m_end, false);
        break;
    default:
        m_primitives.RubberShape(dc, tool, m_start, point, &m_previous, &m_result, false);
        break;
    }
}

void CDlgDraw::OnLButtonUp(WPARAM, int x, int y)
{
    // The stroke ends before the capture goes: releasing it tells this
    // window that the capture changed, and the stroke must not end twice.
    if (m_mouseDown)
        EndStroke(x, y);
    // Another window may hold the capture by now, and it must not lose it here.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

void CDlgDraw::EndStroke(int x, int y)
{
    // Cleared before anything else, because this flag is what the capture and button-up handlers
    // test before they end a stroke.
    m_mouseDown = FALSE;
    const int tool = g_drawingState.drawType;
    const COLORREF colour = g_drawingState.penColor;
    const int width = g_drawingState.penWidth;
    const POINT point = {x, y};
    CClientDC dc(m_hWnd);
    m_sync.SetPane(m_paneIndex);
    if (tool == DRAW_NONE) {
        SetToolCursor(m_pane != nullptr && m_pane->IsFrameZoomed() ? IDC_CURSOR_DRAGGABLE : 0);
        CPaneHooks::Get().Release(m_pane, x, y);
    } else if (tool == DRAW_PEN) {
        // The release point ends the stroke; the receivers draw it.
        m_sync.SendPenPoint(DRAW_PEN, colour, width, x, y, 1);
    } else if (tool == DRAW_LINE || tool == DRAW_ARROW) {
        m_primitives.RubberLine(dc, m_start, point, &m_end, true);
        // The cap travels in the record, and DrawLineRecord draws a line or an arrow by that cap
        // rather than by the type.
        const int cap = tool == DRAW_LINE ? DRAW_CAP_PLAIN : DRAW_CAP_ARROW;
        m_primitives.DrawLine(dc, m_start, m_end, cap);
        m_sync.SendLine(tool, colour, width, m_start.x, m_start.y, m_end.x, m_end.y, cap);
    } else if (IsShapeTool(tool)) {
        m_primitives.RubberShape(dc, tool, m_start, point, &m_previous, &m_result, true);
        const RECT& r = m_result;
        // One side over the threshold is enough: a drag of 5 by 1 pixels is drawn and sent, one of
        // 1 by 1 is dropped.
        if (r.right - r.left > kShapeThreshold || r.bottom - r.top > kShapeThreshold) {
            m_primitives.DrawShapeWith(dc, tool, colour, width, r);
            m_sync.SendShape(tool, colour, width, r.left, r.top, r.right, r.bottom);
        }
    }
}

void CDlgDraw::OnLButtonDblClk(WPARAM flags, LPARAM point)
{
    // Windows sends the second press of a double click as this message in place of WM_LBUTTONDOWN.
    // With the flag clear, the button-up that follows ends no stroke.
    m_mouseDown = FALSE;
    if (m_pane != nullptr) {
        CPaneHooks::Get().SetActivePane(m_pane);
        m_pane->PostMessage(WM_LBUTTONDBLCLK, flags, point);
    }
}

void CDlgDraw::OnPaint()
{
    CPaintDC dc(m_hWnd);
    CRect client;
    GetClientRect(&client);
    // A window without area has nothing to show, and no bitmap could be made for it. The paint DC
    // above has already validated the window, so WM_PAINT does not keep coming.
    if (client.IsRectEmpty())
        return;

    // True at the first paint and after ClearDrawing: the picture starts as plain key colour at
    // the present size, with the waiting records drawn over it.
    if (m_picture == nullptr) {
        m_pictureRect = client;
        m_picture.reset(new CNMemDC(&dc, &client, false, false));
        SetBkMode(m_picture->m_hDC, TRANSPARENT);
        m_picture->FillSolidRect(client, kOverlayKeyColour);
        ReplayHistory(m_picture->m_hDC);
    } else if (m_sync.History().Count(0) > 0) {
        // Records wait: the drawing so far, stretched to the new size, and the records over it.
        std::unique_ptr<CNMemDC> picture(new CNMemDC(&dc, &client, false, false));
        SetBkMode(picture->m_hDC, TRANSPARENT);
        picture->FillSolidRect(m_pictureRect, kOverlayKeyColour);
        const CRect old(m_pictureRect);
        // If the window has grown from 400 by 300 to 800 by 600, the old picture is doubled here,
        // and the replay then converts its records for the new size. The old picture is the
        // source, so it must live until this is done.
        StretchBlt(picture->m_hDC, 0, 0, client.Width(), client.Height(), m_picture->m_hDC, old.left, old.top,
                   old.Width(), old.Height(), SRCCOPY);
        ReplayHistory(picture->m_hDC);
        m_picture = std::move(picture);
        m_pictureRect = client;
    }
    // When no record waits, the picture keeps the size it was made at and is just scaled for the
    // window. A series of resizes thus scales the same image and not a copy of a copy.
    const CRect source(m_pictureRect);
    StretchBlt(dc.m_hDC, 0, 0, client.Width(), client.Height(), m_picture->m_hDC, source.left, source.top,
               source.Width(), source.Height(), SRCCOPY);
}

// The 0 passed to Count and Take matches the 0 with which OnReceiveDrawData adds, so these are the
// records it left. Apart from a clear-all, an entry is drawn only if its payload has 1 to 4095
// bytes.
void CDlgDraw::ReplayHistory(HDC dc)
{
    // Taken out in one step: a record that arrives meanwhile waits for the next paint.
    for (const CDrawHistory::Entry& entry : m_sync.History().Take(0)) {
        // A clear-all record has no payload: it wipes what was merged before it.
        if (entry.type == DRAW_CLEAR)
            ClearAllRecord(dc);
        else if (entry.length > 0 && entry.length < 4096)
            RenderRecord(dc, entry.type, entry.data, entry.length);
    }
}

void CDlgDraw::ClearDrawing(bool shared)
{
    // The waiting records go first, or the next paint would draw them into the new picture.
    // Without a picture OnPaint starts afresh, and hiding and showing the window brings that paint
    // about.
    m_sync.History().Clear();
    m_picture.reset();
    ShowWindow(SW_HIDE);
    ShowWindow(SW_SHOW);
    // When false, the drawing is cleared here and no record is sent.
    if (shared) {
        m_sync.SetPane(m_paneIndex);
        m_sync.Send(DRAW_CLEAR, nullptr, 0);
    }
}

void CDlgDraw::OnReceiveDrawData(const void* record, int length)
{
    LogWriteln(0, L"Received Draw Data : %d", length);
    DrawRecord parsed;
    // A negative length is passed as 0; turned into a size_t it would become a huge one.
    if (!ParseDrawRecord(record, length > 0 ? size_t(length) : 0, &parsed)) {
        LogWriteln(0, L"CDlgDraw::OnReceiveDrawData : malformed record of %d bytes dropped", length);
        return;
    }
    HDC dc = ::GetDC(m_hWnd);
    // Drawing on the window alone would not last, since OnPaint covers it with m_picture; the
    // history carries the record into that picture.
    m_sync.History().Add(0, parsed.type, parsed.payload, parsed.length);
    RenderRecord(dc, parsed.type, parsed.payload, parsed.length);
    ::ReleaseDC(m_hWnd, dc);
    // This runs on the relay's thread: a paint of the UI thread that began
    // before the record came lays the older picture over what was just
    // drawn. The paint that follows merges the record into the picture.
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CDlgDraw::RenderRecord(HDC dc, int type, const uint8_t* payload, int length)
{
    // Types that share a payload layout share a case, so the type goes along to choose the figure.
    switch (PayloadOf(type)) {
    case DrawPayload::Pen:
        DrawPenRecord(dc, payload, length);
        break;
    case DrawPayload::TwoPoint:
        DrawLineRecord(dc, type, payload, length);
        break;
    case DrawPayload::Shape:
        DrawShapeRecord(dc, type, payload, length);
        break;
    case DrawPayload::PointSize:
        ErasePointRecord(payload, length);
        break;
    case DrawPayload::Rectangle:
        EraseRectRecord(payload, length);
        break;
    case DrawPayload::Clear:
        ClearAllRecord(dc);
        break;
    case DrawPayload::Ignored:
        break;
    }
}

void CDlgDraw::DrawPenRecord(HDC dc, const uint8_t* payload, int length)
{
    PenPayload pen;
    // The count comes from the record, so it must be within range before it indexes pen.points.
    if (!DecodePen(payload, length, &pen) || pen.count < 1 || pen.count > DRAW_PEN_MAX_POINTS)
        return;
    const int width = ClampPenWidth(pen.width);
    POINT previous = {pen.previous.x, pen.previous.y};
    if (pen.previous.x >= 0 && pen.previous.y >= 0)
        previous = ToClient(m_hWnd, pen.previous);
    // Two negative coordinates mean that no point came before this record.
    const bool strokeStarts = pen.previous.x < 0 && pen.previous.y < 0;
    for (int i = 0; i < pen.count; ++i) {
        POINT p = ToClient(m_hWnd, pen.points[i]);
        // With an earlier point P and the points A, B and C, the segments are P-A, A-B and B-C. At
        // the start of a stroke the first one is A-A.
        POINT from = i > 0 ? ToClient(m_hWnd, pen.points[i - 1]) : strokeStarts ? p : previous;
        m_primitives.PenSegmentWith(dc, pen.colour, width, from, p);
        LogWriteln(0, L"Pen Point : %d, %d", p.x, p.y);
    }
}

void CDlgDraw::DrawLineRecord(HDC dc, int type, const uint8_t* payload, int length)
{
    TwoPointPayload line;
    if (!DecodeTwoPoint(payload, length, &line))
        return;
    const POINT start = ToClient(m_hWnd, line.start);
    const POINT end = ToClient(m_hWnd, line.end);
    // The width was set by the sender, so it is brought into range before drawing.
    const int width = ClampPenWidth(line.width);
    // Any other type with this payload falls through to the last branch and is drawn as a cross.
    if (type == DRAW_LINE || type == DRAW_ARROW)
        m_primitives.DrawLineWith(dc, line.colour, width, start, end, line.cap);
    else if (type == DRAW_CORNER || type == DRAW_CORNER_ARROW)
        m_primitives.DrawCornerWith(dc, line.colour, width, start, end, line.cap);
    else
        m_primitives.DrawCrossWith(dc, line.colour, width, start, end, line.cap);
}

void CDlgDraw::DrawShapeRecord(HDC dc, int type, const uint8_t* payload, int length)
{
    ShapePayload shape;
    if (!DecodeShape(payload, length, &shape))
        return;
    m_primitives.DrawShapeWith(dc, type, shape.colour, ClampPenWidth(shape.width), ToClient(m_hWnd, shape.rect));
}

void CDlgDraw::ErasePointRecord(const uint8_t* payload, int length)
{
    PointSizePayload eraser;
    if (!DecodePointSize(payload, length, &eraser))
        return;
    const POINT p = ToClient(m_hWnd, eraser.point);
    HDC dc = ::GetDC(m_hWnd);
    m_primitives.ErasePoint(dc, p, eraser.size);
    ::ReleaseDC(m_hWnd, dc);
    // The repainted square is centred on the point: size 20 at (100,50) gives (90,40) to (110,60).
    const int half = eraser.size / 2;
    const RECT square = {p.x - half, p.y - half, p.x + half, p.y + half};
    ::InvalidateRect(m_hWnd, &square, TRUE);
}

void CDlgDraw::EraseRectRecord(const uint8_t* payload, int length)
{
    DrawRectangle canvas;
    if (!DecodeRectangle(payload, length, &canvas))
        return;
    const RECT r = ToClient(m_hWnd, canvas);
    HDC dc = ::GetDC(m_hWnd);
    m_primitives.EraseRect(dc, r);
    ::ReleaseDC(m_hWnd, dc);
    ::InvalidateRect(m_hWnd, &r, TRUE);
}

void CDlgDraw::ClearAllRecord(HDC dc)
{
    // Everything drawn before the record goes: the window (a received
    // record) or the picture being replayed shows the video again.
    m_primitives.EraseRect(dc, kEverything);
    ::FillRect(dc, &kEverything, CBrush(kOverlayKeyColour));
    ::InvalidateRect(m_hWnd, &kEverything, TRUE);
}
