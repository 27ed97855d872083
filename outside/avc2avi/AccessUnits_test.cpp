// The converter's reading of a raw H.264 recording: access units as the
// encoder made them, key frames where a sequence parameter set leads, and
// the picture size (cropping included) from that set.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "outside/avc2avi/AccessUnits.h"
#include "outside/x264codec/H264Encoder.h"

namespace {

// frames pictures of width x height, IDR where idr says, as one stream.
std::vector<uint8_t> Encode(int width, int height, const std::vector<bool>& idr, std::vector<size_t>& sizes)
{
    CH264Encoder encoder;
    CH264EncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = 10;
    settings.bitRate = CH264Encoder::DefaultBitRate(width, height, 10);
    EXPECT_TRUE(encoder.Open(settings));
    std::vector<uint8_t> y(size_t(width * height)), uv(size_t(width * height / 4), 128);
    std::vector<uint8_t> stream, unit;
    for (size_t i = 0; i < idr.size(); ++i) {
        for (size_t p = 0; p < y.size(); ++p)
            y[p] = uint8_t(p * 3 + i * 29);
        CConstPlanes picture = {y.data(), uv.data(), uv.data(), width, width / 2};
        bool isIdr = false;
        EXPECT_TRUE(encoder.Encode(picture, idr[i], unit, isIdr));
        sizes.push_back(unit.size());
        stream.insert(stream.end(), unit.begin(), unit.end());
    }
    return stream;
}

TEST(Avc2Avi, AccessUnitsOfTheEncodersStream)
{
    const struct {
        int width, height;
    } sizes[] = {{64, 48}, {100, 60}, {640, 480}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        std::vector<size_t> units;
        std::vector<uint8_t> stream = Encode(size.width, size.height, {true, false, false, true, false}, units);
        std::vector<AccessUnit> found = SplitAccessUnits(stream.data(), stream.size());
        ASSERT_EQ(units.size(), found.size());
        size_t offset = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(offset, found[i].offset);
            EXPECT_EQ(units[i], found[i].length);
            EXPECT_EQ(i == 0 || i == 3, found[i].keyFrame) << i;
            offset += units[i];
        }
        int width = 0, height = 0;
        ASSERT_TRUE(StreamPictureSize(stream.data(), stream.size(), width, height));
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(size.height, height);
    }
}

// Slices of one picture stay together; a slice starting at macroblock 0 after
// a slice starts the next picture; a stream without start codes has none.
TEST(Avc2Avi, SlicesOfOnePicture)
{
    const std::vector<uint8_t> stream = {
        0, 0, 0, 1, 0x65, 0x88, 0x11,  // IDR slice, first_mb 0
        0, 0, 1, 0x65, 0x40, 0x22,     // IDR slice, first_mb 1: the same picture
        0, 0, 1, 0x41, 0x9A, 0x33,     // slice, first_mb 0: a new picture
        0, 0, 1, 0x06, 0x05, 0x44,     // SEI stays with it
        0, 0, 1, 0x41, 0x9B, 0x55,     // slice, first_mb 0 after a non-slice: the same picture
    };
    std::vector<AccessUnit> found = SplitAccessUnits(stream.data(), stream.size());
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(0u, found[0].offset);
    EXPECT_EQ(13u, found[0].length);
    EXPECT_FALSE(found[0].keyFrame);
    EXPECT_EQ(13u, found[1].offset);
    EXPECT_EQ(stream.size() - 13, found[1].length);

    const std::vector<uint8_t> noise = {1, 2, 3, 4, 5};
    EXPECT_TRUE(SplitAccessUnits(noise.data(), noise.size()).empty());
    int width = 0, height = 0;
    EXPECT_FALSE(StreamPictureSize(stream.data(), stream.size(), width, height));
}

}  // namespace
