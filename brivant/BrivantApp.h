// The application object of the main program and its start-up sequence.
#pragma once

#include <windows.h>

#include "classlib/Handle.h"
#include "classlib/window/WinApp.h"
#include "foundation/ConfigStore.h"
#include "foundation/HeapWatch.h"

class CBrivantApp : public CWinApp
{
public:
    CBrivantApp();
    ~CBrivantApp() override;

    // The start-up sequence; runs the main dialog modally and returns FALSE,
    // which ends the program.
    BOOL InitInstance() override;

    // TRUE when another instance holds the program's named mutex.
    BOOL IsAlreadyRunning();
    // 0 when "LowLevelHooksTimeout" was set to 10000, -1 otherwise.
    int SetLowLevelHooksTimeout();

    // Start-up steps 3 and 4: UI language and locale, UI type, skin folder
    // and custom type from the configuration.
    void ApplyUiSettings();
    // Step 8: the program title for g_strAppTitle.
    void ChooseTitle();

    CConfigStore m_config;     // reads the product and user files when constructed
    ULONG_PTR m_gdiplusToken;
    bool m_restartSupport;     // restart manager: restart only, no recovery

private:
    void StartLogging();

    CHandle m_instanceMutex;   // open for the life of the process
    CHeapWatch m_heapWatch;    // test runs only: writes into freed memory
};

extern CBrivantApp theApp;

// Named mutex that marks a running main program.
extern const wchar_t kInstanceMutexName[];
