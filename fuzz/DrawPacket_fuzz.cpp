// Whiteboard records as a receiver gets them from relay channel 3: what the
// reader accepts lies inside the received bytes and is long enough for its
// type (a plain reading of the format says which); every payload it accepts
// decodes, encodes and decodes again to the same values; a record rebuilt
// from it reads back the same; the drawing history keeps it whole when it is
// short enough and refuses it otherwise, and answers counts, reads, takes
// and clears as a plain map of lists does.
#include "view/DrawHistory.h"
#include "view/DrawPacket.h"

#include "fuzz/FuzzSupport.h"

#include <string.h>

namespace {

int32_t Int32At(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The bytes a payload of the type needs, read plainly from the format.
bool LongEnough(int type, const uint8_t* payload, int32_t length)
{
    switch (type) {
    case 1: {
        if (length < 16)
            return false;
        const int count = int16_t(payload[14] | payload[15] << 8);
        return count < 1 || count > 10 || length >= 16 + 8 * count;
    }
    case 3: case 4: case 5: case 6: case 7: case 8:
        return length >= 32;
    case 9: case 10: case 11: case 12: case 18: case 19: case 20: case 21:
        return length >= 24;
    case 15:
        return length >= 12;
    case 16:
        return length >= 16;
    default:
        return true;
    }
}

bool SamePoint(const DrawPoint& a, const DrawPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

bool SameRectangle(const DrawRectangle& a, const DrawRectangle& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void CheckPayloadRoundTrip(const DrawRecord& record)
{
    switch (PayloadOf(record.type)) {
    case DrawPayload::Pen: {
        PenPayload pen;
        FUZZ_CHECK(DecodePen(record.payload, record.length, &pen));
        const int width = ClampPenWidth(pen.width);
        FUZZ_CHECK(width >= 1 && width <= 64);
        if (pen.count < 1 || pen.count > DRAW_PEN_MAX_POINTS)
            break;  // nothing of it is drawn
        std::vector<uint8_t> bytes = EncodePen(pen);
        FUZZ_CHECK(bytes.size() == size_t(16 + 8 * pen.count));
        PenPayload again;
        FUZZ_CHECK(DecodePen(bytes.data(), int32_t(bytes.size()), &again));
        FUZZ_CHECK(SamePoint(again.previous, pen.previous) && again.colour == pen.colour &&
                   again.width == pen.width && again.count == pen.count);
        for (int i = 0; i < pen.count; ++i)
            FUZZ_CHECK(SamePoint(again.points[i], pen.points[i]));
        break;
    }
    case DrawPayload::TwoPoint: {
        TwoPointPayload line;
        FUZZ_CHECK(DecodeTwoPoint(record.payload, record.length, &line));
        std::vector<uint8_t> bytes = EncodeTwoPoint(line);
        TwoPointPayload again;
        FUZZ_CHECK(DecodeTwoPoint(bytes.data(), int32_t(bytes.size()), &again));
        FUZZ_CHECK(again.colour == line.colour && again.width == line.width && again.cap == line.cap &&
                   again.quadrant == line.quadrant && SamePoint(again.start, line.start) &&
                   SamePoint(again.end, line.end));
        break;
    }
    case DrawPayload::Shape: {
        ShapePayload shape;
        FUZZ_CHECK(DecodeShape(record.payload, record.length, &shape));
        std::vector<uint8_t> bytes = EncodeShape(shape);
        ShapePayload again;
        FUZZ_CHECK(DecodeShape(bytes.data(), int32_t(bytes.size()), &again));
        FUZZ_CHECK(again.colour == shape.colour && again.width == shape.width &&
                   SameRectangle(again.rect, shape.rect));
        break;
    }
    case DrawPayload::PointSize: {
        PointSizePayload eraser;
        FUZZ_CHECK(DecodePointSize(record.payload, record.length, &eraser));
        FUZZ_CHECK(SamePoint(eraser.point, DrawPoint{Int32At(record.payload), Int32At(record.payload + 4)}));
        break;
    }
    case DrawPayload::Rectangle: {
        DrawRectangle rect;
        FUZZ_CHECK(DecodeRectangle(record.payload, record.length, &rect));
        FUZZ_CHECK(rect.left == Int32At(record.payload) && rect.bottom == Int32At(record.payload + 12));
        break;
    }
    case DrawPayload::Clear:
    case DrawPayload::Ignored:
        break;
    }
}

// Adds, counts, reads, takes and clears in any order, with keys that
// collide, against a plain map of lists; the entries are the record's own
// payload cut to lengths the input picks.
void HistoryAgainstModel(const DrawRecord& record, FuzzedDataProvider& choices)
{
    struct Kept {
        int key;
        std::vector<CDrawHistory::Entry> entries;
    };
    std::vector<Kept> model;
    auto group = [&model](int key) -> Kept* {
        for (Kept& kept : model)
            if (kept.key == key)
                return &kept;
        return nullptr;
    };
    CDrawHistory history;
    for (int step = 0; step < 32 && choices.remaining_bytes() > 0; ++step) {
        const int key = choices.ConsumeIntegralInRange<int>(-2, 2);
        switch (choices.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            const int length = choices.ConsumeIntegralInRange<int>(-1, record.length);
            const bool kept = history.Add(key, record.type, record.payload, length);
            FUZZ_CHECK(kept == (length >= 0 && length < CDrawHistory::MAX_KEPT));
            if (!kept)
                break;
            CDrawHistory::Entry entry = {};
            entry.type = record.type;
            entry.length = length;
            memcpy(entry.data, record.payload, size_t(length));
            if (Kept* kept = group(key))
                kept->entries.push_back(entry);
            else
                model.push_back(Kept{key, {entry}});
            break;
        }
        case 1: {
            const Kept* kept = group(key);
            FUZZ_CHECK(history.Count(key) == (kept != nullptr ? int(kept->entries.size()) : 0));
            break;
        }
        case 2: {
            const int index = choices.ConsumeIntegralInRange<int>(-1, 8);
            const Kept* kept = group(key);
            const bool there = kept != nullptr && index >= 0 && size_t(index) < kept->entries.size();
            CDrawHistory::Entry entry;
            memset(&entry, 0x77, sizeof entry);
            FUZZ_CHECK(history.Get(key, index, &entry) == there);
            if (there) {
                const CDrawHistory::Entry& expected = kept->entries[size_t(index)];
                FUZZ_CHECK(entry.type == expected.type && entry.length == expected.length);
                FUZZ_CHECK(memcmp(entry.data, expected.data, size_t(expected.length)) == 0);
            }
            break;
        }
        case 3: {
            std::vector<CDrawHistory::Entry> taken = history.Take(key);
            Kept* kept = group(key);
            FUZZ_CHECK(taken.size() == (kept != nullptr ? kept->entries.size() : 0));
            for (size_t i = 0; i < taken.size(); ++i)
                FUZZ_CHECK(taken[i].length == kept->entries[i].length
                           && memcmp(taken[i].data, kept->entries[i].data, size_t(taken[i].length)) == 0);
            if (kept != nullptr)
                kept->entries.clear();
            break;
        }
        default:
            history.Clear();
            model.clear();
            for (int k = -2; k <= 2; ++k)
                FUZZ_CHECK(history.Count(k) == 0);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = Exact(data, size);
    DrawRecord record;
    const bool read = ParseDrawRecord(bytes.data(), bytes.size(), &record);
    const int32_t length = size >= 8 ? Int32At(data + 4) : -1;
    const int type = size >= 2 ? int16_t(data[0] | data[1] << 8) : 0;
    FUZZ_CHECK(read == (size >= 8 && length >= 0 && size_t(length) <= size - 8 &&
                        LongEnough(type, data + 8, length)));
    if (!read)
        return 0;
    FUZZ_CHECK(record.type == type && record.length == length && record.payload == bytes.data() + 8);
    CheckPayloadRoundTrip(record);

    // Rebuilt as a sender assembles it: the same record, four zero bytes after it.
    if (record.length <= DRAW_RECORD_BUFFER - DRAW_RECORD_HEADER - DRAW_RECORD_TRAILER) {
        std::vector<uint8_t> rebuilt = BuildDrawRecord(record.type, record.pane, record.payload, record.length);
        FUZZ_CHECK(rebuilt.size() == size_t(record.length) + 12);
        DrawRecord again;
        FUZZ_CHECK(ParseDrawRecord(rebuilt.data(), rebuilt.size(), &again));
        FUZZ_CHECK(again.type == record.type && again.pane == record.pane && again.length == record.length);
        FUZZ_CHECK(memcmp(again.payload, record.payload, size_t(record.length)) == 0);
        FUZZ_CHECK(Int32At(rebuilt.data() + rebuilt.size() - 4) == 0);
    }

    CDrawHistory history;
    const bool kept = history.Add(0, record.type, record.payload, record.length);
    FUZZ_CHECK(kept == (record.length < CDrawHistory::MAX_KEPT));
    std::vector<CDrawHistory::Entry> taken = history.Take(0);
    FUZZ_CHECK(taken.size() == (kept ? 1u : 0u));
    if (kept) {
        FUZZ_CHECK(taken[0].type == record.type && taken[0].length == record.length);
        FUZZ_CHECK(memcmp(taken[0].data, record.payload, size_t(record.length)) == 0);
    }

    // The choices come from the end of the input, where the record's
    // trailer and any bytes past it lie.
    FuzzedDataProvider choices(data, size);
    HistoryAgainstModel(record, choices);
    return 0;
}
