// The exported functions of RuvoVideo.dll and its entry point.
#include <windows.h>

#include "foundation/LoggerBinding.h"
#include "media/video/RuvoVideo.h"

namespace {

const unsigned long EnglishLanguageId = 1033;
const int FormatCameras = 10;
const int FormatsPerCamera = 100;

struct FormatEntry {
    int valid;
    int width;
    int height;
    wchar_t name[256];  // the media subtype name the camera library reports
};

// Library-wide state: one set for the process, used on the caller's thread.
bool g_localVideoInitialised = false;
bool g_englishMessages = false;  // language of the capture messages; never switched back
int g_cameraCount = 0;
FormatEntry g_formats[FormatCameras][FormatsPerCamera];

// Without the device library every display index stands for the device index it names.
int DeviceIndexOf(int displayIndex)
{
    return displayIndex;
}

bool IsFormatCamera(int deviceIndex)
{
    return deviceIndex >= 0 && deviceIndex < FormatCameras;
}

}  // namespace

RUVOVIDEO_API int RuvoVideo_Init(HWND parent, int mode, unsigned long languageId)
{
    LogWriteln(0, L"RuvoVideo_Init 초기화");
    if (languageId == EnglishLanguageId)
        g_englishMessages = true;
    ZeroMemory(g_formats, sizeof(g_formats));
    if (g_localVideoInitialised)
        return 0;
    // No camera library is bound yet, so the camera table stays empty in every mode.
    g_cameraCount = 0;
    g_localVideoInitialised = true;
    return 1;
}

RUVOVIDEO_API void RuvoVideo_Release(void)
{
    LogWriteln(0, L"RuvoVideo_Release - 1");
    g_localVideoInitialised = false;
    LogWriteln(0, L"RuvoVideo_Release - 2");
    LogWriteln(0, L"RuvoVideo_Release - 3");
}

RUVOVIDEO_API int RuvoVideo_GetCount(void)
{
    return g_cameraCount;
}

RUVOVIDEO_API int RuvoVideo_GetName(int displayIndex, wchar_t* name)
{
    // Only cameras below the count have a name, and the table is empty until
    // the camera library is bound; callers' buffers hold 256 characters.
    return 0;
}

RUVOVIDEO_API int RuvoVideo_GetFormatCount(int displayIndex)
{
    int device = DeviceIndexOf(displayIndex);
    if (!IsFormatCamera(device))
        return 0;
    int count = 0;
    for (const FormatEntry& entry : g_formats[device])
        if (entry.valid)
            ++count;
    return count;
}

RUVOVIDEO_API int RuvoVideo_GetFormat(int displayIndex, int index, int& width, int& height)
{
    int device = DeviceIndexOf(displayIndex);
    if (!IsFormatCamera(device) || index < 0 || index >= FormatsPerCamera)
        return 0;
    const FormatEntry& entry = g_formats[device][index];
    if (!entry.valid)
        return 0;
    width = entry.width;
    height = entry.height;
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        if (LoadLoggerLibrary()) {
            LogUseConsole(1, 200, 200);
            LogWriteln(0, L"RuvoVideo DLL load");
        }
        break;
    case DLL_PROCESS_DETACH:
        LogWriteln(0, L"RuvoVideo DLL unload");
        // At process exit the Logger may be gone already; leave it to the system.
        if (!reserved)
            FreeLoggerLibrary();
        break;
    }
    return TRUE;
}
