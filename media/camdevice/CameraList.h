// The camera list of RuvoCamDevice as plain data: how a scan turns the
// capture kit's device entries into records, when a rescan counts as a
// change, and the lookups. No Windows header: the kit is reached through
// CCameraSource, which tests feed with device records of their own.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct CamDeviceRecord
{
    int index;            // place in the system's enumeration of video input devices
    wchar_t name[512];    // display name, cut to 511 characters
    wchar_t path[512];    // "DevicePath", empty when the device gave none
    std::vector<uint32_t> sizes;  // (height << 16) | width, in the kit's format order
};

typedef std::vector<CamDeviceRecord> CamDeviceList;

// What a scan reads of the capture kit. Entries are numbered as the kit
// numbers them: entry 0 is the device the system enumerated last.
class CCameraSource
{
public:
    virtual ~CCameraSource() {}
    // Creates and initialises the capture object; false when there is none,
    // no video input device, or no readable device count above 0.
    virtual bool Start(int& deviceCount) = 0;
    // The entry's name in UTF-16; false when the entry cannot be read.
    virtual bool ReadEntry(int entry, std::wstring& name) = 0;
    // The entry's "DevicePath"; empty when it cannot be had.
    virtual std::wstring DevicePath(int entry) = 0;
    virtual bool OpenDevice(int entry) = 0;
    virtual int FormatCount() = 0;
    virtual bool Format(int format, int& width, int& height) = 0;
    virtual void CloseDevice() = 0;
    // Stops and closes what is open and releases the capture object.
    virtual void Finish() = 0;
};

// Change values of a rescan.
enum CameraChange {
    CameraUnchanged = 0,
    CameraRenamed = 1,   // same number of cameras, another name at some position
    CameraAdded = 2,     // more cameras
    CameraRemoved = 4,   // fewer cameras
};

// Largest frame area listed: 1280 x 720.
const uint32_t MaxCameraFrameArea = 921600;

// Virtual cameras of other products that are never listed.
bool IsSkippedCamera(const std::wstring& name);

// Appends width x height unless the record holds it already or it is too large.
void AddCameraFrameSize(CamDeviceRecord& record, int width, int height);

// Builds the list of the source's devices in the system's enumeration order.
// False when no scan could be made; the list is then left as it was.
bool ScanCameras(CCameraSource& source, CamDeviceList& scanned);

// Compares a fresh scan with the stored list; on a change the fresh list
// takes the stored one's place as a whole, otherwise the stored records stay
// (with their device indexes, paths and sizes).
int CompareCameraLists(CamDeviceList& stored, CamDeviceList& fresh);

// Lookups; null, -1 or 0 when nothing is found.
const CamDeviceRecord* FindCameraByIndex(const CamDeviceList& list, int deviceIndex);
const CamDeviceRecord* FindCameraByDisplayIndex(const CamDeviceList& list, int displayIndex);
int FindCameraIndexByName(const CamDeviceList& list, const wchar_t* name);

// Text equality ignoring the case of letters.
bool SameTextIgnoringCase(const wchar_t* a, const wchar_t* b);
