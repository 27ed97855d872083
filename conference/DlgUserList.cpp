#include "conference/DlgUserList.h"

#include "conference/ConfRecords.h"
#include "conference/DlgConfceEx.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "resources/resource.h"

CDlgUserList::CDlgUserList(CWnd* parent) : CDialog(IDD_DLGUSERLIST, parent), m_conference(false)
{
}

BOOL CDlgUserList::CreateList(CWnd* conferenceWindow, bool child)
{
    if (!Create(IDD_DLGUSERLIST, conferenceWindow))
        return FALSE;
    if (child) {
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (GetStyle() & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD);
        ::SetParent(m_hWnd, conferenceWindow->m_hWnd);
    }
    Refresh();
    return TRUE;
}

BOOL CDlgUserList::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.AttachDlgItem(m_hWnd, IDC_USERLIST_LIST);
    return TRUE;
}

bool CDlgUserList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_USERLIST_LIST && HIWORD(wParam) == LBN_DBLCLK) {
            int row = static_cast<int>(::SendMessageW(m_list, LB_GETCURSEL, 0, 0));
            CStringW id = GetUserId(row);
            if (!id.IsEmpty() && g_pConfceDlg != nullptr)
                g_pConfceDlg->InviteUser(id);
            result = 0;
            return true;
        }
        break;
    }
    return CDialog::OnMessage(message, wParam, lParam, result);
}

void CDlgUserList::OnCancel()
{
    ShowWindow(SW_HIDE);
}

void CDlgUserList::Layout()
{
    if (m_list.m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    ::MoveWindow(m_list, 0, 0, client.Width(), client.Height(), TRUE);
}

void CDlgUserList::Refresh()
{
    m_rows.clear();
    for (int i = 0; i < g_mngrLoggedInUserList.GetCount(); ++i) {
        const CLoggedInUserInfo* user = g_mngrLoggedInUserList.GetAt(i);
        if (user == nullptr || SameIdIgnoringCase(user->userId, g_strConfUserId))
            continue;
        m_rows.push_back(Row{CStringW(user->userId), user->room});
    }
    Show();
}

void CDlgUserList::AddUser(const wchar_t* userId)
{
    if (FindRow(userId) >= 0 || SameIdIgnoringCase(userId, g_strConfUserId))
        return;
    const CLoggedInUserInfo* user = g_mngrLoggedInUserList.FindById(userId);
    m_rows.push_back(Row{CStringW(userId), user != nullptr ? user->room : 0});
    Show();
}

void CDlgUserList::RemoveUser(const wchar_t* userId)
{
    int row = FindRow(userId);
    if (row < 0)
        return;
    m_rows.erase(m_rows.begin() + row);
    Show();
}

void CDlgUserList::MarkRoom(const wchar_t* userId, int room)
{
    int row = FindRow(userId);
    if (row < 0)
        return;
    m_rows[static_cast<size_t>(row)].room = room;
    Show();
}

void CDlgUserList::UnmarkRoom(const wchar_t* userId)
{
    MarkRoom(userId, 0);
}

void CDlgUserList::Clear()
{
    m_rows.clear();
    Show();
}

int CDlgUserList::GetCount() const
{
    return static_cast<int>(m_rows.size());
}

CStringW CDlgUserList::GetUserId(int row) const
{
    if (row < 0 || row >= GetCount())
        return CStringW();
    return m_rows[static_cast<size_t>(row)].id;
}

int CDlgUserList::FindRow(const wchar_t* userId) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (SameIdIgnoringCase(m_rows[i].id, userId))
            return static_cast<int>(i);
    return -1;
}

void CDlgUserList::Show()
{
    if (m_list.m_hWnd == nullptr)
        return;
    ::SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
    for (const Row& row : m_rows) {
        const CLoggedInUserInfo* user = g_mngrLoggedInUserList.FindById(row.id);
        CStringW text;
        text.Format(L"%s%s", row.room != 0 ? L"* " : L"  ",
                    user != nullptr && user->name[0] != L'\0' ? user->name : static_cast<const wchar_t*>(row.id));
        ::SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const wchar_t*>(text)));
    }
}
