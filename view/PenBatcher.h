// Pen strokes leave in batches: the points of a stroke (in canvas units)
// wait until ten have gathered or the stroke ends, and each batch after the
// first begins where the one before ended. Pure C++; one batcher serves the
// whole program (both overlays) on the UI thread.
#pragma once

#include <vector>

#include "view/DrawPacket.h"

class CPenBatcher
{
public:
    // Queues the point. True, with the batch in pen, when it completed a
    // batch of ten points or ended the stroke; false when it only waits.
    bool AddPoint(DrawPoint point, bool endOfStroke, uint32_t colour, int width, PenPayload* pen);

private:
    std::vector<DrawPoint> m_pending;
    DrawPoint m_lastSent = {-1, -1};
    bool m_strokeContinues = false;
};
