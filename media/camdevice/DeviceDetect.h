// The hidden device detection window of RuvoCamDevice: it watches USB device
// interfaces arrive and go, keeps only events of devices the system knows,
// and after a quiet spell (3 s after an arrival, 2 s after a removal) posts
// itself WM_DEVICE_DETECTED once per burst, with the last event as wParam.
// The window answers that message and nothing else happens: no list is
// rescanned and no listener is called.
//
// The window belongs to the thread that creates it and works only while that
// thread runs a message loop. It is made by the first refresh, never while
// the library loads: RegisterDeviceNotification starts a thread, and a
// library that does so under the loader lock hangs when it is unloaded.
#pragma once

#include <windows.h>

#include "media/camdevice/DeviceState.h"

const UINT WM_DEVICE_DETECTED = WM_USER + 5;
const UINT_PTR DeviceDebounceTimer = 10;
const UINT ArrivalQuietMs = 3000;
const UINT RemovalQuietMs = 2000;
const wchar_t DeviceDetectClass[] = L"device_monitor_wnd";
const wchar_t DeviceDetectTitle[] = L"CDeviceDetect";

class CDeviceDetect
{
public:
    CDeviceDetect(CDeviceState* cameras, CDeviceState* sound);
    CDeviceDetect(const CDeviceDetect&) = delete;
    CDeviceDetect& operator=(const CDeviceDetect&) = delete;

    // Registers the window class and creates the window on the calling
    // thread, then registers it for USB device interface notifications.
    // False when the window could not be made.
    bool Create(HINSTANCE module);
    // Destroys the window when it belongs to the calling thread; otherwise
    // detaches it from this code, which is about to be unmapped.
    void Destroy();
    HWND Window() const { return m_window; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnDeviceEvent(WPARAM event, const wchar_t* interfaceName);

    HINSTANCE m_module = nullptr;
    HWND m_window = nullptr;
    HDEVNOTIFY m_notification = nullptr;
    // The lists a device event would concern; nothing calls them (see above).
    CDeviceState* m_cameras;
    CDeviceState* m_sound;
    WPARAM m_pendingEvent = 0;  // DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE while the timer runs
};

// Creates the library's detection window on the calling thread the first
// time it is called; later calls do nothing. Never call it while a module
// loads (a listener in static storage, say).
void StartDeviceDetection();
