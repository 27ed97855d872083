// The walk of a recorded segment before the AVI library opens it: segments
// as writers leave them pass, with either base of index offsets and with
// OpenDML indexes; a segment whose chunks or indexes point past their list or
// the file, whose headers miss the streams they count, whose index misses
// frames a header counts or data the file holds, or that goes on past its
// first form is refused; and the walk reads nothing outside the file.
#include "reelsmith/AviRiffWalk.h"
#include "testsupport/RiffBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry
{
    const char* id;
    uint32_t offset;  // from the 'movi' list's type
    uint32_t size;
};

std::string Idx1(const std::vector<Entry>& entries, uint32_t base = 0)
{
    std::string body;
    for (const Entry& entry : entries) {
        body.append(entry.id, 4);
        PutLE32(body, 0x10);
        PutLE32(body, base + entry.offset);
        PutLE32(body, entry.size);
    }
    return RiffChunk("idx1", body);
}

// An OpenDML index of chunks: entries give the data's offset from base and its size.
std::string StdIndex(const char* id, uint64_t base, const std::vector<std::pair<uint32_t, uint32_t>>& entries,
                     uint32_t claimed)
{
    std::string body("\x02\0\0\x01", 4);
    PutLE32(body, claimed);
    body += "00db";
    PutLE64(body, base);
    PutLE32(body, 0);
    for (const auto& entry : entries) {
        PutLE32(body, entry.first);
        PutLE32(body, entry.second);
    }
    return RiffChunk(id, body);
}

// An OpenDML index of indexes: entries give an index chunk's place and size.
std::string SuperIndex(uint64_t at, uint32_t size)
{
    std::string body("\x04\0\0\0", 4);
    PutLE32(body, 1);
    body += "00db" + std::string(12, '\0');
    PutLE64(body, at);
    PutLE32(body, size);
    PutLE32(body, 2);
    return RiffChunk("indx", body);
}

// A stream's header: its type, start and length, sample size 0 for a stream
// of frames.
std::string StreamHeader(const char* type, uint32_t start, uint32_t length, uint32_t sampleSize)
{
    std::string body(type, 4);
    body += std::string(24, '\0');
    PutLE32(body, start);
    PutLE32(body, length);
    PutLE32(body, 0);
    PutLE32(body, 0);
    PutLE32(body, sampleSize);
    body += std::string(8, '\0');
    return RiffChunk("strh", body);
}

// A segment as writers leave it: a picture stream of two frames and a sound
// stream of 17 one-byte samples (with extra chunks in the picture's 'strl'
// list), a 'movi' list of three data chunks (a picture, an odd-sized sound
// chunk, an empty picture) and extra chunks, then the rest.
struct Segment
{
    std::string strlExtra;
    std::string afterMainHeader;  // chunks between the main header and the stream lists
    std::string headersExtra;     // and after the stream lists
    std::string moviExtra;
    std::string tail;
    uint32_t declaredStreams = 2;
    uint32_t pictureStart = 0;
    uint32_t pictures = 2;
    uint32_t sounds = 17;

    std::string Headers() const
    {
        std::string main(24, '\0');
        PutLE32(main, declaredStreams);
        main += std::string(28, '\0');
        return RiffList("hdrl", RiffChunk("avih", main) + afterMainHeader +
                                    RiffList("strl", StreamHeader("vids", pictureStart, pictures, 0) +
                                                         RiffChunk("strf", std::string(40, '\0')) + strlExtra) +
                                    RiffList("strl", StreamHeader("auds", 0, sounds, 1) +
                                                         RiffChunk("strf", std::string(16, '\0'))) +
                                    headersExtra);
    }
    // The file offset of the 'movi' list's type.
    uint32_t MoviType() const { return uint32_t(12 + Headers().size() + 8); }
    // The data chunks' offsets from it, and where the extra chunks start.
    static constexpr uint32_t kPicture = 4, kSound = 42, kEmpty = 68, kExtra = 76;

    std::string Bytes() const
    {
        std::string movi = RiffChunk("00db", std::string(30, 'p')) + RiffChunk("01wb", std::string(17, 's')) +
                           RiffChunk("00dc", "") + moviExtra;
        return RiffFile("AVI ", Headers() + RiffList("movi", movi) + tail);
    }
};

const std::vector<Entry> kEntries = {{"00db", Segment::kPicture, 30}, {"01wb", Segment::kSound, 17},
                                     {"00dc", Segment::kEmpty, 0}};

// Lists nested depth deep around one chunk.
std::string Nested(int depth)
{
    std::string inner = RiffChunk("JUNK", "x");
    for (int i = 0; i < depth; ++i)
        inner = RiffList("rec ", inner);
    return inner;
}

