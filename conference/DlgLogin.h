// The login name dialog: asks for the name the user logs in with and shows
// the user identifier it makes, the group followed by the name in
// parentheses. With automatic login on it confirms itself after two seconds.
#pragma once

#include "classlib/String.h"
#include "classlib/window/Controls.h"
#include "classlib/window/Dialog.h"

class CDlgLogin : public CDialog
{
public:
    explicit CDlgLogin(CWnd* parent = nullptr);

    // The name entered; valid once the dialog ended with IDOK.
    const CStringW& GetName() const { return m_name; }

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Timer 1: the automatic confirmation.
    static const UINT_PTR kAutoLoginTimer = 1;
    static const UINT kAutoLoginDelayMs = 2000;
    static const UINT kNameLimitChars = 10;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void ReadName();
    void ShowPreview();
    void OnAutoLoginClicked();
    void OnTimer(UINT_PTR id);
    void ShowRefusal(UINT textId);

    CStringW m_name;
    CEdit m_nameEdit;
    CStatic m_preview;
    CButton m_autoLogin;
};
