/*
 * Runs a rich edit box as chat display or as input line. AppendText puts the caret at the end,
 * sets the paragraph's indent and lets InsertText add the text, format it and scroll down.
 * WM_CREATE reads the screen resolution, with which MakeCharFormat turns font heights into twips.
 * SetTextFormat reaches the control only once the window exists; before that it just stores the
 * format. In an input box the release of Enter passes the text to the parent window.
 */
#include "foundation/RichEditText.h"

#include <cstdlib>
#include <cstring>

namespace {

const int kTwipsPerInch = 1440;
// Must stay kMaxInput + 1: 999 characters and the terminator. Longer input is cut by
// GetWindowTextW.
const int kInputBuffer = 1000;  // characters read from an input box, terminator included

} // namespace

CRichEditText::CRichEditText(int inputFlag)
    : m_nInputFlag(inputFlag), m_ownFormat(), m_otherFormat(), m_nScreenResolution(96)
{
}

CRichEditText::~CRichEditText() {}

CHARFORMATW CRichEditText::MakeCharFormat(const CTextFormatInfo& format, int pixelsPerInch)
{
    CHARFORMATW chars = {};
    chars.cbSize = sizeof(chars);
    // The mask names all four effects, so one that the font lacks is switched off rather than left
    // as it was.
    chars.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    ::lstrcpynW(chars.szFaceName, format.font.lfFaceName, LF_FACESIZE);
    // Height -12 at 96 pixels per inch gives -12 * 1440 / 96 = -180, so 180 twips, which is 9
    // points. The sign is dropped because yHeight takes no negative size. A resolution of 0 or
    // less counts as 96.
    chars.yHeight = std::abs(format.font.lfHeight * kTwipsPerInch / (pixelsPerInch > 0 ? pixelsPerInch : 96));
    chars.crTextColor = format.colour;
    chars.bPitchAndFamily = format.font.lfPitchAndFamily;
    if (format.font.lfWeight >= FW_BOLD)
        chars.dwEffects |= CFE_BOLD;
    if (format.font.lfItalic)
        chars.dwEffects |= CFE_ITALIC;
    if (format.font.lfUnderline)
        chars.dwEffects |= CFE_UNDERLINE;
    if (format.font.lfStrikeOut)
        chars.dwEffects |= CFE_STRIKEOUT;
    return chars;
}

void CRichEditText::SetTextFormat(const LOGFONTW& font, COLORREF colour)
{
    m_ownFormat.font = font;
    m_ownFormat.colour = colour;
    CHARFORMATW chars = MakeCharFormat(m_ownFormat, m_nScreenResolution);
    if (m_hWnd)
        SetDefaultCharFormat(chars);
}

void CRichEditText::SetTextColor(COLORREF colour)
{
    const LOGFONTW font = m_ownFormat.font;
    SetTextFormat(font, colour);
}

void CRichEditText::SetTextFont(const LOGFONTW& font)
{
    SetTextFormat(font, m_ownFormat.colour);
}

void CRichEditText::SetOtherTextFormat(const LOGFONTW& font, COLORREF colour)
{
    m_otherFormat.font = font;
    m_otherFormat.colour = colour;
}

void CRichEditText::SetOtherTextColor(COLORREF colour)
{
    const LOGFONTW font = m_otherFormat.font;
    SetOtherTextFormat(font, colour);
}

void CRichEditText::SetOtherTextFont(const LOGFONTW& font)
{
    SetOtherTextFormat(font, m_otherFormat.colour);
}

LRESULT CRichEditText::AppendText(const CTextFormatInfo& format, int indent, const wchar_t* text)
{
    const long end = GetWindowTextLength();
    // Both ends are equal, so the selection is empty and the insertion replaces no earlier text.
    SetSel(end, end);
    SetIndent(indent);
    CHARFORMATW chars = MakeCharFormat(format, m_nScreenResolution);
    return InsertText(&chars, text);
}

LRESULT CRichEditText::SetIndent(int indent)
{
    PARAFORMAT2 paragraph = {};
    paragraph.cbSize = sizeof(PARAFORMAT);  // only the PARAFORMAT fields are used
    paragraph.dwMask = PFM_OFFSETINDENT | PFM_RIGHTINDENT;
    GetParaFormat(paragraph);
    const LONG start = paragraph.dxStartIndent, right = paragraph.dxRightIndent;
    // The offset indent is relative: going back by the current one starts from 0.
    if (start > 0) {
        // Without this step the indents would add up: from 300, an indent of 200 would end at 500.
        // Going back by 300 first leaves 200.
        paragraph.dwMask = PFM_OFFSETINDENT | PFM_RIGHTINDENT;
        paragraph.dxStartIndent = -start;
        paragraph.dxRightIndent = -right;
        SetParaFormat(paragraph);
    }
    paragraph.dwMask = PFM_OFFSETINDENT | PFM_RIGHTINDENT;
    paragraph.dxStartIndent = indent;
    paragraph.dxRightIndent = indent;
    return SetParaFormat(paragraph);
}

LRESULT CRichEditText::InsertText(CHARFORMATW* format, const wchar_t* text)
{
    long start = 0, end = 0;
    GetSel(start, end);
    ReplaceSel(text ? text : L"", FALSE);
    const long length = GetWindowTextLength();
    // Selects from the old start to the end of the box. That is just the new text when it was
    // inserted at the end, as AppendText does; after an insertion further up, the text behind it
    // takes the format too.
    SetSel(start, length);
    if (format)
        SetSelectionCharFormat(*format);
    SetSel(length, length);
    return SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
}

void CRichEditText::OnEnterReleased()
{
    wchar_t buffer[kInputBuffer] = L"";
    const int count = ::GetWindowTextW(m_hWnd, buffer, kInputBuffer);
    if (count > 0) {
        // The parent gets the text only if a permanent window object is attached to its handle and
        // that object is also a CChatTextTarget. Otherwise the text goes nowhere, and the box is
        // cleared all the same.
        CChatTextTarget* target = dynamic_cast<CChatTextTarget*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
        if (target)
            target->SendChatText(buffer, count);
    }
    ::SetWindowTextW(m_hWnd, L"");
}

bool CRichEditText::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE: {
        // The control's own creation must come first, since the setup below sends it a message. A
        // result of -1 means that creation failed, and it is passed on.
        result = Default(message, wParam, lParam);
        if (result == -1)
            return true;
        HDC screen = ::GetDC(nullptr);
        m_nScreenResolution = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        SetAutoURLDetect(TRUE);
        result = 0;
        return true;
    }
    case WM_KEYUP:
        // The key still goes on to the base class below, so its own handling of the release is
        // kept.
        if (m_nInputFlag == 0 && wParam == VK_RETURN)
            OnEnterReleased();
        break;
    }
    return CRichEditCtrl::OnMessage(message, wParam, lParam, result);
}
