// The camera list of RuvoCamDevice: one object for the process, filled by
// scans through the capture kit and read by the library's exports.
//
// Every operation but the count holds the list's lock; a scan holds it for
// its whole run, opening of every camera included. A scan that finds no
// camera changes nothing, so the last camera unplugged stays listed: indexes
// callers hold stay valid, and the scan says so in the log.
#pragma once

#include "foundation/MultiThreadSync.h"
#include "media/camdevice/CameraList.h"
#include "media/camdevice/DeviceState.h"

class CCamDeciveInfo : public CDeviceState, public CMultiThreadSync<CCamDeciveInfo>
{
public:
    CCamDeciveInfo() = default;
    ~CCamDeciveInfo();
    CCamDeciveInfo(const CCamDeciveInfo&) = delete;
    CCamDeciveInfo& operator=(const CCamDeciveInfo&) = delete;

    void OnDeviceArrival() override;
    void OnDeviceRemoval() override;

    // Rescans through the capture kit on the calling thread. 1 with the change
    // value written, 0 when no scan could be made (the list kept as it was).
    int GetSupportedSize(int* change);
    int GetSupportedSize(CCameraSource& source, int* change);
    int CompareDevice(CamDeviceList& fresh);

    int GetCount() const { return int(m_list.size()); }
    const wchar_t* GetName(int displayIndex, int& deviceIndex);
    const wchar_t* GetNameByIndex(int deviceIndex);
    const wchar_t* GetPathByIndex(int deviceIndex);
    int GetIndexByName(const wchar_t* name);
    int GetSizeCount(int deviceIndex);
    // False when no camera has that device index or no size that position.
    bool GetSize(int deviceIndex, int position, uint32_t& size);

private:
    // Rescans and tells every listener of a change.
    void ChangeDevice();

    CamDeviceList m_list;
};
