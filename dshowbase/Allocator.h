// Allocator agreement for an output pin's DecideBufferSize: asks for the
// wanted properties and accepts what the allocator grants only when it is
// enough for the pin.
#pragma once

#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif
#include <dshow.h>

// An alignment of 0 becomes 1. E_FAIL when fewer than minBuffers buffers or
// buffers smaller than minBytes were granted.
inline HRESULT SetAllocatorProperties(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* wanted, long minBuffers,
                                      long minBytes)
{
    if (wanted->cbAlign <= 0)
        wanted->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(wanted, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cBuffers >= minBuffers && actual.cbBuffer >= minBytes ? S_OK : E_FAIL;
}
