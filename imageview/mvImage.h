// The main program's picture viewer engine: one object shows one picture
// file in one window. It loads the picture through GDI+ (the first frame of
// a multi-frame file), fits it to the window, zooms it in 10-point steps,
// turns it by quarter turns, scrolls it with the window's own scroll bars,
// draws the view off screen and hands out a copy of the last drawn view.
//
// The view rules live in CViewLayout (no Windows there); this class binds
// them to the window, the picture and the drawing. Every operation runs on
// the window's thread. The program starts GDI+ before it makes an object.
//
// Message boxes go through ShowMessageBox with the program title
// g_strAppTitle as caption; CNMemDC is the foundation's.
#pragma once

#include <windows.h>

#include <vector>

#include "classlib/Handle.h"
#include "classlib/String.h"
#include "imageview/ViewLayout.h"

namespace Gdiplus {
class Image;
}
class CNMemDC;
class CDC;
class CScrollBar;

class mvImage
{
public:
    mvImage();
    explicit mvImage(HWND window);
    virtual ~mvImage();
    mvImage(const mvImage&) = delete;
    mvImage& operator=(const mvImage&) = delete;

    // Loading. A file GDI+ cannot read (a missing one too) still loads, as a
    // picture without size that draws nothing: the answer is then true.
    bool Load(const CStringW& path);
    bool IsReady() const;

    // Frames of a multi-frame picture; the frame on show is read back from
    // the temporary frame file.
    void SelectFrame(unsigned n);
    void FirstFrame();
    void LastFrame();
    void NextFrame();
    void PrevFrame();
    void DeleteTempFile();
    static CStringW TempFramePath();

    // Index of the installed GDI+ encoder of that MIME type, -1 when none.
    static int FindEncoder(const wchar_t* mimeType, CLSID* clsid);

    // The warm-up draw: once per loaded picture or frame, on a thread of its
    // own with its own copy of the picture.
    void StartWarmUp();
    static bool WarmUpDraw(Gdiplus::Image* picture, HWND parent);

    static CStringW GetNameWithoutExt(CStringW path);
    static CStringW GetExtension(CStringW path);

    // Layout and fit.
    bool GetAspectSize(int* width, int* height);
    void Layout();
    bool FitToWindow();
    bool ShowActualSize();
    bool FitToHeight();
    bool FitToWidth();

    // User operations.
    bool ZoomIn();
    bool ZoomOut();
    void RotateLeft();
    void RotateRight();
    void OnHScroll(unsigned code, unsigned position, CScrollBar* bar);
    void OnVScroll(unsigned code, unsigned position, CScrollBar* bar);
    void OnSize(unsigned type, int width, int height);

    // Drawing and the view copy.
    bool DrawToWindow(bool clear);
    void Redraw();
    // A copy of the last drawn view of the client size. The caller deletes
    // its context (DeleteDC) and then the object. White before any draw.
    CNMemDC* CreateViewDC();
    static HBITMAP CreateDib24(CDC* dc, int width, int height);

    // The view state: zoom, fit mode, turn, pans, origins, drawn and aspect
    // sizes, bar flags and the busy flag.
    CViewLayout view;

    bool tempFrame;
    CHandle warmUpThread;            // the last warm-up thread started; never waited for
    CStringW path;
    std::vector<GUID> frameDims;     // frame-dimension identifiers, at most kMaxFrameDims
    UINT frameCount;
    UINT currentFrame;
    SCROLLINFO hScrollInfo;
    SCROLLINFO vScrollInfo;
    HWND targetWindow;
    Gdiplus::Image* picture;
    bool loaded;
    CNMemDC* viewDC;

    static const UINT kMaxFrameDims = 2000;

private:
    // The window side of the view rules.
    class WindowHost : public IViewHost
    {
    public:
        explicit WindowHost(mvImage& owner) : m_owner(owner) {}
        void GetClientSize(int32_t* width, int32_t* height) override;
        bool GetAspectSize(int32_t* width, int32_t* height) override;
        void ShowBar(ViewBar bar, int32_t maximum, int32_t page, int32_t position) override;
        void HideBar(ViewBar bar) override;
        void SetBarPosition(ViewBar bar, int32_t position) override;

    private:
        mvImage& m_owner;
    };

    void Init(HWND window);
    void ReleasePicture();
    void ReadFrames();
    WindowHost m_host;
};
