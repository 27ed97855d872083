/*
 * Logs a failing HRESULT with its place and call, and returns any result unchanged.
 */
#include "dshowbase/HResultLog.h"

#include "foundation/LoggerBinding.h"

HRESULT LogIfFailed(const wchar_t* where, const wchar_t* call, HRESULT hr)
{
    if (FAILED(hr))
        LogWriteln(0, L"%s : %s failed (0x%08lX)", where, call, static_cast<unsigned long>(hr));
    return hr;
}
