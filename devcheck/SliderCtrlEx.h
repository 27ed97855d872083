// The volume and frame-rate slider: a picture channel and thumb, and its own
// dragging. The thumb follows the pointer from the press to the release;
// the parent gets the scroll messages of a track bar and, on the release and
// after every move by the keyboard, NM_RELEASEDCAPTURE, at which point the
// slider already shows the new position.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "classlib/window/Gdi.h"
#include "classlib/window/Wnd.h"

class CSliderCtrlEx : public CWnd
{
public:
    CSliderCtrlEx();
    ~CSliderCtrlEx() override;

    // A track bar whose channel picture holds three parts side by side
    // (start, middle, end) and whose thumb is one picture; the caller keeps
    // the bitmaps.
    BOOL CreateSkinned(DWORD style, const RECT& rect, int unused, HWND parent, HBITMAP channel, HBITMAP thumb, UINT id);
    // The same with BITMAP resources of the wizard's module.
    BOOL CreateSkinned(DWORD style, const RECT& rect, int unused, HWND parent, UINT channelId, UINT thumbId, UINT id);

    void SetRange(int minimum, int maximum, bool redraw = false)
    {
        SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
        SendMessage(TBM_SETRANGEMAX, redraw, maximum);
    }
    int GetRangeMin() { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    int GetPos() { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    void SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }

    // The position a point along the channel stands for: min + x (max - min + 1)
    // + 0.5 - x at the fraction x of the channel's length, within the range.
    static int PositionAt(double fraction, int minimum, int maximum);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void MoveTo(POINT point, int code);
    void TellParent(UINT scrollCode, int position);
    void NotifyReleased();
    void DrawChannel(HDC dc, const RECT& area);
    void DrawThumb(HDC dc);
    bool IsVertical() { return (GetStyle() & TBS_VERT) != 0; }

    HIMAGELIST m_channelImages;
    HIMAGELIST m_thumbImages;
    BITMAP m_channelInfo;
    BITMAP m_thumbInfo;
    int m_unused;
    bool m_dragging;
    bool m_moved;
    bool m_keyMoved;
};
