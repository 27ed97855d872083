// Hosting ActiveX controls in the class layer's windows and dialogs.
//
// A control lives in a host window of the class "ClassLib.ControlHost", which
// is its site: the host creates the control when the window is created,
// activates it in place, keeps it the size of the window, and closes and
// releases it when the window is destroyed. A program makes a host window in
// a rectangle or in place of a placeholder item of a dialog, or a dialog
// template names the class for an item whose text is the control's ProgID or
// {CLSID}:
//
//   CONTROL "FENNIKCTRL.FennikCtrlCtrl.1", 1012, "ClassLib.ControlHost", WS_TABSTOP, 7, 7, 20, 20
//
// CControlHost is the program's handle on one host window: it calls the
// control through its IDispatch and connects a table of event handlers.
//
//   m_control.CreateInPlaceOf(m_hWnd, IDC_PLACEHOLDER, L"{AD5D4D34-...}");
//   m_control.ConnectEvents(CEventHandlers().On(1, this, &CDlgFax::OnConnect));
//   CVariant result;
//   m_control.Dispatch().Call(1, &result, address, 6100L);
#pragma once

#include <windows.h>

#include "classlib/com/DispatchDriver.h"
#include "classlib/com/EventSink.h"

extern const wchar_t kControlHostClass[];

// Registers the host window class, so that dialog templates may name it; a
// program calls it once at start-up. FALSE when the class cannot be registered.
BOOL EnableControlContainer();

class CControlSite;

class CControlHost
{
public:
    CControlHost() = default;
    // Destroys the host window when this object made it.
    ~CControlHost();
    CControlHost(const CControlHost&) = delete;
    CControlHost& operator=(const CControlHost&) = delete;

    // Makes a host window with the control named by ProgID or {CLSID}. On
    // failure no window is left and the answer says why (CO_E_CLASSSTRING for
    // an unknown ProgID, REGDB_E_CLASSNOTREG, the class factory's refusal ...).
    HRESULT Create(HWND parent, const RECT& rect, UINT id, const wchar_t* progIdOrClsid,
                   DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    // The same in place of a dialog item, taking its id, rectangle,
    // visibility and tab order; the placeholder is destroyed.
    HRESULT CreateInPlaceOf(HWND dialog, int itemId, const wchar_t* progIdOrClsid);
    // Binds to a host window that a dialog template made; its answer is why
    // that host holds no control, or S_OK.
    HRESULT Attach(HWND dialog, int itemId);
    // Closes the control; destroys the host window when this object made it.
    void Destroy();

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The control's IUnknown, or null when there is none (not created, or
    // gone with its window).
    IUnknown* GetControlUnknown() const;
    // The control's IDispatch; its calls answer OLE_E_BLANK without a control.
    const CDispatchDriver& Dispatch() const;

    // Connects handlers to the control's events (its default outgoing
    // dispinterface, or eventIid); they are disconnected before the control
    // closes.
    HRESULT ConnectEvents(CEventHandlers handlers);
    HRESULT ConnectEvents(REFIID eventIid, CEventHandlers handlers);

private:
    CControlSite* Site() const;

    HWND m_hWnd = nullptr;
    bool m_owned = false;
};
