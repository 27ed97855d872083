// Test host: one conference participant with camera video, in a process of
// its own, driven by the relay video test and the latency benchmark through
// files.
//
//   VideoPeer.exe <server port> <id> <room> <folder> <width> <height> [remote id ...]
//
// Logs in to the relay server and joins room, initialises the video library
// with the first camera, writes "ready" to <folder>\<id>.out and waits for
// <folder>\<id>.go. Then it attaches the remote users, starts receiving and
// the camera, and writes a line per own frame ("cam <n> <ticks>") and per
// decoded remote frame ("frame <sender> <width> <height> <bits> <n> <ticks>"),
// n being the camera picture's frame number (the test camera's counter) and
// ticks the performance counter, until <folder>\<id>.stop; then it stops, leaves and writes "done".
//
// A <width> of 0 asks for the H.264 camera's own stream: <height> is then
// the camera's extension unit setting 3 (its picture size), set before the
// camera starts; after the camera capture the peer starts the H.264 path
// (RuvoVideo_StartCaptureH264) and writes "h264 <result>", and at the stop
// it ends the H.264 path before the rest.
#include <windows.h>

#include <stdlib.h>

#include <string>

#include <vector>

#include "media/proxy/RuvoProxy.h"
#include "media/video/RuvoVideo.h"
#include "outside/qelcam/TestPattern.h"
#include "outside/vcam/TestPattern.h"
#include "testsupport/PeerHost.h"

using namespace peer_host;

namespace {

// The picture's frame number: the test camera's counter, or, for the
// camera library's synthetic frames (a size the camera does not deliver),
// their number blocks; -1 when neither can be read.
int FrameNumber(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    const int width = header->biWidth, height = header->biHeight;
    if (width <= 0 || height <= 0 || (header->biBitCount != 24 && header->biBitCount != 32))
        return -1;
    std::vector<uint8_t> rgb;
    const uint8_t* picture = bits;
    if (header->biBitCount == 32) {
        rgb.assign(PatternFrameSize(width, height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    rgb[y * PatternStride(width) + x * 3 + c] = bits[(y * width + x) * 4 + c];
        picture = rgb.data();
    }
    uint32_t counter = 0;
    if (ReadTestPatternCounter(picture, width, height, &counter))
        return static_cast<int>(counter & 0x7FFFFFFF);
    return ReadTestPatternFrame(bits, width, height, header->biBitCount);
}

long long Ticks()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void __stdcall OnLocalFrame(const wchar_t*, BITMAPINFOHEADER* header, BYTE* bits)
{
    int n = FrameNumber(header, bits);
    Line("cam " + std::to_string(n) + " " + std::to_string(Ticks()));
}

void __stdcall OnRemoteFrame(const wchar_t* userId, BITMAPINFOHEADER* header, BYTE* bits)
{
    long long ticks = Ticks();
    int n = FrameNumber(header, bits);
    Line("frame " + Narrow(userId) + " " + std::to_string(header->biWidth) + " " + std::to_string(header->biHeight)
         + " " + std::to_string(header->biBitCount) + " " + std::to_string(n) + " " + std::to_string(ticks));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7)
        return 2;
    PeerArgs peer = ReadPeerArgs(argv + 1);
    int width = _wtoi(argv[5]);
    int height = _wtoi(argv[6]);
    bool h264 = width == 0;
    unsigned sizeSetting = unsigned(height);
    if (h264) {
        // The preview only chooses the camera; the stream's size is the setting's.
        width = 320;
        height = 240;
    }
    if (!OpenOutput(peer.base))
        return 3;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    Line("frequency " + std::to_string(frequency.QuadPart));

    StartProxy(peer.id, peer.port);
    EnterRoom(peer.room);

    Result("init", RuvoVideo_Init(nullptr, 0, 1033));
    Result("cameras", RuvoVideo_GetCount());
    RuvoVideo_SetSelfInfo(peer.id.c_str());
    RuvoVideo_SetVideoDataId(peer.room);
    RuvoVideo_SetFPS(15);
    RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnLocalFrame), 1);
    RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnRemoteFrame), 0);
    if (h264)
        RuvoVideo_QelExtentionUnit(3, sizeSetting);
    Line("ready");
    if (WaitForFile(peer.base + L".go", 60000)) {
        for (int i = 7; i < argc; ++i)
            Result("remote", RuvoVideo_AddRmtUser(argv[i], nullptr, 0));
        Result("start", RuvoVideo_Start());
        RECT rect = {};
        Result("capture", RuvoVideo_StartCapture(nullptr, rect, 0, width, height, 15));
        if (h264)
            Result("h264", RuvoVideo_StartCaptureH264());
        WaitForFile(peer.base + L".stop", 60000);
    }
    if (h264)
        RuvoVideo_StopCaptureH264();
    RuvoVideo_Stop();
    RuvoVideo_Release();
    LeaveRoom();
    Done();
    return 0;
}
