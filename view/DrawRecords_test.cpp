// Whiteboard records: their bytes on the wire, the batching of pen strokes,
// the receiver's refusal of malformed records (never reading past what
// arrived), and the drawing history shared by the UI and relay threads.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "view/DrawHistory.h"
#include "view/DrawPacket.h"
#include "view/PenBatcher.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- Bytes on the wire -------------------------------------------------------

Bytes Record(int type, int pane, const Bytes& payload)
{
    // The length field is taken from the payload itself, so these records are always consistent;
    // Raw below builds the inconsistent ones.
    return BuildDrawRecord(type, pane, payload.data(), static_cast<int32_t>(payload.size()));
}

// Only the points counted are encoded, not the whole array of ten: 16 + 8 * 2 = 32 bytes of
// payload, 44 with header and trailer. Width and count share four bytes, two each.
TEST(DrawPacketBytes, PenRecord)
{
    PenPayload pen = {};
    pen.previous = {-1, -1};
    pen.colour = 0x241CED;
    pen.width = 2;
    pen.count = 2;
    pen.points[0] = {10, 20};
    pen.points[1] = {30, 40};
    const Bytes expected = {
        0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,                          // type 1, pane 0, L 32
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,                          // previous (-1, -1)
        0xED, 0x1C, 0x24, 0x00, 0x02, 0x00, 0x02, 0x00,                          // colour, width, count
        0x0A, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,                          // (10, 20)
        0x1E, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,                          // (30, 40)
        0x00, 0x00, 0x00, 0x00,                                                  // trailer
    };
    EXPECT_EQ(expected, Record(DRAW_PEN, 0, EncodePen(pen)));
}

