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
// n being the camera picture's frame number and ticks the performance
// counter, until <folder>\<id>.stop; then it stops, leaves and writes "done".
//
// A <width> of 0 asks for the H.264 camera's own stream: <height> is then
// the camera's extension unit setting 3 (its picture size), set before the
// camera starts; after the camera capture the peer starts the H.264 path
// (RuvoVideo_StartCaptureH264) and writes "h264 <result>", and at the stop
// it ends the H.264 path before the rest.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "media/proxy/RuvoProxy.h"
#include "media/video/RuvoVideo.h"
#include "outside/qelcam/TestPattern.h"

namespace {

CRITICAL_SECTION g_outputLock;  // guards g_output
FILE* g_output = nullptr;

long long Ticks()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void Line(const char* text)
{
    EnterCriticalSection(&g_outputLock);
    fprintf(g_output, "%s\n", text);
    fflush(g_output);
    LeaveCriticalSection(&g_outputLock);
}

void Result(const char* what, int result)
{
    std::string line = std::string(what) + " " + std::to_string(result);
    Line(line.c_str());
}

void __stdcall OnLocalFrame(const wchar_t*, BITMAPINFOHEADER* header, BYTE* bits)
{
    int n = ReadTestPatternFrame(bits, header->biWidth, header->biHeight, header->biBitCount);
    EnterCriticalSection(&g_outputLock);
    fprintf(g_output, "cam %d %s\n", n, std::to_string(Ticks()).c_str());
    fflush(g_output);
    LeaveCriticalSection(&g_outputLock);
}

void __stdcall OnRemoteFrame(const wchar_t* userId, BITMAPINFOHEADER* header, BYTE* bits)
{
    long long ticks = Ticks();
    int n = ReadTestPatternFrame(bits, header->biWidth, header->biHeight, header->biBitCount);
    std::wstring wide = userId ? userId : L"";
    std::string sender(wide.begin(), wide.end());
    EnterCriticalSection(&g_outputLock);
    fprintf(g_output, "frame %s %ld %ld %d %d %s\n", sender.c_str(), header->biWidth, header->biHeight,
            header->biBitCount, n, std::to_string(ticks).c_str());
    fflush(g_output);
    LeaveCriticalSection(&g_outputLock);
}

bool WaitForFile(const std::wstring& path)
{
    for (int i = 0; i < 1200; ++i) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(50);
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7)
        return 2;
    InitializeCriticalSection(&g_outputLock);
    unsigned port = unsigned(_wtoi(argv[1]));
    std::wstring id = argv[2];
    unsigned long room = wcstoul(argv[3], nullptr, 10);
    std::wstring base = std::wstring(argv[4]) + L"\\" + id;
    int width = _wtoi(argv[5]);
    int height = _wtoi(argv[6]);
    bool h264 = width == 0;
    unsigned sizeSetting = unsigned(height);
    if (h264) {
        // The preview only chooses the camera; the stream's size is the setting's.
        width = 320;
        height = 240;
    }
    g_output = _wfopen((base + L".out").c_str(), L"w");
    if (!g_output)
        return 3;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    fprintf(g_output, "frequency %s\n", std::to_string(frequency.QuadPart).c_str());

    RuvoRUDProxy_SetSelfInfo(id.c_str());
    RuvoRUDProxy_SetExchangeType(1);
    RuvoRUDProxy_Init(port, 0);
    wchar_t natAddress[24] = L"";
    unsigned natPort = 0;
    Result("login", RuvoRUDProxy_GetNATInfo(L"127.0.0.1", natAddress, natPort));
    Result("join", RuvoRUDProxy_ConfJoin(room));

    Result("init", RuvoVideo_Init(nullptr, 0, 1033));
    Result("cameras", RuvoVideo_GetCount());
    RuvoVideo_SetSelfInfo(id.c_str());
    RuvoVideo_SetVideoDataId(room);
    RuvoVideo_SetFPS(15);
    RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnLocalFrame), 1);
    RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnRemoteFrame), 0);
    if (h264)
        RuvoVideo_QelExtentionUnit(3, sizeSetting);
    Line("ready");
    if (WaitForFile(base + L".go")) {
        for (int i = 7; i < argc; ++i)
            Result("remote", RuvoVideo_AddRmtUser(argv[i], nullptr, 0));
        Result("start", RuvoVideo_Start());
        RECT rect = {};
        Result("capture", RuvoVideo_StartCapture(nullptr, rect, 0, width, height, 15));
        if (h264)
            Result("h264", RuvoVideo_StartCaptureH264());
        WaitForFile(base + L".stop");
    }
    if (h264)
        RuvoVideo_StopCaptureH264();
    RuvoVideo_Stop();
    RuvoVideo_Release();
    Result("exit", RuvoRUDProxy_ConfExit());
    RuvoRUDProxy_Logout();
    RuvoRUDProxy_Release();
    Line("done");
    fclose(g_output);
    return 0;
}
