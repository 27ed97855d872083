// A button that draws one of its state pictures (normal, hover, pressed,
// disabled, side by side in one bitmap) and its text over it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "classlib/window/Gdi.h"
#include "classlib/window/Types.h"
#include "classlib/window/Wnd.h"

class CGdipButtonStyle : public CWnd
{
public:
    // The state a button is drawn in.
    enum State { StateDisabled = 1, StatePressed = 2, StateHover = 3, StateNormal = 4 };

    CGdipButtonStyle();
    ~CGdipButtonStyle() override;

    // An owner-drawn button; without a vertical or horizontal alignment in the
    // style its text is centred that way.
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, HWND parent, UINT id);

    // Cuts the bitmap (kept by the caller) into stateCount pictures.
    void SetImage(HBITMAP bitmap, int stateCount);
    // Sizes the button to one state picture without moving it (0 x 0 when the
    // picture did not give stateCount pictures).
    void SizeToImage();
    int ImageCount() const { return m_images != nullptr ? ImageList_GetImageCount(m_images) : 0; }
    // The state the next drawing uses.
    int CurrentState(UINT itemAction, UINT itemState) const;

    CRect m_imageRect;
    int m_stateCount;
    COLORREF m_textColour;
    COLORREF m_disabledTextColour;
    int m_forcedState;    // 0: none, else the state to draw
    CRect m_textMargins;
    bool m_keepDoubleClick;  // false: a double click is taken as a press

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    virtual void DrawItem(const DRAWITEMSTRUCT& item);

    HIMAGELIST m_images;
    BITMAP m_imageInfo;
    bool m_hovering;  // the pointer rests on the button
    bool m_tracking;  // the system was asked to report hover and leave

private:
    void DrawText(HDC dc, const RECT& item, int state);
    void FreeImages();
};
