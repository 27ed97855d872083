// A property page (IPropertyPage) shown by a property frame, made from a
// dialog template in the module's resources.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>

#include "classlib/com/ComPtr.h"
#include "classlib/com/Unknown.h"

class CBasePropertyPage : public IPropertyPage, public CUnknown
{
public:
    // dialogId names the template in this module; the size is the page's
    // in dialog units, as the template gives it.
    CBasePropertyPage(const wchar_t* title, int dialogId, SIZE dialogUnits);
    ~CBasePropertyPage() override;

    COM_IUNKNOWN
    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR helpDir) override;
    STDMETHODIMP TranslateAccelerator(MSG* message) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

    // The object the page shows (the first of SetObjects); released on disconnect.
    virtual HRESULT OnConnect(IUnknown* object) { return S_OK; }
    virtual void OnDisconnect() {}
    // The dialog exists: fill the controls.
    virtual void OnActivate() {}
    virtual HRESULT OnApplyChanges() { return S_OK; }
    // Messages of the page's dialog; TRUE when handled.
    virtual INT_PTR OnReceiveMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) { return FALSE; }

    // Marks the page changed, which enables the frame's Apply button.
    void SetDirty();
    HWND Dialog() const { return m_dialog; }

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    std::wstring m_title;
    int m_dialogId;
    SIZE m_dialogUnits;
    HWND m_dialog = nullptr;
    bool m_dirty = false;
    bool m_connected = false;
    ComPtr<IPropertyPageSite> m_site;
};
