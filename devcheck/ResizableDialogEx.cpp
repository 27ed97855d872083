/*
 * Paints a dialog's background in layers during WM_ERASEBKGND: the default erasing, then a picture
 * laid out by the current mode, then a caption. OnMessage sends the erase request to
 * OnEraseBackground, which calls DrawBackground and DrawCaption in that order. SetBackground
 * stores the picture and its size for the drawing. The picture has to be set, and the window
 * created, before the mode that sizes the window is chosen, because SetBackgroundMode resizes only
 * at that moment.
 */
#include "devcheck/ResizableDialogEx.h"

#include <commctrl.h>

#include "classlib/window/Gdi.h"

// The system colours are read once here, so a later change of the system's scheme does not reach
// the caption.
CResizableDialogEx::CResizableDialogEx(UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_captionRect(0, 0, 100, 30), m_captionFormat(DT_CENTER),
      m_backgroundBitmap(nullptr), m_backgroundWidth(0), m_backgroundHeight(0), m_keyColour(CLR_NONE),
      m_backgroundMode(BackgroundAtOrigin), m_captionFont(nullptr), m_captionColour(GetSysColor(COLOR_WINDOWTEXT)),
      m_secondColour(GetSysColor(COLOR_GRAYTEXT))
{
}

int CResizableDialogEx::SetBackground(HBITMAP bitmap, COLORREF keyColour)
{
    BITMAP info = {};
    // A picture that cannot be measured also drops the one set before, so the bitmap and its
    // stored size never disagree.
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) {
        m_backgroundBitmap = nullptr;
        m_backgroundWidth = m_backgroundHeight = 0;
        return 0;
    }
    m_backgroundBitmap = bitmap;
    m_backgroundWidth = info.bmWidth;
    m_backgroundHeight = info.bmHeight;
    m_keyColour = keyColour;
    if (m_hWnd != nullptr)
        Invalidate();
    return 1;
}

void CResizableDialogEx::SetBackgroundMode(int mode)
{
    m_backgroundMode = mode;
    if (mode == BackgroundSizesWindow && m_backgroundBitmap != nullptr && m_hWnd != nullptr)
        SizeToBackground();
}

CRect CResizableDialogEx::SizeToBackground()
{
    if (m_hWnd != nullptr)
        SetWindowPos(nullptr, 0, 0, m_backgroundWidth, m_backgroundHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return CRect(0, 0, m_backgroundWidth, m_backgroundHeight);
}

bool CResizableDialogEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_ERASEBKGND) {
        result = OnEraseBackground(reinterpret_cast<HDC>(wParam));
        return true;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

LRESULT CResizableDialogEx::OnEraseBackground(HDC dc)
{
    LRESULT erased = Default(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    CRect client;
    GetClientRect(&client);
    if (m_backgroundBitmap != nullptr && !client.IsRectEmpty())
        DrawBackground(dc, client);
    DrawCaption(dc);
    return erased;
}

void CResizableDialogEx::DrawBackground(HDC target, const RECT& client)
{
    const int width = client.right - client.left, height = client.bottom - client.top;
    const int pw = m_backgroundWidth, ph = m_backgroundHeight;
    // Composed off screen over what the default erasing drew, then copied in one go.
    HDC canvas = CreateCompatibleDC(target);
    CBitmap canvasBitmap;
    canvasBitmap.CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldCanvas = SelectObject(canvas, canvasBitmap);
    BitBlt(canvas, 0, 0, width, height, target, 0, 0, SRCCOPY);
    HDC picture = CreateCompatibleDC(target);
    HGDIOBJ oldPicture = SelectObject(picture, m_backgroundBitmap);
    switch (m_backgroundMode) {
    case BackgroundTiled:
        for (int y = 0; y < height; y += ph)
            for (int x = 0; x < width; x += pw)
                BitBlt(canvas, x, y, pw, ph, picture, 0, 0, SRCCOPY);
        break;
    case BackgroundCentred:
        // A picture larger than the client area gets a negative offset, so its middle shows and
        // the sides are clipped: 500 in 300 starts at -100.
        BitBlt(canvas, (width - pw) / 2, (height - ph) / 2, pw, ph, picture, 0, 0, SRCCOPY);
        break;
    case BackgroundStretched:
        SetStretchBltMode(canvas, COLORONCOLOR);
        StretchBlt(canvas, 0, 0, width, height, picture, 0, 0, pw, ph, SRCCOPY);
        break;
    case BackgroundNinePart: {
        // Corners of a third of the picture each way.
        const int cw = pw / 3, ch = ph / 3, mw = pw - 2 * cw, mh = ph - 2 * ch;
        // Centre, edges and corners go in this order because the repeated pieces overrun and the
        // later ones cover the excess. With pw 100 and width 120, cw is 33 and mw 34: centre
        // copies start at 33 and 67, the second reaching 101, past the right edge strip that
        // starts at 87.
        for (int y = ch; y < height - ch && mh > 0; y += mh)
            for (int x = cw; x < width - cw && mw > 0; x += mw)
                BitBlt(canvas, x, y, mw, mh, picture, cw, ch, SRCCOPY);
        for (int x = cw; x < width - cw && mw > 0; x += mw) {
            BitBlt(canvas, x, 0, mw, ch, picture, cw, 0, SRCCOPY);
            BitBlt(canvas, x, height - ch, mw, ch, picture, cw, ph - ch, SRCCOPY);
        }
        for (int y = ch; y < height - ch && mh > 0; y += mh) {
            BitBlt(canvas, 0, y, cw, mh, picture, 0, ch, SRCCOPY);
            BitBlt(canvas, width - cw, y, cw, mh, picture, pw - cw, ch, SRCCOPY);
        }
        BitBlt(canvas, 0, 0, cw, ch, picture, 0, 0, SRCCOPY);
        BitBlt(canvas, width - cw, 0, cw, ch, picture, pw - cw, 0, SRCCOPY);
        BitBlt(canvas, 0, height - ch, cw, ch, picture, 0, ph - ch, SRCCOPY);
        BitBlt(canvas, width - cw, height - ch, cw, ch, picture, pw - cw, ph - ch, SRCCOPY);
        break;
    }
    default:  // at the origin, also after sizing the window to the picture
        BitBlt(canvas, 0, 0, pw, ph, picture, 0, 0, SRCCOPY);
        break;
    }
    BitBlt(target, 0, 0, width, height, canvas, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, and the picture must be free for
    // use in another DC, so the old objects go back first.
    SelectObject(picture, oldPicture);
    DeleteDC(picture);
    SelectObject(canvas, oldCanvas);
    canvasBitmap.DeleteObject();
    DeleteDC(canvas);
}

void CResizableDialogEx::DrawCaption(HDC dc)
{
    CStringW text = m_captionText;
    if (text.IsEmpty())
        GetWindowText(text);
    if (text.IsEmpty())
        return;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // Without a font of its own the caption uses whatever the DC has selected, and there is no
    // font to put back afterwards.
    HGDIOBJ oldFont = m_captionFont != nullptr ? SelectObject(dc, m_captionFont) : nullptr;
    const COLORREF oldColour = SetTextColor(dc, m_captionColour);
    // DrawTextW takes a rectangle it may change, so it gets a copy. DT_SINGLELINE is what makes
    // DT_VCENTER work.
    RECT rect = m_captionRect;
    DrawTextW(dc, text.GetString(), text.GetLength(), &rect,
              static_cast<UINT>(m_captionFormat) | DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
    SetTextColor(dc, oldColour);
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    SetBkMode(dc, oldMode);
}
