/*
 * Cuts a raw H.264 byte stream into access units and reads the picture size from a sequence
 * parameter set. AnnexB::Split() finds the NAL units first. SplitAccessUnits() groups them by type
 * and first slice bit, while StreamPictureSize() hands the first parameter set to
 * SpsPictureSize(), which walks its fields through a BitReader. The fields have variable lengths,
 * so even unused ones must be read in order to reach the size.
 */
#include "outside/avc2avi/AccessUnits.h"

#include "outside/x264codec/AnnexB.h"

namespace {

// Exp-Golomb reading of an RBSP (emulation prevention bytes skipped).
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            // The test looks at the source bytes, not at the kept ones: 00 00 03 01 becomes 00 00
            // 01, and the dropped 3 breaks the run of zeros.
            if (i >= 2 && data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0)
                continue;
            m_bytes.push_back(data[i]);
        }
    }
    bool Ok() const { return !m_over; }
    uint32_t Bit()
    {
        // Past the end the reader yields zeros and keeps m_over set, so a caller can parse on and
        // ask Ok() once.
        if (m_bit >= m_bytes.size() * 8) {
            m_over = true;
            return 0;
        }
        uint32_t bit = (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1;
        ++m_bit;
        return bit;
    }
    uint32_t Bits(int count)
    {
        uint32_t value = 0;
        while (count-- > 0)
            value = value << 1 | Bit();
        return value;
    }
    uint32_t Ue()
    {
        // The loop also consumes the 1 bit that ends the zeros. For 00101 it counts 2 zeros, then
        // adds the next two bits: 3 + 1 = 4. The cap of 32 keeps the shift below the width of the
        // type.
        int zeros = 0;
        while (Bit() == 0 && !m_over && zeros < 32)
            ++zeros;
        return (zeros >= 32 ? 0 : (1u << zeros) - 1) + Bits(zeros);
    }
    int32_t Se()
    {
        // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
        uint32_t code = Ue();
        return code & 1 ? int32_t((code + 1) / 2) : -int32_t(code / 2);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bit = 0;
    bool m_over = false;
};

bool IsSlice(uint8_t type)
{
    return type == AnnexB::NalSlice || type == AnnexB::NalIdrSlice;
}

void SkipScalingList(BitReader& bits, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        // Once next is 0 the list has no more deltas in the stream, so the remaining rounds must
        // read nothing. A first delta of -8 does this at once: (8 - 8 + 256) % 256 = 0.
        if (next != 0)
            next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

}  // namespace

std::vector<AccessUnit> SplitAccessUnits(const uint8_t* data, size_t length)
{
    std::vector<AccessUnit> units;
    std::vector<AnnexB::NalUnit> nals;
    if (!AnnexB::Split(data, length, nals))
        return units;
    uint8_t previous = 0;
    for (const AnnexB::NalUnit& nal : nals) {
        bool starts = units.empty() || nal.type == AnnexB::NalSps;
        // The length test keeps the read of the byte after the NAL header inside this NAL unit.
        if (!starts && IsSlice(nal.type) && IsSlice(previous) && nal.length > 1)
            starts = (data[nal.offset + 1] & 0x80) != 0;  // first_mb_in_slice is ue(v) 0: a single 1 bit
        if (starts)
            units.push_back(AccessUnit{nal.startCode, 0, nal.type == AnnexB::NalSps});
        // Recomputed for each NAL unit, so the length grows from the unit's start code to the end
        // of the latest NAL.
        units.back().length = nal.offset + nal.length - units.back().offset;
        previous = nal.type;
    }
    return units;
}

bool SpsPictureSize(const uint8_t* nal, size_t length, int& width, int& height)
{
    if (length < 4 || (nal[0] & 0x1F) != AnnexB::NalSps)
        return false;
    BitReader bits(nal + 1, length - 1);
    uint32_t profile = bits.Bits(8);
    bits.Bits(16);  // constraint flags, level
    bits.Ue();      // seq_parameter_set_id
    // Profiles outside the list below carry no chroma field; 1 (4:2:0) is then implied.
    uint32_t chroma = 1;
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128) {
        chroma = bits.Ue();
        if (chroma == 3)
            bits.Bit();  // separate_colour_plane_flag
        bits.Ue(), bits.Ue();  // bit depths
        bits.Bit();            // qpprime_y_zero_transform_bypass_flag
        if (bits.Bit()) {      // seq_scaling_matrix_present_flag
            for (int i = 0; i < (chroma != 3 ? 8 : 12); ++i) {
                if (bits.Bit())
                    SkipScalingList(bits, i < 6 ? 16 : 64);
            }
        }
    }
    bits.Ue();  // log2_max_frame_num_minus4
    uint32_t pocType = bits.Ue();
    if (pocType == 0) {
        bits.Ue();
    } else if (pocType == 1) {
        bits.Bit();
        bits.Se(), bits.Se();
        uint32_t cycle = bits.Ue();
        // Ok() ends the loop when a damaged set announces more entries than it holds.
        for (uint32_t i = 0; i < cycle && bits.Ok(); ++i)
            bits.Se();
    }
    bits.Ue();  // max_num_ref_frames
    bits.Bit();
    uint32_t widthMbs = bits.Ue() + 1;
    uint32_t heightUnits = bits.Ue() + 1;
    uint32_t frameMbsOnly = bits.Bit();
    if (!frameMbsOnly)
        bits.Bit();
    bits.Bit();  // direct_8x8_inference_flag
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (bits.Bit()) {
        cropLeft = bits.Ue(), cropRight = bits.Ue(), cropTop = bits.Ue(), cropBottom = bits.Ue();
    }
    if (!bits.Ok())
        return false;
    // Crop offsets count chroma-sized steps, doubled vertically for field coding. With 4:2:0
    // frames, 7 macroblocks and a right crop of 6 give 112 - 12 = 100 pixels.
    uint32_t cropX = chroma == 1 || chroma == 2 ? 2 : 1;
    uint32_t cropY = (chroma == 1 ? 2 : 1) * (2 - frameMbsOnly);
    width = int(widthMbs * 16 - (cropLeft + cropRight) * cropX);
    height = int(heightUnits * 16 * (2 - frameMbsOnly) - (cropTop + cropBottom) * cropY);
    return width > 0 && height > 0;
}

bool StreamPictureSize(const uint8_t* data, size_t length, int& width, int& height)
{
    std::vector<AnnexB::NalUnit> nals;
    if (!AnnexB::Split(data, length, nals))
        return false;
    for (const AnnexB::NalUnit& nal : nals) {
        // The first set decides; when it cannot be read, later ones are not tried.
        if (nal.type == AnnexB::NalSps)
            return SpsPictureSize(data + nal.offset, nal.length, width, height);
    }
    return false;
}
