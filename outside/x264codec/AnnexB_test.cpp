/*
 * Checks the Annex-B splitter and its helpers on short hand-written byte streams. Each entry of
 * the split table becomes its own parameterised test, which compares the types and lengths of the
 * units found, or only the refusal when the stream is malformed. Two plain tests cover the key
 * frame check and the trimming of trailing zeros. No state is shared between the tests.
 */
#include "outside/x264codec/AnnexB.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// types and lengths run in parallel, one entry per expected unit in stream order; both stay empty
// for a stream that must be refused.
struct SplitCase
{
    const char* name;
    std::vector<uint8_t> stream;
    bool ok;
    std::vector<uint8_t> types;
    std::vector<size_t> lengths;
};

class AnnexBSplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(AnnexBSplit, FindsTheUnits)
{
    const SplitCase& c = GetParam();
    std::vector<AnnexB::NalUnit> units;
    ASSERT_EQ(c.ok, AnnexB::Split(c.stream.data(), c.stream.size(), units));
    // Split can fail after it has already stored earlier units, so the vector is not examined for
    // a refused stream.
    if (!c.ok)
        return;
    // Must stop the test on a mismatch, since the loop indexes the expected vectors by the number
    // of units found.
    ASSERT_EQ(c.types.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(c.types[i], units[i].type) << "unit " << i;
        EXPECT_EQ(c.lengths[i], units[i].length) << "unit " << i;
        EXPECT_LE(units[i].offset + units[i].length, c.stream.size());
    }
}

// Lengths count the header byte but no zeros after the unit. In
// ZerosBetweenUnitsBelongToTheStartCode the first unit ends at offset 5 and 00 00 01 is found at
// 8, so the next start code is 8 + 3 - 5 = 6 bytes long and both units have length 2.
const SplitCase splitCases[] = {
    { "FourByteStartCodes", { 0, 0, 0, 1, 0x67, 0x42, 0x80, 0, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65, 0x88, 0x84 },
      true, { 7, 8, 5 }, { 3, 2, 3 } },
    { "ThreeByteStartCodes", { 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x41, 0x9A }, true, { 7, 8, 1 }, { 2, 2, 2 } },
    { "TrailingZerosAreNotPayload", { 0, 0, 1, 0x65, 0x88, 0x84, 0, 0, 0, 0, 0 }, true, { 5 }, { 3 } },
    { "ZerosBetweenUnitsBelongToTheStartCode", { 0, 0, 1, 0x67, 0x42, 0, 0, 0, 0, 0, 1, 0x68, 0xCE }, true, { 7, 8 }, { 2, 2 } },
    { "LeadingZerosBeforeTheFirstStartCode", { 0, 0, 0, 0, 0, 1, 0x09, 0xF0 }, true, { 9 }, { 2 } },
    { "EmulationPreventionIsNotAStartCode", { 0, 0, 1, 0x65, 0, 0, 3, 1, 0x80 }, true, { 5 }, { 6 } },
    { "NoStartCodeIsRefused", { 0x12, 0x34, 0x56, 0x78, 0x9A }, false, {}, {} },
    { "GarbageBeforeTheStartCodeIsRefused", { 0x55, 0, 0, 1, 0x65, 0x88 }, false, {}, {} },
    { "StartCodeAloneIsRefused", { 0, 0, 0, 1 }, false, {}, {} },
    { "EmptyUnitIsRefused", { 0, 0, 1, 0, 0, 1, 0x65, 0x88 }, false, {}, {} },
    { "ForbiddenBitIsRefused", { 0, 0, 1, 0xE5, 0x88 }, false, {}, {} },
    { "AllZerosAreRefused", { 0, 0, 0, 0, 0, 0 }, false, {}, {} },
    { "EmptyIsRefused", {}, false, {}, {} },
};

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, AnnexBSplit, ::testing::ValuesIn(splitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(AnnexB, KeyFrameBeginsWithFourByteStartCodeAndSps)
{
    struct Case
    {
        std::vector<uint8_t> data;
        bool key;
    } cases[] = {
        { { 0, 0, 0, 1, 0x67, 0x42 }, true },
        { { 0, 0, 1, 0x67, 0x42 }, false },      // 3-byte start code
        { { 0, 0, 0, 1, 0x68, 0xCE }, false },   // PPS first
        { { 0, 0, 0, 1, 0x65, 0x88 }, false },   // IDR slice without parameter sets
        { { 0, 0, 0, 1, 0x47, 0x42 }, false },   // SPS with another nal_ref_idc
        { { 0, 0, 0, 1 }, false },
    };
    // The whole header byte is compared, not just the type: 0x47 also has type 7 in its low five
    // bits, yet is not accepted. The four-byte entry fails the length check before a fifth byte is
    // read.
    for (const Case& c : cases)
        EXPECT_EQ(c.key, AnnexB::BeginsWithSps(c.data.data(), c.data.size()));
}

TEST(AnnexB, TrimTrailingZerosKeepsPayload)
{
    const uint8_t data[] = { 0, 0, 1, 0x65, 0x80, 0, 0 };
    EXPECT_EQ(5u, AnnexB::TrimTrailingZeros(data, sizeof(data)));
    // The first two bytes are both zero, so the trim runs down to length 0 and must stop there.
    EXPECT_EQ(0u, AnnexB::TrimTrailingZeros(data, 2));
}
}