struct Case
{
    std::string what;
    std::string bytes;
    AviSegmentFault fault;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    Segment plain;
    plain.tail = Idx1(kEntries);
    cases.push_back({"as AVIFile writes it", plain.Bytes(), AviSegmentFault::None});
    Segment fromFile;
    fromFile.tail = Idx1(kEntries, fromFile.MoviType());
    cases.push_back({"index offsets from the file's start", fromFile.Bytes(), AviSegmentFault::None});
    cases.push_back({"no index, as a recording cut short leaves it", Segment().Bytes(), AviSegmentFault::NoIndex});
    Segment record;
    record.pictures = 3;
    record.moviExtra = RiffList("rec ", RiffChunk("00db", "abcd"));
    std::vector<Entry> recorded = kEntries;
    recorded.push_back({"LIST", Segment::kExtra, 16});
    recorded.push_back({"00db", Segment::kExtra + 12, 4});
    record.tail = Idx1(recorded);
    cases.push_back({"a record list and its chunk indexed", record.Bytes(), AviSegmentFault::None});
    Segment odml;
    odml.strlExtra = SuperIndex(0, 0);  // its place is known once the headers are
    const std::string ix00 = StdIndex("ix00", odml.MoviType(), {{Segment::kPicture + 8, 30}, {Segment::kEmpty + 8, 0}}, 2);
    odml.strlExtra = SuperIndex(odml.MoviType() + Segment::kExtra, uint32_t(ix00.size()));
    odml.moviExtra = ix00;
    odml.tail = Idx1(kEntries);
    cases.push_back({"OpenDML indexes", odml.Bytes(), AviSegmentFault::None});
    Segment nested;
    nested.moviExtra = Nested(3);
    nested.tail = Idx1(kEntries);
    cases.push_back({"nested as deep as writers go", nested.Bytes(), AviSegmentFault::None});
    Segment junkLast;
    junkLast.headersExtra = RiffChunk("JUNK", "abc");
    junkLast.tail = Idx1(kEntries);
    cases.push_back({"an odd JUNK chunk after the stream lists", junkLast.Bytes(), AviSegmentFault::None});

    Segment unordered;
    unordered.tail = Idx1({kEntries[2], kEntries[0], kEntries[1]});
    cases.push_back({"index entries in another order than their chunks", unordered.Bytes(), AviSegmentFault::None});

    // A file past 1 GB goes on in 'AVIX' forms; a second recording may follow the first.
    const std::string avix = RiffFile("AVIX", RiffList("movi", ""));
    cases.push_back({"an 'AVIX' form after the first", plain.Bytes() + avix, AviSegmentFault::MoreAfterForm});
    cases.push_back({"a second 'AVI ' form after the first", plain.Bytes() + plain.Bytes(),
                     AviSegmentFault::MoreAfterForm});
    cases.push_back({"an 'AVIX' form after zero bytes", plain.Bytes() + std::string(20, '\0') + avix,
                     AviSegmentFault::MoreAfterForm});
    cases.push_back({"zero bytes after the first, as Wine's library leaves them",
                     plain.Bytes() + std::string(5000, '\0'), AviSegmentFault::None});
    // Whatever stands between the forms, the pictures after it are lost to the library.
    cases.push_back({"a JUNK chunk and an 'AVIX' form after the first",
                     plain.Bytes() + RiffChunk("JUNK", std::string(8, 'j')) + avix, AviSegmentFault::MoreAfterForm});
    cases.push_back({"one stray byte after the first", plain.Bytes() + "\x01", AviSegmentFault::MoreAfterForm});
    cases.push_back({"three bytes and a second 'AVI ' form after the first", plain.Bytes() + "abc" + plain.Bytes(),
                     AviSegmentFault::MoreAfterForm});
    cases.push_back({"bytes of no form after zero bytes", plain.Bytes() + std::string(5000, '\0') + "x",
                     AviSegmentFault::MoreAfterForm});

