// Whiteboard records (DrawPacket) as they travel on relay channel 3:
//
//   offset 0  int16 type (a DrawType)
//          2  int16 pane of the sender's overlay (0 over its own camera)
//          4  int32 payload length L
//          8  L bytes of payload
//      8 + L  four zero bytes
//
// Little-endian; coordinates in units of the 1024 x 768 canvas. Building and
// reading records is pure C++: a receiver reads a record only through
// ParseDrawRecord and the Decode functions, which never read past the bytes
// that arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/DrawType.h"

enum
{
    DRAW_RECORD_HEADER = 8,
    DRAW_RECORD_TRAILER = 4,
    // The sender assembles a record in a buffer of this size.
    DRAW_RECORD_BUFFER = 38408,
    DRAW_PEN_HEADER = 16,
    DRAW_PEN_MAX_POINTS = 10,
    DRAW_TWO_POINT_BYTES = 32,
    DRAW_SHAPE_BYTES = 24,
    DRAW_POINT_SIZE_BYTES = 12,
    DRAW_RECTANGLE_BYTES = 16,
    // GDI+ line caps a two-point record carries.
    DRAW_CAP_PLAIN = 16,
    DRAW_CAP_ARROW = 20,
};

struct DrawPoint
{
    int32_t x;
    int32_t y;
};

struct DrawRectangle
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Pen (16 + 8 n bytes): the previous batch's last point, or (-1, -1) at the
// start of a stroke; colour; width; n points (1 to 10 when drawn).
struct PenPayload
{
    DrawPoint previous;
    uint32_t colour;
    int16_t width;
    int16_t count;
    DrawPoint points[DRAW_PEN_MAX_POINTS];
};

// Line, arrow, corner and cross (32 bytes).
struct TwoPointPayload
{
    uint32_t colour;
    int16_t width;
    int32_t cap;
    int32_t quadrant;   // 0 in every record sent; not read
    DrawPoint start;
    DrawPoint end;
};

// Rectangles, ellipses and triangles (24 bytes): the normalised rectangle.
struct ShapePayload
{
    uint32_t colour;
    int16_t width;
    DrawRectangle rect;
};

// Point eraser (12 bytes): the side of the square around the point.
struct PointSizePayload
{
    DrawPoint point;
    int32_t size;
};

// What the payload of a record type holds.
enum class DrawPayload
{
    Ignored,     // 2, 13, 14 and every type outside 1 to 21: never drawn
    Pen,
    TwoPoint,
    Shape,
    PointSize,
    Rectangle,
    Clear,
};

DrawPayload PayloadOf(int type);

std::vector<uint8_t> EncodePen(const PenPayload& pen);
std::vector<uint8_t> EncodeTwoPoint(const TwoPointPayload& line);
std::vector<uint8_t> EncodeShape(const ShapePayload& shape);

// The record as sent: header, payload and the four zero bytes (L + 12 bytes).
std::vector<uint8_t> BuildDrawRecord(int type, int pane, const uint8_t* payload, int32_t length);

// A received record, pointing into the received bytes.
struct DrawRecord
{
    int16_t type;
    int16_t pane;
    int32_t length;
    const uint8_t* payload;
};

// False (the record is dropped) when fewer than 8 bytes arrived, the length
// field is negative or larger than the bytes after the header, or the
// payload is shorter than its type needs. Records of ignored types pass.
bool ParseDrawRecord(const void* data, size_t received, DrawRecord* record);

// Each reads one payload of the given length; false when it is too short.
// A pen payload whose count is outside 1 to 10 reads (nothing is drawn of
// it) and leaves the points unread.
bool DecodePen(const uint8_t* payload, int32_t length, PenPayload* pen);
bool DecodeTwoPoint(const uint8_t* payload, int32_t length, TwoPointPayload* line);
bool DecodeShape(const uint8_t* payload, int32_t length, ShapePayload* shape);
bool DecodePointSize(const uint8_t* payload, int32_t length, PointSizePayload* eraser);
bool DecodeRectangle(const uint8_t* payload, int32_t length, DrawRectangle* rect);

// A received pen width as drawn: 1 to 64 pixels.
int ClampPenWidth(int width);
