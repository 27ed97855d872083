/*
 * Passes camera list queries on to the RuvoCamDevice library when RUVOVIDEO_WITH_CAMDEVICE is
 * defined, and otherwise answers them as if there were no camera.
 */
#include "media/video/CamDeviceSource.h"

#ifdef RUVOVIDEO_WITH_CAMDEVICE

#include "media/camdevice/RuvoCamDevice.h"

int CCamDeviceSource::GetCount()
{
    return RuvoCamDevice_GetCount();
}

bool CCamDeviceSource::GetName(int deviceIndex, std::wstring& name)
{
    const wchar_t* text = RuvoCamDevice_GetDeciveName(deviceIndex);
    // Leaves name untouched; assigning a null pointer to a wstring would be undefined.
    if (text == nullptr)
        return false;
    name = text;
    return true;
}

bool CCamDeviceSource::GetPath(int deviceIndex, std::wstring& path)
{
    const wchar_t* text = RuvoCamDevice_GetDecivePath(deviceIndex);
    if (text == nullptr)
        return false;
    path = text;
    return true;
}

bool CCamDeviceSource::GetDeviceIndex(int displayIndex, int& deviceIndex)
{
    // Set first so that a lookup that returns a name but leaves the index at -1 still counts as
    // not found.
    deviceIndex = -1;
    return RuvoCamDevice_GetDeciveName(displayIndex, deviceIndex) != nullptr && deviceIndex >= 0;
}

void CCamDeviceSource::Refresh()
{
    RuvoCamDevice_Refresh();
}

#else

// A build without the device library lists no camera.
int CCamDeviceSource::GetCount() { return 0; }
bool CCamDeviceSource::GetName(int, std::wstring&) { return false; }
bool CCamDeviceSource::GetPath(int, std::wstring&) { return false; }
bool CCamDeviceSource::GetDeviceIndex(int, int&) { return false; }
void CCamDeviceSource::Refresh() {}

#endif
