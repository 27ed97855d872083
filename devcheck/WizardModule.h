// The module the wizard's code is linked into (Probenix.dll, or a test
// program): its resources hold the wizard's pictures, texts and test sound,
// and its window classes are registered under it.
#pragma once

#include <windows.h>

#include "classlib/String.h"

HMODULE WizardModule();

// Text number id of the wizard's string table in the thread's resource
// language; empty when there is no such text.
CStringW LoadWizardString(UINT id);

// Registers a window class of the module; true also when it exists already
// (an earlier window of this process registered it). The component
// unregisters its classes when its last object goes, before the module can
// unload (CDevicePack::UnregisterWindowClasses).
bool RegisterWizardWindowClass(const wchar_t* name, WNDPROC procedure);
void UnregisterWizardWindowClass(const wchar_t* name);
