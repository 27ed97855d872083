/*
 * Routes events from a COM object to the handlers in a CEventHandlers table. Connect finds the
 * source's connection point and advises a CSink, whose Invoke looks up the DISPID in its own copy
 * of the table. Disconnect empties that table before it unadvises, so a source that keeps the sink
 * longer reaches no handler.
 */
#include "classlib/com/EventSink.h"

#include <new>

#include "classlib/com/Dispatch.h"

HRESULT eventargs::Arg<CVariant>::Fetch(DISPPARAMS* params, UINT position)
{
    // Positional arguments come last to first.
    if (params == nullptr || position >= params->cArgs)
        return DISP_E_BADPARAMCOUNT;
    // With cArgs = 3, position 0 reads rgvarg[2] and position 2 reads rgvarg[0].
    value = CVariant(params->rgvarg[params->cArgs - 1 - position]);
    return S_OK;
}

HRESULT CEventHandlers::Dispatch(DISPID id, DISPPARAMS* params) const
{
    auto found = m_handlers.find(id);
    if (found == m_handlers.end())
        return S_OK;
    // A copy runs: the handler may disconnect, which empties the table.
    std::function<HRESULT(DISPPARAMS*)> handler = found->second;
    // Handlers get a usable DISPPARAMS even when the source passes null; it simply holds no
    // arguments.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    return handler(params != nullptr ? params : &none);
}

// The sink object: IDispatch answering the event interface, calling the
// handlers until it is cut off.
class CEventConnection::CSink : public CDispatchByIdOnly, public CUnknown
{
public:
    CSink(REFIID eventIid, CEventHandlers handlers) : m_iid(eventIid), m_handlers(std::move(handlers)) {}

    COM_IUNKNOWN
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return m_handlers.Dispatch(id, params);
    }

    // The source may hold its own references, so the sink can outlive the connection; with an
    // empty table, later events answer S_OK.
    void CutOff() { m_handlers = CEventHandlers(); }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override
    {
        // A dispinterface is called through IDispatch::Invoke alone, so the same IDispatch pointer
        // serves for the event interface.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == m_iid)
            return GiveInterface(static_cast<IDispatch*>(this), object);
        return E_NOINTERFACE;
    }

private:
    IID m_iid;
    CEventHandlers m_handlers;
};

HRESULT CEventConnection::Connect(IUnknown* source, REFIID eventIid, CEventHandlers handlers)
{
    // The earlier connection is given up first, even if the new one then fails.
    Disconnect();
    if (source == nullptr)
        return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.AsOut());
    if (FAILED(hr))
        return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(eventIid, &point);
    if (FAILED(hr))
        return hr;
    auto* sink = new (std::nothrow) CSink(eventIid, std::move(handlers));
    if (sink == nullptr)
        return E_OUTOFMEMORY;
    // This is the connection's own reference, given back when Advise fails or in Disconnect.
    sink->RefAdd();
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(sink), &cookie);
    if (FAILED(hr)) {
        sink->RefRelease();
        return hr;
    }
    m_point = point;
    m_cookie = cookie;
    m_sink = sink;
    return S_OK;
}

HRESULT CEventConnection::Connect(IUnknown* source, CEventHandlers handlers)
{
    if (source == nullptr)
        return E_POINTER;
    ComPtr<IProvideClassInfo2> info;
    HRESULT hr = source->QueryInterface(IID_IProvideClassInfo2, info.AsOut());
    GUID eventIid = GUID_NULL;
    if (SUCCEEDED(hr))
        hr = info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &eventIid);
    if (FAILED(hr))
        return hr;
    // The failures above return before this call, so they leave an existing connection in place.
    return Connect(source, eventIid, std::move(handlers));
}

void CEventConnection::Disconnect()
{
    if (m_sink == nullptr)
        return;
    ComPtr<IConnectionPoint> point(std::move(m_point));
    CSink* sink = m_sink;
    // Cleared before any call out to the source, so a Disconnect made again during Unadvise
    // returns at once.
    m_sink = nullptr;
    sink->CutOff();
    point->Unadvise(m_cookie);
    m_cookie = 0;
    // Released last, because this reference keeps the sink alive through CutOff and Unadvise.
    sink->RefRelease();
}
