/*
 * Implements the container-facing side of an ActiveX control: activation, drawing, persistence,
 * property pages and events. A container gives the control a site, loads or initialises its state,
 * and activates it through DoVerb, which creates the child window and can go on to UI activation.
 * Deactivation undoes these steps in reverse. What is particular to one control is left to hooks
 * such as OnDraw, LoadFromStream and PropertyPages, which the interface methods call after
 * checking their arguments. The extent, the dirty flag and the site pointers are the state these
 * methods share.
 */
#include "classlib/com/Control.h"

#include <olectl.h>

#include "classlib/com/Dispatch.h"

namespace {

// What IPersistStreamInit writes before the control's own properties.
#pragma pack(push, 1)
struct StreamHeader
{
    DWORD format;   // kStreamFormat
    LONG extentX;   // HIMETRIC
    LONG extentY;
};
#pragma pack(pop)
// The struct is written to the stream as raw bytes, so its size is part of the stored format:
// three fields of four bytes, with no padding.
static_assert(sizeof(StreamHeader) == 12, "stream header layout");

const DWORD kStreamFormat = 1;
const wchar_t kExtentX[] = L"_ExtentX";
const wchar_t kExtentY[] = L"_ExtentY";

// Reads one number from the bag. The type set beforehand tells the bag what the caller wants, and
// when the read fails *value is left as it was.
HRESULT ReadBagLong(IPropertyBag* bag, const wchar_t* name, LONG* value)
{
    CVariant read;
    read.vt = VT_I4;
    HRESULT hr = bag->Read(name, &read, nullptr);
    if (SUCCEEDED(hr))
        *value = read.ToLong(*value);
    return hr;
}

}  // namespace

// An eventIid of IID_NULL makes a control without events: it then offers no connection point, and
// firing does nothing. The starting extent of 2540 HIMETRIC units is 25.4 mm, one inch, each way.
CComControl::CComControl(REFCLSID clsid, REFIID eventIid, DWORD miscStatus)
    : m_clsid(clsid), m_miscStatus(miscStatus), m_events(this, eventIid), m_hasEvents(eventIid != IID_NULL),
      m_window(*this), m_extent{2540, 2540}
{
    m_owner.Create();
}

CComControl::~CComControl()
{
    m_owner.Destroy();
    m_window.DestroyWindow();
}

// Each cast selects the base whose method table fits the interface asked for. IUnknown must always
// give the same pointer, here the one of IOleObject, because COM clients compare it to tell
// whether two interfaces belong to one object. Base interfaces such as IOleWindow and IPersist are
// answered by an interface derived from them.
HRESULT CComControl::QueryControlInterface(REFIID iid, void** object)
{
    if (iid == IID_IUnknown || iid == IID_IOleObject)
        return GiveInterface(static_cast<IOleObject*>(this), object);
    if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
        return GiveInterface(static_cast<IOleInPlaceObject*>(this), object);
    if (iid == IID_IOleInPlaceActiveObject)
        return GiveInterface(static_cast<IOleInPlaceActiveObject*>(this), object);
    if (iid == IID_IOleControl)
        return GiveInterface(static_cast<IOleControl*>(this), object);
    if (iid == IID_IViewObject || iid == IID_IViewObject2)
        return GiveInterface(static_cast<IViewObject2*>(this), object);
    if (iid == IID_IPersist || iid == IID_IPersistStreamInit)
        return GiveInterface(static_cast<IPersistStreamInit*>(this), object);
    if (iid == IID_IPersistPropertyBag)
        return GiveInterface(static_cast<IPersistPropertyBag*>(this), object);
    if (iid == IID_IObjectSafety)
        return GiveInterface(static_cast<IObjectSafety*>(this), object);
    if (iid == IID_ISpecifyPropertyPages)
        return GiveInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    if (iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2)
        return GiveInterface(static_cast<IProvideClassInfo2*>(this), object);
    if (iid == IID_IConnectionPointContainer)
        return GiveInterface(static_cast<IConnectionPointContainer*>(this), object);
    return E_NOINTERFACE;
}

// IOleObject

STDMETHODIMP CComControl::SetClientSite(IOleClientSite* site)
{
    // Losing the site ends the activation first, while the reference to the old site is still
    // held.
    if (site == nullptr)
        InPlaceDeactivate();
    m_site = site;
    return S_OK;
}

STDMETHODIMP CComControl::GetClientSite(IOleClientSite** site)
{
    if (site == nullptr)
        return E_POINTER;
    *site = m_site;
    if (*site != nullptr)
        (*site)->AddRef();
    return S_OK;
}

