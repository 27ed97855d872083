/*
 * Device contexts are held by CDC and given back the way they were obtained: CDC deletes its own,
 * while the paint and client classes detach in their destructors and call EndPaint or ReleaseDC,
 * so that the base destructor, which runs afterwards, finds null.
 */
#include "classlib/window/Gdi.h"

CDC::~CDC()
{
    if (m_hDC != nullptr)
        ::DeleteDC(Detach());
}

BOOL CDC::Attach(HDC dc)
{
    if (dc == nullptr || m_hDC != nullptr)
        return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
}

BOOL CDC::DeleteDC()
{
    HDC dc = Detach();
    return dc != nullptr ? ::DeleteDC(dc) : FALSE;
}

BOOL CDC::CreateCompatibleDC(HDC dc)
{
    // Checked before creating: Attach would refuse the new context and leave it without an owner.
    if (m_hDC != nullptr)
        return FALSE;
    return Attach(::CreateCompatibleDC(dc));
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour)
{
    COLORREF old = ::SetBkColor(m_hDC, colour);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

CPaintDC::CPaintDC(HWND window) : m_ps(), m_window(window)
{
    Attach(::BeginPaint(window, &m_ps));
}

CPaintDC::~CPaintDC()
{
    Detach();
    ::EndPaint(m_window, &m_ps);
}

CClientDC::CClientDC(HWND window) : m_window(window)
{
    Attach(::GetDC(window));
}

CClientDC::~CClientDC()
{
    HDC dc = Detach();
    if (dc != nullptr)
        ::ReleaseDC(m_window, dc);
}
