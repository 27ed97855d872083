// The drawing overlay of a video pane: a layered pop-up window owned by the
// pane, laid exactly over it, whose pixels of the key colour let the video
// show through; its child, the drawing window (CDlgDraw), takes the mouse
// and holds the drawing.
#pragma once

#include "classlib/window/Dialog.h"
#include "classlib/window/Gdi.h"
#include "foundation/MaskWindow.h"

class CDlgDraw;

// RGB(254, 0, 0): where the overlay has this colour, the video shows.
const COLORREF kOverlayKeyColour = RGB(254, 0, 0);

class CDlgDrawBack : public CDialogEx, public CMaskWindow
{
public:
    explicit CDlgDrawBack(CWnd* owner);
    ~CDlgDrawBack() override;

    // Creates the window from its template, owned by the pane.
    BOOL CreateOverlay();
    CDlgDraw* GetDrawWindow() const { return m_draw; }
    // Lies over the part of the picture (screen rectangle) that shows
    // (visible, inside it): never beyond the picture's frame, while the
    // drawing window keeps the whole picture's size, so that its canvas
    // still spans the picture. An empty visible part hides nothing else.
    void PlaceOver(const RECT& picture, const RECT& visible);
    // Above every other window of the program but its topmost ones, on the
    // display too: a window manager raises the frame of the window it
    // manages (the owner) over this pop-up, which it does not manage, and
    // Wine raises a pop-up on the display only when it becomes the first
    // window of the z-order.
    void RaiseOnScreen();

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnCreate();
    void OnSize(int width, int height);
    void OnDestroy();

    CDlgDraw* m_draw;
    CBrush m_keyBrush;
    // The picture relative to this window, once placed; empty before.
    RECT m_picture;
};