STDMETHODIMP CComControl::Close(DWORD)
{
    InPlaceDeactivate();
    if (m_adviseHolder)
        m_adviseHolder->SendOnClose();
    return S_OK;
}

STDMETHODIMP CComControl::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT)
{
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        return InPlaceActivate(verb, activeSite);
    case OLEIVERB_HIDE:
        // Hiding gives up the UI activation but keeps the window and the in-place state, so a
        // later show verb only has to make the window visible again.
        if (IsInPlaceActive()) {
            UIDeactivate();
            m_window.ShowWindow(SW_HIDE);
        }
        return S_OK;
    case OLEIVERB_PROPERTIES:
        return ShowPropertyFrame(parent);
    default:
        // Positive numbers are verbs an object defines for itself. OLEOBJ_S_INVALIDVERB is a
        // success code, so a caller that tests only for failure will not notice the unknown verb.
        return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
    }
}

STDMETHODIMP CComControl::EnumVerbs(IEnumOLEVERB** verbs)
{
    // The verbs are the ones registered under the control's CLSID, so the list depends on the
    // registry and not on DoVerb.
    return OleRegEnumVerbs(m_clsid, verbs);
}

STDMETHODIMP CComControl::GetUserClassID(CLSID* clsid)
{
    return GetClassID(clsid);
}

STDMETHODIMP CComControl::GetUserType(DWORD form, LPOLESTR* type)
{
    return OleRegGetUserType(m_clsid, form, type);
}

STDMETHODIMP CComControl::SetExtent(DWORD aspect, SIZEL* size)
{
    if (size == nullptr)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return E_FAIL;
    m_extent = *size;
    // The extent is saved with the control, so a new one counts as an unsaved change. The window
    // is not resized here; that happens in SetObjectRects.
    SetDirty();
    return S_OK;
}

STDMETHODIMP CComControl::GetExtent(DWORD aspect, SIZEL* size)
{
    if (size == nullptr)
        return E_POINTER;
    if (aspect != DVASPECT_CONTENT)
        return E_FAIL;
    *size = m_extent;
    return S_OK;
}

STDMETHODIMP CComControl::Advise(IAdviseSink* sink, DWORD* connection)
{
    // The holder is created by the first Advise, so the other methods must allow for there being
    // none.
    if (!m_adviseHolder) {
        HRESULT hr = CreateOleAdviseHolder(&m_adviseHolder);
        if (FAILED(hr))
            return hr;
    }
    return m_adviseHolder->Advise(sink, connection);
}

STDMETHODIMP CComControl::Unadvise(DWORD connection)
{
    if (!m_adviseHolder)
        return OLE_E_NOCONNECTION;
    return m_adviseHolder->Unadvise(connection);
}

STDMETHODIMP CComControl::EnumAdvise(IEnumSTATDATA** advise)
{
    if (advise == nullptr)
        return E_POINTER;
    *advise = nullptr;
    // No holder means no connections, which is a success with a null enumerator.
    if (!m_adviseHolder)
        return S_OK;
    return m_adviseHolder->EnumAdvise(advise);
}

STDMETHODIMP CComControl::GetMiscStatus(DWORD aspect, DWORD* status)
{
    if (status == nullptr)
        return E_POINTER;
    *status = aspect == DVASPECT_CONTENT ? m_miscStatus : 0;
    return S_OK;
}

// In-place activation

HRESULT CComControl::InPlaceActivate(LONG verb, IOleClientSite* activeSite)
{
    // The site set by SetClientSite takes precedence; the one passed with the verb is used only
    // when there is none.
    IOleClientSite* site = m_site ? m_site.Get() : activeSite;
    if (site == nullptr)
        return E_UNEXPECTED;
    if (!IsInPlaceActive()) {
        ComPtr<IOleInPlaceSite> inPlace;
        HRESULT hr = site->QueryInterface(IID_IOleInPlaceSite, inPlace.AsOut());
        if (FAILED(hr))
            return hr;
        // Compared with S_OK because a site refuses with S_FALSE, which SUCCEEDED would accept.
        if (inPlace->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        // Once this call has succeeded, the site must also get OnInPlaceDeactivate, including when
        // a later step fails.
        hr = inPlace->OnInPlaceActivate();
        if (FAILED(hr))
            return hr;
        HWND parent = nullptr;
        RECT position = {};
        RECT clip = {};
        OLEINPLACEFRAMEINFO frameInfo = {};
        frameInfo.cb = sizeof(frameInfo);
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> document;
        hr = inPlace->GetWindow(&parent);
        if (SUCCEEDED(hr))
            hr = inPlace->GetWindowContext(&frame, &document, &position, &clip, &frameInfo);
        // The window is created as a child of the site's window, at the position GetWindowContext
        // returned, so both calls must have succeeded first.
        if (SUCCEEDED(hr) &&
            !m_window.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, position,
                               parent, 0))
            hr = E_FAIL;
        if (FAILED(hr)) {
            inPlace->OnInPlaceDeactivate();
            return hr;
        }
        // The members are set only once the window exists, so a failed activation leaves no site
        // or frame behind.
        m_inPlaceSite = inPlace;
        m_frame = frame;
        m_document = document;
    }
    m_window.ShowWindow(SW_SHOW);
    // The primary verb goes on to UI activation as well; the show and in-place verbs stop with a
    // visible window.
    if (verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY)
        return UIActivate();
    return S_OK;
}

