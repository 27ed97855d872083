// The base of a windowed ActiveX control: the OLE embedding and in-place
// interfaces, drawing, persistence, safety, property pages, class
// information and one outgoing dispinterface.
//
// A control derives from CComControl and from CDispatchImpl of its own
// interface, and answers its interfaces before the base's:
//
//   class CMyControl : public CComControl, public CDispatchImpl<IMyControl>
//   {
//   public:
//       CMyControl() : CComControl(CLSID_MyControl, DIID__DMyControlEvents, kMiscStatus) {}
//       COM_IUNKNOWN
//   protected:
//       HRESULT QueryOwnInterface(REFIID iid, void** object) override
//       {
//           if (iid == IID_IDispatch || iid == __uuidof(IMyControl))
//               return GiveInterface(static_cast<IMyControl*>(this), object);
//           return QueryControlInterface(iid, object);
//       }
//       void OnDraw(HDC dc, const RECT& bounds) override;
//   };
//
// The control's window exists while it is in-place active: from DoVerb
// (OLEIVERB_INPLACEACTIVATE, _SHOW, _PRIMARY or _UIACTIVATE) until
// InPlaceDeactivate or Close. Everything runs on the thread that created the
// control; work on other threads reaches it through PostToOwner/PostEvent.
#pragma once

#include <windows.h>
#include <objsafe.h>
#include <ocidl.h>
#include <oleidl.h>

#include <functional>
#include <utility>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "classlib/com/ConnectionPoint.h"
#include "classlib/com/OwnerThread.h"
#include "classlib/com/Unknown.h"
#include "classlib/com/Variant.h"
#include "classlib/window/Wnd.h"

class CComControl : public CUnknown,
                    public IOleObject,
                    public IOleInPlaceObject,
                    public IOleInPlaceActiveObject,
                    public IOleControl,
                    public IViewObject2,
                    public IPersistStreamInit,
                    public IPersistPropertyBag,
                    public IObjectSafety,
                    public ISpecifyPropertyPages,
                    public IProvideClassInfo2,
                    public IConnectionPointContainer
{
public:
    // clsid: the control's class (its coclass in the module's type library);
    // eventIid: its outgoing dispinterface, IID_NULL for none; miscStatus:
    // the OLEMISC_ flags it registers.
    CComControl(REFCLSID clsid, REFIID eventIid, DWORD miscStatus);
    ~CComControl() override;

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG message, IOleClientSite* activeSite, LONG index, HWND parent,
                        LPCRECT position) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override;
    STDMETHODIMP Unadvise(DWORD connection) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, of IOleInPlaceObject and IOleInPlaceActiveObject
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IOleInPlaceObject
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    // IOleInPlaceActiveObject
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO* info) override;
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID id) override;
    STDMETHODIMP FreezeEvents(BOOL freeze) override;

    // IViewObject2
    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                      HDC dc, LPCRECTL bounds, LPCRECTL metafileBounds, BOOL(STDMETHODCALLTYPE* proceed)(ULONG_PTR),
                      ULONG_PTR proceedArgument) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;

    // IPersist, of both persistence interfaces
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // IPersistStreamInit
    STDMETHODIMP IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    STDMETHODIMP Load(LPSTREAM stream) override;
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override;
    // IPersistPropertyBag
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;

    // IObjectSafety: the options the control supports (SafetyOptions), the
    // enabled ones as the container set them. A control that reports
    // otherwise overrides these.
    STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // IProvideClassInfo2. windows.h spells GetClassInfo (and
    // TranslateAccelerator) apart in narrow and wide code: defined here, a
    // narrow control links against the wide library.
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override { return ProvideClassInfo(info); }
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

    // IConnectionPointContainer
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // Fires an event to every sink now; on the owner thread only. Events are
    // dropped while the container has them frozen.
    template <class... A>
    HRESULT FireEvent(DISPID id, const A&... args)
    {
        std::vector<CVariant> values{CVariant(args)...};
        return FireEventValues(id, values);
    }
    // Fires an event later on the owner thread; from any thread.
    template <class... A>
    BOOL PostEvent(DISPID id, const A&... args)
    {
        std::vector<CVariant> values{CVariant(args)...};
        return m_owner.Post([this, id, values]() { FireEventValues(id, values); });
    }
    // Runs work later on the owner thread; from any thread. Work still queued
    // when the control goes is dropped.
    BOOL PostToOwner(std::function<void()> work) { return m_owner.Post(std::move(work)); }

    HWND GetControlWindow() const { return m_window.m_hWnd; }
    bool IsInPlaceActive() const { return m_window.m_hWnd != nullptr; }
    // S_OK while in-place active, else OLE_E_NOT_INPLACEACTIVE: the answer of
    // a method that needs the control's window.
    HRESULT RequireInPlaceActive() const { return IsInPlaceActive() ? S_OK : OLE_E_NOT_INPLACEACTIVE; }

