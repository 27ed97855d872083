/*
 * Hosts an ActiveX control or plain automation object inside an ordinary child window whose title
 * names the class to create. The window procedure builds a site object at WM_CREATE and stores it
 * in a window property; the site creates the control, activates it in place and answers its
 * callbacks about window, frame and ambient properties. The host wrapper keeps just a window
 * handle and looks the site up again on each call, so a host destroyed by its dialog reads as
 * empty. Control and site refer to each other, so the control must be closed, at WM_DESTROY at the
 * latest, before the window drops its reference to the site at WM_NCDESTROY.
 */
#include "classlib/com/ControlHost.h"

#include <olectl.h>

#include <new>
#include <string>

#include "classlib/com/ComPtr.h"
#include "classlib/com/Dispatch.h"
#include "classlib/com/Unknown.h"

const wchar_t kControlHostClass[] = L"ClassLib.ControlHost";

namespace {

const wchar_t kSiteProperty[] = L"ClassLib.ControlSite";
const LONG kHimetricPerInch = 2540;

// HIMETRIC from pixels of the screen, and back.
LONG PixelsToHimetric(LONG pixels, int pixelsPerInch)
{
    // MulDiv multiplies in 64 bits and rounds to the nearest unit: 200 pixels at 96 per inch give
    // 200 * 2540 / 96 = 5291.67, so 5292.
    return MulDiv(pixels, kHimetricPerInch, pixelsPerInch);
}

LONG HimetricToPixels(LONG himetric, int pixelsPerInch)
{
    // The rounding makes the round trip stable at usual resolutions: 5292 at 96 pixels per inch
    // gives 200.01, so 200 again.
    return MulDiv(himetric, pixelsPerInch, kHimetricPerInch);
}

void ScreenPixelsPerInch(int* x, int* y)
{
    HDC screen = GetDC(nullptr);
    *x = GetDeviceCaps(screen, LOGPIXELSX);
    *y = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
}

// The frame the control sees while in place: the host's top-level window.
// It offers no tool space and no menus; a UI-active control is remembered.
class CControlFrame : public IOleInPlaceFrame, public CUnknown
{
public:
    explicit CControlFrame(HWND host) : m_host(host) {}

    COM_IUNKNOWN
    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (window == nullptr)
            return E_POINTER;
        *window = GetAncestor(m_host, GA_ROOT);
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // With no tool space offered, a control that wants toolbars around the frame has to do without
    // them; SetBorderSpace still succeeds, so activation is not held up by it.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR) override
    {
        // A null pointer, passed when a control gives up UI activation, clears the reference held
        // here.
        m_active = active;
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow ||
            iid == IID_IOleInPlaceFrame)
            return GiveInterface(static_cast<IOleInPlaceFrame*>(this), object);
        return E_NOINTERFACE;
    }

private:
    HWND m_host;
    ComPtr<IOleInPlaceActiveObject> m_active;
};

}  // namespace

// The site of one control: owned by its host window (one reference, dropped
// at WM_NCDESTROY), reached through the window property kSiteProperty.
class CControlSite : public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleControlSite,
                     public CDispatchByIdOnly,
                     public CUnknown
{
public:
    explicit CControlSite(HWND host) : m_host(host) {}

    // Creates the control and activates it in place; the answer is kept.
    HRESULT CreateControl(const wchar_t* progIdOrClsid);
    // Disconnects the events, deactivates and closes the control, releases it.
    void CloseControl();
    void Resize();
    HRESULT CreateResult() const { return m_createResult; }
    IUnknown* Control() const { return m_control; }
    const CDispatchDriver& Dispatch() const { return m_dispatch; }
    CEventConnection& Events() { return m_events; }
    HWND ControlWindow() const;

    COM_IUNKNOWN

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override
    {
        if (container != nullptr)
            *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (window == nullptr)
            return E_POINTER;
        *window = m_host;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override;
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT position) override;

    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** control) override
    {
        if (control != nullptr)
            *control = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
    STDMETHODIMP TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    STDMETHODIMP OnFocus(BOOL) override { return S_OK; }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

    // IDispatch: the ambient properties.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    HWND m_host;
    // Reads OLE_E_BLANK until CreateControl has run, so an untouched site never looks like a
    // success.
    HRESULT m_createResult = OLE_E_BLANK;
    ComPtr<IUnknown> m_control;
    ComPtr<IOleObject> m_object;
    // Set only after in-place activation has succeeded. Resize, OnPosRectChange and ControlWindow
    // test it and do nothing while it is empty, which covers calls the control makes during its
    // own activation.
    ComPtr<IOleInPlaceObject> m_inPlace;
    CDispatchDriver m_dispatch;
    CEventConnection m_events;
};

