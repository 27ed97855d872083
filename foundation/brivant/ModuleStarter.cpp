/*
 * Answers the relay, video and audio calls when no real module is there: the init calls log a line
 * and return 1, and the camera queries return 0. Callers get the current starter from
 * GetModuleStarter. SetModuleStarter swaps it and returns the replaced one, so that it can be put
 * back; a starter is not owned here and must outlive its use.
 */
#include "foundation/brivant/ModuleStarter.h"

#include "foundation/LoggerBinding.h"

namespace {

CModuleStarter g_defaultStarter;
CModuleStarter* g_starter = &g_defaultStarter;  // UI thread only

}  // namespace

int CModuleStarter::ProxyInit(unsigned short port, int socketType)
{
    LogWriteln(0, L"RuvoRUDProxy_Init(%u, %d): relay module not linked in", port, socketType);
    return 1;
}

void CModuleStarter::ProxyRelease()
{
    LogWriteln(0, L"RuvoRUDProxy_Release: relay module not linked in");
}

int CModuleStarter::VideoInit(HWND window, int mode, int langId)
{
    LogWriteln(0, L"RuvoVideo_Init(%d, %d): video module not linked in", mode, langId);
    return 1;
}

void CModuleStarter::VideoRelease()
{
    LogWriteln(0, L"RuvoVideo_Release: video module not linked in");
}

// Without the video library there is no camera.
int CModuleStarter::VideoGetCount()
{
    return 0;
}

int CModuleStarter::VideoGetName(int, wchar_t*)
{
    return 0;
}

int CModuleStarter::VideoGetFormatCount(int)
{
    return 0;
}

// The two reference arguments are left untouched.
int CModuleStarter::VideoGetFormat(int, int, int&, int&)
{
    return 0;
}

int CModuleStarter::AudioInit()
{
    LogWriteln(0, L"RuvoAudio_Init: audio module not linked in");
    return 1;
}

void CModuleStarter::AudioRelease()
{
    LogWriteln(0, L"RuvoAudio_Release: audio module not linked in");
}

CModuleStarter& GetModuleStarter()
{
    return *g_starter;
}

CModuleStarter* SetModuleStarter(CModuleStarter* starter)
{
    CModuleStarter* previous = g_starter;
    // Null selects the built-in starter, so g_starter is never null and GetModuleStarter can
    // dereference it unchecked.
    g_starter = starter != nullptr ? starter : &g_defaultStarter;
    return previous;
}
