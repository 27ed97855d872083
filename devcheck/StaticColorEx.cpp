/*
 * Implements a label that paints its own background and text. Create makes it owner-drawn, so
 * Windows sends WM_DRAWITEM to the parent, which has to reflect it to OnReflectedMessage, and that
 * calls DrawItem. Most setters only store format, colour, brush and pen for the next paint to
 * read; SetText also triggers that repaint.
 */
#include "devcheck/StaticColorEx.h"

#include <commctrl.h>

#include "classlib/String.h"
#include "devcheck/ParentArea.h"

CStaticColorEx::CStaticColorEx()
    : m_textFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE), m_textColour(GetSysColor(COLOR_WINDOWTEXT)), m_backgroundShape(ShapeNone)
{
}

CStaticColorEx::~CStaticColorEx()
{
}

BOOL CStaticColorEx::Create(const wchar_t* text, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateEx(0, L"Static", text, style | WS_CHILD | SS_OWNERDRAW, rect, parent, id);
}

void CStaticColorEx::SetAlignment(int alignment)
{
    // DT_LEFT is 0, so clearing both bits already gives left alignment; a value other than 1 or 2
    // ends there.
    m_textFormat &= ~static_cast<UINT>(DT_CENTER | DT_RIGHT);
    if (alignment == 1)
        m_textFormat |= DT_CENTER;
    else if (alignment == 2)
        m_textFormat |= DT_RIGHT;
}

void CStaticColorEx::SetMultiline(bool multiline)
{
    if (multiline)
        m_textFormat &= ~static_cast<UINT>(DT_SINGLELINE);
    else
        m_textFormat |= DT_SINGLELINE;
}

void CStaticColorEx::SetBackground(int shape, COLORREF fill, COLORREF border)
{
    m_backgroundShape = shape;
    // The old brush goes first, because DrawItem reads a null handle as no fill when the colour is
    // CLR_NONE.
    m_fillBrush.DeleteObject();
    if (fill != CLR_NONE)
        m_fillBrush.CreateSolidBrush(fill);
    m_borderPen.DeleteObject();
    if (border != CLR_NONE)
        m_borderPen.CreatePen(PS_SOLID, 1, border);
}

void CStaticColorEx::SetText(const wchar_t* text)
{
    SetWindowText(text);
    RedrawParentArea(m_hWnd);
}

bool CStaticColorEx::OnReflectedMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case WM_CTLCOLORSTATIC:
        // The null brush keeps the label from being erased with a solid colour, so the parent's
        // picture stays visible.
        result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    }
    return false;
}

void CStaticColorEx::DrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    CStringW text;
    GetWindowText(text);
    // RestoreDC at the end takes the font, brush and pen out of the context again, so none stays
    // selected when SetBackground deletes it.
    const int savedDc = SaveDC(dc);
    if (m_textColour != CLR_NONE)
        SetTextColor(dc, m_textColour);
    SetBkMode(dc, TRANSPARENT);
    if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
        SelectObject(dc, font);
    RECT rect = item.rcItem;
    if (m_backgroundShape == ShapeFill && m_fillBrush.m_hObject != nullptr) {
        FillRect(dc, &rect, m_fillBrush);
    } else if (m_backgroundShape == ShapeRounded) {
        SelectObject(dc, m_fillBrush.m_hObject != nullptr ? m_fillBrush.m_hObject : GetStockObject(NULL_BRUSH));
        SelectObject(dc, m_borderPen.m_hObject != nullptr ? m_borderPen.m_hObject : GetStockObject(NULL_PEN));
        RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 10, 10);
    }
    // The margins shrink only the text area, as the background is already drawn: a label 200 wide
    // with margins of 10 left and 20 right keeps 170 for text.
    rect.left += m_margins.left;
    rect.top += m_margins.top;
    rect.right -= m_margins.right;
    rect.bottom -= m_margins.bottom;
    DrawTextW(dc, text.GetString(), text.GetLength(), &rect,
              m_textFormat | DT_WORDBREAK | DT_EXTERNALLEADING | DT_EDITCONTROL | DT_WORD_ELLIPSIS);
    RestoreDC(dc, savedDc);
}
