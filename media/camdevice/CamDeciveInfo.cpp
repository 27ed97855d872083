/*
 * Scans the cameras through the capture kit, compares the result with the stored list under the
 * lock, and tells the listeners of a change once the lock is released. An adapter presents the kit
 * as the camera source that the scan reads from. Lookups go by display index, the place in this
 * list, or by device index, the place in the system's enumeration; the two drift apart when a
 * camera is left out.
 */
#include "media/camdevice/CamDeciveInfo.h"

#include <windows.h>

#include <vector>

#include "classlib/com/ComPtr.h"
#include "dshowbase/DeviceList.h"
#include "foundation/LoggerBinding.h"
#include "interfaces/vidcapture.h"
#include "media/camdevice/DeviceEvent.h"
#include "media/camdevice/Device_Change.h"
#include "media/camdevice/ListenerRegistry.h"

namespace {

std::wstring AnsiToWide(const char* text)
{
    // With -1 as the input length the result counts the terminator, so "Cam" gives 4. A result of
    // 0 is a failure and 1 an empty text; both return an empty string.
    int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, wide.data(), length);
    // Building from the pointer stops at the terminator, which keeps it out of the string's
    // length.
    return std::wstring(wide.data());
}

// The camera list's view of the capture kit.
class CKitCameraSource : public CCameraSource
{
public:
    // Having no device counts as a failed start, just like a kit that does not initialize.
    bool Start(int& deviceCount) override
    {
        if (m_kit.Initialize() < 0)
            return false;
        deviceCount = m_kit.GetDeviceCount();
        return deviceCount > 0;
    }

    bool ReadEntry(int entry, std::wstring& name) override
    {
        char ansi[1024];
        // Also fetches the entry's moniker, which DevicePath reads afterwards.
        if (m_kit.GetDeviceEntry(entry, ansi, sizeof(ansi), &m_moniker) < 0)
            return false;
        name = AnsiToWide(ansi);
        return true;
    }

    // Ignores its argument and answers for the entry read last, so ReadEntry must have succeeded
    // for the wanted entry first.
    std::wstring DevicePath(int) override
    {
        return ReadDeviceText(m_moniker, L"DevicePath");
    }

    bool OpenDevice(int entry) override { return m_kit.OpenDevice(entry) >= 0; }

    int FormatCount() override
    {
        int count = m_kit.GetFormatCount();
        // A negative count is an error code; as 0 it makes a loop over the formats run no times.
        return count < 0 ? 0 : count;
    }

    bool Format(int format, int& width, int& height) override
    {
        return m_kit.GetFormat(format, &width, &height) >= 0;
    }

    void CloseDevice() override { m_kit.CloseDevice(); }

    void Finish() override
    {
        // The moniker is a COM object and has to go before the kit's release ends COM on this
        // thread. The kit is then stopped before its device is closed, and both steps are skipped
        // when there is nothing to stop or close.
        m_moniker.Reset();
        if (m_kit.IsRunning())
            m_kit.Stop();
        if (m_kit.HasDevice())
            m_kit.CloseDevice();
        m_kit.Release();
    }

private:
    // Declared before the moniker, so that destruction in reverse order lets go of the moniker
    // first.
    CVidCapture m_kit;
    ComPtr<IMoniker> m_moniker;  // of the entry read last
};

}  // namespace

CCamDeciveInfo::~CCamDeciveInfo()
{
    m_list.clear();
}

// The rescan holds the list's lock; the listeners are called after it is
// released, since they may well read the list from another thread.
void CCamDeciveInfo::OnDeviceArrival()
{
    ChangeDevice();
}

void CCamDeciveInfo::OnDeviceRemoval()
{
    ChangeDevice();
}

