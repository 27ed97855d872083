// The exported functions of RuvoCamDevice.dll, its process-wide objects and
// its entry point.
#include <windows.h>

#include "foundation/LoggerBinding.h"
#include "media/camdevice/AudioDevice.h"
#include "media/camdevice/CamDeciveInfo.h"
#include "media/camdevice/DeviceDetect.h"
#include "media/camdevice/ListenerRegistry.h"
#include "media/camdevice/RuvoCamDevice.h"

// The process-wide objects, in the order they come into being at load; they
// end in the reverse order at unload.
MULTITHREAD_SYNC_LOCK(CAudioDevice);
MULTITHREAD_SYNC_LOCK(CCamDeciveInfo);
CCamDeciveInfo g_cameras;
CAudioDevice g_sound;
CDeviceDetect g_deviceDetect(&g_cameras, &g_sound);
CListenerRegistry g_listeners;

namespace {

HINSTANCE g_module = nullptr;
LONG g_detectionStarted = 0;

}  // namespace

void StartDeviceDetection()
{
    if (InterlockedCompareExchange(&g_detectionStarted, 1, 0) != 0)
        return;
    g_deviceDetect.Create(g_module);
}

void RuvoCamDevice_Refresh()
{
    // The first refresh comes from the thread that pumps the program's
    // messages (RuvoVideo_Init on the UI thread), which then owns the window.
    StartDeviceDetection();
    int cameraChange = 0;
    g_cameras.GetSupportedSize(&cameraChange);
    g_sound.Refresh();
    // Both change values are dropped: an explicit refresh tells no listener.
}

int RuvoCamDevice_GetCount()
{
    return g_cameras.GetCount();
}

const wchar_t* RuvoCamDevice_GetDeciveName(int deviceIndex)
{
    return g_cameras.GetNameByIndex(deviceIndex);
}

const wchar_t* RuvoCamDevice_GetDeciveName(int displayIndex, int& deviceIndex)
{
    return g_cameras.GetName(displayIndex, deviceIndex);
}

const wchar_t* RuvoCamDevice_GetDecivePath(int deviceIndex)
{
    return g_cameras.GetPathByIndex(deviceIndex);
}

int RuvoCamDevice_GetDeciveIndex(const wchar_t* name)
{
    return g_cameras.GetIndexByName(name);
}

int RuvoCamDevice_GetResCount(int deviceIndex)
{
    return g_cameras.GetSizeCount(deviceIndex);
}

int RuvoCamDevice_GetRes(int deviceIndex, int position, int& width, int& height)
{
    uint32_t size = 0;
    bool found = g_cameras.GetSize(deviceIndex, position, size);
    width = int(size & 0xFFFF);
    height = int(size >> 16);
    return found ? 1 : 0;
}

int RuvoCamDevice_GetInputDeviceCount()
{
    return g_sound.GetInputCount();
}

const wchar_t* RuvoCamDevice_GetInputDeviceCaps(int position, int& id)
{
    return g_sound.GetInputEntry(position, id);
}

int RuvoCamDevice_GetInputDeviceIndex(const wchar_t* name)
{
    return g_sound.GetInputId(name);
}

int RuvoCamDevice_GetInputDeviceNameByID(int device, wchar_t* buffer, unsigned bufferSize)
{
    return CAudioDevice::GetNameById(true, device, buffer, bufferSize);
}

int RuvoCamDevice_GetOutputDeviceCount()
{
    return g_sound.GetOutputCount();
}

const wchar_t* RuvoCamDevice_GetOutputDeviceCaps(int position, int& id)
{
    return g_sound.GetOutputEntry(position, id);
}

int RuvoCamDevice_GetOutputDeviceIndex(const wchar_t* name)
{
    return g_sound.GetOutputId(name);
}

int RuvoCamDevice_GetOutputDeviceNameByID(int device, wchar_t* buffer, unsigned bufferSize)
{
    return CAudioDevice::GetNameById(false, device, buffer, bufferSize);
}

// Nothing here makes a window, starts COM or a thread: the loader lock is
// held, and a DLL that does so deadlocks or crashes when it is unloaded. The
// detection window comes with the first refresh, and the camera scans start
// COM themselves.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        g_module = instance;
        if (LoadLoggerLibrary())
            LogWriteln(0, L"RuvoGate DLL load");
        break;
    case DLL_PROCESS_DETACH:
        // At process exit other threads are gone and the system ends their
        // windows; an unload by FreeLibrary must not leave a window behind
        // whose procedure is about to be unmapped.
        if (!reserved)
            g_deviceDetect.Destroy();
        LogWriteln(0, L"RuvoGate DLL unload");
        // At process exit the Logger may be gone already; leave it to the system.
        if (!reserved)
            FreeLoggerLibrary();
        break;
    }
    return TRUE;
}