// Several bases derive from IUnknown, so each answer casts to one named base first. IUnknown goes
// through IOleClientSite every time, because COM compares IUnknown pointers to decide whether two
// interfaces belong to the same object.
HRESULT CControlSite::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        return GiveInterface(static_cast<IOleClientSite*>(this), object);
    if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
        return GiveInterface(static_cast<IOleInPlaceSite*>(this), object);
    if (iid == IID_IOleControlSite)
        return GiveInterface(static_cast<IOleControlSite*>(this), object);
    if (iid == IID_IDispatch)
        return GiveInterface(static_cast<IDispatch*>(this), object);
    return E_NOINTERFACE;
}

// Runs the embedding sequence in the order OLE controls expect: status bits, site, fresh state,
// extent, activation. The first failing step that sets hr skips the later ones, and CloseControl
// then undoes whatever was reached. An object without IOleObject skips the whole sequence and
// still counts as success.
HRESULT CControlSite::CreateControl(const wchar_t* progIdOrClsid)
{
    CLSID clsid;
    HRESULT hr = ClassFromText(progIdOrClsid, &clsid);
    ComPtr<IUnknown> control;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                              control.AsOut());
    if (FAILED(hr))
        return m_createResult = hr;
    m_control = control;
    // An automation object without OLE embedding is kept for its IDispatch.
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, m_object.AsOut()))) {
        DWORD misc = 0;
        // OLE_S_USEREG means the object leaves its status bits to the registry, so they are read
        // from the class registration instead.
        if (m_object->GetMiscStatus(DVASPECT_CONTENT, &misc) == OLE_S_USEREG)
            OleRegGetMiscStatus(clsid, DVASPECT_CONTENT, &misc);
        IOleClientSite* site = this;
        // A control with this bit reads ambient properties while it initialises, so it gets its
        // site before InitNew; the others get it afterwards.
        if (misc & OLEMISC_SETCLIENTSITEFIRST)
            hr = m_object->SetClientSite(site);
        ComPtr<IPersistStreamInit> stream;
        ComPtr<IPersistPropertyBag> bag;
        // Only one persistence interface is initialised: the property bag is tried only when the
        // control has no IPersistStreamInit. If the stream's InitNew fails, the bag is not tried
        // as a fallback and creation fails.
        if (SUCCEEDED(hr) && SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, stream.AsOut())))
            hr = stream->InitNew();
        else if (SUCCEEDED(hr) && SUCCEEDED(control->QueryInterface(IID_IPersistPropertyBag, bag.AsOut())))
            hr = bag->InitNew();
        if (SUCCEEDED(hr) && !(misc & OLEMISC_SETCLIENTSITEFIRST))
            hr = m_object->SetClientSite(site);
        RECT client;
        GetClientRect(m_host, &client);
        int perInchX = 96, perInchY = 96;
        ScreenPixelsPerInch(&perInchX, &perInchY);
        SIZEL extent = {PixelsToHimetric(client.right - client.left, perInchX),
                        PixelsToHimetric(client.bottom - client.top, perInchY)};
        // The result is ignored on purpose of the flow: a control that refuses the size is still
        // activated, with the client rectangle passed to DoVerb.
        if (SUCCEEDED(hr))
            m_object->SetExtent(DVASPECT_CONTENT, &extent);
        // The control calls back into this site during the call, among others for
        // GetWindowContext, so the host window and the site must already be usable here.
        if (SUCCEEDED(hr))
            hr = m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, m_host, &client);
        if (SUCCEEDED(hr))
            control->QueryInterface(IID_IOleInPlaceObject, m_inPlace.AsOut());
    }
    ComPtr<IDispatch> dispatch;
    // Reached with or without OLE embedding. A control lacking IDispatch is still a success; its
    // driver just stays unattached.
    if (SUCCEEDED(hr) && SUCCEEDED(control->QueryInterface(IID_IDispatch, dispatch.AsOut())))
        m_dispatch.Attach(dispatch);
    if (FAILED(hr))
        CloseControl();
    return m_createResult = hr;
}

