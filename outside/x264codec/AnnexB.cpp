#include "outside/x264codec/AnnexB.h"

namespace AnnexB
{
namespace
{
// Length of the start code at pos (3 or 4), or 0 when there is none.
size_t StartCodeAt(const uint8_t* data, size_t length, size_t pos)
{
    if (pos + 3 <= length && data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1)
        return 3;
    if (pos + 4 <= length && data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 0 && data[pos + 3] == 1)
        return 4;
    return 0;
}
}

size_t TrimTrailingZeros(const uint8_t* data, size_t length)
{
    while (length > 0 && data[length - 1] == 0)
        --length;
    return length;
}

bool Split(const uint8_t* data, size_t length, std::vector<NalUnit>& units)
{
    units.clear();
    length = TrimTrailingZeros(data, length);

    size_t pos = 0;
    while (pos < length && data[pos] == 0 && StartCodeAt(data, length, pos) == 0)
        ++pos;
    size_t code = StartCodeAt(data, length, pos);
    if (code == 0)
        return false;

    while (pos < length) {
        NalUnit unit;
        unit.startCode = pos;
        unit.codeLength = code;
        unit.offset = pos + code;

        // The unit runs to the next 00 00 01; a zero just before it belongs to
        // a 4-byte start code (or is a trailing zero of this unit).
        size_t end = unit.offset;
        size_t next = length;
        while (end + 3 <= length) {
            if (data[end] == 0 && data[end + 1] == 0 && data[end + 2] == 1) {
                next = end;
                break;
            }
            ++end;
        }
        size_t unitEnd = next;
        while (unitEnd > unit.offset && data[unitEnd - 1] == 0)
            --unitEnd;
        if (unitEnd <= unit.offset)
            return false;
        if (data[unit.offset] & 0x80)
            return false;
        unit.length = unitEnd - unit.offset;
        unit.type = data[unit.offset] & 0x1F;
        units.push_back(unit);

        if (next == length)
            break;
        // Zeros between the unit and the 00 00 01 make it a longer start code.
        pos = unitEnd;
        code = next + 3 - pos;
    }
    return !units.empty();
}

bool BeginsWithSps(const uint8_t* data, size_t length)
{
    return length >= 5 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1 && data[4] == 0x67;
}

bool HasIdrSlice(const std::vector<NalUnit>& units)
{
    for (const NalUnit& unit : units) {
        if (unit.type == NalIdrSlice)
            return true;
    }
    return false;
}
}
