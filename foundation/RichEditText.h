// The chat text box: a rich edit control that appends text in a given
// format at its end and scrolls to the bottom, and, as an input box, hands
// its text to its parent when the user releases Enter and then clears itself.
//
// The box is used on its window's thread only; a caller on another thread
// (the relay's receive thread) hands its text over to that thread first.
#pragma once

#include <windows.h>

#include <richedit.h>

#include "classlib/window/RichEditCtrl.h"
#include "foundation/TextFormatInfo.h"

// The parent of an input box: it gets each line the user enters.
class CChatTextTarget
{
public:
    virtual void SendChatText(const wchar_t* text, int length) = 0;

protected:
    ~CChatTextTarget() {}
};

class CRichEditText : public CRichEditCtrl
{
public:
    // Input flag 0: Enter hands the text to the parent; any other value: display only.
    explicit CRichEditText(int inputFlag);
    ~CRichEditText() override;

    // The own format, applied as the control's default character format.
    void SetTextFormat(const LOGFONTW& font, COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetTextFont(const LOGFONTW& font);
    // A second format the owner keeps here; the box never applies it.
    void SetOtherTextFormat(const LOGFONTW& font, COLORREF colour);
    void SetOtherTextColor(COLORREF colour);
    void SetOtherTextFont(const LOGFONTW& font);
    const CTextFormatInfo& GetTextFormat() const { return m_ownFormat; }
    const CTextFormatInfo& GetOtherTextFormat() const { return m_otherFormat; }

    // Appends the text at the end in that format, indented (twips) on both sides.
    LRESULT AppendText(const CTextFormatInfo& format, int indent, const wchar_t* text);
    LRESULT SetIndent(int indent);
    // Replaces the selection by the text, formats it (null: as it comes) and
    // scrolls to the bottom.
    LRESULT InsertText(CHARFORMATW* format, const wchar_t* text);

    // The character format of a text format block at a screen resolution.
    static CHARFORMATW MakeCharFormat(const CTextFormatInfo& format, int pixelsPerInch);

    // Longest text an input box hands over, in characters.
    static const int kMaxInput = 999;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    int m_nInputFlag;
    CTextFormatInfo m_ownFormat;
    CTextFormatInfo m_otherFormat;
    int m_nScreenResolution;  // logical pixels per inch vertically

private:
    void OnEnterReleased();
};