// The 16-bit width is followed by two zero bytes, which puts the cap at payload offset 8. The end
// point shows the byte order: 300 is 0x012C and is sent as 2C 01, 400 is 0x0190 and is sent as 90
// 01.
TEST(DrawPacketBytes, LineRecordIsFortyFourBytesWithAZeroTrailer)
{
    TwoPointPayload line = {};
    line.colour = 0x241CED;
    line.width = 3;
    line.cap = DRAW_CAP_PLAIN;
    line.start = {1, 2};
    line.end = {300, 400};
    const Bytes expected = {
        0x03, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00,  // type 3, pane 1, L 32
        0xED, 0x1C, 0x24, 0x00, 0x03, 0x00, 0x00, 0x00,  // colour, width, zero
        0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // cap 16, quadrant 0
        0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // start
        0x2C, 0x01, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00,  // end
        0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(expected, Record(DRAW_LINE, 1, EncodeTwoPoint(line)));
}

// A shape has no cap or quadrant, so its rectangle starts at payload offset 8 and the payload is
// 24 bytes, not 32.
TEST(DrawPacketBytes, ShapeRecord)
{
    ShapePayload shape = {};
    shape.colour = 0xFF0000;
    shape.width = 2;
    shape.rect = {10, 20, 110, 220};
    const Bytes expected = {
        0x0A, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00,  // type 10, pane 0, L 24
        0x00, 0x00, 0xFF, 0x00, 0x02, 0x00, 0x00, 0x00,  // colour, width, zero
        0x0A, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00,  // left, top
        0x6E, 0x00, 0x00, 0x00, 0xDC, 0x00, 0x00, 0x00,  // right, bottom
        0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(expected, Record(DRAW_RECT_FILL, 0, EncodeShape(shape)));
}

TEST(DrawPacketBytes, EveryPayloadReadsBackAsWritten)
{
    PenPayload pen = {};
    pen.previous = {5, 6};
    pen.colour = 0x123456;
    pen.width = 7;
    pen.count = 10;
    // The falling y values, 0 to -9, check that negative coordinates keep their sign on the way
    // through.
    for (int i = 0; i < 10; ++i)
        pen.points[i] = {1000 - i, -i};
    Bytes bytes = Record(DRAW_PEN, 1, EncodePen(pen));
    DrawRecord record;
    ASSERT_TRUE(ParseDrawRecord(bytes.data(), bytes.size(), &record));
    EXPECT_EQ(DRAW_PEN, record.type);
    EXPECT_EQ(1, record.pane);
    EXPECT_EQ(96, record.length) << "a full batch is 96 bytes of payload";
    PenPayload read;
    ASSERT_TRUE(DecodePen(record.payload, record.length, &read));
    // Comparing raw memory works because the fields of PenPayload leave no padding (8 + 4 + 2 + 2
    // + 80 = 96 bytes) and a count of 10 fills every point. With a smaller count, the unread
    // points of the uninitialised struct could differ.
    EXPECT_EQ(0, std::memcmp(&pen, &read, sizeof(pen)));
}

// --- Pen batches --------------------------------------------------------------

struct StrokeCase
{
    // The batch sizes must add up to moves + 2, since the press and the release are points too: 21
    // moves make 23 points, sent as 10 + 10 + 3.
    const char* name;
    int moves;                    // between the press and the release
    std::vector<int> batchSizes;  // the records the stroke gives, in order
};

class PenStrokeTest : public ::testing::TestWithParam<StrokeCase>
{
};

// Feeds a stroke point by point, collects each payload AddPoint reports as ready, then walks the
// batches in order against the points fed in.
TEST_P(PenStrokeTest, SplitsIntoBatchesThatContinueEachOther)
{
    const StrokeCase& c = GetParam();
    CPenBatcher batcher;
    std::vector<PenPayload> sent;
    std::vector<DrawPoint> points;
    const int total = c.moves + 2;
    for (int i = 0; i < total; ++i) {
        // Every point is different, so a lost, repeated or swapped one shows up in the comparison.
        DrawPoint p = {i * 3, 100 + i};
        points.push_back(p);
        PenPayload pen;
        // The second argument marks the release, which must flush whatever is waiting even when
        // the batch is not full.
        if (batcher.AddPoint(p, i == total - 1, 0x241CED, 2, &pen))
            sent.push_back(pen);
    }
    // This has to stop the test on a mismatch, because the loop below indexes batchSizes by the
    // number of batches sent.
    ASSERT_EQ(c.batchSizes.size(), sent.size());
    size_t next = 0;
    for (size_t b = 0; b < sent.size(); ++b) {
        EXPECT_EQ(c.batchSizes[b], sent[b].count) << "batch " << b;
        // Each later batch repeats the last point of the one before, so a receiver can draw the
        // joining segment from that record alone.
        DrawPoint previous = b == 0 ? DrawPoint{-1, -1} : sent[b - 1].points[sent[b - 1].count - 1];
        EXPECT_EQ(previous.x, sent[b].previous.x) << "batch " << b;
        EXPECT_EQ(previous.y, sent[b].previous.y) << "batch " << b;
        for (int i = 0; i < sent[b].count; ++i, ++next) {
            EXPECT_EQ(points[next].x, sent[b].points[i].x);
            EXPECT_EQ(points[next].y, sent[b].points[i].y);
        }
    }
    EXPECT_EQ(points.size(), next) << "every point is sent once";

    // The next stroke starts afresh.
    PenPayload pen;
    // A stroke of a single point is ready at once. Its (-1, -1) shows that the last point of the
    // finished stroke was not carried over.
    ASSERT_TRUE(batcher.AddPoint(DrawPoint{7, 7}, true, 0x241CED, 2, &pen));
    EXPECT_EQ(-1, pen.previous.x);
    EXPECT_EQ(-1, pen.previous.y);
}

// The cases sit around the limit of ten. With 9 moves the press and the moves fill a batch, so the
// release travels alone; with 8 moves the release is itself the tenth point and must give one
// record, with no empty one after it. 18 moves make 20 points, which end exactly on the second
// full batch.
INSTANTIATE_TEST_SUITE_P(
    Strokes, PenStrokeTest,
    ::testing::Values(StrokeCase{"TwentyThreePoints", 21, {10, 10, 3}},
                      StrokeCase{"NineMovesThenTheReleaseAlone", 9, {10, 1}},
                      StrokeCase{"EightMovesEndAtTheRelease", 8, {10}},
                      StrokeCase{"PressAndRelease", 0, {2}},
                      StrokeCase{"TwoFullBatches", 18, {10, 10}}),
    [](const ::testing::TestParamInfo<StrokeCase>& info) { return info.param.name; });

// --- Malformed records ------------------------------------------------------

// Builds raw bytes: a header with any length field and the given number of
// payload bytes after it.
Bytes Raw(int type, int32_t lengthField, size_t payloadBytes, const Bytes& payloadStart = {})
{
    // The length field and the real size are set independently so that they can disagree.
    // payloadStart must not be longer than payloadBytes, or the copy below would run past the
    // vector. The pane stays 0.
    Bytes bytes(DRAW_RECORD_HEADER + payloadBytes, 0);
    bytes[0] = static_cast<uint8_t>(type);
    bytes[1] = static_cast<uint8_t>(static_cast<uint16_t>(type) >> 8);
    // The value is made unsigned before shifting, so negative lengths give their two's complement
    // bytes: -1 becomes FF FF FF FF.
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(lengthField) >> (8 * i));
    std::copy(payloadStart.begin(), payloadStart.end(), bytes.begin() + DRAW_RECORD_HEADER);
    return bytes;
}

// A pen payload's first 16 bytes with the given point count.
Bytes PenHead(int16_t count)
{
    // The count sits at offset 14, after the previous point (8 bytes), the colour (4) and the
    // width (2).
    Bytes head(DRAW_PEN_HEADER, 0);
    head[14] = static_cast<uint8_t>(count);
    head[15] = static_cast<uint8_t>(static_cast<uint16_t>(count) >> 8);
    return head;
}

// accepted is the expected result of ParseDrawRecord. It does not mean that anything would be
// drawn: ignored types and pens with an impossible count are accepted as well.
struct ReceiveCase
{
    const char* name;
    Bytes bytes;
    bool accepted;
};

// Each record is placed against an inaccessible page: a read past the bytes
// that arrived faults at once.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(const Bytes& bytes)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * m_page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
        // The last byte lands directly before the protected page: with pages of 4096 bytes, a
        // 40-byte record starts at offset 4056. The bytes must fit in one page. For an empty
        // record the pointer is the protected page itself, so even reading one byte faults.
        m_data = m_base + m_page - bytes.size();
        std::copy(bytes.begin(), bytes.end(), m_data);
    }
    // MEM_RELEASE needs the address VirtualAlloc returned and a size of 0, which is why m_base is
    // kept apart from m_data.
    ~GuardedBuffer() { VirtualFree(m_base, 0, MEM_RELEASE); }
    const uint8_t* Data() const { return m_data; }

