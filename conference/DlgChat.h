// The chat of a meeting: a skinned child of the conference window with a
// read-only chat box, an input box and the font and colour buttons. What the
// user enters is shown here and, in a meeting room, sent to the room as a
// chat record on relay channel 4; records from the room are shown with their
// sender's name and format.
//
// Records arrive on the relay's receive thread. OnChatPacket copies each one
// (at most a record buffer) and posts it to the dialog's window; looking the
// sender up and appending happen on the UI thread. The window handle the
// callback posts to is kept under a lock, and cleared before the dialog
// unregisters the callback, so a record never reaches a dialog that is gone.
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "conference/ChatPacket.h"
#include "foundation/RichEditText.h"
#include "foundation/library/controlslib/BtnSkin.h"
#include "foundation/library/controlslib/DlgSkin.h"

// Posted to the chat dialog with one received record (lParam: the record,
// owned by the message).
const UINT WM_CHAT_RECORD = WM_USER + 171;

enum
{
    IDC_CHAT_FONT = 4096,
    IDC_CHAT_COLOUR = 4097,
    IDC_CHAT_BOX = 4098,
    IDC_CHAT_INPUT = 4099,
};

class CDlgChat : public CDlgSkin, public CChatTextTarget
{
public:
    explicit CDlgChat(CWnd* parent);
    ~CDlgChat() override;

    // Creates the dialog as a child of the conference window.
    BOOL CreateChat(CWnd* conferenceWindow);

    // A line the user entered: shown here and sent to the room.
    void SendChatText(const wchar_t* text, int length) override;
    // A notice of the conference window, under the user's own name.
    void AppendNotice(const wchar_t* text);
    // A received record (UI thread): senderId is the relay's sender.
    void OnChatReceived(const wchar_t* senderId, const void* data, unsigned length);

    // The receive callback of relay channel 4 (relay's receive thread).
    static int __stdcall OnChatPacket(const char* senderId, const void* data, unsigned short length);

    // The font and colour chosen by the font and colour buttons: the own
    // format of both boxes.
    void SetChatFont(const LOGFONTW& font);
    void SetChatColour(COLORREF colour);

    CStringW GetText() const;
    CRichEditText& GetChatBox() { return m_chatBox; }
    CRichEditText& GetInputBox() { return m_inputBox; }
    const CTextFormatInfo& GetSystemFormat() const { return m_systemFormat; }

    // Where the boxes and buttons go in a client area of cx by cy.
    struct Layout {
        POINT font, colour;
        RECT chatBox, inputBox;
    };
    static Layout LayoutFor(int uiType, int cx, int cy);

protected:
    // The meeting room the user is in, 0 when none (the room manager's).
    virtual int CurrentRoom() const;

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    int OnCreate();
    void OnDestroy();
    void OnSize(int cx, int cy);
    void OnFontButton();
    void OnColourButton();
    void AppendSpeaker(const wchar_t* name);
    void AppendLineBreak();

    CBtnSkin* m_fontButton;
    CBtnSkin* m_colourButton;
    CRichEditText m_chatBox;
    CRichEditText m_inputBox;
    CTextFormatInfo m_systemFormat;
    COLORREF m_customColours[16];
};
