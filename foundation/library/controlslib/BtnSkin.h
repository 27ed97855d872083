// The skinned push button: its look comes from a horizontal strip of state
// images (normal, hover, pressed, disabled, or fewer) in one bitmap.
//
// A shaped button takes the outline of its first image: every key-coloured
// pixel is a hole in the window region. The button composes each state off
// screen and copies it into its window, clipped to that region; it shows the
// hover image while the mouse rests on it.
//
// The class layer sends a button's WM_DRAWITEM to its parent; this button
// draws itself on its own WM_PAINT and on every change of the pushed state,
// so it needs no help from the parent's message map.
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/Wnd.h"
#include "foundation/library/controlslib/SkinCommon.h"

class CBtnSkin : public CWnd, public CSkinCommon
{
public:
    // Visual states, also the index of their colour.
    enum State { Disabled = 0, Pressed = 1, Hover = 2, Normal = 3 };

    CBtnSkin();
    ~CBtnSkin() override;

    // FALSE, and no window, when the strip cannot be loaded. cursorId 0: the
    // class cursor.
    BOOL CreateFromFile(DWORD style, const POINT& position, const wchar_t* file, int count, BOOL shaped, int cursorId,
                        CWnd* parent, UINT id);
    BOOL CreateFromResource(DWORD style, int x, int y, UINT bitmapId, int count, BOOL shaped, int cursorId,
                            CWnd* parent, UINT id);
    // Replace the strip; the window keeps its size and region until ApplyShape.
    BOOL SetBitmapFile(const wchar_t* file, int count, BOOL shaped);
    BOOL SetBitmapResource(UINT bitmapId, int count, BOOL shaped);
    void SetBitmapResourceId(UINT bitmapId);
    UINT GetBitmapResourceId() const { return m_imageResource; }
    int GetWidth() const { return m_nImageWidth; }
    int GetHeight() const { return m_nImageHeight; }
    void SetCursorId(int cursorId);
    // The cursor shown over the button; null: the class cursor.
    HCURSOR GetCursorHandle() const { return m_hCursor; }
    void SetTextColor(COLORREF colour);
    void SetOverlayBitmap(UINT bitmapId);
    // Sizes the window to the box and gives it the outline of the current strip.
    void ApplyShape();
    BOOL HitTest(int x, int y) const;
    // While the mouse starts resting on the button, the window gets the message
    // with lParam the address of the text.
    void SetHoverNotify(const wchar_t* text, HWND window, UINT message);

    // The system's draw-item record: the button composes its state into it.
    virtual void DrawItem(const DRAWITEMSTRUCT* item);

    int GetCurrentState() const { return m_nCurrentState; }
    const CRect& GetBox() const { return m_box; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    BOOL LoadCursorResource(int cursorId);
    void PaintState(HDC reference, HDC memory, CBitmap* bitmap, int state, HRGN region);
    void DrawButtonText(HDC dc);

    UINT m_overlayBitmap;
    CWnd* m_pParent;
    int m_nImageCount;
    int m_nImageWidth;
    int m_nImageHeight;
    CStringW m_strImageFile;
    UINT m_imageResource;
    int m_cursorId;
    COLORREF m_stateColour[4];
    bool m_bShaped;
    // An outline not yet given to the window; the window owns it once applied.
    CRgn m_region;
    CRect m_box;
    // The first image's outline starts here in the strip; the images are drawn
    // from there, so that image and outline agree.
    CPoint m_imageOrigin;
    int m_nCurrentState;
    bool m_bPressed;
    CMouseHover m_hover;
    HCURSOR m_hCursor;
    BOOL m_bHoverArmed;
    UINT m_lastItemState;
    HWND m_notifyWindow;
    UINT m_notifyMessage;
    wchar_t m_notifyText[1024];
    COLORREF m_textColour;

private:
    // resource 0: the image file.
    BOOL LoadStrip(UINT resource, CBitmap* strip) const;
    BOOL BuildShape(CBitmap* strip, int count, bool shaped);
    // Size and outline from the strip of resource (0: the image file).
    BOOL TakeShape(UINT resource, int count, BOOL shaped);
    BOOL CreateButton(DWORD style, int x, int y, int count, BOOL shaped, int cursorId, CWnd* parent, UINT id);
    void OnPaint();
    void Redraw();
};