    // The library reads the data the index names, as it names it: the rest is lost to it.
    Segment unnamed;
    unnamed.moviExtra = RiffChunk("00db", std::string(30, 'q'));
    unnamed.tail = Idx1(kEntries);
    cases.push_back({"a picture the index and the header leave out", unnamed.Bytes(), AviSegmentFault::NotAllRead});
    Segment shorter;
    shorter.pictures = 1;
    shorter.tail = Idx1(kEntries);
    cases.push_back({"a picture stream shorter than its index", shorter.Bytes(), AviSegmentFault::NotAllRead});
    Segment twice;
    twice.pictures = 3;
    twice.moviExtra = RiffChunk("00db", std::string(30, 'q'));
    twice.tail = Idx1({kEntries[0], kEntries[1], kEntries[2], kEntries[0]});
    cases.push_back({"an index naming one picture twice and another not", twice.Bytes(),
                     AviSegmentFault::NotAllRead});
    Segment part;
    part.tail = Idx1({{"00db", Segment::kPicture, 20}, kEntries[1], kEntries[2]});
    cases.push_back({"an index entry naming part of its picture", part.Bytes(), AviSegmentFault::NotAllRead});
    Segment noStream;
    noStream.moviExtra = RiffChunk("05dc", "x");
    noStream.tail = Idx1(kEntries);
    cases.push_back({"data of a stream no header declares", noStream.Bytes(), AviSegmentFault::NotAllRead});
    Segment outsideMovi;
    outsideMovi.tail = RiffChunk("00db", std::string(30, 'q')) + Idx1(kEntries);
    cases.push_back({"a picture outside the 'movi' list", outsideMovi.Bytes(), AviSegmentFault::NotAllRead});

    cases.push_back({"a WAV file", RiffFile("WAVE", RiffChunk("fmt ", std::string(16, '\0'))),
                     AviSegmentFault::NotAvi});
    cases.push_back({"an empty file", "", AviSegmentFault::NotAvi});
    cases.push_back({"eleven bytes", std::string("RIFF\x04\0\0\0AVI", 11), AviSegmentFault::NotAvi});

    std::string cut = plain.Bytes();
    cut.resize(cut.size() - 5);
    cases.push_back({"cut short: the RIFF list past the end", cut, AviSegmentFault::ChunkOutside});
    std::string huge = plain.Bytes();
    SetLE32(huge, plain.MoviType() + Segment::kSound + 4, 0xFFFFFFF0u);
    cases.push_back({"a chunk claiming 4 GB inside its list", huge, AviSegmentFault::ChunkOutside});
    Segment straddling;
    straddling.moviExtra = std::string("JUNK\0", 5);
    cases.push_back({"a chunk header cut by its list's end", straddling.Bytes(), AviSegmentFault::ChunkOutside});
    std::string untyped = RiffFile("AVI ", Segment().Headers() + RiffChunk("LIST", "ab"));
    cases.push_back({"a list too short for its type", untyped, AviSegmentFault::ChunkOutside});
    Segment deeper;
    deeper.moviExtra = Nested(7);
    cases.push_back({"lists nested deeper than writers go", deeper.Bytes(), AviSegmentFault::TooDeep});

    Segment claims;
    claims.tail = Idx1({{"00db", Segment::kPicture, 30}, {"01wb", Segment::kSound, 0xFFFFFFF0u}});
    cases.push_back({"an index entry claiming 4 GB", claims.Bytes(), AviSegmentFault::IndexOutside});
    Segment past;
    past.tail = Idx1({{"00db", Segment::kPicture, 30}, {"00dc", Segment::kExtra, 0}});
    cases.push_back({"an index entry past the 'movi' list", past.Bytes(), AviSegmentFault::IndexOutside});
    Segment mixed;
    mixed.tail = Idx1({{"00db", Segment::kPicture, 30}, {"01wb", mixed.MoviType() + Segment::kSound, 17}});
    cases.push_back({"index entries of both bases", mixed.Bytes(), AviSegmentFault::IndexOutside});
    std::string noMovi = RiffFile("AVI ", plain.Headers() + Idx1(kEntries));
    cases.push_back({"an index without a 'movi' list", noMovi, AviSegmentFault::NoIndex});

    Segment twoOverOne;
    twoOverOne.declaredStreams = 3;
    cases.push_back({"a main header counting a stream list too many", twoOverOne.Bytes(),
                     AviSegmentFault::BadHeaders});
    std::string noFormat = plain.Bytes();
    noFormat.replace(noFormat.find("strf"), 4, "strx");
    cases.push_back({"a stream list without its format", noFormat, AviSegmentFault::BadHeaders});
    std::string noHeaders = plain.Bytes();
    noHeaders.replace(noHeaders.find("hdrl"), 4, "hdrx");
    cases.push_back({"no header list", noHeaders, AviSegmentFault::BadHeaders});
    // The library takes the chunks after the main header as the streams' lists.
    Segment junkFirst;
    junkFirst.afterMainHeader = RiffChunk("JUNK", "abc");
    junkFirst.tail = Idx1(kEntries);
    cases.push_back({"a JUNK chunk between the main header and the stream lists", junkFirst.Bytes(),
                     AviSegmentFault::BadHeaders});

