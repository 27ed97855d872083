// The chat window of a conference: the lines of the meeting, newest last.
#pragma once

#include "classlib/String.h"
#include "classlib/window/Controls.h"
#include "classlib/window/Dialog.h"

class CDlgChat : public CDialog
{
public:
    explicit CDlgChat(CWnd* parent);

    // A child of the conference window.
    BOOL CreateChat(CWnd* conferenceWindow);
    void AddLine(const wchar_t* line);
    CStringW GetText() const;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CEdit m_lines;
};
