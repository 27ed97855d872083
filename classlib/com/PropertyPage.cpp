/*
 * Presents one property page as a modeless dialog inside the frame's window and carries edits back
 * to the object it shows. Activate creates the dialog, and DialogProc hands its later messages to
 * OnReceiveMessage. SetObjects tracks the connection apart from the dialog, so either may come
 * first. SetDirty reports a change to the site, and Apply passes it to OnApplyChanges.
 */
#include "classlib/com/PropertyPage.h"

#include <olectl.h>

#include <string.h>

CBasePropertyPage::CBasePropertyPage(const wchar_t* title, int dialogId, SIZE dialogUnits)
    : m_title(title), m_dialogId(dialogId), m_dialogUnits(dialogUnits)
{
}

CBasePropertyPage::~CBasePropertyPage()
{
    if (m_dialog != nullptr)
        DestroyWindow(m_dialog);
}

HRESULT CBasePropertyPage::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IPropertyPage)
        return GiveInterface(static_cast<IPropertyPage*>(this), object);
    return E_NOINTERFACE;
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* site)
{
    // A second site is refused while one is held; passing null clears the held one, after which a
    // new one is accepted.
    if (site != nullptr && m_site)
        return E_UNEXPECTED;
    m_site = site;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL)
{
    if (rect == nullptr)
        return E_POINTER;
    if (m_dialog != nullptr)
        return E_UNEXPECTED;
    // The this pointer travels as the lParam of WM_INITDIALOG, which arrives before this call
    // returns, so m_dialog is still null at that moment.
    m_dialog = CreateDialogParamW(ThisModule(), MAKEINTRESOURCEW(m_dialogId), parent, &DialogProc,
                                  reinterpret_cast<LPARAM>(this));
    if (m_dialog == nullptr)
        return HRESULT_FROM_WIN32(GetLastError());
    OnActivate();
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate()
{
    if (m_dialog == nullptr)
        return E_UNEXPECTED;
    DestroyWindow(m_dialog);
    m_dialog = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    // The size includes the terminator. The caller frees the title with CoTaskMemFree, hence the
    // COM allocator.
    size_t bytes = (m_title.size() + 1) * sizeof(wchar_t);
    auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (title == nullptr)
        return E_OUTOFMEMORY;
    memcpy(title, m_title.c_str(), bytes);
    LONG units = GetDialogBaseUnits();
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title;
    // Base units are four dialog units wide and eight high: with a base of 8 by 16 pixels, a 200
    // by 100 page becomes 400 by 200.
    info->size.cx = MulDiv(m_dialogUnits.cx, LOWORD(units), 4);
    info->size.cy = MulDiv(m_dialogUnits.cy, HIWORD(units), 8);
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects)
{
    if (count == 0) {
        if (m_connected)
            OnDisconnect();
        m_connected = false;
        return S_OK;
    }
    if (objects == nullptr)
        return E_POINTER;
    if (m_connected)
        OnDisconnect();
    // If the connect fails, m_connected stays false, so Apply refuses and OnDisconnect is not
    // called for that object.
    HRESULT hr = OnConnect(objects[0]);
    m_connected = SUCCEEDED(hr);
    return hr;
}

STDMETHODIMP CBasePropertyPage::Show(UINT command)
{
    if (m_dialog == nullptr)
        return E_UNEXPECTED;
    if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE)
        return E_INVALIDARG;
    ShowWindow(m_dialog, command);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT rect)
{
    if (rect == nullptr)
        return E_POINTER;
    if (m_dialog == nullptr)
        return E_UNEXPECTED;
    MoveWindow(m_dialog, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty()
{
    return m_dirty ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePropertyPage::Apply()
{
    if (!m_connected)
        return E_UNEXPECTED;
    if (!m_dirty)
        return S_OK;
    HRESULT hr = OnApplyChanges();
    // A failed apply leaves the page dirty, so the next Apply tries again.
    if (SUCCEEDED(hr))
        m_dirty = false;
    return hr;
}

STDMETHODIMP CBasePropertyPage::Help(LPCOLESTR)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePropertyPage::TranslateAccelerator(MSG*)
{
    return S_FALSE;
}

void CBasePropertyPage::SetDirty()
{
    m_dirty = true;
    if (m_site)
        m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages sent before WM_INITDIALOG find no page stored yet and get the default handling.
    if (page == nullptr)
        return FALSE;
    return page->OnReceiveMessage(dialog, message, wParam, lParam);
}
