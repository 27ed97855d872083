/*
 * Draws a button from a strip of state pictures with its caption on top. SetImage cuts the strip
 * into an image list, and OnMessage tracks the pointer in m_hovering and has the parent repaint
 * the area. The draw request then comes back through OnReflectedMessage to DrawItem, which picks
 * the picture by CurrentState and adds the text. SizeToImage relies on the bitmap size that
 * SetImage stored, so it belongs after it.
 */
#include "devcheck/GdipButtonStyle.h"

#include "classlib/String.h"
#include "devcheck/ParentArea.h"

CGdipButtonStyle::CGdipButtonStyle()
    : m_stateCount(1), m_textColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_disabledTextColour(GetSysColor(COLOR_GRAYTEXT)), m_forcedState(0),
      m_keepDoubleClick(true), m_images(nullptr), m_imageInfo(), m_hovering(false),
      m_tracking(false)
{
}

CGdipButtonStyle::~CGdipButtonStyle()
{
    FreeImages();
}

BOOL CGdipButtonStyle::Create(const wchar_t* text, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    // BS_VCENTER is BS_TOP and BS_BOTTOM together, and BS_CENTER is BS_LEFT and BS_RIGHT together.
    // A zero result thus means that no alignment was given, while a lone BS_LEFT is kept.
    if ((style & BS_VCENTER) == 0)
        style |= BS_VCENTER;
    if ((style & BS_CENTER) == 0)
        style |= BS_CENTER;
    // The type is a number in the low bits, not a set of flags, so the old one is cleared first.
    // BS_RADIOBUTTON (4) merged with BS_OWNERDRAW (0xB) would give 0xF, another type.
    style = (style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW | WS_CHILD;
    return CreateEx(0, L"Button", text, style, rect, parent, id);
}

void CGdipButtonStyle::FreeImages()
{
    if (m_images != nullptr)
        ImageList_Destroy(m_images);
    // Clearing the handle lets SetImage, WM_DESTROY and the destructor each call this without
    // destroying a list twice.
    m_images = nullptr;
}

void CGdipButtonStyle::SetImage(HBITMAP bitmap, int stateCount)
{
    m_stateCount = stateCount;
    BITMAP info = {};
    if (bitmap == nullptr || stateCount <= 0 || GetObjectW(bitmap, sizeof(info), &info) == 0)
        return;
    FreeImages();
    m_imageInfo = info;
    // A picture narrower than its state count holds no state picture at all.
    if (info.bmWidth / stateCount > 0)
        m_images = ImageList_Create(info.bmWidth / stateCount, info.bmHeight, ILC_COLOR32, stateCount, 0);
    // ImageList_Add copies the pixels and works out the number of pictures from the bitmap's
    // width. A 400 pixel strip with 4 states gives 4 pictures of 100; a 7 pixel strip gives 7
    // pictures of 1, which fails the count test in SizeToImage and DrawItem.
    if (m_images != nullptr)
        ImageList_Add(m_images, bitmap, nullptr);
    if (m_hWnd != nullptr)
        RedrawParentArea(m_hWnd);
}

void CGdipButtonStyle::SizeToImage()
{
    if (ImageCount() == m_stateCount)
        m_imageRect = CRect(0, 0, m_imageInfo.bmWidth / m_stateCount, m_imageInfo.bmHeight);
    else
        m_imageRect = CRect(0, 0, 0, 0);
    if (m_hWnd != nullptr)
        SetWindowPos(nullptr, 0, 0, m_imageRect.Width(), m_imageRect.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CGdipButtonStyle::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_MOUSEMOVE:
        if (!m_tracking) {
            // Each request ends with its report: asked once until the pointer leaves.
            TRACKMOUSEEVENT track = {sizeof(track), TME_HOVER | TME_LEAVE, m_hWnd, 10};
            // If the request fails the flag stays false, and the next mouse move asks again.
            m_tracking = TrackMouseEvent(&track) != FALSE;
        }
        break;
    case WM_MOUSEHOVER:
        // m_tracking stays set, because the leave report is still to come.
        m_hovering = true;
        RedrawParentArea(m_hWnd);
        result = 0;
        return true;
    case WM_MOUSELEAVE:
        m_hovering = false;
        m_tracking = false;
        RedrawParentArea(m_hWnd);
        result = 0;
        return true;
    case WM_ERASEBKGND:
        // The parent's background shows through.
        result = TRUE;
        return true;
    case WM_LBUTTONDBLCLK:
        if (!m_keepDoubleClick) {
            // The second press of a quick pair arrives as a double click; handing it on as a
            // button-down makes it count as a press of its own.
            result = Default(WM_LBUTTONDOWN, wParam, lParam);
            return true;
        }
        break;
    case WM_ENABLE:
        // The default handling goes first, so that the parent's repaint has the last word on what
        // is shown.
        result = Default(message, wParam, lParam);
        RedrawParentArea(m_hWnd);
        return true;
    case WM_DESTROY:
        FreeImages();
        break;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}

bool CGdipButtonStyle::OnReflectedMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        result = TRUE;
        return true;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        // The null brush keeps the background fill from covering what the parent painted.
        result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    }
    return false;
}

