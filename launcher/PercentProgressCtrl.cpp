/*
 * Draws a progress bar from a range, a position and a text kept in the object. SetPos drives it:
 * it sets the percentage as the window's text, which comes back through WM_SETTEXT into m_text,
 * and redraws at once when the number of filled pixels changes. Paint builds the whole picture
 * from the stored state, so the other setters only store a value and, where it shows, ask for a
 * repaint. The window and the range must be in place before SetPos, which works out text and fill
 * from them.
 */
#include "launcher/PercentProgressCtrl.h"

#include <commctrl.h>
#include <wchar.h>

#include "classlib/window/Gdi.h"

namespace {

COLORREF Resolve(COLORREF colour, int systemIndex)
{
    return colour == CPercentProgressCtrl::kSystemColour ? GetSysColor(systemIndex) : colour;
}

}  // namespace

BOOL CPercentProgressCtrl::CreateOver(CWnd& parent, int id)
{
    HWND placeholder = parent.GetDlgItem(id);
    RECT rect = {};
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (placeholder != nullptr) {
        ::GetWindowRect(placeholder, &rect);
        // The rectangle is in screen coordinates, but a child is placed in its parent's client
        // coordinates; its corners are mapped as two points.
        MapWindowPoints(nullptr, parent.m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        // Only the visibility is taken over from the old child, which is then destroyed before the
        // new one is created, so two children never share the id.
        style = WS_CHILD | (GetWindowLongPtrW(placeholder, GWL_STYLE) & WS_VISIBLE);
        ::DestroyWindow(placeholder);
    }
    return CreateEx(0, nullptr, L"", style, rect, parent.m_hWnd, UINT_PTR(id));
}

void CPercentProgressCtrl::ShowWithRange(int upper)
{
    if (upper == 0)
        return;
    ShowWindow(SW_SHOW);
    SetRange(0, upper);
    SetPos(0);
}

void CPercentProgressCtrl::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CPercentProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

CStringW CPercentProgressCtrl::PositionText(int position, int upper)
{
    double percent = upper > 0 ? position * 100.0 / upper : 0.0;
    CStringW text;
    text.Format(L"%.2f %%", percent);
    return text;
}

int CPercentProgressCtrl::FillWidth(int position, int lower, int upper, int width)
{
    if (upper <= lower)
        return 0;
    // Worked out in double, so the product cannot overflow an int, and cut to whole pixels:
    // position 1 of 0..3 over 200 pixels gives 66.
    return int(double(position - lower) / double(upper - lower) * width);
}

int CPercentProgressCtrl::SetPos(int position)
{
    if (!IsWindow())
        return -1;
    int previous = m_position;
    m_position = position;
    SetWindowText(PositionText(m_position, m_upper));
    RECT client;
    GetClientRect(&client);
    int fill = FillWidth(m_position, m_lower, m_upper, client.right - client.left);
    // A long range moves many times within one pixel: over 0..1000 on 200 pixels, 500 and 501 both
    // give 100. Then only the text changes, and it waits for the next WM_PAINT. A new width is
    // painted before the call returns, even if the caller handles no messages meanwhile.
    if (fill != m_fillWidth) {
        m_fillWidth = fill;
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return previous;
}

int CPercentProgressCtrl::SetStep(int step)
{
    int previous = m_step;
    m_step = step;
    return previous;
}

COLORREF CPercentProgressCtrl::ReplaceColour(COLORREF& slot, COLORREF colour)
{
    COLORREF previous = slot;
    slot = colour;
    if (IsWindow())
        Invalidate();
    return previous;
}

void CPercentProgressCtrl::SetShowText(BOOL show)
{
    if (show == m_showText)
        return;
    m_showText = show;
    if (IsWindow())
        Invalidate();
}

void CPercentProgressCtrl::StoreText(const CStringW& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Invalidate(TRUE);
}

bool CPercentProgressCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_ERASEBKGND:
        result = TRUE;
        return true;
    case WM_PAINT:
        Paint();
        result = 0;
        return true;
    case WM_SIZE:
        result = Default(message, wParam, lParam);
        // A position within the range never gives -1, so the next SetPos redraws for the new size.
        m_fillWidth = -1;
        return true;
    case WM_SETTEXT:
        result = Default(message, wParam, lParam);
        StoreText(CStringW(reinterpret_cast<const wchar_t*>(lParam)));
        return true;
    case WM_GETTEXT: {
        int capacity = int(wParam);
        wchar_t* buffer = reinterpret_cast<wchar_t*>(lParam);
        int length = m_text.GetLength() < capacity ? m_text.GetLength() : capacity;
        if (buffer != nullptr && capacity > 0) {
            int copied = length < capacity ? length : capacity - 1;
            wmemcpy(buffer, m_text.GetString(), size_t(copied));
            buffer[copied] = L'\0';
        }
        result = length;
        return true;
    }
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}

void CPercentProgressCtrl::Paint()
{
    PAINTSTRUCT paint;
    HDC screen = BeginPaint(m_hWnd, &paint);
    // Without a range nothing is drawn, yet BeginPaint and EndPaint still run: they validate the
    // window, and without them WM_PAINT would keep coming.
    if (m_lower >= m_upper) {
        EndPaint(m_hWnd, &paint);
        return;
    }
    RECT client;
    GetClientRect(&client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    COLORREF bar = Resolve(m_barColour, COLOR_HIGHLIGHT);
    COLORREF background = Resolve(m_bkColour, COLOR_WINDOW);

    // Drawn off screen and copied in one transfer, so the bar never flickers.
    HDC dc = CreateCompatibleDC(screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(screen, width > 0 ? width : 1, height > 0 ? height : 1);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

    RECT filled = client;
    RECT empty = client;
    bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
    if (vertical) {
        // Fills from the bottom up: 25 of 0..100 at a height of 200 puts the edge at 150. The two
        // rectangles share that edge, and as bottom and right are exclusive they neither overlap
        // nor leave a gap.
        filled.top = client.bottom - FillWidth(m_position, m_lower, m_upper, height);
        empty.bottom = filled.top;
    } else {
        filled.right = client.left + FillWidth(m_position, m_lower, m_upper, width);
        empty.left = filled.right;
    }
    FillRect(dc, &filled, CBrush(bar));
    FillRect(dc, &empty, CBrush(background));

    if (!vertical && m_showText) {
        CStringW text = m_text;
        if (text.IsEmpty())
            text.Format(L"%d%%", FillWidth(m_position, m_lower, m_upper, 100));  // the filled share of 100
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        struct Side
        {
            const RECT* clip;
            COLORREF colour;
        } sides[] = {{&filled, background}, {&empty, bar}};
        for (const Side& side : sides) {
            CGdiObject region;
            region.Attach(CreateRectRgnIndirect(side.clip));
            SelectClipRgn(dc, static_cast<HRGN>(region.m_hObject));
            SetTextColor(dc, side.colour);
            // The text is centred in the whole bar on both passes, so its two parts meet exactly
            // at the edge of the fill.
            RECT all = client;
            DrawTextW(dc, text, -1, &all, format);
            SelectClipRgn(dc, nullptr);
        }
        SelectObject(dc, oldFont);
    }
    BitBlt(screen, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, oldBitmap);
    bitmap.DeleteObject();
    DeleteDC(dc);
    EndPaint(m_hWnd, &paint);
}