private:
    size_t m_page;
    uint8_t* m_base;
    uint8_t* m_data;
};

// A fault inside a case would start the debugger and hang; end the run instead.
LONG CALLBACK EndOnFault(EXCEPTION_POINTERS* exception)
{
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        std::fprintf(stderr, "read past the received bytes\n");
        // TerminateProcess skips the normal clean-up of the C runtime, so the message is flushed
        // first.
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    // Other exceptions are passed on to their usual handlers.
    return EXCEPTION_CONTINUE_SEARCH;
}

class ReceiveTest : public ::testing::TestWithParam<ReceiveCase>
{
protected:
    // The 1 puts this handler ahead of those already registered. It is removed after each case, so
    // a fault in any other test is not reported as a read past the bytes.
    void SetUp() override { m_handler = AddVectoredExceptionHandler(1, EndOnFault); }
    void TearDown() override { RemoveVectoredExceptionHandler(m_handler); }

private:
    void* m_handler = nullptr;
};

// Checks the verdict first, then decodes each accepted record as its type demands. The decode must
// succeed, which ties the minimum lengths used by ParseDrawRecord to those of the Decode
// functions.
TEST_P(ReceiveTest, AcceptsWhatItCanReadAndDropsTheRest)
{
    const ReceiveCase& c = GetParam();
    GuardedBuffer buffer(c.bytes);
    DrawRecord record;
    const bool accepted = ParseDrawRecord(buffer.Data(), c.bytes.size(), &record);
    EXPECT_EQ(c.accepted, accepted);
    if (!accepted)
        return;
    // Whatever a receiver reads of an accepted record stays inside it.
    PenPayload pen;
    TwoPointPayload line;
    ShapePayload shape;
    PointSizePayload eraser;
    DrawRectangle rect;
    switch (PayloadOf(record.type)) {
    case DrawPayload::Pen:
        // This holds for counts of 0, 11 and -3 too: DecodePen succeeds but leaves the points
        // unread.
        EXPECT_TRUE(DecodePen(record.payload, record.length, &pen));
        break;
    case DrawPayload::TwoPoint:
        EXPECT_TRUE(DecodeTwoPoint(record.payload, record.length, &line));
        break;
    case DrawPayload::Shape:
        EXPECT_TRUE(DecodeShape(record.payload, record.length, &shape));
        break;
    case DrawPayload::PointSize:
        EXPECT_TRUE(DecodePointSize(record.payload, record.length, &eraser));
        break;
    case DrawPayload::Rectangle:
        EXPECT_TRUE(DecodeRectangle(record.payload, record.length, &rect));
        break;
    // Neither kind has a payload to decode, so being accepted is all there is to check.
    case DrawPayload::Clear:
    case DrawPayload::Ignored:
        break;
    }
}

