// The wizards' skinned dialog: a background picture drawn over the dialog's
// own background, and a caption of its own inside the client area.
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "classlib/window/Dialog.h"
#include "classlib/window/Types.h"

class CResizableDialogEx : public CDialog
{
public:
    enum BackgroundMode {
        BackgroundAtOrigin = 0,
        BackgroundTiled = 1,
        BackgroundCentred = 2,
        BackgroundStretched = 3,
        BackgroundSizesWindow = 4,  // at the origin, after sizing the window to the picture
        BackgroundNinePart = 5,     // corners as they are, edges and centre repeated
    };

    explicit CResizableDialogEx(UINT templateId, CWnd* parent = nullptr);

    // The picture (not owned); 0 when its size cannot be read (it is then dropped).
    int SetBackground(HBITMAP bitmap, COLORREF keyColour);
    void SetBackgroundMode(int mode);
    // Sizes the window to the picture without moving it; the picture's rectangle.
    CRect SizeToBackground();
    void SetCaptionFont(HFONT font) { m_captionFont = font; }
    void SetCaptionColours(COLORREF caption, COLORREF second)
    {
        m_captionColour = caption;
        m_secondColour = second;
    }

    // The caption's place and DrawText format; an empty text shows the window text.
    CRect m_captionRect;
    int m_captionFormat;
    CStringW m_captionText;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // Default erasing, the picture, then the caption; the default's result.
    virtual LRESULT OnEraseBackground(HDC dc);

    HBITMAP m_backgroundBitmap;
    int m_backgroundWidth, m_backgroundHeight;
    COLORREF m_keyColour;  // kept with the picture, not used in drawing
    int m_backgroundMode;
    HFONT m_captionFont;
    COLORREF m_captionColour;
    COLORREF m_secondColour;  // kept, not used in drawing

private:
    void DrawBackground(HDC target, const RECT& client);
    void DrawCaption(HDC dc);
};
