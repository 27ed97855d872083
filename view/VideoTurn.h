// What the video pane needs of a frame's pixels without Windows: the size
// of an uncompressed DIB, the turning of its pixels in quarter turns, and
// where a turned picture lies in the pane. Pure C++.
//
// The pane turns the pixels itself rather than drawing through a world
// transform, so the picture is the same on every system and DrawDib keeps
// one format while the rotation stays.
#pragma once

#include <cstdint>
#include <vector>

// Bytes of one row of an uncompressed DIB (rows end on 4-byte boundaries).
uint32_t DibStride(int32_t width, int bitCount);

// Bytes of the pixels of a frame: sizeImage when the header gives it, else
// stride x |height| for an uncompressed frame (0 is legal there); 0 when
// it cannot be known.
uint32_t FrameImageBytes(int32_t width, int32_t height, int bitCount, bool uncompressed, uint32_t sizeImage);

// Bytes of the header block and the colour table that follows it: the
// header's own size, the three masks of a 40-byte BI_BITFIELDS header, and
// the palette (colorsUsed entries, or 2^bitCount up to 8 bits).
uint32_t FrameHeaderBytes(uint32_t headerSize, bool bitFields, int bitCount, uint32_t colorsUsed);

// Turns a 24- or 32-bit frame clockwise on screen by 90, 180 or 270
// degrees. height < 0 marks a top-down frame; the result has the same row
// order. False (nothing written) for other bit counts or rotations.
bool TurnFrame(const uint8_t* source, int32_t width, int32_t height, int bitCount, int rotation,
               std::vector<uint8_t>* turned, int32_t* turnedWidth, int32_t* turnedHeight);

// Where a frame of frameWidth x frameHeight, turned by rotation, is drawn in
// a W x H client. At 90 and 270 degrees the picture is H' = W / aspect wide
// and W high, centred across (the pane is laid out square for it).
struct TurnPlacement
{
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
};

TurnPlacement PlaceTurnedPicture(int rotation, int32_t clientWidth, int32_t clientHeight, int32_t frameWidth,
                                 int32_t frameHeight);
