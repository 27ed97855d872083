// The conference tool bar: the skinned strip below the conference window's
// caption that carries most tool buttons and, in UI type 2, the zoom slider
// of the own camera's picture. It hands every tool command and every slider
// move to the conference window.
#pragma once

#include "classlib/window/Gdi.h"
#include "foundation/library/controlslib/DlgSkin.h"

class CDlgConfceEx;

class CDlgMenuBar : public CDlgSkin
{
public:
    explicit CDlgMenuBar(CDlgConfceEx* window);

    BOOL CreateBar();
    HWND GetSlider() const;

    BOOL OnInitDialog() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void SetUpSkin();
    LRESULT OnSliderNotify(NMHDR* header);

    CDlgConfceEx* m_window;
    CBrush m_sliderBrush;  // UI type 2: behind the slider
};
