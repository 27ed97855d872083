// The camera table's device list: the device library RuvoCamDevice.
#pragma once

#include "media/video/CameraTable.h"

class CCamDeviceSource : public CameraSource
{
public:
    int GetCount() override;
    bool GetName(int deviceIndex, std::wstring& name) override;
    bool GetPath(int deviceIndex, std::wstring& path) override;
    bool GetDeviceIndex(int displayIndex, int& deviceIndex) override;

    // Rebuilds the device library's own lists.
    static void Refresh();
};