// Most refusals miss a limit by one byte, such as 31 of the 32 bytes a line needs. A length of
// 0x7FFFFFFF would overflow an int32 if the header size were added to it. A pen must hold the
// points it counts: 3 points need 16 + 24 = 40 bytes, so 32 are refused, while a count outside 1
// to 10 needs only the 16-byte header. The trailer is optional, and bytes beyond what a type needs
// do no harm.
INSTANTIATE_TEST_SUITE_P(
    Records, ReceiveTest,
    ::testing::Values(
        ReceiveCase{"Empty", {}, false},
        ReceiveCase{"SevenBytes", Bytes(7, 0), false},
        ReceiveCase{"NegativeLength", Raw(DRAW_LINE, -1, 40), false},
        ReceiveCase{"HugeNegativeLength", Raw(DRAW_LINE, INT32_MIN, 40), false},
        ReceiveCase{"LengthBeyondWhatArrived", Raw(DRAW_LINE, 32, 31), false},
        ReceiveCase{"LengthFarBeyondWhatArrived", Raw(DRAW_RECT, 0x7FFFFFFF, 24), false},
        ReceiveCase{"ShortTwoPoint", Raw(DRAW_ARROW, 31, 31), false},
        ReceiveCase{"ShortShape", Raw(DRAW_ELLIPSE, 23, 23), false},
        ReceiveCase{"ShortTriangle", Raw(DRAW_TRIANGLE4, 16, 20), false},
        ReceiveCase{"ShortPointEraser", Raw(DRAW_ERASE_POINT, 11, 11), false},
        ReceiveCase{"ShortRectangleEraser", Raw(DRAW_ERASE_RECT, 15, 15), false},
        ReceiveCase{"PenWithoutItsHeader", Raw(DRAW_PEN, 15, 15), false},
        ReceiveCase{"PenShorterThanItsPoints", Raw(DRAW_PEN, 16 + 8 * 2, 16 + 8 * 2, PenHead(3)), false},
        ReceiveCase{"PenCountedTenWithNine", Raw(DRAW_PEN, 16 + 8 * 9, 16 + 8 * 9, PenHead(10)), false},
        ReceiveCase{"PenOfNoPointsIsKeptNotDrawn", Raw(DRAW_PEN, 16, 16, PenHead(0)), true},
        ReceiveCase{"PenOfElevenPointsIsKeptNotDrawn", Raw(DRAW_PEN, 16, 16, PenHead(11)), true},
        ReceiveCase{"PenOfNegativeCountIsKeptNotDrawn", Raw(DRAW_PEN, 16, 16, PenHead(-3)), true},
        ReceiveCase{"WholePen", Raw(DRAW_PEN, 16 + 8 * 3, 16 + 8 * 3, PenHead(3)), true},
        ReceiveCase{"LineWithoutItsTrailer", Raw(DRAW_LINE, 32, 32), true},
        ReceiveCase{"LineWithItsTrailer", Raw(DRAW_LINE, 32, 36), true},
        ReceiveCase{"ShapeLongerThanNeeded", Raw(DRAW_RECT, 40, 44), true},
        ReceiveCase{"ClearAll", Raw(DRAW_CLEAR, 0, 4), true},
        ReceiveCase{"UnknownType", Raw(13, 4, 4), true},
        ReceiveCase{"TypeOutsideTheCodes", Raw(99, 0, 0), true},
        ReceiveCase{"NegativeType", Raw(-5, 2, 2), true}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) { return info.param.name; });

TEST(DrawPacket, ReceivedPenWidthIsDrawnBetweenOneAndSixtyFour)
{
    // Each row is a received width and the width drawn. 32767 is the largest value the 16-bit
    // field can carry.
    const int table[][2] = {{-7, 1}, {0, 1}, {1, 1}, {20, 20}, {64, 64}, {65, 64}, {32767, 64}};
    for (const auto& row : table)
        EXPECT_EQ(row[1], ClampPenWidth(row[0])) << row[0];
}

TEST(DrawPacket, ReceiversIgnoreTheTypesTheyDoNotDraw)
{
    for (int type : {-1, 0, 2, 13, 14, 22, 23, 32767})
        EXPECT_EQ(DrawPayload::Ignored, PayloadOf(type)) << type;
    // The other half of the check: every remaining code from 1 to 21 must have a payload kind, so
    // a type dropped from PayloadOf is noticed.
    for (int type = 1; type <= 21; ++type) {
        if (type != 2 && type != 13 && type != 14) {
            EXPECT_NE(DrawPayload::Ignored, PayloadOf(type)) << type;
        }
    }
}

