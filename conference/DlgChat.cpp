#include "conference/DlgChat.h"

#include "resources/resource.h"

CDlgChat::CDlgChat(CWnd* parent) : CDialog(IDD_DLGCHAT, parent)
{
}

BOOL CDlgChat::CreateChat(CWnd* conferenceWindow)
{
    return Create(IDD_DLGCHAT, conferenceWindow);
}

BOOL CDlgChat::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_lines.AttachDlgItem(m_hWnd, IDC_CHAT_LINES);
    return TRUE;
}

bool CDlgChat::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_SIZE && m_lines.m_hWnd != nullptr) {
        CRect client;
        GetClientRect(&client);
        ::MoveWindow(m_lines, 0, 0, client.Width(), client.Height(), TRUE);
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

void CDlgChat::AddLine(const wchar_t* line)
{
    if (m_lines.m_hWnd == nullptr || line == nullptr)
        return;
    int end = ::GetWindowTextLengthW(m_lines);
    ::SendMessageW(m_lines, EM_SETSEL, end, end);
    CStringW text(line);
    text += L"\r\n";
    ::SendMessageW(m_lines, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(text)));
}

CStringW CDlgChat::GetText() const
{
    return m_lines.GetWindowText();
}
