/*
 * Connects an object's outgoing events to the sinks of its clients and lets clients enumerate
 * points and connections. Advise stores a sink under a cookie, Unadvise removes it by that cookie,
 * and FireEvent calls the stored sinks in the order they were added. Firing and enumerating both
 * work on copies that hold their own references, so the sink list may change while a copy is in
 * use. There is no lock around the list.
 */
#include "classlib/com/ConnectionPoint.h"

#include <olectl.h>

#include <new>

namespace {

// The reference an enumerated item carries out of Next.
void AddItemRef(IConnectionPoint* item) { item->AddRef(); }
void AddItemRef(const CONNECTDATA& item) { item.pUnk->AddRef(); }
void ReleaseItem(IConnectionPoint* item) { item->Release(); }
void ReleaseItem(const CONNECTDATA& item) { item.pUnk->Release(); }

// An enumerator over a snapshot of items, each holding one reference.
template <class IEnum, class Item>
class CSnapshotEnum : public IEnum, public CUnknown
{
public:
    // Takes one reference for each item, and the destructor gives them back. The references a
    // caller holds on the items stay its own.
    explicit CSnapshotEnum(std::vector<Item> items, size_t position = 0)
        : m_items(std::move(items)), m_position(position)
    {
        for (const Item& item : m_items)
            AddItemRef(item);
    }
    ~CSnapshotEnum() override
    {
        for (const Item& item : m_items)
            ReleaseItem(item);
    }

    COM_IUNKNOWN
    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override
    {
        // COM lets fetched be null only when a single item is asked for, since the return code
        // then tells whether it was given.
        if (out == nullptr || (count > 1 && fetched == nullptr))
            return E_POINTER;
        ULONG given = 0;
        // Stops at the end of the snapshot: with three items and the position at 2, Next(2) gives
        // one item, sets fetched to 1 and returns S_FALSE.
        while (given < count && m_position < m_items.size()) {
            out[given] = m_items[m_position++];
            AddItemRef(out[given]);
            ++given;
        }
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        size_t left = m_items.size() - m_position;
        // The position is clamped to the end: with three items and the position at 1, Skip(5)
        // moves it to 3 and returns S_FALSE.
        m_position += count < left ? count : left;
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnum** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // The copy goes on from the current position and takes its own references, so the two
        // enumerators are independent.
        auto* copy = new (std::nothrow) CSnapshotEnum(m_items, m_position);
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        return GiveInterface(static_cast<IEnum*>(copy), reinterpret_cast<void**>(out));
    }

    static HRESULT Create(std::vector<Item> items, IEnum** out)
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        auto* created = new (std::nothrow) CSnapshotEnum(std::move(items));
        if (created == nullptr)
            return E_OUTOFMEMORY;
        return GiveInterface(static_cast<IEnum*>(created), reinterpret_cast<void**>(out));
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(IEnum))
            return GiveInterface(static_cast<IEnum*>(this), object);
        return E_NOINTERFACE;
    }

private:
    std::vector<Item> m_items;
    size_t m_position;
};

} // namespace

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // IUnknown is answered with the point itself, not with the container, although the two share a
    // reference count. A client therefore can't reach the container's interfaces by querying the
    // point.
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint)
        return GiveInterface(static_cast<IConnectionPoint*>(this), object);
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (iid == nullptr)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (container == nullptr)
        return E_POINTER;
    return GiveInterface(m_container, reinterpret_cast<void**>(container));
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie)
{
    if (cookie == nullptr)
        return E_POINTER;
    *cookie = 0;
    if (sink == nullptr)
        return E_POINTER;
    ComPtr<IDispatch> dispatch;
    // The sink must answer for the event interface itself. The result can be kept as IDispatch
    // because that interface is a dispinterface.
    if (FAILED(sink->QueryInterface(m_iid, dispatch.AsOut())))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = m_nextCookie++;
    // Cookies are drawn from a counter that starts at 1, not from list positions, so removing one
    // sink leaves the other cookies valid.
    m_sinks.push_back({*cookie, dispatch});
    return S_OK;
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->cookie == cookie) {
            // The sink is released after it left the list: its release may call back.
            ComPtr<IDispatch> leaving = std::move(it->dispatch);
            m_sinks.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** connections)
{
    std::vector<CONNECTDATA> items;
    // The pointers are only borrowed here; the enumerator takes its references before this
    // function returns.
    for (const Sink& sink : m_sinks)
        items.push_back({sink.dispatch.Get(), sink.cookie});
    return CSnapshotEnum<IEnumConnections, CONNECTDATA>::Create(std::move(items), connections);
}

HRESULT CConnectionPoint::FireEvent(DISPID id, const VARIANT* args, UINT count)
{
    // The container stays alive until every sink has been called.
    ComPtr<IConnectionPointContainer> hold(m_container);
    // Sinks are called from a copy because a call may add or remove entries in m_sinks. A sink
    // removed during the round is still called in it.
    std::vector<ComPtr<IDispatch>> sinks;
    for (const Sink& sink : m_sinks)
        sinks.push_back(sink.dispatch);
    // DISPPARAMS carry the arguments last to first; the callee only reads them.
    std::vector<VARIANT> reversed(args, args + count);
    // Swaps pairs from the outside in: of three arguments the first and third change places and
    // the middle one stays. The elements are flat VARIANT copies, so any string or object in them
    // still belongs to args.
    for (UINT i = 0; i < count / 2; ++i)
        std::swap(reversed[i], reversed[count - 1 - i]);
    HRESULT result = S_OK;
    for (const ComPtr<IDispatch>& sink : sinks) {
        DISPPARAMS params = {count > 0 ? reversed.data() : nullptr, nullptr, count, 0};
        HRESULT hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                  nullptr);
        // The first failure is what the caller gets, but the remaining sinks are still called.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

HRESULT CreateConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points, IEnumConnectionPoints** out)
{
    return CSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*>::Create(points, out);
}
