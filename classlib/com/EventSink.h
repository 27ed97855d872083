// Receiving an object's events: a table of member functions by DISPID, and
// one sink advised on the object's connection point for an outgoing
// dispinterface.
//
//   CEventHandlers events;
//   events.On(228, this, &CMyDlg::OnUploadResult)     // void OnUploadResult(long code)
//         .On(229, this, &CMyDlg::OnUploadProgress);  // void OnUploadProgress(long, long, long, long)
//   m_events.Connect(object, DIID__DEvents, events);
//
// A handler takes the event's arguments as C++ values in the order the event
// declares them: long, int, short, bool, double, float, BSTR (valid during
// the call), std::wstring, std::string (the thread's ANSI code page) or
// CVariant. An event without a handler is answered with S_OK and ignored.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "classlib/com/ComPtr.h"
#include "classlib/com/Unknown.h"
#include "classlib/com/Variant.h"

namespace eventargs {

// One argument of an event, fetched by position and converted to T.
template <class T>
struct Arg;

template <VARTYPE Type>
struct Fetched
{
    HRESULT Fetch(DISPPARAMS* params, UINT position)
    {
        UINT argError = 0;
        return DispGetParam(params, position, Type, &value, &argError);
    }
    CVariant value;
};

template <>
struct Arg<long> : Fetched<VT_I4>
{
    long Get() const { return value.lVal; }
};
template <>
struct Arg<int> : Fetched<VT_I4>
{
    int Get() const { return value.lVal; }
};
template <>
struct Arg<short> : Fetched<VT_I2>
{
    short Get() const { return value.iVal; }
};
template <>
struct Arg<bool> : Fetched<VT_BOOL>
{
    bool Get() const { return value.boolVal != VARIANT_FALSE; }
};
template <>
struct Arg<double> : Fetched<VT_R8>
{
    double Get() const { return value.dblVal; }
};
template <>
struct Arg<float> : Fetched<VT_R4>
{
    float Get() const { return value.fltVal; }
};
template <>
struct Arg<BSTR> : Fetched<VT_BSTR>
{
    BSTR Get() const { return value.bstrVal; }
};
template <>
struct Arg<std::wstring> : Fetched<VT_BSTR>
{
    std::wstring Get() const { return CBstr(value.bstrVal).Str(); }
};
template <>
struct Arg<std::string> : Fetched<VT_BSTR>
{
    std::string Get() const { return CBstr(value.bstrVal).Narrow(); }
};
// The argument as it came, without conversion.
template <>
struct Arg<CVariant>
{
    HRESULT Fetch(DISPPARAMS* params, UINT position);
    const CVariant& Get() const { return value; }
    CVariant value;
};

template <class Owner, class... Args, size_t... I>
HRESULT Call(Owner* owner, void (Owner::*handler)(Args...), DISPPARAMS* params, std::index_sequence<I...>)
{
    std::tuple<Arg<std::decay_t<Args>>...> values;
    (void)values;
    (void)params;
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? std::get<I>(values).Fetch(params, static_cast<UINT>(I)) : hr), ...);
    if (FAILED(hr))
        return hr;
    (owner->*handler)(std::get<I>(values).Get()...);
    return S_OK;
}

}  // namespace eventargs

class CEventHandlers
{
public:
    template <class Owner, class... Args>
    CEventHandlers& On(DISPID id, Owner* owner, void (Owner::*handler)(Args...))
    {
        m_handlers[id] = [owner, handler](DISPPARAMS* params) {
            return eventargs::Call(owner, handler, params, std::index_sequence_for<Args...>());
        };
        return *this;
    }

    // The handler's answer: S_OK after it ran, a DISP_E_ code when the
    // arguments did not fit it, S_OK for an event without a handler.
    HRESULT Dispatch(DISPID id, DISPPARAMS* params) const;
    bool Empty() const { return m_handlers.empty(); }

private:
    std::map<DISPID, std::function<HRESULT(DISPPARAMS*)>> m_handlers;
};

// One sink advised on one connection point of an object.
class CEventConnection
{
public:
    CEventConnection() = default;
    ~CEventConnection() { Disconnect(); }
    CEventConnection(const CEventConnection&) = delete;
    CEventConnection& operator=(const CEventConnection&) = delete;

    // Advises a sink calling handlers on the source's connection point for
    // eventIid; the failure of FindConnectionPoint or Advise.
    HRESULT Connect(IUnknown* source, REFIID eventIid, CEventHandlers handlers);
    // The same for the source's default outgoing dispinterface, as its
    // IProvideClassInfo2 names it.
    HRESULT Connect(IUnknown* source, CEventHandlers handlers);
    // Unadvises; no handler runs afterwards, even if the source still calls.
    void Disconnect();
    bool IsConnected() const { return m_point; }

private:
    class CSink;

    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
    CSink* m_sink = nullptr;   // one reference held while connected
};
