// The skinned dialog base of the main program's skinned windows.
//
// It replaces the dialog's background erasing by a skin: a bitmap drawn in
// one of the SkinBackgroundMode modes (the program uses the nine-piece frame
// over a fill colour), then an optional centred image, an overlay and a
// caption, all composed off screen and copied to the window at once. Static
// controls become transparent over the skin. A subclass sets the frame map,
// then SetBackgroundImage, and may let the user resize the borderless window
// by dragging its edges with a rubber band.
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "classlib/window/Dialog.h"
#include "classlib/window/Gdi.h"
#include "foundation/library/controlslib/DIBitmap.h"
#include "foundation/library/controlslib/SkinCommon.h"

enum SkinBackgroundMode {
    SkinDrawAtOrigin = 0,  // the image at (0, 0) over the default erasing
    SkinTile = 1,
    SkinStretch = 2,
    SkinCentre = 3,        // the image centred over the default erasing
    SkinFrame = 4,         // eight frame pieces over the fill colour
    SkinTopEdge = 5        // the top edge and its corners only
};

class CDlgSkin : public CDialog, public CSkinCommon
{
public:
    CDlgSkin(UINT templateId, CWnd* parent);
    ~CDlgSkin() override;

    bool SetBackgroundImage(const wchar_t* path, int mode, COLORREF fill);
    bool SetBackgroundResource(UINT bitmapId, int mode, COLORREF fill);
    void SetBackgroundMode(int mode) { m_nBackgroundMode = mode; }
    void SetResizable(BOOL resizable) { m_bResizable = resizable; }
    void SetInnerFillMargin(int margin) { m_nInnerFillMargin = margin; }
    // Null removes the centred image.
    void SetCenterImage(const wchar_t* path);
    void ShowCenterImage(BOOL show) { m_bShowCenterImage = show; }
    BOOL SetOverlayImage(int x, int y, const wchar_t* path);
    void RemoveOverlayImage();
    void SetCaptionBitmap(int x, int y, UINT bitmapId);
    void SetCaptionText(int x, int y, const wchar_t* text);
    void SetCaptionTextRect(const RECT& rect, const wchar_t* text);
    void SetCaptionTextEx(const RECT& rect, const wchar_t* text, UINT format, COLORREF colour, BOOL bold);
    CRect SetContentRect(int left, int top, int right, int bottom);
    // The explicit content rectangle, or the area inside the frame pieces.
    CRect GetContentRect() const;

    // Source rectangles of the frame pieces in the background image.
    CBitmapMap m_bitmapMap;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Border dragging sees the mouse before the dialog does; TRUE when it took the message.
    virtual BOOL TrackBorderResize(UINT message, CPoint point);

    void DrawCaptionText(HDC dc);

    BOOL OnEraseBkgnd(HDC dc);
    HBRUSH OnCtlColor(HDC dc, HWND control, UINT type, HBRUSH dialogBrush);
    void OnSize(int cx, int cy);
    BOOL OnQueryNewPalette();
    void OnPaletteChanged(HWND changer);
    void OnDestroy();

    bool m_bBackgroundLoaded;
    CDIBitmap m_background;
    int m_nBackgroundMode;
    COLORREF m_fillColour;  // 0 means no fill
    BOOL m_bOverlayLoaded;
    CDIBitmap m_overlay;
    int m_nOverlayX, m_nOverlayY;
    int m_nCaptionKind;  // -1 none, 0 bitmap, 1 text at a point, 2 text in a rectangle
    BOOL m_bCaptionBitmapLoaded;
    int m_nCaptionX, m_nCaptionY;
    CBitmap m_captionBitmap;
    CRect m_captionRect;
    CStringW m_strCaption;
    COLORREF m_captionColour;
    UINT m_captionFormat;
    BOOL m_bCaptionBold;
    CRect m_contentRect;
    BOOL m_bCenterImageSet;
    BOOL m_bCenterImageLoaded;
    CDIBitmap m_centerImage;
    CStringW m_strCenterImage;
    BOOL m_bShowCenterImage;
    int m_nHoverZone;   // hit-test code 10..17 of the border under the mouse, or -1
    int m_nActiveZone;  // the zone being dragged, or -1
    bool m_bBandDrawn;
    CRect m_trackRect;  // the window's new rectangle while dragging, in its client coordinates
    LPCWSTR m_zoneCursor;
    BOOL m_bResizable;
    int m_nMinWidth, m_nMinHeight;  // 0: none
    int m_nSizingEdge;
    int m_nPrevWidth, m_nPrevHeight;
    BOOL m_bMouseLeft;
    CMouseHover m_hover;
    int m_nInnerFillMargin;  // -1: off

private:
    void FitWindowToBackground();
    void FreeBackground();
    void DrawBand(HDC screen);
    // Realises the background's palette on a client context and selects the
    // old one back; answers how many entries changed.
    UINT RealisePalette(bool foreground);
};
