/*
 * Converts whiteboard records between structures and bytes, with every number stored low byte
 * first. To send, an Encode function makes the payload and BuildDrawRecord puts a header before it
 * and a zero trailer after it. To receive, ParseDrawRecord checks the header and that the payload
 * is long enough for its type, and the matching Decode function then reads the fields. The offsets
 * in each Encode and Decode pair must stay the same.
 */
#include "view/DrawPacket.h"

namespace {

// A zero-filled buffer of fixed size. Offsets are not checked, so the caller must size it for
// everything it writes; bytes left unwritten stay 0.
class Writer
{
public:
    explicit Writer(size_t size) : m_bytes(size, 0) {}
    // Keeps the low 16 bits only: 0x1234 becomes the bytes 34 12, and 65537 is stored as 1.
    void Int16(size_t offset, int value)
    {
        uint16_t v = static_cast<uint16_t>(value);
        m_bytes[offset] = static_cast<uint8_t>(v);
        m_bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    // The 64-bit parameter takes signed coordinates and unsigned colours alike without changing
    // them; -1 is stored as four FF bytes.
    void Int32(size_t offset, int64_t value)
    {
        uint32_t v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            m_bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Point(size_t offset, const DrawPoint& point)
    {
        Int32(offset, point.x);
        Int32(offset + 4, point.y);
    }
    void Rectangle(size_t offset, const DrawRectangle& rect)
    {
        Int32(offset, rect.left);
        Int32(offset + 4, rect.top);
        Int32(offset + 8, rect.right);
        Int32(offset + 12, rect.bottom);
    }
    // A reference to the member, so returning it from an Encode function copies the bytes before
    // the Writer is gone.
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The cast through 16 bits restores the sign: FF FF reads as -1.
int16_t ReadInt16(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

int32_t ReadInt32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; a high byte moved up 24 places would not
    // fit in a signed int.
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return static_cast<int32_t>(v);
}

DrawPoint ReadPoint(const uint8_t* p)
{
    return DrawPoint{ReadInt32(p), ReadInt32(p + 4)};
}

DrawRectangle ReadRectangle(const uint8_t* p)
{
    return DrawRectangle{ReadInt32(p), ReadInt32(p + 4), ReadInt32(p + 8), ReadInt32(p + 12)};
}

bool PayloadLongEnough(int type, const uint8_t* payload, int32_t length)
{
    switch (PayloadOf(type)) {
    case DrawPayload::Pen: {
        // The length a pen record needs depends on the point count inside it, so it is decoded on
        // trial and the result dropped.
        PenPayload pen;
        return DecodePen(payload, length, &pen);
    }
    case DrawPayload::TwoPoint:
        return length >= DRAW_TWO_POINT_BYTES;
    case DrawPayload::Shape:
        return length >= DRAW_SHAPE_BYTES;
    case DrawPayload::PointSize:
        return length >= DRAW_POINT_SIZE_BYTES;
    case DrawPayload::Rectangle:
        return length >= DRAW_RECTANGLE_BYTES;
    // These need no payload, so any length passes, also for types PayloadOf does not know.
    case DrawPayload::Clear:
    case DrawPayload::Ignored:
        break;
    }
    return true;
}

}  // namespace

DrawPayload PayloadOf(int type)
{
    switch (type) {
    case DRAW_PEN:
        return DrawPayload::Pen;
    case DRAW_LINE:
    case DRAW_ARROW:
    case DRAW_CORNER:
    case DRAW_CORNER_ARROW:
    case DRAW_CROSS:
    case DRAW_CROSS_ARROW:
        return DrawPayload::TwoPoint;
    case DRAW_RECT:
    case DRAW_RECT_FILL:
    case DRAW_ELLIPSE:
    case DRAW_ELLIPSE_FILL:
    case DRAW_TRIANGLE1:
    case DRAW_TRIANGLE2:
    case DRAW_TRIANGLE3:
    case DRAW_TRIANGLE4:
        return DrawPayload::Shape;
    case DRAW_ERASE_POINT:
        return DrawPayload::PointSize;
    case DRAW_ERASE_RECT:
        return DrawPayload::Rectangle;
    case DRAW_CLEAR:
        return DrawPayload::Clear;
    default:
        return DrawPayload::Ignored;
    }
}

std::vector<uint8_t> EncodePen(const PenPayload& pen)
{
    // Limited once here so that the buffer size, the stored count and the loop agree. A count of
    // -3 gives a header with no points, and 2 points add 16 bytes.
    int count = pen.count < 0 ? 0 : pen.count > int(DRAW_PEN_MAX_POINTS) ? int(DRAW_PEN_MAX_POINTS) : pen.count;
    Writer out(DRAW_PEN_HEADER + 8 * size_t(count));
    out.Point(0, pen.previous);
    out.Int32(8, pen.colour);
    out.Int16(12, pen.width);
    out.Int16(14, count);
    for (int i = 0; i < count; ++i)
        out.Point(DRAW_PEN_HEADER + 8 * size_t(i), pen.points[i]);
    return out.Bytes();
}

std::vector<uint8_t> EncodeTwoPoint(const TwoPointPayload& line)
{
    Writer out(DRAW_TWO_POINT_BYTES);
    out.Int32(0, line.colour);
    // Bytes 6 and 7 are not written and stay 0, which puts the next field at offset 8.
    out.Int16(4, line.width);
    out.Int32(8, line.cap);
    out.Int32(12, line.quadrant);
    out.Point(16, line.start);
    out.Point(24, line.end);
    return out.Bytes();
}

std::vector<uint8_t> EncodeShape(const ShapePayload& shape)
{
    Writer out(DRAW_SHAPE_BYTES);
    out.Int32(0, shape.colour);
    out.Int16(4, shape.width);
    out.Rectangle(8, shape.rect);
    return out.Bytes();
}

std::vector<uint8_t> BuildDrawRecord(int type, int pane, const uint8_t* payload, int32_t length)
{
    // A length that does not fit the record buffer gives a record with an empty payload, not a
    // shortened one.
    if (length < 0 || length > DRAW_RECORD_BUFFER - DRAW_RECORD_HEADER - DRAW_RECORD_TRAILER)
        length = 0;
    // The trailer is never written to, so it keeps the Writer's zeros.
    Writer out(DRAW_RECORD_HEADER + size_t(length) + DRAW_RECORD_TRAILER);
    out.Int16(0, type);
    out.Int16(2, pane);
    out.Int32(4, length);
    for (int32_t i = 0; i < length; ++i)
        out.Bytes()[DRAW_RECORD_HEADER + size_t(i)] = payload[i];
    return out.Bytes();
}

// The record is changed only on success. Its payload points into data and is not copied, so data
// must outlive the record.
bool ParseDrawRecord(const void* data, size_t received, DrawRecord* record)
{
    if (data == nullptr || received < DRAW_RECORD_HEADER)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    DrawRecord parsed;
    parsed.type = ReadInt16(bytes);
    parsed.pane = ReadInt16(bytes + 2);
    parsed.length = ReadInt32(bytes + 4);
    parsed.payload = bytes + DRAW_RECORD_HEADER;
    // The negative test comes first because the cast would turn such a length into a huge one.
    // With 20 bytes after the header, a length of 20 passes and 21 fails; surplus bytes, such as
    // the trailer, are ignored.
    if (parsed.length < 0 || size_t(parsed.length) > received - DRAW_RECORD_HEADER)
        return false;
    if (!PayloadLongEnough(parsed.type, parsed.payload, parsed.length))
        return false;
    *record = parsed;
    return true;
}

bool DecodePen(const uint8_t* payload, int32_t length, PenPayload* pen)
{
    if (length < DRAW_PEN_HEADER)
        return false;
    // Read into a local so that the caller's pen stays untouched on failure.
    PenPayload read = {};
    read.previous = ReadPoint(payload);
    read.colour = static_cast<uint32_t>(ReadInt32(payload + 8));
    read.width = ReadInt16(payload + 12);
    read.count = ReadInt16(payload + 14);
    // A count outside this range still returns true, with the count as received and the points all
    // zero, so callers must check the count before they loop over points.
    if (read.count >= 1 && read.count <= DRAW_PEN_MAX_POINTS) {
        // Three points need 24 bytes after the pen header.
        if (length < DRAW_PEN_HEADER + 8 * read.count)
            return false;
        for (int i = 0; i < read.count; ++i)
            read.points[i] = ReadPoint(payload + DRAW_PEN_HEADER + 8 * i);
    }
    *pen = read;
    return true;
}

// When the payload is too short, this and the decoders below return false before writing to the
// output.
bool DecodeTwoPoint(const uint8_t* payload, int32_t length, TwoPointPayload* line)
{
    if (length < DRAW_TWO_POINT_BYTES)
        return false;
    line->colour = static_cast<uint32_t>(ReadInt32(payload));
    line->width = ReadInt16(payload + 4);
    line->cap = ReadInt32(payload + 8);
    line->quadrant = ReadInt32(payload + 12);
    line->start = ReadPoint(payload + 16);
    line->end = ReadPoint(payload + 24);
    return true;
}

bool DecodeShape(const uint8_t* payload, int32_t length, ShapePayload* shape)
{
    if (length < DRAW_SHAPE_BYTES)
        return false;
    shape->colour = static_cast<uint32_t>(ReadInt32(payload));
    shape->width = ReadInt16(payload + 4);
    shape->rect = ReadRectangle(payload + 8);
    return true;
}

bool DecodePointSize(const uint8_t* payload, int32_t length, PointSizePayload* eraser)
{
    if (length < DRAW_POINT_SIZE_BYTES)
        return false;
    eraser->point = ReadPoint(payload);
    eraser->size = ReadInt32(payload + 8);
    return true;
}

bool DecodeRectangle(const uint8_t* payload, int32_t length, DrawRectangle* rect)
{
    if (length < DRAW_RECTANGLE_BYTES)
        return false;
    *rect = ReadRectangle(payload);
    return true;
}

// Keeps a width within 1 to 64: 0 and -5 give 1, 100 gives 64.
int ClampPenWidth(int width)
{
    return width < 1 ? 1 : width > 64 ? 64 : width;
}
