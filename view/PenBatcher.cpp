/*
 * Gathers points and fills one payload per batch: a stroke of twelve points leaves as ten, then
 * two.
 */
#include "view/PenBatcher.h"

bool CPenBatcher::AddPoint(DrawPoint point, bool endOfStroke, uint32_t colour, int width, PenPayload* pen)
{
    m_pending.push_back(point);
    if (!endOfStroke && m_pending.size() < DRAW_PEN_MAX_POINTS)
        return false;

    PenPayload batch = {};
    // A previous point of (-1, -1) marks a batch that begins a stroke; otherwise it is the last
    // point sent.
    batch.previous = m_strokeContinues ? m_lastSent : DrawPoint{-1, -1};
    batch.colour = colour;
    batch.width = static_cast<int16_t>(width);
    batch.count = static_cast<int16_t>(m_pending.size());
    for (size_t i = 0; i < m_pending.size(); ++i)
        batch.points[i] = m_pending[i];

    m_lastSent = m_pending.back();
    m_strokeContinues = !endOfStroke;
    m_pending.clear();
    *pen = batch;
    return true;
}