    Segment undeclared;
    undeclared.tail = Idx1({{"00db", Segment::kPicture, 30}, {"70wb", Segment::kSound, 17}});
    cases.push_back({"an index entry of a stream no header declares", undeclared.Bytes(),
                     AviSegmentFault::IndexOutside});
    Segment flipped;
    flipped.tail = Idx1({{"00db", Segment::kPicture, 30}, {"0\xB0wb", Segment::kSound, 17}});
    cases.push_back({"an index entry of no stream", flipped.Bytes(), AviSegmentFault::IndexOutside});
    Segment longer;
    longer.pictures = 3;
    longer.tail = Idx1(kEntries);
    cases.push_back({"a picture stream longer than its index", longer.Bytes(), AviSegmentFault::StreamPastIndex});
    Segment later;
    later.pictureStart = 0x20000000;
    later.tail = Idx1(kEntries);
    cases.push_back({"a picture stream starting past its index", later.Bytes(), AviSegmentFault::StreamPastIndex});
    // The library takes the p-th picture from the p-th entry: from 1, the last is past the index.
    Segment fromOne;
    fromOne.pictureStart = 1;
    fromOne.tail = Idx1(kEntries);
    cases.push_back({"a picture stream from 1 as long as its index", fromOne.Bytes(),
                     AviSegmentFault::StreamPastIndex});
    Segment moreSound;
    moreSound.sounds = 18;
    moreSound.tail = Idx1(kEntries);
    cases.push_back({"a sound stream longer than its bytes", moreSound.Bytes(), AviSegmentFault::StreamPastIndex});

    Segment superPast;
    superPast.strlExtra = SuperIndex(0x7FFFFFF0u, 64);
    cases.push_back({"a super index entry past the file", superPast.Bytes(), AviSegmentFault::IndexOutside});
    Segment tooMany;
    tooMany.moviExtra = StdIndex("ix00", tooMany.MoviType(), {{Segment::kPicture + 8, 30}}, 1000);
    cases.push_back({"a standard index claiming more entries than it holds", tooMany.Bytes(),
                     AviSegmentFault::IndexOutside});
    Segment dataPast;
    dataPast.moviExtra = StdIndex("ix00", dataPast.MoviType(), {{Segment::kPicture + 8, 0x40000000u}}, 1);
    cases.push_back({"a standard index entry past the file", dataPast.Bytes(), AviSegmentFault::IndexOutside});
    return cases;
}

TEST(AviRiffWalk, RefusesSegmentsThatPointOutsideThemselves)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        bool readOutside = false;
        AviSegmentFault fault = CheckAviSegment(c.bytes.size(), [&](uint64_t at, uint8_t* out, size_t length) {
            if (at > c.bytes.size() || length > c.bytes.size() - at) {
                readOutside = true;
                return false;
            }
            std::memcpy(out, c.bytes.data() + at, length);
            return true;
        });
        EXPECT_EQ(int(c.fault), int(fault));
        EXPECT_FALSE(readOutside);
    }
}

// A reader that fails (a file shrunk under the walk) refuses the segment.
TEST(AviRiffWalk, AFailingReadRefuses)
{
    Segment segment;
    segment.tail = Idx1(kEntries);
    const std::string bytes = segment.Bytes();
    EXPECT_NE(AviSegmentFault::None,
              CheckAviSegment(bytes.size(), [](uint64_t at, uint8_t*, size_t) { return at < 12; }));
}

