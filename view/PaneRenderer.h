// What a video pane draws its frames with: the device context of the pane's
// window, DrawDib, the copy of the picture kept while the pane is paused,
// and the turned pixels of a rotated picture.
//
// Its lock, the pane's drawing lock, is held by the video thread while it
// draws one frame and by the UI thread while it takes or gives back the
// device context and DrawDib, so that no frame is drawn with what is being
// given back; every member but Lock is called with it held. The pane takes
// its own lock (the pane lock, CDlgVideo) only inside this one, never the
// other way round.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <vector>

#include "classlib/Sync.h"
#include "classlib/window/Types.h"

class CPaneRenderer
{
public:
    CPaneRenderer() = default;
    CPaneRenderer(const CPaneRenderer&) = delete;
    CPaneRenderer& operator=(const CPaneRenderer&) = delete;

    CCriticalSection& Lock() { return m_lock; }

    // Takes the window's device context, once; nothing after Close.
    void Open(HWND window);
    // Gives back DrawDib and the device context: nothing is drawn until the
    // next Open.
    void Release();
    // Release, and the paused picture goes: the window is being destroyed.
    void Close();
    // DrawDib begins again with the next frame.
    void RequestReset() { m_resetPending = true; }

    // Makes ready to draw a frame: the copy taken when the pane paused
    // stands for it while paused, a rotated picture is turned, DrawDib is
    // begun for its format. False when there is nothing to draw; else the
    // size the pane is laid out for (square while the picture stands on its
    // side).
    bool Prepare(const BITMAPINFOHEADER* header, const BYTE* bits, bool paused, int rotation, int* layoutWidth,
                 int* layoutHeight);
    // Draws what Prepare made ready, with the caption (none when null), and
    // repaints what a new rotation or size leaves behind, in the pane's
    // frame as well.
    void Draw(HWND frame, const wchar_t* caption);
    // Where the last frame was drawn in the window's client area; empty
    // before the first frame and once released.
    const CRect& PictureRect() const { return m_picture; }

private:
    bool OpenDrawDib(const BITMAPINFOHEADER* header);
    void CloseDrawDib();
    void TakeFrozenCopy(const BITMAPINFOHEADER* header, const BYTE* bits);
    void DropFrozenCopy();

    CCriticalSection m_lock;
    HWND m_window = nullptr;
    bool m_closed = false;
    HDC m_dc = nullptr;
    HDRAWDIB m_drawDib = nullptr;
    bool m_resetPending = true;
    int m_lastWidth = 0;  // the picture DrawDib was begun for
    int m_lastHeight = 0;
    int m_lastBitCount = 0;
    int m_lastRotation = 0;
    CRect m_lastClient;
    std::vector<uint8_t> m_frozenHeader;
    std::vector<uint8_t> m_frozenBits;
    bool m_frozenTaken = false;
    std::vector<uint8_t> m_turned;  // the turned pixels of the frame being drawn
    BITMAPINFOHEADER m_turnedHeader = {};

    // What Prepare made ready for Draw.
    const BITMAPINFOHEADER* m_header = nullptr;
    const BYTE* m_bits = nullptr;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_rotation = 0;
    bool m_isTurned = false;
    bool m_rotationChanged = false;
    bool m_clientChanged = false;
    CRect m_client;
    CRect m_picture;  // PictureRect
};
