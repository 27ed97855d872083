/*
 * Keeps the video library's camera data: CCameraTable holds name, path and kind per device,
 * CFormatTable the picture sizes per camera. Load reads a CameraSource into the table, where an
 * entry's position is its device index. Formats arrive as text: CResolutionList cuts it into
 * entries, and CFormatTable::Add merges these into the camera's slots, which Get and FindName then
 * read. Nothing here takes a lock, so callers that share a table between threads must serialise
 * access.
 */
#include "media/video/CameraTable.h"

#include <wchar.h>

CamKind CamKindFromPath(const wchar_t* path)
{
    if (path == nullptr)
        return CamKindOther;
    if (wcsstr(path, L"vid_636c&pid_9050") != nullptr)
        return CamKindQel;
    if (wcsstr(path, L"vid_05a3&pid_9520") != nullptr)
        return CamKindZed;
    return CamKindOther;
}

void CCameraTable::Clear()
{
    m_entries.clear();
}

void CCameraTable::Load(CameraSource& source)
{
    Clear();
    int count = source.GetCount();
    for (int device = 0; device < count && device < MaxCameras; ++device) {
        CamTableEntry entry;
        std::wstring text;
        if (source.GetName(device, text)) {
            entry.present = true;
            entry.name = text.substr(0, MaxText);
        }
        text.clear();
        if (source.GetPath(device, text))
            entry.path = text.substr(0, MaxText);
        entry.kind = CamKindFromPath(entry.path.c_str());
        // Added even for a device without a name: skipping it would shift each later device to a
        // wrong index.
        m_entries.push_back(entry);
    }
}

const CamTableEntry* CCameraTable::Find(int deviceIndex) const
{
    if (deviceIndex < 0 || deviceIndex >= GetCount() || !m_entries[deviceIndex].present)
        return nullptr;
    return &m_entries[deviceIndex];
}

int DeviceIndexOf(CameraSource& source, int displayIndex)
{
    int device = -1;
    if (!source.GetDeviceIndex(displayIndex, device) || device < 0)
        return -1;
    return device;
}

void CopyCameraName(const std::wstring& name, wchar_t* out)
{
    if (out == nullptr)
        return;
    // A 300-character name gives n = 255, and the terminator goes to out[255], the last place in
    // the buffer.
    size_t n = name.size() < CameraNameBufferChars - 1 ? name.size() : CameraNameBufferChars - 1;
    wmemcpy(out, name.data(), n);
    out[n] = L'\0';
}

namespace {

// Reads digits up to the first other character: "1280px" gives 1280, while an empty field or "abc"
// gives 0. The limit is tested after each digit, so value cannot overflow however long the field
// is.
int LeadingNumber(const std::wstring& field)
{
    long long value = 0;
    for (wchar_t c : field) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + (c - L'0');
        if (value > 0x7FFFFFFF)
            return 0;  // no picture is that large; treat as no number
    }
    return static_cast<int>(value);
}

// Keeps empty parts and returns at least one: "a,,b" split at commas gives "a", "" and "b".
// AddPacket needs this, since dropping an empty field would move the next one into its place.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        if (end == std::wstring::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

// Nothing is carried over between calls, so each text must hold whole records; entries of
// successive calls add up in the list.
void CResolutionList::AddPacket(const std::wstring& text)
{
    // Text after the last 0x02 is no finished record.
    size_t end = text.rfind(L'\x02');
    if (end == std::wstring::npos)
        return;
    for (const std::wstring& record : Split(text.substr(0, end), L'\x02')) {
        if (record.empty())
            continue;
        std::vector<std::wstring> fields = Split(record, L'\x01');
        if (fields.size() < 3)
            continue;
        ResolutionEntry entry;
        entry.width = LeadingNumber(fields[0]);
        entry.height = LeadingNumber(fields[1]);
        entry.name = fields[2].substr(0, MaxName);
        m_entries.push_back(entry);
    }
}

CFormatTable::CFormatTable() : m_entries(Cameras * FormatsPerCamera)
{
}

void CFormatTable::Clear()
{
    for (FormatEntry& entry : m_entries)
        entry = FormatEntry();
}

void CFormatTable::Add(int deviceIndex, const CResolutionList& list)
{
    if (!IsCamera(deviceIndex))
        return;
    // One flat array serves all cameras: camera 3 begins at element 300, and its format 5 is
    // element 305.
    FormatEntry* formats = &m_entries[deviceIndex * FormatsPerCamera];
    for (const ResolutionEntry& resolution : list.GetEntries()) {
        int free = -1;
        bool known = false;
        for (int i = 0; i < FormatsPerCamera; ++i) {
            if (!formats[i].valid) {
                if (free < 0)
                    free = i;
            } else if (formats[i].width == resolution.width && formats[i].height == resolution.height) {
                known = true;
                break;
            }
        }
        if (known || free < 0)
            continue;
        formats[free].valid = true;
        formats[free].width = resolution.width;
        formats[free].height = resolution.height;
        formats[free].name = resolution.name;
    }
}

// Add takes the lowest free slot and only Clear empties slots, so the valid formats lie at 0 to
// the count less one, and Get can be called with those indexes.
int CFormatTable::GetCount(int deviceIndex) const
{
    if (!IsCamera(deviceIndex))
        return 0;
    int count = 0;
    for (int i = 0; i < FormatsPerCamera; ++i)
        if (m_entries[deviceIndex * FormatsPerCamera + i].valid)
            ++count;
    return count;
}

bool CFormatTable::Get(int deviceIndex, int index, int& width, int& height) const
{
    if (!IsCamera(deviceIndex) || index < 0 || index >= FormatsPerCamera)
        return false;
    const FormatEntry& entry = m_entries[deviceIndex * FormatsPerCamera + index];
    if (!entry.valid)
        return false;
    width = entry.width;
    height = entry.height;
    return true;
}

std::wstring CFormatTable::FindName(int deviceIndex, int width, int height) const
{
    if (!IsCamera(deviceIndex))
        return std::wstring();
    for (int i = 0; i < FormatsPerCamera; ++i) {
        const FormatEntry& entry = m_entries[deviceIndex * FormatsPerCamera + i];
        if (entry.valid && entry.width == width && entry.height == height)
            return entry.name;
    }
    return std::wstring();
}
