#include "classlib/window/Dialog.h"

#include "classlib/window/WinApp.h"

namespace {

struct ModalSearch
{
    HWND owner;  // EndModalDialogsOf: the owner; EndUnownedModalDialogs: the window kept
    int ended;
};

bool OwnedBy(HWND window, HWND owner)
{
    for (HWND above = ::GetWindow(window, GW_OWNER); above != nullptr; above = ::GetWindow(above, GW_OWNER))
        if (above == owner)
            return true;
    return false;
}

// A dialog box's class, shown or not yet (a modal dialog shows once its loop
// first waits); a modeless dialog of this layer is no modal one. A dialog
// of another module's class layer is taken for modal.
bool IsModalDialog(HWND window)
{
    wchar_t name[16] = {};
    if (::GetClassNameW(window, name, 16) == 0 || lstrcmpW(name, L"#32770") != 0)
        return false;
    if (const CDialog* dialog = dynamic_cast<const CDialog*>(CWnd::FromHandlePermanent(window)))
        return dialog->IsModal();
    return true;
}

// Cancelled as by its Cancel button (or Escape): a dialog ends with the
// answer its caller takes for a cancel (a file dialog's FALSE), where
// EndDialog's code would be taken for a choice.
void Cancel(HWND window)
{
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, IDCANCEL)));
}

BOOL CALLBACK EndModalDialog(HWND window, LPARAM parameter)
{
    ModalSearch& search = *reinterpret_cast<ModalSearch*>(parameter);
    if (!OwnedBy(window, search.owner) || !IsModalDialog(window))
        return TRUE;
    Cancel(window);
    ++search.ended;
    return TRUE;
}

BOOL CALLBACK EndUnownedModalDialog(HWND window, LPARAM parameter)
{
    ModalSearch& search = *reinterpret_cast<ModalSearch*>(parameter);
    if (window == search.owner || ::GetWindow(window, GW_OWNER) != nullptr || !IsModalDialog(window))
        return TRUE;
    search.ended += EndModalDialogsOf(window);
    Cancel(window);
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

int EndUnownedModalDialogs(HWND keep)
{
    ModalSearch search = {keep, 0};
    ::EnumThreadWindows(::GetCurrentThreadId(), &EndUnownedModalDialog, reinterpret_cast<LPARAM>(&search));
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