HRESULT CComControl::UIActivate()
{
    if (m_uiActive)
        return S_OK;
    // Set before the calls below, which can lead back into the control, so that a nested
    // UIActivate returns at once.
    m_uiActive = true;
    // Relies on m_inPlaceSite, which InPlaceActivate has stored before it calls this method.
    m_inPlaceSite->OnUIActivate();
    ::SetFocus(m_window.m_hWnd);
    IOleInPlaceActiveObject* active = this;
    if (m_frame) {
        m_frame->SetActiveObject(active, nullptr);
        // Null tells the frame that the control wants no border space for tools of its own.
        m_frame->SetBorderSpace(nullptr);
    }
    if (m_document)
        m_document->SetActiveObject(active, nullptr);
    return S_OK;
}

STDMETHODIMP CComControl::UIDeactivate()
{
    if (!m_uiActive)
        return S_OK;
    // Cleared before the frame and the site are called, so that a nested call returns at once.
    m_uiActive = false;
    if (m_frame)
        m_frame->SetActiveObject(nullptr, nullptr);
    if (m_document)
        m_document->SetActiveObject(nullptr, nullptr);
    // FALSE says that the control keeps no undo state.
    if (m_inPlaceSite)
        m_inPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

STDMETHODIMP CComControl::InPlaceDeactivate()
{
    if (!IsInPlaceActive())
        return S_OK;
    // The order mirrors activation: first the UI state, then the window, and last the notice to
    // the site, which by then finds no window left.
    UIDeactivate();
    m_window.DestroyWindow();
    // Moving the site into a local empties the member before the site is called and keeps the site
    // alive until that call has returned.
    ComPtr<IOleInPlaceSite> site(std::move(m_inPlaceSite));
    m_frame.Reset();
    m_document.Reset();
    if (site)
        site->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP CComControl::SetObjectRects(LPCRECT position, LPCRECT)
{
    if (position == nullptr)
        return E_POINTER;
    if (!IsInPlaceActive())
        return E_UNEXPECTED;
    // The container passes edges while MoveWindow takes a size: a left edge of 10 and a right edge
    // of 110 give a width of 100.
    m_window.MoveWindow(position->left, position->top, position->right - position->left,
                        position->bottom - position->top);
    return S_OK;
}

STDMETHODIMP CComControl::GetWindow(HWND* window)
{
    if (window == nullptr)
        return E_POINTER;
    *window = m_window.m_hWnd;
    // Before activation there is no window, so the caller gets a null handle together with E_FAIL.
    return *window != nullptr ? S_OK : E_FAIL;
}

HRESULT CComControl::ShowPropertyFrame(HWND parent)
{
    std::vector<CLSID> pages = PropertyPages();
    if (pages.empty())
        return E_NOTIMPL;
    LPOLESTR name = nullptr;
    // The result may be ignored: without a registered name the pointer stays null, and
    // CoTaskMemFree accepts null.
    OleRegGetUserType(m_clsid, USERCLASSTYPE_SHORT, &name);
    IUnknown* self = static_cast<IOleObject*>(this);
    // The frame is given this one object, and its pages work on it through the interfaces they
    // query.
    HRESULT hr = OleCreatePropertyFrame(parent, 0, 0, name, 1, &self, static_cast<ULONG>(pages.size()), pages.data(),
                                        GetUserDefaultLCID(), 0, nullptr);
    CoTaskMemFree(name);
    return hr;
}

// IOleControl

STDMETHODIMP CComControl::GetControlInfo(CONTROLINFO* info)
{
    if (info == nullptr)
        return E_POINTER;
    // No mnemonics.
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

STDMETHODIMP CComControl::OnAmbientPropertyChange(DISPID id)
{
    OnAmbientChanged(id);
    return S_OK;
}

STDMETHODIMP CComControl::FreezeEvents(BOOL freeze)
{
    // Freezes nest: after two calls with TRUE, events flow again only after two with FALSE. A
    // surplus FALSE is ignored, so the count can't go below zero.
    if (freeze)
        ++m_freezeCount;
    else if (m_freezeCount > 0)
        --m_freezeCount;
    return S_OK;
}

HRESULT CComControl::GetAmbientProperty(DISPID id, CVariant* value) const
{
    if (value == nullptr)
        return E_POINTER;
    value->Clear();
    ComPtr<IDispatch> ambient;
    // A missing site and a site without IDispatch look the same to the caller: the property is not
    // there, and value stays cleared.
    if (!m_site || FAILED(m_site->QueryInterface(IID_IDispatch, ambient.AsOut())))
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    return ambient->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
}

// IViewObject2

STDMETHODIMP CComControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                               BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (dc == nullptr || bounds == nullptr)
        return E_INVALIDARG;
    // Drawing goes straight to the caller's device context, so it needs no window. WM_PAINT uses
    // the same OnDraw hook with the client rectangle.
    RECT area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    OnDraw(dc, area);
    return S_OK;
}

STDMETHODIMP CComControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink)
{
    // Only one view sink is kept: a new call replaces the earlier sink, and a null sink ends the
    // connection.
    m_viewAspects = aspects;
    m_viewFlags = flags;
    m_viewSink = sink;
    return S_OK;
}

STDMETHODIMP CComControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects != nullptr)
        *aspects = m_viewAspects;
    if (flags != nullptr)
        *flags = m_viewFlags;
    if (sink != nullptr) {
        *sink = m_viewSink;
        // The reference added here belongs to the caller, who has to release it.
        if (*sink != nullptr)
            (*sink)->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CComControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size)
{
    // The index and the target device make no difference to the extent, so this overload shares
    // the one of IOleObject.
    return GetExtent(aspect, size);
}

