/*
 * Turns bursts of USB interface broadcasts into one posted message, using a hidden window.
 * WindowProc finds its object through the window's user data and hands interface arrivals and
 * removals to OnDeviceEvent, which parses the name, checks the device against the system's device
 * list, stores the event and restarts a timer. When the timer runs out, WindowProc posts the
 * stored event and clears it. Create must run before Destroy has anything to undo, and Destroy
 * cuts the link to the object before it gives up the window.
 */
#include "media/camdevice/DeviceDetect.h"

#include <dbt.h>
#include <setupapi.h>

#include <string>

#include "foundation/LoggerBinding.h"
#include "media/camdevice/DeviceEvent.h"

namespace {

// GUID_DEVINTERFACE_USB_DEVICE
const GUID UsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

const DWORD MaxInstanceId = 260;

// Falls back to the number when the system has no text, so code 5 without a message gives "error
// 5" and the result is never empty.
std::wstring SystemErrorText(DWORD error)
{
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores a pointer in text, hence the cast; that
    // buffer must go back through LocalFree. Inserts are ignored because no arguments are passed
    // for them.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result;
    if (length && text)
        result.assign(text, length);
    if (text)
        LocalFree(text);
    // System messages usually end in a line break, which would split the log line.
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r'))
        result.pop_back();
    if (result.empty())
        result = L"error " + std::to_wstring(error);
    return result;
}

// Whether the system knows the device instance: among the present devices
// for an arrival, among all it remembers for a removal.
bool IsKnownDevice(const std::wstring& instanceId, bool present)
{
    // A removed device is no longer present, so a removal must search without DIGCF_PRESENT or it
    // would not be found.
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | (present ? DIGCF_PRESENT : 0));
    if (devices == INVALID_HANDLE_VALUE) {
        LogWrite(0, L"%s = %s", L"SetupDiGetClassDevs(): error", SystemErrorText(GetLastError()).c_str());
        return false;
    }
    bool known = false;
    SP_DEVINFO_DATA device;
    // The enumeration fails unless the structure's size is set beforehand.
    device.cbSize = sizeof(device);
    for (DWORD member = 0; SetupDiEnumDeviceInfo(devices, member, &device); ++member) {
        wchar_t id[MaxInstanceId + 1] = {};
        if (!SetupDiGetDeviceInstanceIdW(devices, &device, id, MaxInstanceId, nullptr)) {
            LogWrite(0, L"%s = %s", L"SetupDiGetDeviceInstanceId(): error", SystemErrorText(GetLastError()).c_str());
            break;
        }
        // The parsed identifier is in upper case while the system's may be mixed, so case must not
        // count.
        if (lstrcmpiW(id, instanceId.c_str()) == 0) {
            known = true;
            break;
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return known;
}

}  // namespace

CDeviceDetect::CDeviceDetect(CDeviceState* cameras, CDeviceState* sound) : m_cameras(cameras), m_sound(sound)
{
}

bool CDeviceDetect::Create(HINSTANCE module)
{
    m_module = module;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = DeviceDetectClass;
    // The class outlives an unload of the library only if its window could
    // not be destroyed then; registering again finds it.
    if (!RegisterClassW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    m_window = CreateWindowExW(0, DeviceDetectClass, DeviceDetectTitle, 0, 0, 0, 0, 0, nullptr, nullptr, module,
                               nullptr);
    if (!m_window)
        return false;
    // Messages sent while CreateWindowExW runs come before this link exists; WindowProc sees null
    // and gives them the default handling.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = UsbDeviceInterface;
    // A failure here is only logged: the window stays and Create still returns true, but no
    // interface events will arrive.
    m_notification = RegisterDeviceNotificationW(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!m_notification)
        LogWrite(0, L"%s = %s", L"Can't register device notification: error", SystemErrorText(GetLastError()).c_str());
    return true;
}

void CDeviceDetect::Destroy()
{
    HWND window = m_window;
    if (!window)
        return;
    // Cleared first, so a second call returns at once.
    m_window = nullptr;
    // DestroyWindow sends further messages to WindowProc; with the link gone they get default
    // handling and no longer reach this object.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (m_notification) {
        UnregisterDeviceNotification(m_notification);
        m_notification = nullptr;
    }
    // Windows lets only the thread that created a window destroy it.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(window);
        UnregisterClassW(DeviceDetectClass, m_module);
    } else {
        // Another thread owns it and cannot be waited for here: leave the
        // window to the system's handling so no message reaches unmapped code.
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    }
}

LRESULT CALLBACK CDeviceDetect::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDeviceDetect* self = reinterpret_cast<CDeviceDetect*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_DEVICECHANGE:
        // Other device change events may carry no structure, so lParam is read only for these two
        // and only when set.
        if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && lParam) {
            const DEV_BROADCAST_HDR* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            // The header's type decides the layout; dbcc_name exists only in the device interface
            // structure.
            if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
                self->OnDeviceEvent(wParam, reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam)->dbcc_name);
        }
        return 0;
    case WM_TIMER:
        // A window timer repeats until killed; without this the message would be posted again
        // after each interval.
        KillTimer(window, wParam);
        if (wParam == DeviceDebounceTimer) {
            PostMessageW(window, WM_DEVICE_DETECTED, self->m_pendingEvent, 0);
            self->m_pendingEvent = 0;
        }
        break;
    case WM_DEVICE_DETECTED:
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CDeviceDetect::OnDeviceEvent(WPARAM event, const wchar_t* interfaceName)
{
    std::wstring instanceId;
    // An event dropped here or below leaves a running timer and its pending event as they were.
    if (!DeviceInstanceIdFromInterfaceName(interfaceName, instanceId))
        return;
    bool arrival = event == DBT_DEVICEARRIVAL;
    if (!IsKnownDevice(instanceId, arrival))
        return;
    // A burst of events ends up as one message, for the last of them.
    m_pendingEvent = event;
    // Setting the same timer id again replaces the running timer. An arrival at 0 s followed by a
    // removal at 2 s gives one message at 4 s, carrying the removal.
    SetTimer(m_window, DeviceDebounceTimer, arrival ? ArrivalQuietMs : RemovalQuietMs, nullptr);
}
