/*
 * Builds blocks in the freed fill, writes chosen bytes into them and checks what the three
 * functions report. Filled makes the fill by its own loops, so the expected pattern does not come
 * from the code under test; only the constant kFreedFill is shared.
 */
#include "foundation/HeapFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using heapfill::kFreedFill;

// A block of `size` bytes in the fill, with `bytes` written at `offset`.
std::vector<uint8_t> Filled(size_t size, size_t offset = 0, std::vector<uint8_t> bytes = {})
{
    std::vector<uint8_t> block(size);
    for (size_t i = 0; i + 4 <= size; i += 4)
        memcpy(&block[i], &kFreedFill, 4);
    // The one to three bytes after the last whole word take the fill's low bytes first, as memcpy
    // lays them down on a little-endian processor.
    for (size_t i = size / 4 * 4; i < size; ++i)
        block[i] = static_cast<uint8_t>(kFreedFill >> (8 * (i % 4)));
    // Bytes that would fall past the block's end are dropped.
    for (size_t i = 0; i < bytes.size() && offset + i < size; ++i)
        block[offset + i] = bytes[i];
    return block;
}

struct WriteCase
{
    const char* name;
    std::vector<uint8_t> block;
    bool written;
};

class HeapFillWrites : public testing::TestWithParam<WriteCase> {};

TEST_P(HeapFillWrites, TellAWriteAfterTheFree)
{
    const WriteCase& c = GetParam();
    EXPECT_EQ(c.written, heapfill::FillChanged(c.block.data(), c.block.size()));
}

// The block of 162 bytes ends in a part word of two, which tests the byte-by-byte comparison. The
// last case writes the fill's own bytes, a write that cannot be told from none.
INSTANTIATE_TEST_SUITE_P(
    Blocks, HeapFillWrites,
    testing::Values(WriteCase{"untouched_block", Filled(160), false},
                    WriteCase{"flag_set", Filled(160, 0x10, {1, 0, 0, 0}), true},
                    WriteCase{"pointer_written", Filled(320, 0x40, {0x10, 0x20, 0, 0, 1, 0, 0, 0}), true},
                    WriteCase{"first_byte", Filled(64, 0, {0}), true},
                    WriteCase{"last_byte_of_odd_sized_block", Filled(162, 161, {0}), true},
                    WriteCase{"fill_written_again", Filled(64, 8, {0xEE, 0xFE, 0xEE, 0xFE}), false}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(HeapFill, ChangedRunsGiveOffsetAndLengthByWord)
{
    // One changed byte still makes a run of 4, since whole words are compared.
    std::vector<uint8_t> block = Filled(176, 0x10, {1});
    const std::vector<uint8_t> pointer = {0x00, 0x19, 0, 0, 0, 0, 0, 0};
    memcpy(&block[0x40], pointer.data(), pointer.size());
    // The last byte lies in the word at 172, so the third run starts there.
    block[175] = 0;
    const std::vector<heapfill::Run> runs = heapfill::ChangedRuns(block.data(), block.size(), 10);
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(0x10u, runs[0].offset);
    EXPECT_EQ(4u, runs[0].length);
    EXPECT_EQ(0x40u, runs[1].offset);
    EXPECT_EQ(8u, runs[1].length);
    EXPECT_EQ(172u, runs[2].offset);
    EXPECT_EQ(4u, runs[2].length);
    // With a limit of 1 the search stops after the first run.
    EXPECT_EQ(1u, heapfill::ChangedRuns(block.data(), block.size(), 1).size());
}

TEST(HeapFill, DescriptionShowsBytesAndAlignedWordsAsNumbers)
{
    // Nine bytes are written, and the ninth changes the word at 0x18, so the run has 12 bytes and
    // ends in three bytes of fill. Only 0x10 to 0x17 is a whole aligned 8-byte word, hence the
    // single number 0x1900.
    std::vector<uint8_t> block = Filled(64, 0x10, {0x00, 0x19, 0, 0, 0, 0, 0, 0, 0xAB});
    const std::vector<std::string> lines = heapfill::DescribeRuns(block.data(), block.size(), 8, 64);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("+0x0010 12 bytes: 00 19 00 00 00 00 00 00 ab fe ee fe = 0x1900", lines[0]);
    // A long run shows its first bytes only.
    const std::vector<std::string> cut = heapfill::DescribeRuns(block.data(), block.size(), 8, 4);
    ASSERT_EQ(1u, cut.size());
    // Four shown bytes hold no whole 8-byte word, so no number follows.
    EXPECT_EQ("+0x0010 12 bytes: 00 19 00 00 ...", cut[0]);
}

}  // namespace