// Persistence

STDMETHODIMP CComControl::GetClassID(CLSID* clsid)
{
    if (clsid == nullptr)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

STDMETHODIMP CComControl::Load(LPSTREAM stream)
{
    if (stream == nullptr)
        return E_POINTER;
    StreamHeader header = {};
    ULONG read = 0;
    HRESULT hr = stream->Read(&header, sizeof(header), &read);
    if (FAILED(hr))
        return hr;
    // A stream may report success for a short read, so the byte count is checked as well. An
    // unknown format is refused before any state changes.
    if (read != sizeof(header) || header.format != kStreamFormat)
        return E_FAIL;
    m_extent = {header.extentX, header.extentY};
    hr = LoadFromStream(stream);
    // The dirty flag is cleared only after a complete load, when the control and its stored state
    // agree.
    if (SUCCEEDED(hr))
        m_dirty = false;
    return hr;
}

STDMETHODIMP CComControl::Save(LPSTREAM stream, BOOL clearDirty)
{
    if (stream == nullptr)
        return E_POINTER;
    // The header goes first, followed by the control's own properties, because Load reads them in
    // that order.
    StreamHeader header = {kStreamFormat, m_extent.cx, m_extent.cy};
    HRESULT hr = stream->Write(&header, sizeof(header), nullptr);
    if (SUCCEEDED(hr))
        hr = SaveToStream(stream);
    // A caller that is only writing a copy passes FALSE, and the changes still count as unsaved.
    if (SUCCEEDED(hr) && clearDirty)
        m_dirty = false;
    return hr;
}

STDMETHODIMP CComControl::GetSizeMax(ULARGE_INTEGER* size)
{
    if (size == nullptr)
        return E_POINTER;
    size->QuadPart = sizeof(StreamHeader);
    return S_OK;
}

STDMETHODIMP CComControl::InitNew()
{
    OnInitNew();
    // Cleared after the hook, so that defaults set there don't count as changes.
    m_dirty = false;
    return S_OK;
}

STDMETHODIMP CComControl::Load(IPropertyBag* bag, IErrorLog*)
{
    if (bag == nullptr)
        return E_POINTER;
    // A bag without the extent keeps the default one.
    ReadBagLong(bag, kExtentX, &m_extent.cx);
    ReadBagLong(bag, kExtentY, &m_extent.cy);
    HRESULT hr = LoadFromBag(bag);
    if (SUCCEEDED(hr))
        m_dirty = false;
    return hr;
}

STDMETHODIMP CComControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL)
{
    if (bag == nullptr)
        return E_POINTER;
    CVariant width(m_extent.cx);
    CVariant height(m_extent.cy);
    // The writes stop at the first failure, and the dirty flag is then left alone.
    HRESULT hr = bag->Write(kExtentX, &width);
    if (SUCCEEDED(hr))
        hr = bag->Write(kExtentY, &height);
    if (SUCCEEDED(hr))
        hr = SaveToBag(bag);
    if (SUCCEEDED(hr) && clearDirty)
        m_dirty = false;
    return hr;
}

