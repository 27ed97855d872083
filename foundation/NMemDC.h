// A memory device context over a target context: drawing goes into a
// bitmap of the rectangle's size, which can be copied from the target first
// and back to it at the end. A printer target is drawn into directly.
//
// An owner that deletes the context early does so with DeleteDC (which
// detaches the handle); the destructor then neither copies back nor deletes
// the context again, and only releases the bitmap.
#pragma once

#include "classlib/window/Gdi.h"

class CNMemDC : public CDC
{
public:
    // target must not be null. rect null: the target's clip box.
    CNMemDC(CDC* target, const RECT* rect = nullptr, bool copyFirst = false, bool copyBack = true);
    ~CNMemDC() override;

    const CRect& GetRect() const { return m_rect; }
    bool IsMemoryContext() const { return m_memory; }

private:
    CDC* m_target;
    CRect m_rect;
    bool m_memory;           // false for a printer target: its own handles are used
    bool m_copyBack;
    CBitmap m_bitmap;
    HGDIOBJ m_oldBitmap;
};