// What the walk found of each stream goes to the caller, which compares a
// joined file with what it joined.
TEST(AviRiffWalk, ReportsEachStreamsTypeLengthAndFormat)
{
    Segment segment;
    segment.tail = Idx1(kEntries);
    std::string bytes = segment.Bytes();
    bytes.replace(bytes.find("strf") + 8, 3, "BMP");
    AviSegmentFacts facts;
    ASSERT_EQ(AviSegmentFault::None, CheckAviSegment(bytes.size(),
                                                     [&](uint64_t at, uint8_t* out, size_t length) {
                                                         std::memcpy(out, bytes.data() + at, length);
                                                         return true;
                                                     },
                                                     &facts));
    ASSERT_EQ(2u, facts.streams.size());
    EXPECT_EQ(FourCc("vids"), facts.streams[0].type);
    EXPECT_EQ(2u, facts.streams[0].length);
    EXPECT_EQ(0u, facts.streams[0].sampleSize);
    EXPECT_EQ("BMP" + std::string(37, '\0'),
              std::string(facts.streams[0].format.begin(), facts.streams[0].format.end()));
    EXPECT_EQ(FourCc("auds"), facts.streams[1].type);
    EXPECT_EQ(17u, facts.streams[1].length);
    EXPECT_EQ(1u, facts.streams[1].sampleSize);
    EXPECT_EQ(16u, facts.streams[1].format.size());
    // An entry for each picture, the empty one among them; the sound's bytes.
    EXPECT_EQ(2u, facts.streams[0].indexEntries);
    EXPECT_EQ(30u, facts.streams[0].indexedBytes);
    EXPECT_EQ(1u, facts.streams[1].indexEntries);
    EXPECT_EQ(17u, facts.streams[1].indexedBytes);
    // The first bytes of each stream's first chunk with data.
    EXPECT_EQ(std::vector<uint8_t>(16, 'p'), facts.streams[0].firstData);
    EXPECT_EQ(std::vector<uint8_t>(16, 's'), facts.streams[1].firstData);
    EXPECT_EQ(&facts.streams[1], FirstStreamOf(facts, FourCc("auds")));
    EXPECT_EQ(nullptr, FirstStreamOf(facts, FourCc("txts")));
}

// The chunks of one stream in index order, where their bodies lie in the
// file, from either base of the index's offsets.
TEST(AviRiffWalk, GivesAStreamsChunksInIndexOrder)
{
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "offsets from the file's start" : "offsets from the 'movi' list");
        Segment segment;
        segment.pictures = 3;
        segment.moviExtra = RiffChunk("00db", std::string(12, 'q'));
        const uint32_t base = fromFile ? segment.MoviType() : 0;
        segment.tail = Idx1({{"00db", Segment::kExtra, 12}, kEntries[1], kEntries[0], kEntries[2]}, base);
        const std::string bytes = segment.Bytes();
        const RiffReader read = [&](uint64_t at, uint8_t* out, size_t length) {
            std::memcpy(out, bytes.data() + at, length);
            return true;
        };
        AviSegmentFacts facts;
        ASSERT_EQ(AviSegmentFault::None, CheckAviSegment(bytes.size(), read, &facts));
        typedef std::vector<std::pair<uint64_t, uint32_t>> Chunks;
        Chunks chunks;
        auto collect = [&chunks](uint64_t at, uint32_t size) {
            chunks.emplace_back(at, size);
            return true;
        };
        ASSERT_TRUE(ForEachIndexedChunk(facts, 0, read, collect));
        const uint64_t movi = segment.MoviType();
        EXPECT_EQ((Chunks{{movi + Segment::kExtra + 8, 12}, {movi + Segment::kPicture + 8, 30},
                          {movi + Segment::kEmpty + 8, 0}}),
                  chunks);
        chunks.clear();
        ASSERT_TRUE(ForEachIndexedChunk(facts, 1, read, collect));
        EXPECT_EQ((Chunks{{movi + Segment::kSound + 8, 17}}), chunks);
        EXPECT_FALSE(ForEachIndexedChunk(facts, 0, read, [](uint64_t, uint32_t) { return false; }));
    }
}

// Where the first and the last picture with data lie, and the sizes of the
// smallest and largest, for the checks of their coding and size.
TEST(AviRiffWalk, ReportsTheFirstAndLastPicturesAndTheirSizes)
{
    Segment segment;
    segment.pictures = 3;
    segment.moviExtra = RiffChunk("00db", std::string(12, 'q'));
    std::vector<Entry> entries = kEntries;
    entries.push_back({"00db", Segment::kExtra, 12});
    segment.tail = Idx1(entries);
    const std::string bytes = segment.Bytes();
    AviSegmentFacts facts;
    ASSERT_EQ(AviSegmentFault::None, CheckAviSegment(bytes.size(),
                                                     [&](uint64_t at, uint8_t* out, size_t length) {
                                                         std::memcpy(out, bytes.data() + at, length);
                                                         return true;
                                                     },
                                                     &facts));
    const AviStreamFacts& pictures = facts.streams[0];
    EXPECT_EQ(std::vector<uint8_t>(16, 'p'), pictures.firstData);
    EXPECT_EQ(segment.MoviType() + Segment::kPicture + 8, pictures.firstDataAt);
    EXPECT_EQ(30u, pictures.firstDataBytes);
    EXPECT_EQ(std::vector<uint8_t>(12, 'q'), pictures.lastData);
    EXPECT_EQ(segment.MoviType() + Segment::kExtra + 8, pictures.lastDataAt);
    EXPECT_EQ(12u, pictures.lastDataBytes);
    // The empty chunk repeats a picture: it is no picture's size.
    EXPECT_EQ(12u, pictures.smallestData);
    EXPECT_EQ(30u, pictures.largestData);
    EXPECT_EQ(std::vector<uint8_t>(16, 's'), facts.streams[1].lastData);
}

