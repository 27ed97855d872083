/*
 * Runs a skinned strip of tool buttons and passes its tool commands on to the parent window. The
 * skin is set up during WM_CREATE and the slider during OnInitDialog. Both go by g_nUiType, and
 * only the custom type shows the slider. The slider's notifications are answered here first: a
 * thumb move below the lowest zoom is refused, and the start of a paint is relayed so that the
 * parent can read the position.
 */
#include "conference/DlgMenuBar.h"

#include <commctrl.h>

#include "conference/ConfLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "foundation/PathUtils.h"
#include "resources/resource.h"

CDlgMenuBar::CDlgMenuBar(CWnd* parent) : CDlgSkin(IDD_DLGMENUBAR, parent), m_parent(parent)
{
}

BOOL CDlgMenuBar::CreateBar()
{
    return Create(IDD_DLGMENUBAR, m_parent);
}

HWND CDlgMenuBar::GetSlider() const
{
    return ::GetDlgItem(m_hWnd, IDC_MENUBAR_SLIDER);
}

void CDlgMenuBar::SetUpSkin()
{
    const conflayout::SkinPieces pieces = conflayout::MenuBarSkinPieces(static_cast<int>(g_nUiType));
    for (int i = 0; i < 8; ++i) {
        const conflayout::Rect& r = pieces.piece[i];
        m_bitmapMap.SetRect(i, r.left, r.top, r.right, r.bottom);
    }
    CStringW image = GetModuleFolderText() + g_strSkinFolder + LoadResString(IDS_SKIN_MENUBAR);
    const COLORREF fill = g_nUiType == UiType::Custom ? RGB(47, 49, 57) : RGB(26, 26, 26);
    SetBackgroundImage(image, SkinFrame, fill);
    // Only the custom type gets this brush. In the other types its handle stays null, and
    // WM_CTLCOLORSTATIC falls through to the base class.
    if (g_nUiType == UiType::Custom)
        m_sliderBrush.CreateSolidBrush(RGB(33, 36, 40));
}

BOOL CDlgMenuBar::OnInitDialog()
{
    CDlgSkin::OnInitDialog();
    HWND slider = GetSlider();
    HWND picture = ::GetDlgItem(m_hWnd, IDC_MENUBAR_PICTURE);
    // The slider starts at the lowest zoom it offers: its first paint then
    // reports that zoom, which the window already has, and sends nothing.
    ::SendMessageW(slider, TBM_SETRANGE, FALSE, MAKELPARAM(g_nZoomMin, g_nZoomMax + 10));
    ::SendMessageW(slider, TBM_SETPOS, TRUE, g_nZoomMin);
    // The slider is raised to the top of the z-order while the picture keeps its place there, so
    // the picture cannot cover the slider.
    if (g_nUiType == UiType::Custom) {
        ::SetWindowPos(slider, HWND_TOP, 118, 45, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        ::SetWindowPos(picture, nullptr, 112, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    } else {
        ::ShowWindow(picture, SW_HIDE);
        ::ShowWindow(slider, SW_HIDE);
    }
    return TRUE;
}

LRESULT CDlgMenuBar::OnSliderNotify(NMHDR* header)
{
    // The track bar asks before it moves the thumb, and a non-zero answer refuses the move. With a
    // lowest zoom of 10, a proposed 7 is answered with -1 and a proposed 12 with 0.
    if (header->code == TRBN_THUMBPOSCHANGING) {
        NMTRBTHUMBPOSCHANGING* change = reinterpret_cast<NMTRBTHUMBPOSCHANGING*>(header);
        if (static_cast<int>(change->dwPos) < g_nZoomMin) {
            change->dwPos = static_cast<DWORD>(g_nZoomMin);
            return -1;
        }
        return 0;
    }
    if (header->code == NM_CUSTOMDRAW) {
        // The parent follows the slider's position when it is drawn.
        NMCUSTOMDRAW* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
        // CDDS_PREPAINT opens a paint cycle, so the parent hears of a paint once and not again for
        // the parts drawn after it.
        if (draw->dwDrawStage == CDDS_PREPAINT && m_parent != nullptr && m_parent->m_hWnd != nullptr)
            m_parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
        // Zero is CDRF_DODEFAULT: the slider goes on to draw itself.
        return 0;
    }
    return 0;
}

bool CDlgMenuBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        // The default handling runs first because its result decides: -1 means the creation
        // failed, and then no skin is loaded.
        result = Default(message, wParam, lParam);
        if (result != -1)
            SetUpSkin();
        return true;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id >= conflayout::kFirstToolCommand && id <= conflayout::kLastToolCommand) {
            if (m_parent != nullptr && m_parent->m_hWnd != nullptr)
                m_parent->SendMessage(WM_COMMAND, wParam, lParam);
            result = 0;
            return true;
        }
        break;
    }
    case WM_NOTIFY: {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        if (header != nullptr && header->idFrom == IDC_MENUBAR_SLIDER) {
            result = OnSliderNotify(header);
            return true;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
        if (m_sliderBrush.m_hObject != nullptr && reinterpret_cast<HWND>(lParam) == GetSlider()) {
            result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_sliderBrush));
            return true;
        }
        break;
    }
    return CDlgSkin::OnMessage(message, wParam, lParam, result);
}
