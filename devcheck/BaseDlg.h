// The wizards' dialog: borderless, sized and painted by the skin, moved by
// dragging its body, with a header that names the step and shows the three
// step tabs and their check marks. Enter does nothing; the wizards decide
// what Escape does.
#pragma once

#include <windows.h>

#include "classlib/window/Gdi.h"
#include "devcheck/ResizableDialogEx.h"

class CBaseDlg : public CResizableDialogEx
{
public:
    CBaseDlg();

protected:
    // Size, background, caption and rounded region from layout item 4241.
    void SetUpWindow();
    // The step state takes the window, step 1 and the client rectangle; the
    // dialog is centred and brought to the foreground.
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    LRESULT OnEraseBackground(HDC dc) override;
    void DrawStepHeader(HDC dc);
    void BringToForeground();

    CBrush m_backgroundBrush;  // RGB(244, 245, 247), for the static controls

private:
    void DrawItemPicture(HDC dc, int id, const RECT& client);
};