int CGdipButtonStyle::CurrentState(UINT itemAction, UINT itemState) const
{
    int state = StateNormal;
    // The order decides: a selected button under the pointer is drawn pressed, not hovering. An
    // action of focus alone gives the hover look wherever the pointer is, and a forced state
    // overrides the result.
    if ((itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        if ((itemState & ODS_DISABLED) != 0)
            state = StateDisabled;
        else if ((itemState & ODS_SELECTED) != 0)
            state = StatePressed;
        else if (m_hovering)
            state = StateHover;
    } else if ((itemAction & ODA_FOCUS) != 0) {
        state = StateHover;
    }
    return m_forcedState != 0 ? m_forcedState : state;
}

void CGdipButtonStyle::DrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    const int state = CurrentState(item.itemAction, item.itemState);
    RECT client;
    GetClientRect(&client);
    if (m_images != nullptr && ImageCount() == m_stateCount) {
        // Pictures from the left: normal, hover, pressed, disabled.
        static const int kPictureOfState[5] = {0, 3, 2, 1, 0};
        // StateHover (3) maps to picture 1 and StateDisabled (1) to picture 3; entry 0 is a
        // filler, as states start at 1. A single picture serves every state.
        const int picture = m_stateCount == 1 ? 0 : kPictureOfState[state];
        int width = 0, height = 0;
        ImageList_GetIconSize(m_images, &width, &height);
        ImageList_Draw(m_images, picture, dc, (client.right - width) / 2, (client.bottom - height) / 2, ILD_NORMAL);
    }
    DrawText(dc, item.rcItem, state);
}

void CGdipButtonStyle::DrawText(HDC dc, const RECT& item, int state)
{
    CStringW text;
    GetWindowText(text);
    if (text.IsEmpty())
        return;
    const DWORD style = GetStyle();
    // RestoreDC at the end undoes the font, colour and background mode in one go.
    const int savedDc = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    if (HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
        SelectObject(dc, font);
    SetTextColor(dc, state == StateDisabled ? m_disabledTextColour : m_textColour);
    RECT rect = item;
    rect.left += m_textMargins.left;
    rect.top += m_textMargins.top;
    rect.right -= m_textMargins.right;
    rect.bottom -= m_textMargins.bottom;

    UINT format = DT_WORDBREAK | DT_EDITCONTROL;
    if ((style & BS_MULTILINE) == 0)
        format |= DT_SINGLELINE;
    const DWORD horizontal = style & BS_CENTER;
    // The whole masked value is compared because BS_CENTER contains the BS_RIGHT bit; testing that
    // bit alone would also match centred text.
    if (horizontal == BS_CENTER)
        format |= DT_CENTER;
    else if (horizontal == BS_RIGHT)
        format |= DT_RIGHT;
    const DWORD vertical = style & BS_VCENTER;
    if (vertical == BS_VCENTER) {
        // DT_VCENTER works only together with DT_SINGLELINE.
        if ((format & DT_SINGLELINE) != 0) {
            format |= DT_VCENTER;
        } else {
            // A multi-line text is measured first and its block centred.
            RECT measured = rect;
            const int height = ::DrawTextW(dc, text.GetString(), text.GetLength(), &measured, format | DT_CALCRECT);
            // In a rectangle from 0 to 60 a text 20 high gets top 20 and bottom 40.
            const int top = rect.top + ((rect.bottom - rect.top) - height) / 2;
            rect.top = top;
            rect.bottom = top + height;
        }
    } else if (vertical == BS_BOTTOM) {
        format |= DT_BOTTOM;
    }
    ::DrawTextW(dc, text.GetString(), text.GetLength(), &rect, format);
    RestoreDC(dc, savedDc);
}
