// A label that draws itself: coloured text on no background (the parent's
// picture shows through), on a filled rectangle, or on a rounded one.
#pragma once

#include <windows.h>

#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"
#include "classlib/window/Wnd.h"

class CStaticColorEx : public CWnd
{
public:
    enum Shape { ShapeFill = 0, ShapeRounded = 1, ShapeNone = 2 };

    CStaticColorEx();
    ~CStaticColorEx() override;

    // An owner-drawn static control.
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, HWND parent, UINT id);

    // 0 left, 1 centre, 2 right.
    void SetAlignment(int alignment);
    void SetMultiline(bool multiline);
    void SetTextColour(COLORREF colour) { m_textColour = colour; }
    // Fill or border colour CLR_NONE (-1): none.
    void SetBackground(int shape, COLORREF fill, COLORREF border);
    // Sets the text and has the parent repaint the label's area.
    virtual void SetText(const wchar_t* text);

    UINT m_textFormat;
    CRect m_margins;  // insets from the left, top, right and bottom edges

protected:
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    virtual void DrawItem(const DRAWITEMSTRUCT& item);

    CBrush m_fillBrush;
    CPen m_borderPen;
    COLORREF m_textColour;  // CLR_NONE keeps the context's colour
    int m_backgroundShape;
};