void CCamDeciveInfo::ChangeDevice()
{
    int change = 0;
    // A scan that finds no camera returns 0, so unplugging the last one sends the listeners
    // nothing.
    if (!GetSupportedSize(&change) || change == 0)
        return;
    int delta = CameraChangeDelta(change);
    for (Device_Change* listener : g_listeners.Listeners()) {
        LogWriteln(0, L"CCamDeciveInfo::ChangeDevice() = %d", change);
        listener->OnCameraChange(delta);
    }
}

int CCamDeciveInfo::GetSupportedSize(int* change)
{
    // The kit starts COM on this thread for the scan and ends it afterwards,
    // so a scan leaves the caller's thread as it found it.
    CKitCameraSource source;
    return GetSupportedSize(source, change);
}

int CCamDeciveInfo::GetSupportedSize(CCameraSource& source, int* change)
{
    LogWriteln(0, L"CCamDeciveInfo::GetSupportedSize");
    // CompareDevice takes this lock again on the same thread, so it must allow nested entry.
    CSyncGuard guard;
    CamDeviceList fresh;
    if (!ScanCameras(source, fresh)) {
        // Unplugging the last camera lands here too: callers keep their
        // indexes, at the price of a camera that is listed but gone.
        LogWriteln(0, L"CCamDeciveInfo::GetSupportedSize : no camera found, %d listed camera(s) kept",
                   int(m_list.size()));
        return 0;
    }
    int result = CompareDevice(fresh);
    // The change value is optional; a caller that only wants the list refreshed can pass null.
    if (change)
        *change = result;
    return 1;
}

int CCamDeciveInfo::CompareDevice(CamDeviceList& fresh)
{
    CSyncGuard guard;
    // The one step here that brings a scan's result into m_list, so it must run under the lock.
    int change = CompareCameraLists(m_list, fresh);
    if (change != CameraUnchanged)
        LogWriteln(0, L"CCamDeciveInfo::CompareDevice : Changed Device");
    return change;
}

// Turns a place in the list into a device index. With cameras enumerated at 0, 1 and 2 and the
// middle one left out, display index 1 gives device index 2. When nothing is found, deviceIndex
// keeps its value.
const wchar_t* CCamDeciveInfo::GetName(int displayIndex, int& deviceIndex)
{
    CSyncGuard guard;
    const CamDeviceRecord* record = FindCameraByDisplayIndex(m_list, displayIndex);
    if (!record)
        return nullptr;
    deviceIndex = record->index;
    return record->name;
}

// The text belongs to the list's record and is not a copy; the same holds for the path.
const wchar_t* CCamDeciveInfo::GetNameByIndex(int deviceIndex)
{
    CSyncGuard guard;
    const CamDeviceRecord* record = FindCameraByIndex(m_list, deviceIndex);
    return record ? record->name : nullptr;
}

const wchar_t* CCamDeciveInfo::GetPathByIndex(int deviceIndex)
{
    CSyncGuard guard;
    const CamDeviceRecord* record = FindCameraByIndex(m_list, deviceIndex);
    return record ? record->path : nullptr;
}

// Gives the device index, not the place in the list, or -1 for a name that is not listed.
int CCamDeciveInfo::GetIndexByName(const wchar_t* name)
{
    CSyncGuard guard;
    return FindCameraIndexByName(m_list, name);
}

int CCamDeciveInfo::GetSizeCount(int deviceIndex)
{
    CSyncGuard guard;
    const CamDeviceRecord* record = FindCameraByIndex(m_list, deviceIndex);
    // An unknown device index and a camera without sizes both give 0.
    return record ? int(record->sizes.size()) : 0;
}

bool CCamDeciveInfo::GetSize(int deviceIndex, int position, uint32_t& size)
{
    CSyncGuard guard;
    const CamDeviceRecord* record = FindCameraByIndex(m_list, deviceIndex);
    // With five sizes the positions 0 to 4 are valid. On failure size is left untouched.
    if (!record || position < 0 || size_t(position) >= record->sizes.size())
        return false;
    size = record->sizes[size_t(position)];
    return true;
}
