// The sending side of an overlay's whiteboard: each element the user draws
// becomes a record in the overlay's drawing history and, while the user is
// in a meeting room, goes to the room's other participants on relay channel
// 3. Client coordinates of the drawing window become canvas units here.
// UI thread only, but for the history, which has its own lock.
#pragma once

#include <windows.h>

#include <cstdint>

#include "view/DrawHistory.h"

class CDrawSync
{
public:
    // The drawing window whose client size the canvas is laid over.
    void SetOwner(HWND window) { m_owner = window; }
    // The pane index written into every record.
    void SetPane(int pane) { m_pane = static_cast<int16_t>(pane); }
    CDrawHistory& History() { return m_history; }

    // Queues a pen point; 1 when it completed a batch that was sent, 0 when
    // it waits. The batches of a stroke are shared by both overlays.
    int SendPenPoint(int type, COLORREF colour, int width, int x, int y, int endOfStroke);
    int SendLine(int type, COLORREF colour, int width, int x1, int y1, int x2, int y2, int cap);
    int SendShape(int type, COLORREF colour, int width, int left, int top, int right, int bottom);
    // Sends one record when the user is in a meeting room; always 1.
    int Send(int type, const uint8_t* payload, int length);

private:
    HWND m_owner = nullptr;
    int16_t m_pane = 0;
    CDrawHistory m_history;
};
