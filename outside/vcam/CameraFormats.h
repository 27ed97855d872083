// The capability list of a test camera: which formats IAMStreamConfig lists
// and which of them the camera can deliver. Written as text in the camera's
// settings, e.g. "VIH2:640x480,RGB24:320x240,YUY2:640x480".
// Pure core: no Windows header.
#pragma once

#include <string>
#include <vector>

enum class CameraFormatKind
{
    Rgb24,            // VIDEOINFOHEADER RGB24: delivered
    Rgb24VideoInfo2,  // VIDEOINFOHEADER2 RGB24: listed only
    Yuy2,             // listed only
    Mjpg,             // listed only
};

struct CameraFormat
{
    CameraFormatKind kind;
    int width;
    int height;

    bool Deliverable() const { return kind == CameraFormatKind::Rgb24; }
    bool operator==(const CameraFormat& other) const
    {
        return kind == other.kind && width == other.width && height == other.height;
    }
};

// The list of an ordinary camera: a VideoInfo2 entry first (callers must not
// assume entry 0 is VideoInfo), the RGB24 sizes, YUY2 and MJPG at 640×480.
extern const wchar_t kDefaultCameraFormats[];

// Parses entries "KIND:WIDTHxHEIGHT" separated by commas (kinds RGB24, VIH2,
// YUY2, MJPG, any case; sizes 1..8192, even). False, with formats cleared,
// on any malformed entry or an empty list.
bool ParseCameraFormats(const std::wstring& text, std::vector<CameraFormat>& formats);