// IObjectSafety

STDMETHODIMP CComControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled)
{
    if (supported == nullptr || enabled == nullptr)
        return E_POINTER;
    *supported = 0;
    *enabled = 0;
    ComPtr<IUnknown> asked;
    // The query only tests whether the control has the interface; the local pointer gives the
    // reference back on return.
    if (FAILED(RefQuery(iid, asked.AsOut())))
        return E_NOINTERFACE;
    *supported = SafetyOptions();
    *enabled = m_safetyEnabled;
    return S_OK;
}

STDMETHODIMP CComControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled)
{
    ComPtr<IUnknown> asked;
    if (FAILED(RefQuery(iid, asked.AsOut())))
        return E_NOINTERFACE;
    // Only an option that is being switched on must be supported. With SafetyOptions() at 1, mask
    // 2 and enabled 2 fail, while mask 2 and enabled 0 pass.
    if ((mask & enabled & ~SafetyOptions()) != 0)
        return E_FAIL;
    // Bits outside the mask keep their value: with 1 already set, mask 2 and enabled 2 give 3.
    m_safetyEnabled = (m_safetyEnabled & ~mask) | (enabled & mask);
    return S_OK;
}

// ISpecifyPropertyPages

STDMETHODIMP CComControl::GetPages(CAUUID* pages)
{
    if (pages == nullptr)
        return E_POINTER;
    std::vector<CLSID> own = PropertyPages();
    // The result is a valid empty list from here on, so the early returns leave nothing for the
    // caller to free.
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (own.empty())
        return S_OK;
    // The array passes to the caller, who frees it with CoTaskMemFree, so it has to come from the
    // COM task allocator.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(own.size() * sizeof(GUID)));
    if (pages->pElems == nullptr)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < own.size(); ++i)
        pages->pElems[i] = own[i];
    pages->cElems = static_cast<ULONG>(own.size());
    return S_OK;
}

// IProvideClassInfo2

HRESULT CComControl::ProvideClassInfo(ITypeInfo** info)
{
    return GetModuleTypeInfo(m_clsid, info);
}

STDMETHODIMP CComControl::GetGUID(DWORD kind, GUID* guid)
{
    if (guid == nullptr)
        return E_POINTER;
    *guid = GUID_NULL;
    // Only the default event interface can be asked for; any other kind, or a control without
    // events, leaves GUID_NULL in the result.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || !m_hasEvents)
        return E_INVALIDARG;
    *guid = m_events.Iid();
    return S_OK;
}

// Events

STDMETHODIMP CComControl::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    // A control without events gives an empty enumerator instead of an error.
    std::vector<IConnectionPoint*> own;
    if (m_hasEvents)
        own.push_back(&m_events);
    return CreateConnectionPointEnumerator(own, points);
}

STDMETHODIMP CComControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (point == nullptr)
        return E_POINTER;
    *point = nullptr;
    if (!m_hasEvents || iid != m_events.Iid())
        return CONNECT_E_NOCONNECTION;
    // The reference handed out counts on the control itself, so a client that holds the point
    // keeps the control alive.
    return GiveInterface(static_cast<IConnectionPoint*>(&m_events), reinterpret_cast<void**>(point));
}

HRESULT CComControl::FireEventValues(DISPID id, const std::vector<CVariant>& values)
{
    // Events fired while frozen are dropped, not queued for later. S_FALSE tells the caller that
    // no sink was called.
    if (!m_hasEvents || m_freezeCount > 0)
        return S_FALSE;
    return m_events.FireEvent(id, values.data(), static_cast<UINT>(values.size()));
}

// The control's window

bool CComControl::CControlWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT. EndPaint has to follow on the same window.
        HDC dc = BeginPaint(m_hWnd, &paint);
        RECT client;
        GetClientRect(&client);
        m_control.OnDraw(dc, client);
        EndPaint(m_hWnd, &paint);
        result = 0;
        return true;
    }
    // The control sees each message other than WM_PAINT first, and CWnd handles it only when the
    // control returns false.
    if (m_control.OnWindowMessage(message, wParam, lParam, result))
        return true;
    return CWnd::OnMessage(message, wParam, lParam, result);
}
