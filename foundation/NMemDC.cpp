#include "foundation/NMemDC.h"

#include <cassert>

CNMemDC::CNMemDC(CDC* target, const RECT* rect, bool copyFirst, bool copyBack)
    : m_target(target), m_memory(false), m_copyBack(copyBack), m_oldBitmap(nullptr)
{
    assert(target != nullptr);
    if (rect != nullptr)
        m_rect = *rect;
    else
        target->GetClipBox(&m_rect);

    if (target->IsPrinting()) {
        // A printer is drawn into directly; the target keeps its handle.
        m_hDC = target->m_hDC;
        return;
    }
    m_memory = true;
    if (!CreateCompatibleDC(target->m_hDC))
        return;
    m_bitmap.CreateCompatibleBitmap(target->m_hDC, m_rect.Width(), m_rect.Height());
    m_oldBitmap = SelectObject(m_bitmap.m_hObject);
    SetWindowOrg(m_rect.left, m_rect.top);
    if (copyFirst)
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), target->m_hDC, m_rect.left, m_rect.top,
               SRCCOPY);
}

CNMemDC::~CNMemDC()
{
    if (!m_memory) {
        // The printer's handle belongs to the target.
        Detach();
        return;
    }
    if (m_hDC != nullptr) {
        if (m_copyBack)
            m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC, m_rect.left,
                             m_rect.top, SRCCOPY);
        if (m_oldBitmap != nullptr)
            SelectObject(m_oldBitmap);
    }
    // The bitmap member goes next, no longer selected; the base then deletes
    // the context only if it is still attached.
}
