// The conference tool bar: the skinned strip below the conference window's
// caption that carries most tool buttons and, in UI type 2, the zoom slider
// of the own camera's picture. It hands every tool command (WM_COMMAND) and
// the slider's drawing (NM_CUSTOMDRAW, when the window reads its position)
// on to its parent, the conference window.
#pragma once

#include "classlib/window/Gdi.h"
#include "foundation/library/controlslib/DlgSkin.h"

class CDlgMenuBar : public CDlgSkin
{
public:
    explicit CDlgMenuBar(CWnd* parent);

    BOOL CreateBar();
    HWND GetSlider() const;

    BOOL OnInitDialog() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void SetUpSkin();
    LRESULT OnSliderNotify(NMHDR* header);

    CWnd* m_parent;
    CBrush m_sliderBrush;  // UI type 2: behind the slider
};
