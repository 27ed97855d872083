#include "view/DlgDrawBack.h"

#include "classlib/window/Gdi.h"
#include "resources/resource.h"
#include "view/DlgDraw.h"

CDlgDrawBack::CDlgDrawBack(CWnd* owner)
    : CDialogEx(IDD_DLGDRAWBACK, owner),
      m_draw(nullptr),
      m_keyBrush(kOverlayKeyColour),
      m_picture()
{
}

CDlgDrawBack::~CDlgDrawBack()
{
    DestroyWindow();
    delete m_draw;
}

BOOL CDlgDrawBack::CreateOverlay()
{
    return Create(IDD_DLGDRAWBACK, m_pParentWnd);
}

BOOL CDlgDrawBack::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The overlay never takes the focus: the user's window stays active.
    return FALSE;
}

bool CDlgDrawBack::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        result = Default(message, wParam, lParam);
        OnCreate();
        return true;
    case WM_SIZE:
        result = Default(message, wParam, lParam);
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return true;
    case WM_PAINT:
        ValidateRect(m_hWnd, nullptr);
        result = 0;
        return true;
    case WM_ERASEBKGND: {
        CRect client;
        GetClientRect(&client);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, m_keyBrush);
        result = TRUE;
        return true;
    }
    case WM_CTLCOLORDLG:
        result = reinterpret_cast<LRESULT>(m_keyBrush.m_hObject);
        return true;
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        OnDestroy();
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

void CDlgDrawBack::OnCreate()
{
    SetColorKey(m_hWnd, kOverlayKeyColour, TRUE);
    m_draw = new CDlgDraw(this);
    if (m_draw->Create(IDD_DLGDRAW, this)) {
        m_draw->ShowWindow(SW_SHOW);
        m_draw->SetWindowText(L"Draw");
    }
    SetWindowText(L"Draw Back");
}

void CDlgDrawBack::OnSize(int width, int height)
{
    if (m_draw == nullptr || m_draw->m_hWnd == nullptr)
        return;
    if (IsRectEmpty(&m_picture))
        m_draw->MoveWindow(0, 0, width, height, TRUE);
    else
        m_draw->MoveWindow(m_picture.left, m_picture.top, m_picture.right - m_picture.left,
                           m_picture.bottom - m_picture.top, TRUE);
}

void CDlgDrawBack::PlaceOver(const RECT& picture, const RECT& visible)
{
    if (m_hWnd == nullptr)
        return;
    RECT shown = visible;
    if (IsRectEmpty(&shown))
        shown = RECT{picture.left, picture.top, picture.left, picture.top};
    m_picture = RECT{picture.left - shown.left, picture.top - shown.top, picture.right - shown.left,
                     picture.bottom - shown.top};
    // Above the pane, without taking the activation from the user's window.
    SetWindowPos(HWND_TOP, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top,
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    OnSize(shown.right - shown.left, shown.bottom - shown.top);
}

void CDlgDrawBack::RaiseOnScreen()
{
    if (m_hWnd == nullptr)
        return;
    // The first of the z-order already is not raised again: it goes to the
    // bottom first, without a step on the display, and then to the top. A
    // topmost window (the user list while the user draws) stays first at
    // HWND_TOP: the overlay is first as a topmost window for a moment, and
    // then the first of the others, where it was raised on the display.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, keep);
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, keep);
    SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, keep);
}

void CDlgDrawBack::OnDestroy()
{
    if (m_draw != nullptr) {
        m_draw->DestroyWindow();
        delete m_draw;
        m_draw = nullptr;
    }
}
