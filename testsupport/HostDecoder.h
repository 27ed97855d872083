// Decodes a file's first video stream with the host's ffmpeg: a reader and
// decoder of its own, apart from the suite's codecs and from Wine's AVIFile,
// for tests that check what a recording shows in other players. The pictures
// come back as top-down RGB, one for each frame the file holds.
//
//   HostPictures pictures;
//   ASSERT_TRUE(DecodeOnHost(path, 64, 48, pictures)) << pictures.errors;
//   EXPECT_TRUE(NearColour(RGB(200, 0, 0), pictures.Pixel(0, 32, 24)));
#pragma once

#include "testsupport/UnixShell.h"
#include "testsupport/TestFolders.h"

#include <windows.h>

#include <string>

struct HostPictures
{
    int width = 0;
    int height = 0;
    size_t count = 0;
    std::string rgb;     // the pictures one after another, 3 bytes a pixel
    std::string errors;  // what ffmpeg reported, or why it could not run

    COLORREF Pixel(size_t picture, int x, int y) const
    {
        size_t at = (picture * size_t(height) + size_t(y)) * size_t(width) * 3 + size_t(x) * 3;
        if (picture >= count || x < 0 || y < 0 || x >= width || y >= height || at + 3 > rgb.size())
            return CLR_INVALID;
        return RGB(BYTE(rgb[at]), BYTE(rgb[at + 1]), BYTE(rgb[at + 2]));
    }
};

// False when ffmpeg could not run, failed, reported any error while reading
// or decoding, or gave bytes that are no whole number of width x height
// pictures. Every frame is kept as it is (no frame rate conversion).
inline bool DecodeOnHost(const std::wstring& video, int width, int height, HostPictures& out)
{
    out = HostPictures();
    out.width = width;
    out.height = height;
    testsupport::ScratchFolder folder(L"hostdecode");
    const std::wstring pictures = folder.File(L"pictures.rgb"), errors = folder.File(L"errors.txt");
    auto quoted = [](const std::wstring& path) { return "'" + testsupport::UnixPath(path) + "'"; };
    std::string command = "ffmpeg -hide_banner -nostdin -v error -y -i " + quoted(video) +
                          " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 " + quoted(pictures) +
                          " 2> " + quoted(errors);
    int exitCode = testsupport::RunUnixCommand(command, folder.File(L"result.txt"), 60000);
    out.errors = testsupport::ReadBytes(errors);
    out.rgb = testsupport::ReadBytes(pictures);
    if (exitCode != 0) {
        out.errors = "ffmpeg ended with " + std::to_string(exitCode) + ": " + out.errors;
        return false;
    }
    size_t pictureBytes = size_t(width) * size_t(height) * 3;
    if (pictureBytes == 0 || out.rgb.size() % pictureBytes != 0) {
        out.errors += "ffmpeg gave " + std::to_string(out.rgb.size()) + " bytes, no whole number of pictures";
        return false;
    }
    out.count = out.rgb.size() / pictureBytes;
    return out.errors.empty();
}
