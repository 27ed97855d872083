#include "classlib/window/Dialog.h"

#include "classlib/window/WinApp.h"

namespace {

struct ModalSearch
{
    HWND owner;
    int ended;
};

bool OwnedBy(HWND window, HWND owner)
{
    for (HWND above = ::GetWindow(window, GW_OWNER); above != nullptr; above = ::GetWindow(above, GW_OWNER))
        if (above == owner)
            return true;
    return false;
}

BOOL CALLBACK EndModalDialog(HWND window, LPARAM parameter)
{
    ModalSearch& search = *reinterpret_cast<ModalSearch*>(parameter);
    wchar_t name[16] = {};
    // A dialog box's class, shown or not yet (a modal dialog shows once its
    // loop first waits); a modeless dialog of this layer is no modal one.
    if (::GetClassNameW(window, name, 16) == 0 || lstrcmpW(name, L"#32770") != 0 || !OwnedBy(window, search.owner))
        return TRUE;
    if (const CDialog* dialog = dynamic_cast<const CDialog*>(CWnd::FromHandlePermanent(window)))
        if (!dialog->IsModal())
            return TRUE;
    // Cancelled as by its Cancel button (or Escape): a dialog ends with the
    // answer its caller takes for a cancel (a file dialog's FALSE), where
    // EndDialog's code would be taken for a choice.
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, IDCANCEL)));
    ++search.ended;
    return TRUE;
}

}  // namespace

int EndModalDialogsOf(HWND owner)
{
    if (owner == nullptr)
        return 0;
    ModalSearch search = {owner, 0};
    ::EnumThreadWindows(::GetCurrentThreadId(), &EndModalDialog, reinterpret_cast<LPARAM>(&search));
    return search.ended;
}

HINSTANCE CDialog::TemplateModule() const
{
    return m_templateModule != nullptr ? m_templateModule : CWinApp::GetResourceHandle();
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd != nullptr)
        return -1;
    m_modal = true;
    HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    BeginCreate();
    INT_PTR result = DialogBoxParamW(TemplateModule(), MAKEINTRESOURCEW(m_templateId),
                                     parent, DialogProc, 0);
    EndCreate();
    m_modal = false;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    if (m_hWnd != nullptr)
        return FALSE;
    m_templateId = templateId;
    m_pParentWnd = parent;
    m_modal = false;
    BeginCreate();
    HWND window = CreateDialogParamW(TemplateModule(), MAKEINTRESOURCEW(templateId),
                                     parent != nullptr ? parent->m_hWnd : nullptr, DialogProc, 0);
    EndCreate();
    return window != nullptr;
}

void CDialog::EndDialog(int result)
{
    if (m_hWnd == nullptr)
        return;
    if (m_modal)
        ::EndDialog(m_hWnd, result);
    else
        DestroyWindow();
}

BOOL CDialog::OnInitDialog()
{
    DoDataExchange();
    return TRUE;
}

void CDialog::OnOK()
{
    DoDataExchange();
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

bool CDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_INITDIALOG:
        result = OnInitDialog();
        return true;
    case WM_COMMAND:
        // Buttons, Enter and Escape; a notification other than a click is not a command.
        if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                result = 0;
                return true;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                result = 0;
                return true;
            }
        }
        break;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}
