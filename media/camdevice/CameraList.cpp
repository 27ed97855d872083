/*
 * Turns the entries of a capture source into camera records, decides whether a new scan replaces
 * the stored list, and looks records up. A scan fills a local list and hands it over only when
 * complete, and it calls Finish on the source whether or not it succeeds. The comparison then
 * swaps the new list in if the count or a name differs. One case-blind text comparison serves the
 * skip list, the rescan and the lookup by name. Found records are pointers into the caller's list,
 * valid only until that list changes.
 */
#include "media/camdevice/CameraList.h"

#include <wchar.h>
#include <wctype.h>

namespace {

const wchar_t* const SkippedCameras[] = {
    L"ASUS Virtual Camera",
    L"CyberLink Web Camera Filter",
    L"Bytescout Screen Capturing Filter",
};

template <size_t N>
void CopyField(wchar_t (&field)[N], const std::wstring& text)
{
    // Keeps the last element for the terminator: a field of 512 takes at most 511 characters.
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    wmemcpy(field, text.data(), length);
    field[length] = L'\0';
}

}  // namespace

bool SameTextIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b) {
        if (towlower(*a) != towlower(*b))
            return false;
    }
    // At least one text has ended here, so they are equal only if both have: "Cam" against "Cam A"
    // compares the terminator with a space and fails.
    return *a == *b;
}

bool IsSkippedCamera(const std::wstring& name)
{
    for (const wchar_t* skipped : SkippedCameras) {
        if (SameTextIgnoringCase(name.c_str(), skipped))
            return true;
    }
    return false;
}

void AddCameraFrameSize(CamDeviceRecord& record, int width, int height)
{
    // Both values are cut to 16 bits so they fit the packed form; the largest product, 65535 *
    // 65535, still fits 32 bits.
    uint32_t w = uint32_t(width) & 0xFFFF;
    uint32_t h = uint32_t(height) & 0xFFFF;
    if (w * h > MaxCameraFrameArea)
        return;
    // 640 x 480 becomes 0x01E00280.
    uint32_t packed = (h << 16) | w;
    for (uint32_t size : record.sizes) {
        if (size == packed)
            return;
    }
    record.sizes.push_back(packed);
}

bool ScanCameras(CCameraSource& source, CamDeviceList& scanned)
{
    int count = 0;
    if (!source.Start(count) || count <= 0) {
        source.Finish();
        return false;
    }
    CamDeviceList list;
    int position = 0;
    // The kit numbers its entries backwards; walking from the last entry gives
    // the system's order, and a device's index is its place in that order
    // whether or not it ends up listed.
    for (int entry = count - 1; entry >= 0; --entry, ++position) {
        std::wstring name;
        if (!source.ReadEntry(entry, name))
            continue;
        if (IsSkippedCamera(name))
            continue;
        CamDeviceRecord record;
        record.index = position;
        CopyField(record.path, source.DevicePath(entry));
        CopyField(record.name, name);
        // A device that did not open is not closed either; its position stays used, leaving a gap
        // in the indexes.
        if (!source.OpenDevice(entry))
            continue;
        int formats = source.FormatCount();
        for (int format = 0; format < formats; ++format) {
            int width = 0, height = 0;
            if (source.Format(format, width, height))
                AddCameraFrameSize(record, width, height);
        }
        source.CloseDevice();
        list.push_back(record);
    }
    source.Finish();
    scanned.swap(list);
    return true;
}

int CompareCameraLists(CamDeviceList& stored, CamDeviceList& fresh)
{
    int change = CameraUnchanged;
    if (fresh.size() < stored.size()) {
        change = CameraRemoved;
    } else if (fresh.size() > stored.size()) {
        change = CameraAdded;
    } else {
        // Names are compared place by place, so the same cameras in another order count as
        // renamed.
        for (size_t i = 0; i < stored.size(); ++i) {
            if (!SameTextIgnoringCase(stored[i].name, fresh[i].name)) {
                change = CameraRenamed;
                break;
            }
        }
    }
    // After the swap the caller's fresh list holds the old records.
    if (change != CameraUnchanged)
        stored.swap(fresh);
    return change;
}

const CamDeviceRecord* FindCameraByIndex(const CamDeviceList& list, int deviceIndex)
{
    for (const CamDeviceRecord& record : list) {
        if (record.index == deviceIndex)
            return &record;
    }
    return nullptr;
}

const CamDeviceRecord* FindCameraByDisplayIndex(const CamDeviceList& list, int displayIndex)
{
    // The negative test comes first because the cast would turn -1 into a huge number.
    if (displayIndex < 0 || size_t(displayIndex) >= list.size())
        return nullptr;
    return &list[size_t(displayIndex)];
}

int FindCameraIndexByName(const CamDeviceList& list, const wchar_t* name)
{
    for (const CamDeviceRecord& record : list) {
        if (SameTextIgnoringCase(record.name, name))
            return record.index;
    }
    return -1;
}
