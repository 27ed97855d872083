// Picture conversion of the Colour Space Converter stand-in. Pure core: no
// Windows header.
#pragma once

#include <stdint.h>

// Converts one picture of DIB lines (padded to four bytes) from 24 or 32 bits
// per pixel to 24 bits; the fourth byte of a 32-bit pixel is dropped and the
// output padding is zero.
void ConvertToRgb24(const uint8_t* from, int fromBits, uint8_t* to, int width, int height);
