// The video library's own camera table (device index → name, path, kind),
// the picture formats per camera, and the resolution texts of the camera
// library they are read from.
//
// Pure core: no Windows header. The device list it is loaded from is behind
// CameraSource, so tests feed it device records directly.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// Camera kinds, told apart by the USB identifiers in the device path.
enum CamKind
{
    CamKindOther = 0,
    CamKindQel = 1,  // "vid_636c&pid_9050": H.264 through the camera graph
    CamKindZed = 2,  // "vid_05a3&pid_9520"
};

// Case-sensitive, as the device paths of these cameras are written.
CamKind CamKindFromPath(const wchar_t* path);

// The device list the table is loaded from (the device library).
class CameraSource
{
public:
    virtual ~CameraSource() {}
    virtual int GetCount() = 0;
    // False when the device list has no camera with that device index.
    virtual bool GetName(int deviceIndex, std::wstring& name) = 0;
    virtual bool GetPath(int deviceIndex, std::wstring& path) = 0;
    // The device index of the camera shown at displayIndex; false when the
    // device list does not know the display index.
    virtual bool GetDeviceIndex(int displayIndex, int& deviceIndex) = 0;
};

struct CamTableEntry
{
    bool present = false;
    CamKind kind = CamKindOther;
    std::wstring name;  // at most 511 characters
    std::wstring path;  // at most 511 characters
};

class CCameraTable
{
public:
    enum { MaxCameras = 256, MaxText = 511 };

    // Fills the table for device indexes below the source's count (at most
    // 256); a device index the source has no name for gets an entry that is
    // not present.
    void Load(CameraSource& source);
    void Clear();

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // The entry of a device index, or null when it is outside the table or
    // not present.
    const CamTableEntry* Find(int deviceIndex) const;

private:
    std::vector<CamTableEntry> m_entries;
};

// One display index to device index translation for every query: -1 when the
// device list does not know the display index (never device 0 in its place).
int DeviceIndexOf(CameraSource& source, int displayIndex);

// Copies a name into a caller's buffer of 256 characters: at most 255 and
// the terminator.
void CopyCameraName(const std::wstring& name, wchar_t* out);
enum { CameraNameBufferChars = 256 };

struct ResolutionEntry
{
    int width;
    int height;
    std::wstring name;  // at most 255 characters
};

// A resolution text: records ended by 0x02, fields split by 0x01 (width,
// height, media subtype name). Fields after the third are ignored, records
// with fewer than three fields and empty records add nothing.
class CResolutionList
{
public:
    enum { MaxName = 255 };

    void AddPacket(const std::wstring& text);
    const std::vector<ResolutionEntry>& GetEntries() const { return m_entries; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<ResolutionEntry> m_entries;
};

// Picture formats per camera, for device indexes 0 to 9, 100 each.
class CFormatTable
{
public:
    enum { Cameras = 10, FormatsPerCamera = 100 };

    CFormatTable();
    void Clear();
    // Appends the entries of a list to a camera: a width and height the
    // camera has already keeps its first name; at most 100 are kept.
    void Add(int deviceIndex, const CResolutionList& list);
    // Number of formats; 0 for a camera outside 0 to 9.
    int GetCount(int deviceIndex) const;
    // False (outputs untouched) unless the camera and the format exist.
    bool Get(int deviceIndex, int index, int& width, int& height) const;
    // The media subtype name of the first format of that size, or empty.
    std::wstring FindName(int deviceIndex, int width, int height) const;

private:
    struct FormatEntry
    {
        bool valid = false;
        int width = 0;
        int height = 0;
        std::wstring name;
    };
    static bool IsCamera(int deviceIndex) { return deviceIndex >= 0 && deviceIndex < Cameras; }

    std::vector<FormatEntry> m_entries;  // Cameras x FormatsPerCamera
};