// --- The drawing history ----------------------------------------------------

TEST(DrawHistory, KeepsRecordsBelowTwoHundredFiftySixBytesInOrder)
{
    CDrawHistory history;
    // The buffer is larger than any length passed below, and its non-zero filling makes copied
    // bytes stand out from zero-filled ones.
    Bytes data(300, 0xAB);
    EXPECT_TRUE(history.Add(0, DRAW_PEN, data.data(), 255));
    EXPECT_FALSE(history.Add(0, DRAW_LINE, data.data(), 256)) << "drawn, but not kept";
    EXPECT_FALSE(history.Add(0, DRAW_LINE, data.data(), -1));
    // An empty payload may come with a null pointer, as a clear record has nothing to store.
    EXPECT_TRUE(history.Add(0, DRAW_CLEAR, nullptr, 0));
    // The two refused records must leave no trace in the count.
    EXPECT_EQ(2, history.Count(0));
    EXPECT_EQ(0, history.Count(5)) << "a key without a group";

    CDrawHistory::Entry entry;
    ASSERT_TRUE(history.Get(0, 0, &entry));
    EXPECT_EQ(DRAW_PEN, entry.type);
    EXPECT_EQ(255, entry.length);
    // Byte 254 is the last of the 255 stored. Byte 255 must be zero even though the source holds
    // 0xAB there, which shows that the copy stops at the given length.
    EXPECT_EQ(0xAB, entry.data[254]);
    EXPECT_EQ(0, entry.data[255]) << "entries are zero-filled";
    // Index 2 equals the count and is the first one out of range. A negative index and a key that
    // was never used must fail in the same way.
    EXPECT_FALSE(history.Get(0, 2, &entry));
    EXPECT_FALSE(history.Get(0, -1, &entry));
    EXPECT_FALSE(history.Get(3, 0, &entry));

    history.Clear();
    EXPECT_EQ(0, history.Count(0));
}

// Several threads add numbered records while this thread keeps taking them. Afterwards each
// writer's numbers must run from 0 to 2999 without gaps or repeats.
TEST(DrawHistory, RecordsAddedWhileItIsReplayedAreNeitherLostNorRepeated)
{
    CDrawHistory history;
    const int kWriters = 4, kPerWriter = 3000;
    std::atomic<int> running(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // w is captured by value because the loop changes it. history and running can be captured
        // by reference because the threads are joined before either goes out of scope.
        writers.emplace_back([&history, &running, w]() {
            for (int i = 0; i < kPerWriter; ++i) {
                // Each record names its writer and its place in that writer's sequence, so the
                // check can sort out the interleaved records.
                int32_t id[2] = {w, i};
                history.Add(0, DRAW_PEN, id, sizeof(id));
            }
            // Counted down only after the writer's last Add, so once running is 0 every record has
            // been handed over.
            --running;
        });
    }
    // The painter: takes what waits, again and again, while the writers run.
    std::vector<std::vector<int>> seen(kWriters);
    // Take must return the waiting records and remove them in one step; a record added between a
    // separate read and clear would be lost. Only this thread touches seen, so it needs no lock.
    auto replay = [&]() {
        for (const CDrawHistory::Entry& entry : history.Take(0)) {
            int32_t id[2];
            std::memcpy(id, entry.data, sizeof(id));
            seen[size_t(id[0])].push_back(id[1]);
        }
    };
    while (running > 0)
        replay();
    for (std::thread& t : writers)
        t.join();
    // The loop can end with records still waiting, added after its last Take but before running
    // reached 0. This call collects them.
    replay();

    for (int w = 0; w < kWriters; ++w) {
        // The size is checked first because the loop below indexes up to kPerWriter. Order is
        // required only within one writer, since the threads interleave freely.
        ASSERT_EQ(size_t(kPerWriter), seen[size_t(w)].size()) << "writer " << w;
        for (int i = 0; i < kPerWriter; ++i)
            ASSERT_EQ(i, seen[size_t(w)][size_t(i)]) << "writer " << w << " in order, once each";
    }
    // Everything was taken, so nothing may remain under the key.
    EXPECT_EQ(0, history.Count(0));
}

}  // namespace
