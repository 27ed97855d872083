/*
 * Turns a camera's settings text into a list of formats, all or nothing. The text is cut at the
 * commas, each piece at its colon into kind and size, and the size at its X into two numbers. The
 * first piece that fails empties the list and ends the parse, so a caller never gets half a list.
 */
#include "outside/vcam/CameraFormats.h"

#include <wctype.h>

const wchar_t kDefaultCameraFormats[] =
    L"VIH2:640x480,RGB24:160x120,RGB24:320x240,RGB24:640x480,RGB24:800x600,RGB24:1280x720,RGB24:1280x800,"
    L"RGB24:1920x1080,YUY2:640x480,MJPG:640x480";

namespace {

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towupper(c));
    return text;
}

std::wstring Trim(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

bool ParseDimension(const std::wstring& text, int& value)
{
    // Four digits at most keep value at or below 9999, so the sum cannot overflow before the range
    // check.
    if (text.empty() || text.size() > 4)
        return false;
    value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    return value >= 1 && value <= 8192 && value % 2 == 0;
}

bool ParseEntry(const std::wstring& entry, CameraFormat& format)
{
    size_t colon = entry.find(L':');
    if (colon == std::wstring::npos)
        return false;
    std::wstring kind = Upper(Trim(entry.substr(0, colon)));
    // Upper also turns the x between the numbers into the X looked for below. "640 x480" fails,
    // since its inner space reaches ParseDimension.
    std::wstring size = Upper(Trim(entry.substr(colon + 1)));
    if (kind == L"RGB24")
        format.kind = CameraFormatKind::Rgb24;
    else if (kind == L"VIH2")
        format.kind = CameraFormatKind::Rgb24VideoInfo2;
    else if (kind == L"YUY2")
        format.kind = CameraFormatKind::Yuy2;
    else if (kind == L"MJPG")
        format.kind = CameraFormatKind::Mjpg;
    else
        return false;
    size_t x = size.find(L'X');
    if (x == std::wstring::npos)
        return false;
    return ParseDimension(size.substr(0, x), format.width) && ParseDimension(size.substr(x + 1), format.height);
}

} // namespace

bool ParseCameraFormats(const std::wstring& text, std::vector<CameraFormat>& formats)
{
    formats.clear();
    size_t start = 0;
    // The test is <= so that empty text or a trailing comma still yields an empty entry, which
    // ParseEntry refuses. For "YUY2:640x480", 12 characters long, comma becomes 12 and start 13,
    // which ends the loop.
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos)
            comma = text.size();
        CameraFormat format{};
        if (!ParseEntry(text.substr(start, comma - start), format)) {
            formats.clear();
            return false;
        }
        formats.push_back(format);
        start = comma + 1;
    }
    return !formats.empty();
}
