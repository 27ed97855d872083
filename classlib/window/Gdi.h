// GDI wrappers: one object owns one GDI handle.
//
// Ownership is explicit: Attach takes a handle over, Detach gives it back
// without deleting it, and the destructor deletes only what is still
// attached. CDC::DeleteDC detaches before it deletes, so code that deletes a
// context early and then destroys the object deletes the handle once.
#pragma once

#include <windows.h>

#include "classlib/window/Types.h"

class CGdiObject
{
public:
    CGdiObject() : m_hObject(nullptr) {}
    virtual ~CGdiObject() { DeleteObject(); }
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject;

    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // FALSE, keeping what is held, for a null object.
    BOOL Attach(HGDIOBJ object)
    {
        if (object == nullptr)
            return FALSE;
        DeleteObject();
        m_hObject = object;
        return TRUE;
    }
    HGDIOBJ Detach()
    {
        HGDIOBJ object = m_hObject;
        m_hObject = nullptr;
        return object;
    }
    BOOL DeleteObject()
    {
        HGDIOBJ object = Detach();
        return object != nullptr ? ::DeleteObject(object) : FALSE;
    }
};

class CBitmap : public CGdiObject
{
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    BOOL CreateCompatibleBitmap(HDC dc, int width, int height)
    {
        return Attach(::CreateCompatibleBitmap(dc, width, height));
    }
    int GetBitmap(BITMAP* info) const { return ::GetObjectW(m_hObject, sizeof(BITMAP), info); }
};

class CBrush : public CGdiObject
{
public:
    CBrush() {}
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
    BOOL CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
};

class CPen : public CGdiObject
{
public:
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
    BOOL CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
};

class CRgn : public CGdiObject
{
public:
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
    BOOL CreateRectRgn(int left, int top, int right, int bottom)
    {
        return Attach(::CreateRectRgn(left, top, right, bottom));
    }
};

class CFont : public CGdiObject
{
public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }
    int GetLogFont(LOGFONTW* font) const { return ::GetObjectW(m_hObject, sizeof(LOGFONTW), font); }
};

class CDC
{
public:
    CDC() : m_hDC(nullptr) {}
    // Deletes the context only when it is still attached.
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    // Detaches, then deletes the context that was attached.
    BOOL DeleteDC();

    BOOL CreateCompatibleDC(HDC dc);
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    HBITMAP SelectObject(CBitmap* bitmap) { return static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)); }
    BOOL BitBlt(int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, width, height, source, sourceX, sourceY, rop);
    }
    int GetClipBox(LPRECT rect) const { return ::GetClipBox(m_hDC, rect); }
    CPoint SetWindowOrg(int x, int y)
    {
        POINT old = {};
        ::SetWindowOrgEx(m_hDC, x, y, &old);
        return CPoint(old);
    }
    CPoint GetWindowOrg() const
    {
        POINT origin = {};
        ::GetWindowOrgEx(m_hDC, &origin);
        return CPoint(origin);
    }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    // A printer context (technology DT_RASPRINTER) is drawn into directly.
    BOOL IsPrinting() const { return m_hDC != nullptr && ::GetDeviceCaps(m_hDC, TECHNOLOGY) == DT_RASPRINTER; }
    void FillSolidRect(const RECT& rect, COLORREF colour);
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
};

// The context of WM_PAINT, between BeginPaint and EndPaint.
class CPaintDC : public CDC
{
public:
    explicit CPaintDC(HWND window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

private:
    HWND m_window;
};

// The client area's context, released (not deleted) by the destructor.
class CClientDC : public CDC
{
public:
    explicit CClientDC(HWND window);
    ~CClientDC() override;

private:
    HWND m_window;
};
