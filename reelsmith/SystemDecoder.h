// Decoding a picture through the system's Video for Windows decompressor of
// its code, as a player does: for codes whose data has nothing that tells
// it (Video 1, Cinepak, run-length coding), only the decoder tells whether
// a picture decodes.
#pragma once

#include <cstdint>
#include <vector>

// Whether the decompressor that the system finds for the format (a
// BITMAPINFOHEADER and what follows it) takes it, offers an output of the
// format's width and height, and decodes the picture (one chunk's bytes)
// into it. False when no decompressor takes the format, or it refuses the
// picture.
bool PictureDecodesOnSystem(const std::vector<uint8_t>& format, const std::vector<uint8_t>& picture);
