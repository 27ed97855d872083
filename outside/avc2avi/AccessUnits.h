// A raw H.264 (Annex-B) file as the converter reads it: access units and the
// picture size its first sequence parameter set gives. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AccessUnit
{
    size_t offset;  // the first start code of the unit
    size_t length;  // up to the next unit's first start code
    bool keyFrame;  // begins with a sequence parameter set
};

// A new unit starts at a sequence parameter set, or at a slice whose
// first_mb_in_slice is 0 when the NAL unit before it was a slice. Empty when
// the data is no Annex-B stream.
std::vector<AccessUnit> SplitAccessUnits(const uint8_t* data, size_t length);

// The picture size of the stream's first sequence parameter set; false when
// there is none or it cannot be read.
bool StreamPictureSize(const uint8_t* data, size_t length, int& width, int& height);

// The cropped picture size of the sequence parameter set (NAL header byte
// first); false when it cannot be read.
bool SpsPictureSize(const uint8_t* nal, size_t length, int& width, int& height);
