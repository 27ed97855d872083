// A progress bar that draws itself with its percentage in the bar: the text
// is drawn twice, clipped to the filled part in the background colour and to
// the empty part in the bar colour, so it stays readable over both.
#pragma once

#include "classlib/window/Wnd.h"

class CPercentProgressCtrl : public CWnd
{
public:
    // Stands for the system's highlight colour (bar) or window colour (background).
    static const COLORREF kSystemColour = 0xFF000000;

    // Creates the bar as child id of parent over the rectangle of that child,
    // which it replaces.
    BOOL CreateOver(CWnd& parent, int id);

    void ShowWithRange(int upper);
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // The previous position, or -1 when the window does not exist.
    int SetPos(int position);
    int GetPos() const { return m_position; }
    int StepIt() { return SetPos(m_position + m_step); }
    int OffsetPos(int delta) { return SetPos(m_position + delta); }
    int SetStep(int step);
    COLORREF SetBarColour(COLORREF colour) { return ReplaceColour(m_barColour, colour); }
    COLORREF SetBkColour(COLORREF colour) { return ReplaceColour(m_bkColour, colour); }
    COLORREF GetBarColour() const { return m_barColour; }
    COLORREF GetBkColour() const { return m_bkColour; }
    void SetShowText(BOOL show);
    void Show(BOOL hide) { ShowWindow(hide ? SW_HIDE : SW_SHOW); }
    // The fill width of the last drawing, -1 before the first.
    int GetFillWidth() const { return m_fillWidth; }

    // "75.00 %" for position 3 of upper bound 4; "0.00 %" when the bound is not positive.
    static CStringW PositionText(int position, int upper);
    // The filled pixels of width for position within lower..upper.
    static int FillWidth(int position, int lower, int upper, int width);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    COLORREF ReplaceColour(COLORREF& slot, COLORREF colour);
    void Paint();
    void StoreText(const CStringW& text);

    int m_position = 0;
    int m_step = 1;
    int m_upper = 100;
    int m_lower = 0;
    CStringW m_text;
    BOOL m_showText = TRUE;
    int m_fillWidth = -1;
    COLORREF m_barColour = kSystemColour;
    COLORREF m_bkColour = kSystemColour;
};
