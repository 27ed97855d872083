/*
 * Finds the module this code is linked into, then loads strings and registers window classes with
 * that handle rather than the program's.
 */
#include "devcheck/WizardModule.h"

HMODULE WizardModule()
{
    HMODULE module = nullptr;
    // The function's own address identifies the module. The reference count stays unchanged, so no
    // FreeLibrary is owed for the handle.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&WizardModule), &module))
        return GetModuleHandleW(nullptr);
    return module;
}

CStringW LoadWizardString(UINT id)
{
    CStringW text;
    text.LoadString(WizardModule(), id);
    return text;
}

bool RegisterWizardWindowClass(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = WizardModule();
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void UnregisterWizardWindowClass(const wchar_t* name)
{
    UnregisterClassW(name, WizardModule());
}