// Runs after a failed or partial CreateControl, from CControlHost::Destroy for an attached host,
// and at WM_DESTROY, possibly more than once for the same site; the checks on the pointers let it
// skip what was never obtained or is already gone.
void CControlSite::CloseControl()
{
    // Events go first, so that the control's shutdown does not call handlers whose owner may be
    // closing too.
    m_events.Disconnect();
    m_dispatch.ReleaseDispatch();
    if (m_inPlace) {
        m_inPlace->InPlaceDeactivate();
        m_inPlace.Reset();
    }
    if (m_object) {
        // The local takes over the pointer and keeps the object referenced through both calls.
        // Clearing the client site afterwards makes the control drop its reference to this site;
        // otherwise the two would keep each other alive.
        ComPtr<IOleObject> object(std::move(m_object));
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
    }
    m_control.Reset();
}

HWND CControlSite::ControlWindow() const
{
    // Stays null when the control is not active or its GetWindow fails without writing, and
    // callers take null as no window.
    HWND window = nullptr;
    if (m_inPlace)
        m_inPlace->GetWindow(&window);
    return window;
}

void CControlSite::Resize()
{
    if (!m_inPlace)
        return;
    RECT client;
    GetClientRect(m_host, &client);
    // Position and clip are the same rectangle, so the control always fills the host's client
    // area.
    m_inPlace->SetObjectRects(&client, &client);
}

// Called by the control while it activates. Every output pointer is required. Each call makes a
// new frame object, whose reference passes to the control; the frame pointer is nulled beforehand
// so that running out of memory leaves no stray value behind.
STDMETHODIMP CControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                            LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo)
{
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || frameInfo == nullptr)
        return E_POINTER;
    *frame = nullptr;
    // The frame is the document window as well.
    *document = nullptr;
    auto* created = new (std::nothrow) CControlFrame(m_host);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    GiveInterface(static_cast<IOleInPlaceFrame*>(created), reinterpret_cast<void**>(frame));
    GetClientRect(m_host, position);
    *clip = *position;
    frameInfo->fMDIApp = FALSE;
    // Same window that CControlFrame::GetWindow reports, so both ways of asking for the frame
    // agree.
    frameInfo->hwndFrame = GetAncestor(m_host, GA_ROOT);
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP CControlSite::OnPosRectChange(LPCRECT position)
{
    if (position == nullptr)
        return E_POINTER;
    // The requested rectangle is granted as it is, but the host window keeps its own size, so the
    // next WM_SIZE fits the control to the client area again.
    if (m_inPlace)
        m_inPlace->SetObjectRects(position, position);
    return S_OK;
}

// Container units are screen pixels. Only the direction flags are looked at, so positions and
// sizes convert alike; with neither direction set the answer is E_INVALIDARG. At 96 pixels per
// inch, 1270 HIMETRIC become 48.0.
STDMETHODIMP CControlSite::TransformCoords(POINTL* himetric, POINTF* container, DWORD flags)
{
    if (himetric == nullptr || container == nullptr)
        return E_POINTER;
    int perInchX = 96, perInchY = 96;
    ScreenPixelsPerInch(&perInchX, &perInchY);
    if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
        container->x = static_cast<float>(HimetricToPixels(himetric->x, perInchX));
        container->y = static_cast<float>(HimetricToPixels(himetric->y, perInchY));
        return S_OK;
    }
    if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
        // The cast drops the fraction before converting, so 10.9 pixels count as 10.
        himetric->x = PixelsToHimetric(static_cast<LONG>(container->x), perInchX);
        himetric->y = PixelsToHimetric(static_cast<LONG>(container->y), perInchY);
        return S_OK;
    }
    return E_INVALIDARG;
}

