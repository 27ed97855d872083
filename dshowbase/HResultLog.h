// The house rule for a failed COM or DirectShow call whose log text the
// caller does not fix itself: one log line naming where, which call, and the
// HRESULT.
#pragma once

#include <windows.h>

// Logs "<where> : <call> failed (0x<hr>)" when hr is a failure; returns hr,
// so the caller tests it as it would the call:
//   if (FAILED(LogIfFailed(L"CH264Graph::Build", L"RenderStream", builder->RenderStream(...))))
HRESULT LogIfFailed(const wchar_t* where, const wchar_t* call, HRESULT hr);