protected:
    // The control interfaces of this base, IUnknown included; the derived
    // class's QueryOwnInterface ends with it.
    HRESULT QueryControlInterface(REFIID iid, void** object);

    // Paints the control into bounds (its window, or a container's DC).
    virtual void OnDraw(HDC dc, const RECT& bounds) {}
    // Messages of the control's window other than painting (WM_CREATE,
    // WM_DESTROY, WM_TIMER ...); true when handled.
    virtual bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
    // The options of IObjectSafety the control supports (INTERFACESAFE_ flags).
    virtual DWORD SafetyOptions() const { return 0; }
    // The property pages the control shows (OLEIVERB_PROPERTIES) and reports.
    virtual std::vector<CLSID> PropertyPages() const { return {}; }
    virtual void OnAmbientChanged(DISPID id) {}
    // The control's own persistent properties, after the base's extent. The
    // stream and bag forms are written and read by the same control version.
    virtual HRESULT LoadFromStream(IStream* stream) { return S_OK; }
    virtual HRESULT SaveToStream(IStream* stream) { return S_OK; }
    virtual HRESULT LoadFromBag(IPropertyBag* bag) { return S_OK; }
    virtual HRESULT SaveToBag(IPropertyBag* bag) { return S_OK; }
    virtual void OnInitNew() {}

    IOleClientSite* ClientSite() const { return m_site; }
    // An ambient property of the container (DISPID_AMBIENT_...).
    HRESULT GetAmbientProperty(DISPID id, CVariant* value) const;
    void SetDirty() { m_dirty = true; }

private:
    // The control's window, painted by OnDraw; its other messages go to OnWindowMessage.
    class CControlWindow : public CWnd
    {
    public:
        explicit CControlWindow(CComControl& control) : m_control(control) {}

    protected:
        bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    private:
        CComControl& m_control;
    };

    HRESULT FireEventValues(DISPID id, const std::vector<CVariant>& values);
    HRESULT ProvideClassInfo(ITypeInfo** info);
    HRESULT InPlaceActivate(LONG verb, IOleClientSite* site);
    HRESULT UIActivate();
    HRESULT ShowPropertyFrame(HWND parent);

    CLSID m_clsid;
    DWORD m_miscStatus;
    CConnectionPoint m_events;
    bool m_hasEvents;
    COwnerThreadQueue m_owner;
    CControlWindow m_window;

    ComPtr<IOleClientSite> m_site;
    ComPtr<IOleInPlaceSite> m_inPlaceSite;
    ComPtr<IOleInPlaceFrame> m_frame;
    ComPtr<IOleInPlaceUIWindow> m_document;
    ComPtr<IOleAdviseHolder> m_adviseHolder;
    ComPtr<IAdviseSink> m_viewSink;
    DWORD m_viewAspects = 0;
    DWORD m_viewFlags = 0;
    bool m_uiActive = false;
    bool m_dirty = false;
    LONG m_freezeCount = 0;
    SIZEL m_extent;   // in HIMETRIC
    DWORD m_safetyEnabled = 0;
};
