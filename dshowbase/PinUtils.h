// Finding a filter's pins from outside the filter (graph code and tests).
#pragma once

#include <dshow.h>

#include "classlib/com/ComPtr.h"

// The filter's first pin of the given direction; empty when it has none.
inline ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted)
{
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(&pins)))
        return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
            return pin;
    }
    return {};
}
