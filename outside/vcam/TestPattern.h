// The test camera's picture: moving colour bars with the frame counter in the
// top-left corner, as bottom-up 24-bit BGR lines padded to four bytes. Frame
// n is always the same picture, so a test can rebuild what it should receive.
// Pure core: no Windows header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

// Bytes of one line and of one frame.
size_t PatternStride(int width);
size_t PatternFrameSize(int width, int height);

// Draws frame n into bits (PatternFrameSize bytes). Padding bytes are zero.
void RenderTestPattern(uint8_t* bits, int width, int height, uint32_t frame);

// Reads the frame counter back from a picture of the pattern (e.g. one whose
// time stamps a Smart Tee's preview pin removed). False when the corner
// holds no readable counter (the counter keeps its last eight digits).
bool ReadTestPatternCounter(const uint8_t* bits, int width, int height, uint32_t* frame);

// Whether a picture of any size (the pattern as a snapshot, a saved view or
// a fax keeps it, perhaps scaled) shows the pattern's eight bars, in their
// order and at their widths across it, wherever the frame has moved them.
// pixel(x, y) gives the picture's colour as 0xRRGGBB, y from the top. False
// with the reason in why otherwise (a mirrored, shifted, garbled or
// recoloured picture).
bool ShowsTestPatternBars(int width, int height, const std::function<uint32_t(int x, int y)>& pixel,
                          std::string* why = nullptr);
