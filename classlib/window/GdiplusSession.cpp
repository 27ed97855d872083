#include "classlib/window/GdiplusSession.h"

#include <gdiplus.h>

namespace {

// Sessions of this module that started GDI+ and are not shut down yet.
LONG g_sessions = 0;

}  // namespace

CGdiplusSession::CGdiplusSession() : m_token(0)
{
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok)
        m_token = 0;
    else
        InterlockedIncrement(&g_sessions);
}

CGdiplusSession::~CGdiplusSession()
{
    if (m_token == 0)
        return;
    InterlockedDecrement(&g_sessions);
    Gdiplus::GdiplusShutdown(m_token);
}

bool CGdiplusSession::IsRunning()
{
    return InterlockedCompareExchange(&g_sessions, 0, 0) > 0;
}
