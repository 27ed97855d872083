// Outgoing events of an object: IConnectionPoint for one outgoing
// dispinterface, the enumerators IConnectionPointContainer and
// IConnectionPoint hand out, and firing an event by DISPID to every sink.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <array>
#include <utility>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "classlib/com/Unknown.h"
#include "classlib/com/Variant.h"

// A connection point inside its container object: it shares the container's
// reference count, so it lives as long as the container and a client that
// holds the point keeps the container.
class CConnectionPoint : public IConnectionPoint
{
public:
    CConnectionPoint(IConnectionPointContainer* container, REFIID iid) : m_container(container), m_iid(iid) {}
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_container->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_container->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

    REFIID Iid() const { return m_iid; }
    size_t SinkCount() const { return m_sinks.size(); }
    // Drops every sink (the container is closing).
    void UnadviseAll() { m_sinks.clear(); }

    // Calls IDispatch::Invoke of every sink on the calling thread, the
    // arguments given in the order the event declares them. A sink that
    // unadvises, or releases the container, during the call is safe.
    HRESULT FireEvent(DISPID id, const VARIANT* args, UINT count);
    template <class... A>
    HRESULT Fire(DISPID id, const A&... args)
    {
        std::array<CVariant, sizeof...(A)> values{CVariant(args)...};
        return FireEvent(id, values.data(), static_cast<UINT>(values.size()));
    }

private:
    struct Sink
    {
        DWORD cookie;
        ComPtr<IDispatch> dispatch;
    };

    IConnectionPointContainer* m_container;
    IID m_iid;
    std::vector<Sink> m_sinks;
    DWORD m_nextCookie = 1;
};

// IEnumConnectionPoints over the given points (a snapshot).
HRESULT CreateConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** out);
