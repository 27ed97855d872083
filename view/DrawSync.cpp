/*
 * Turns drawn elements from client coordinates into encoded payloads that go to the history and,
 * through Send, to the relay. Pen points first gather in g_penBatcher, so only a completed batch
 * travels on; a line or shape goes on at once. The history takes the bare payload with its type,
 * while Send wraps the same bytes in a record that carries m_pane.
 */
#include "view/DrawSync.h"

#include <vector>

#include "foundation/Utils.h"
#include "media/bindings/ModuleStarter.h"
#include "media/proxy/RuvoProxy.h"
#include "view/ConferenceHost.h"
#include "view/DrawPacket.h"
#include "view/PenBatcher.h"

namespace {

// The stroke being sent; one for the whole program.
CPenBatcher g_penBatcher;

}  // namespace

int CDrawSync::Send(int type, const uint8_t* payload, int length)
{
    // The result is 1 here too, so callers can't tell from it whether anything went out.
    if (!GetConferenceHost().IsInRoom())
        return 1;
    std::vector<uint8_t> record = BuildDrawRecord(type, m_pane, payload, length);
    GetModuleStarter().ProxySendUDPPacket(dfUPROXY_CH_DRAW, reinterpret_cast<char*>(record.data()),
                                          static_cast<int>(record.size()));
    return 1;
}

int CDrawSync::SendPenPoint(int type, COLORREF colour, int width, int x, int y, int endOfStroke)
{
    POINT canvas;
    ClientToCanvasPoint(m_owner, x, y, &canvas);
    PenPayload pen;
    // Until a batch completes, the point lives only in the batcher: nothing is encoded, sent or
    // put in the history.
    if (!g_penBatcher.AddPoint(DrawPoint{canvas.x, canvas.y}, endOfStroke != 0, colour, width, &pen))
        return 0;
    std::vector<uint8_t> payload = EncodePen(pen);
    Send(type, payload.data(), static_cast<int>(payload.size()));
    m_history.Add(0, type, payload.data(), static_cast<int>(payload.size()));
    return 1;
}

int CDrawSync::SendLine(int type, COLORREF colour, int width, int x1, int y1, int x2, int y2, int cap)
{
    POINT start, end;
    ClientToCanvasPoint(m_owner, x1, y1, &start);
    ClientToCanvasPoint(m_owner, x2, y2, &end);
    TwoPointPayload line = {};
    line.colour = colour;
    // The payload holds the width in 16 bits; a larger value would not survive the cast.
    line.width = static_cast<int16_t>(width);
    line.cap = cap;
    line.start = DrawPoint{start.x, start.y};
    line.end = DrawPoint{end.x, end.y};
    std::vector<uint8_t> payload = EncodeTwoPoint(line);
    m_history.Add(0, type, payload.data(), static_cast<int>(payload.size()));
    return Send(type, payload.data(), static_cast<int>(payload.size()));
}

int CDrawSync::SendShape(int type, COLORREF colour, int width, int left, int top, int right, int bottom)
{
    RECT canvas;
    // With a 640 x 480 client, (300, 150, 400, 250) becomes (480, 240, 640, 400) on the canvas.
    ClientToCanvasRect(m_owner, left, top, right, bottom, &canvas);
    ShapePayload shape = {};
    shape.colour = colour;
    shape.width = static_cast<int16_t>(width);
    shape.rect = DrawRectangle{canvas.left, canvas.top, canvas.right, canvas.bottom};
    std::vector<uint8_t> payload = EncodeShape(shape);
    m_history.Add(0, type, payload.data(), static_cast<int>(payload.size()));
    return Send(type, payload.data(), static_cast<int>(payload.size()));
}