// Serves property reads only; writes, method calls and unknown ids get DISP_E_MEMBERNOTFOUND, on
// which a control falls back to its own default.
STDMETHODIMP CControlSite::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                  UINT*)
{
    if (!(flags & DISPATCH_PROPERTYGET) || result == nullptr)
        return DISP_E_MEMBERNOTFOUND;
    // The result is a pure output, so it is initialised rather than cleared: clearing could free
    // whatever an uninitialised VARIANT happens to hold.
    VariantInit(result);
    switch (id) {
    case DISPID_AMBIENT_USERMODE:
        result->vt = VT_BOOL;
        // User mode true tells the control that it is running, not being laid out in a designer.
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_MESSAGEREFLECT:
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;
        return S_OK;
    case DISPID_AMBIENT_LOCALEID:
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(GetThreadLocale());
        return S_OK;
    case DISPID_AMBIENT_BACKCOLOR:
        result->vt = VT_I4;
        // The high bit marks the low part as a system colour index: COLOR_BTNFACE is 15, which
        // gives 0x8000000F.
        result->lVal = static_cast<LONG>(0x80000000 | COLOR_BTNFACE);   // OLE_COLOR of a system colour
        return S_OK;
    case DISPID_AMBIENT_FORECOLOR:
        result->vt = VT_I4;
        result->lVal = static_cast<LONG>(0x80000000 | COLOR_BTNTEXT);
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

namespace {

CControlSite* SiteOf(HWND host)
{
    // Null for a null window as well as for a window that carries no site, so callers need a
    // single check.
    return host != nullptr ? static_cast<CControlSite*>(GetPropW(host, kSiteProperty)) : nullptr;
}

// Ties the site's lifetime to the window's. Messages that arrive before WM_CREATE or after
// WM_NCDESTROY find no site and are handled without one.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto* site = new (std::nothrow) CControlSite(window);
        if (site == nullptr)
            return -1;
        // This is the window's own reference, released at WM_NCDESTROY. The property is set before
        // CreateControl so that messages sent to the host while the control activates can already
        // find the site.
        site->RefAdd();
        SetPropW(window, kSiteProperty, site);
        // The title is already in place, since WM_NCCREATE went to DefWindowProcW, which stores
        // it. This is how a dialog template can name its control: the caption is the ProgID or
        // CLSID text.
        int length = GetWindowTextLengthW(window);
        // The extra character is room for the terminator that GetWindowTextW writes; the resize
        // below removes it again. It also keeps &name[0] valid for an empty title.
        std::wstring name(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(window, &name[0], length + 1);
        name.resize(static_cast<size_t>(length));
        // A control that cannot be made leaves an empty host: a dialog still
        // opens, and its code reads why.
        site->CreateControl(name.c_str());
        return 0;
    }
    case WM_SIZE:
        if (CControlSite* site = SiteOf(window))
            site->Resize();
        return 0;
    case WM_SETFOCUS:
        if (CControlSite* site = SiteOf(window)) {
            // The host is only a shell, so focus moves on to the control's window; without one it
            // stays on the host.
            if (HWND control = site->ControlWindow())
                SetFocus(control);
        }
        return 0;
    case WM_DESTROY:
        // Child windows still exist at WM_DESTROY, so the control can deactivate and destroy its
        // own window in order. By WM_NCDESTROY they are gone.
        if (CControlSite* site = SiteOf(window))
            site->CloseControl();
        return 0;
    case WM_NCDESTROY:
        if (CControlSite* site = SiteOf(window)) {
            // The property goes before the reference, so SiteOf cannot hand out a site that the
            // release may have deleted.
            RemovePropW(window, kSiteProperty);
            site->RefRelease();
        }
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

// Must have succeeded before a dialog whose template names the host class is created, or that
// dialog's creation fails. Repeated calls are harmless, as an existing class counts as success.
BOOL EnableControlContainer()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // Global, so that dialog templates of any module of the program find it.
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = &HostWindowProc;
    windowClass.hInstance = ThisModule();
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = kControlHostClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

CControlHost::~CControlHost()
{
    Destroy();
}

CControlSite* CControlHost::Site() const
{
    // A parent dialog may destroy the host window without telling this object, so the stored
    // handle is checked before use.
    return m_hWnd != nullptr && IsWindow(m_hWnd) ? SiteOf(m_hWnd) : nullptr;
}

// CreateWindowExW returns only after WM_CREATE has tried to make the control, so the outcome can
// be read from the site straight away. On failure the window is destroyed and this object stays
// empty, since Destroy has already let go of any earlier host.
HRESULT CControlHost::Create(HWND parent, const RECT& rect, UINT id, const wchar_t* progIdOrClsid, DWORD style)
{
    Destroy();
    if (progIdOrClsid == nullptr)
        return E_POINTER;
    if (!EnableControlContainer())
        return HRESULT_FROM_WIN32(GetLastError());
    HWND window = CreateWindowExW(0, kControlHostClass, progIdOrClsid, style | WS_CHILD, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ThisModule(), nullptr);
    if (window == nullptr)
        return HRESULT_FROM_WIN32(GetLastError());
    CControlSite* site = SiteOf(window);
    // The result is copied out because DestroyWindow below releases the site.
    HRESULT hr = site != nullptr ? site->CreateResult() : E_FAIL;
    if (FAILED(hr)) {
        DestroyWindow(window);
        return hr;
    }
    m_hWnd = window;
    m_owned = true;
    return S_OK;
}

// Swaps a dialog item for a host with the same id, rectangle and tab position. The placeholder is
// destroyed only after the control exists, so a failure leaves the dialog as it was.
HRESULT CControlHost::CreateInPlaceOf(HWND dialog, int itemId, const wchar_t* progIdOrClsid)
{
    HWND placeholder = GetDlgItem(dialog, itemId);
    if (placeholder == nullptr)
        return HRESULT_FROM_WIN32(ERROR_CONTROL_ID_NOT_FOUND);
    RECT rect;
    GetWindowRect(placeholder, &rect);
    // The rectangle is passed as two points, from screen to dialog client coordinates, which is
    // what a child window is positioned by.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    // Only these bits carry over; the rest of the style belongs to the placeholder's own window
    // class.
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(placeholder, GWL_STYLE)) &
                  (WS_VISIBLE | WS_DISABLED | WS_TABSTOP | WS_GROUP);
    HRESULT hr = Create(dialog, rect, static_cast<UINT>(itemId), progIdOrClsid, WS_CHILD | style);
    if (FAILED(hr))
        return hr;
    // The host takes the placeholder's place in the tab order.
    SetWindowPos(m_hWnd, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(placeholder);
    return S_OK;
}

// Binds to a host that a dialog template created. An absent item and an item that is not a host
// give the same error. Unlike Create, a failed control leaves this object attached to the empty
// host, and the return value is the stored creation error.
HRESULT CControlHost::Attach(HWND dialog, int itemId)
{
    Destroy();
    HWND window = GetDlgItem(dialog, itemId);
    CControlSite* site = SiteOf(window);
    if (site == nullptr)
        return HRESULT_FROM_WIN32(ERROR_CONTROL_ID_NOT_FOUND);
    m_hWnd = window;
    m_owned = false;
    return site->CreateResult();
}

void CControlHost::Destroy()
{
    // The members are cleared before anything is torn down: DestroyWindow sends its messages
    // synchronously, and a handler that calls back into this object then finds it empty.
    HWND window = m_hWnd;
    bool owned = m_owned;
    m_hWnd = nullptr;
    m_owned = false;
    if (window == nullptr || !IsWindow(window))
        return;
    // A host made by Create is destroyed with its window. An attached one belongs to its dialog,
    // so only the control is closed and the empty window remains.
    if (owned) {
        DestroyWindow(window);
    } else if (CControlSite* site = SiteOf(window)) {
        site->CloseControl();
    }
}

IUnknown* CControlHost::GetControlUnknown() const
{
    CControlSite* site = Site();
    // The pointer is borrowed from the site: a caller that keeps it beyond the control's closing
    // needs its own reference.
    return site != nullptr ? site->Control() : nullptr;
}

const CDispatchDriver& CControlHost::Dispatch() const
{
    // The shared empty driver gives the returned reference something to refer to when there is no
    // site. Otherwise the reference points into the site, so it must not be kept past the host
    // window's destruction.
    static const CDispatchDriver none;
    CControlSite* site = Site();
    return site != nullptr ? site->Dispatch() : none;
}

// Needs a live control: with no host, or a host whose control failed or was closed, the answer is
// OLE_E_BLANK. The connection is kept in the site, not in this object, so CloseControl ends it
// along with the control.
HRESULT CControlHost::ConnectEvents(CEventHandlers handlers)
{
    CControlSite* site = Site();
    if (site == nullptr || site->Control() == nullptr)
        return OLE_E_BLANK;
    return site->Events().Connect(site->Control(), std::move(handlers));
}

// For a caller that names the event interface itself; the same need for a live control applies.
HRESULT CControlHost::ConnectEvents(REFIID eventIid, CEventHandlers handlers)
{
    CControlSite* site = Site();
    if (site == nullptr || site->Control() == nullptr)
        return OLE_E_BLANK;
    return site->Events().Connect(site->Control(), eventIid, std::move(handlers));
}