// A BITMAPINFOHEADER of the size, compression and bits given.
std::string PictureFormat(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t size = 40)
{
    std::string format;
    PutLE32(format, size);
    PutLE32(format, uint32_t(width));
    PutLE32(format, uint32_t(height));
    format += std::string("\1\0", 2);
    format += char(bits & 0xFF);
    format += char(bits >> 8);
    PutLE32(format, compression);
    return format + std::string(20, '\0');
}

// Pictures players decode: the recorders' H.264 and the usual codes and
// uncompressed depths; a code no decoder knows, a depth no picture has, or a
// size no picture has is refused.
TEST(AviRiffWalk, VideoFormatsPlayersDecode)
{
    const uint32_t rgb = 0, rle8 = 1, bitfields = 3;
    const struct
    {
        const char* what;
        std::string format;
        bool playable;
    } cases[] = {
        {"H.264 as the recorders write it", PictureFormat(320, 240, 24, FourCc("H264")), true},
        {"H.264 of another writer", PictureFormat(320, 240, 24, FourCc("avc1")), true},
        {"Motion JPEG", PictureFormat(640, 480, 24, FourCc("MJPG")), true},
        {"24-bit uncompressed, top-down", PictureFormat(64, -48, 24, rgb), true},
        {"8-bit run-length coded", PictureFormat(64, 48, 8, rle8), true},
        {"16-bit with bit fields", PictureFormat(64, 48, 16, bitfields), true},
        {"a longer header (BITMAPV5HEADER)", PictureFormat(64, 48, 32, rgb, 124) + std::string(84, '\0'), true},
        {"a code no decoder knows", PictureFormat(320, 240, 24, FourCc("ZZZZ")), false},
        {"compression 4 (JPEG in a bitmap)", PictureFormat(320, 240, 24, 4), false},
        {"uncompressed of 12 bits", PictureFormat(64, 48, 12, rgb), false},
        {"uncompressed of no bits", PictureFormat(64, 48, 0, rgb), false},
        {"run-length coded of 24 bits", PictureFormat(64, 48, 24, rle8), false},
        {"no width", PictureFormat(0, 48, 24, rgb), false},
        {"a negative width", PictureFormat(-64, 48, 24, rgb), false},
        {"no height", PictureFormat(64, 0, 24, rgb), false},
        {"wider than any picture", PictureFormat(16385, 48, 24, FourCc("H264")), false},
        {"a header claiming more than the format holds", PictureFormat(64, 48, 24, rgb, 41), false},
        {"a header claiming less than its fields", PictureFormat(64, 48, 24, rgb, 39), false},
        {"a format of 39 bytes", PictureFormat(64, 48, 24, rgb).substr(0, 39), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.playable,
                  VideoFormatIsPlayable(reinterpret_cast<const uint8_t*>(c.format.data()), c.format.size()));
    }
}

// A BITMAPINFOHEADER of a run-length code with its colour table.
std::string RunLengthFormat(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                            uint32_t colours = 0)
{
    std::string format = PictureFormat(width, height, bits, compression);
    SetLE32(format, 32, colours);
    return format + std::string(4 * (colours != 0 ? colours : 1u << bits), '\x40');
}

// Run-length coded pictures pass only as a decoder can draw them: each code
// inside the picture's rows, the end code inside its bytes, the format's bit
// count that of the code and its colour table there. Other data under the
// label (another code's pictures) does not fit.
TEST(AviRiffWalk, RunLengthPicturesFitTheirFormat)
{
    const uint32_t rle8 = 1, rle4 = 2;
    const std::string rle8Format = RunLengthFormat(8, 2, 8, rle8), rle4Format = RunLengthFormat(8, 2, 4, rle4);
    // Two rows of eight pixels: a run of 8, then a run of 3 and 5 pixels as they are.
    const std::string rows8("\x08\x01\0\0\x03\x02\0\x05\x01\x02\x03\x04\x05\0\0\0\0\x01", 18);
    const std::string rows4("\x08\x12\0\0\x03\x34\0\x05\x12\x34\x50\0\0\0\0\x01", 16);
    const std::string video1("\x1F\x80\x1F\x80\x1F\x80\x1F\x80", 8);
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    const struct
    {
        const char* what;
        std::string format;
        std::string picture;
        bool fits;
    } cases[] = {
        {"8 bits", rle8Format, rows8, true},
        {"4 bits", rle4Format, rows4, true},
        {"a move, then the end", rle8Format, std::string("\x02\x01\0\x02\x03\x01\x03\x02\0\x01", 10), true},
        {"a colour table of 2 colours", RunLengthFormat(8, 2, 8, rle8, 2), rows8, true},
        {"no end code", rle8Format, rows8.substr(0, 16), false},
        {"cut inside pixels as they are", rle8Format, rows8.substr(0, 10), false},
        {"a run past the row's end", rle8Format, std::string("\x09\x01\0\x01", 4), false},
        {"pixels as they are past the row's end", rle8Format,
         std::string("\x04\x01\0\x05\x01\x02\x03\x04\x05\0\0\x01", 12), false},
        {"a row past the last", rle8Format, std::string("\0\0\0\0\x01\x01\0\x01", 8), false},
        {"a move past the picture", rle8Format, std::string("\0\x02\0\x03\0\x01", 6), false},
        {"a move cut short", rle8Format, std::string("\0\x02\x01", 3), false},
        {"Video 1 pictures under the label", rle4Format, video1, false},
        {"JPEG pictures under the label", rle4Format, jpeg, false},
        {"4 bits labelled 8-bit run-length", RunLengthFormat(8, 2, 4, rle8), rows4, false},
        {"8 bits labelled 4-bit run-length", RunLengthFormat(8, 2, 8, rle4), rows8, false},
        {"no colour table", PictureFormat(8, 2, 8, rle8), rows8, false},
        {"a colour table of more colours than the depth has", RunLengthFormat(8, 2, 4, rle4, 17), rows4, false},
        {"top-down", RunLengthFormat(8, -2, 8, rle8), rows8, false},
        {"uncompressed", PictureFormat(8, 2, 8, 0), rows8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> picture(c.picture.begin(), c.picture.end());
        EXPECT_EQ(c.fits, RunLengthPictureFits(reinterpret_cast<const uint8_t*>(c.format.data()), c.format.size(),
                                               picture));
    }
    EXPECT_TRUE(IsRunLengthFormat(reinterpret_cast<const uint8_t*>(rle4Format.data()), rle4Format.size()));
    const std::string other = PictureFormat(8, 2, 24, FourCc("MSVC"));
    EXPECT_FALSE(IsRunLengthFormat(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
}

// A label over pictures of another coding is refused by their first bytes;
// codes with nothing to tell them by, and streams without data, pass.
TEST(AviRiffWalk, PicturesOfTheCodingTheirFormatNames)
{
    const std::string h264("\0\0\0\x01\x09\x10\0\0\0\x01\x67", 11);
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    const std::string mpeg4("\0\0\x01\xB0\x01\0\0\x01\xB5", 9);
    const struct
    {
        const char* what;
        uint32_t code;
        std::string data;
        bool fits;
    } cases[] = {
        {"H.264", FourCc("H264"), h264, true},
        {"H.264 with a 3-byte start code", FourCc("X264"), std::string("\0\0\x01\x65\x88", 5), true},
        {"H.264 labelled MJPG", FourCc("MJPG"), h264, false},
        {"JPEG labelled H.264", FourCc("H264"), jpeg, false},
        {"a start code of no NAL unit", FourCc("avc1"), std::string("\0\0\0\x01\x80", 5), false},
        {"Motion JPEG", FourCc("MJPG"), jpeg, true},
        {"MPEG-4 part 2", FourCc("XVID"), mpeg4, true},
        {"H.264 labelled MPEG-4 part 2", FourCc("DX50"), h264, false},
        {"Video 1: nothing to tell it by", FourCc("MSVC"), h264, true},
        {"uncompressed", 0, jpeg, true},
        {"no data", FourCc("MJPG"), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string format = PictureFormat(64, 48, 24, c.code);
        const std::vector<uint8_t> data(c.data.begin(), c.data.end());
        EXPECT_EQ(c.fits,
                  PictureDataFitsFormat(reinterpret_cast<const uint8_t*>(format.data()), format.size(), data));
    }

}

// A picture stream as a joined file holds it: uncompressed pictures each of
// the size their format gives (rows rounded to whole DWORDs), the first and
// last pictures of a code with a signature of the kind it names, codes with
// nothing to tell them by left to the system's decoder; a stream counted in
// bytes or from a later picture, or of a format no player decodes, refused.
TEST(AviRiffWalk, PictureStreamsDecodeAsTheirFormatSays)
{
    const std::string h264("\0\0\0\x01\x09\x10\0\0\0\x01\x67", 11);
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
    const uint32_t rgb = 0, rle8 = 1, bitfields = 3;
    auto stream = [](const std::string& format, uint32_t smallest, uint32_t largest, const std::string& first,
                     const std::string& last) {
        AviStreamFacts facts;
        facts.type = FourCc("vids");
        facts.format.assign(format.begin(), format.end());
        facts.smallestData = smallest;
        facts.largestData = largest;
        facts.firstData.assign(first.begin(), first.end());
        facts.lastData.assign(last.begin(), last.end());
        return facts;
    };
    const std::string h264Format = PictureFormat(64, 48, 24, FourCc("H264"));
    AviStreamFacts bytes = stream(h264Format, 100, 900, h264, h264);
    bytes.sampleSize = 1;
    AviStreamFacts blocks = bytes;
    blocks.sampleSize = 8;
    AviStreamFacts later = stream(h264Format, 100, 900, h264, h264);
    later.start = 1;
    const uint32_t picture24 = 64 * 48 * 3;
    const struct
    {
        const char* what;
        AviStreamFacts stream;
        PictureCheck check;
    } cases[] = {
        {"H.264", stream(h264Format, 100, 900, h264, h264), PictureCheck::Playable},
        {"H.264 counted by the byte", bytes, PictureCheck::Unplayable},
        {"H.264 counted in 8 bytes", blocks, PictureCheck::Unplayable},
        {"H.264 from a later picture", later, PictureCheck::Unplayable},
        {"a code no decoder knows", stream(PictureFormat(64, 48, 24, FourCc("ZZZZ")), 10, 10, "", ""),
         PictureCheck::Unplayable},
        {"JPEG labelled H.264", stream(h264Format, 100, 900, jpeg, jpeg), PictureCheck::NotOfFormat},
        {"H.264 whose last picture is JPEG", stream(h264Format, 100, 900, h264, jpeg), PictureCheck::NotOfFormat},
        {"Motion JPEG whose last picture is not", stream(PictureFormat(64, 48, 24, FourCc("MJPG")), 10, 10, jpeg,
                                                         std::string(10, '\0')),
         PictureCheck::NotOfFormat},
        {"24-bit pictures of their size", stream(PictureFormat(64, 48, 24, rgb), picture24, picture24, jpeg, jpeg),
         PictureCheck::Playable},
        {"24-bit, top-down", stream(PictureFormat(64, -48, 24, rgb), picture24, picture24, "", ""),
         PictureCheck::Playable},
        {"24-bit, no picture with data", stream(PictureFormat(64, 48, 24, rgb), 0, 0, "", ""),
         PictureCheck::Playable},
        {"24-bit, one picture of 100 bytes", stream(PictureFormat(64, 48, 24, rgb), 100, picture24, "", ""),
         PictureCheck::NotOfFormat},
        {"24-bit, every picture half its size",
         stream(PictureFormat(64, 48, 24, rgb), picture24 / 2, picture24 / 2, "", ""), PictureCheck::NotOfFormat},
        {"32-bit label over 24-bit pictures", stream(PictureFormat(64, 48, 32, rgb), picture24, picture24, "", ""),
         PictureCheck::NotOfFormat},
        {"24-bit label over H.264", stream(PictureFormat(64, 48, 24, rgb), 300, 2000, h264, h264),
         PictureCheck::NotOfFormat},
        {"width 161, rows rounded to DWORDs", stream(PictureFormat(161, 48, 24, rgb), 484 * 48, 484 * 48, "", ""),
         PictureCheck::Playable},
        {"width 161, rows not rounded", stream(PictureFormat(161, 48, 24, rgb), 483 * 48, 483 * 48, "", ""),
         PictureCheck::NotOfFormat},
        {"1000x600 over 160x120", stream(PictureFormat(1000, 600, 24, rgb), 160 * 120 * 3, 160 * 120 * 3, "", ""),
         PictureCheck::NotOfFormat},
        {"16-bit with bit fields", stream(PictureFormat(64, 48, 16, bitfields), 64 * 48 * 2, 64 * 48 * 2, "", ""),
         PictureCheck::Playable},
        {"Video 1", stream(PictureFormat(64, 48, 16, FourCc("MSVC")), 10, 400, h264, jpeg),
         PictureCheck::DecoderDecides},
        {"Cinepak", stream(PictureFormat(64, 48, 24, FourCc("cvid")), 10, 400, jpeg, jpeg),
         PictureCheck::DecoderDecides},
        {"run-length coded", stream(PictureFormat(64, 48, 8, rle8), 10, 400, "", ""), PictureCheck::DecoderDecides},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(int(c.check), int(CheckPictureStream(c.stream)));
    }
}

}  // namespace
