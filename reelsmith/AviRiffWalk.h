// Walks the RIFF structure of a recorded AVI segment before the platform's
// AVIFile library is given it. That library trusts the sizes, offsets and
// counts it reads: a damaged segment (a temporary file left by a crash) whose
// index claims a chunk far past the file's end makes the save grow a buffer
// to that size and hang; headers that declare streams the file lacks, or
// frames its index lacks, crash the open or the reading, and so does a
// segment without an index (the index is written last: a recording cut short
// has none). The walk reads only
// headers and index entries, a few bytes at a time, and allocates nothing by
// what the file claims. No Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

enum class AviSegmentFault
{
    None,             // every chunk, stream and index entry is where the file says
    NotAvi,           // no RIFF 'AVI ' list at the start: a file of another kind
    ChunkOutside,     // a chunk, or its header, runs past the list or file that holds it
    TooDeep,          // lists nested deeper than any writer nests them
    BadHeaders,       // no 'hdrl' list with its 'avih', or 'strl' lists other than 'avih'
                      // counts, not right after it, or one without its 'strh' and 'strf'
    NoIndex,          // no 'movi' list with an idx1 index after it
    IndexOutside,     // an index entry names bytes outside the 'movi' list or the file,
                      // or a stream no header declares
    StreamPastIndex,  // a stream ends past what its index holds, counted in the stream's own units
                      // (frames, one an entry, or samples of its sample size in the entries' bytes)
    NotAllRead,       // stream data the library would leave out: a chunk of a stream's data
                      // outside the 'movi' list, one in it that the index does not name once as it
                      // is (its place and size), one of a stream no header declares, or a stream
                      // of frames whose header counts fewer than its index names
    MoreAfterForm,    // the first form is whole, but bytes other than zero padding follow it
                      // (a second 'AVI ' form, the 'AVIX' forms a writer adds past 1 GB, or
                      // anything else): the library reads the first form alone
};

// Reads length bytes at offset into out; false when they cannot be read.
typedef std::function<bool(uint64_t offset, uint8_t* out, size_t length)> RiffReader;

// What the walk found of each stream, in the order of the stream lists.
struct AviStreamFacts
{
    uint32_t type = 0;  // the header's stream type ('vids', 'auds'), first character lowest
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t sampleSize = 0;
    std::vector<uint8_t> format;  // the 'strf' chunk's body (at most its first 4,096 bytes)
    uint64_t indexEntries = 0;    // the idx1 entries of the stream
    uint64_t indexedBytes = 0;    // and the bytes they give
    std::vector<uint8_t> firstData;  // the first bytes (at most 16) of its first chunk with data, in index order
    std::vector<uint8_t> lastData;   // and of its last
    // Where the bodies of those two chunks lie in the file, and their sizes
    // (0 and 0 when the stream has no chunk with data).
    uint64_t firstDataAt = 0;
    uint32_t firstDataBytes = 0;
    uint64_t lastDataAt = 0;
    uint32_t lastDataBytes = 0;
    // The sizes of the smallest and the largest of its chunks with data (0 when none).
    uint32_t smallestData = 0;
    uint32_t largestData = 0;
};

struct AviSegmentFacts
{
    std::vector<AviStreamFacts> streams;
    // Where the idx1 entries lie, and what their offsets count from (the
    // 'movi' list's type, or 0 for the file's start).
    uint64_t indexAt = 0;
    uint32_t indexBytes = 0;
    uint64_t indexBase = 0;
};

// A four-character code as the file holds it.
constexpr uint32_t FourCc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Checks the first RIFF list of a file of fileLength bytes, and that nothing
// but zero bytes follows it: every chunk and
// list inside its parent; the main header's stream count met by stream
// lists right after it (the library takes the chunks there as the streams'),
// each with its header and format; the idx1 entries inside the 'movi'
// list (with their offsets counted from the list's type or from the file's
// start, as readers take them) and of declared streams; every chunk of a
// stream's data in the 'movi' list named by one entry, and none elsewhere;
// the OpenDML indexes
// ('indx', 'ix##') inside the file; and each stream with what the library
// reads of it in its index: a stream of frames (no sample size) an entry for
// each position from 0 to its start and length (the library takes position
// p from the p-th entry) and no more, a stream of samples as many samples in
// its entries' bytes. facts, when given, gets the streams found (also when the
// walk finds a fault).
AviSegmentFault CheckAviSegment(uint64_t fileLength, const RiffReader& read, AviSegmentFacts* facts = nullptr);

// Calls chunk with where the body of each idx1 entry of the stream numbered
// stream lies and its size, in index order, in a segment the walk passed;
// false when the index cannot be read or chunk returns false.
bool ForEachIndexedChunk(const AviSegmentFacts& facts, int stream, const RiffReader& read,
                         const std::function<bool(uint64_t at, uint32_t bytes)>& chunk);

// The first stream of the type in the facts; null when there is none.
const AviStreamFacts* FirstStreamOf(const AviSegmentFacts& facts, uint32_t type);

// Whether a player decodes pictures of this format (a BITMAPINFOHEADER and
// what follows it): a header of at least 40 bytes that it covers, 1 to 16,384
// pixels each way, and uncompressed pictures of 1, 4, 8, 16, 24 or 32 bits
// (16 or 32 with bit fields, 8 or 4 run-length coded) or the code of a
// compression players decode (H.264, MPEG-4 part 2, Motion JPEG, Cinepak,
// Microsoft Video 1).
bool VideoFormatIsPlayable(const uint8_t* format, size_t bytes);

// Whether the first bytes of a picture are of the kind the format's code
// names: an H.264 code's begin with a start code and a NAL unit's header, an
// MPEG-4 part 2 code's with a start code of a visual object, Motion JPEG's
// with a JPEG's start of image. Other codes, and no bytes, have nothing to
// tell them by.
bool PictureDataFitsFormat(const uint8_t* format, size_t formatBytes, const std::vector<uint8_t>& data);

// Whether the format's code is one whose pictures begin with bytes that tell
// them (PictureDataFitsFormat).
bool PictureFormatHasSignature(const uint8_t* format, size_t formatBytes);

// Whether the format is run-length coded (BI_RLE8, BI_RLE4).
bool IsRunLengthFormat(const uint8_t* format, size_t formatBytes);

// Whether a run-length coded picture fits its format: 8 bits to a pixel for
// BI_RLE8 and 4 for BI_RLE4, a picture drawn bottom-up whose colour table
// the format holds, and codes that draw only inside its rows and end with
// the end of the picture inside its bytes. A decoder trusts them: codes that
// run past the picture write past its buffer.
bool RunLengthPictureFits(const uint8_t* format, size_t formatBytes, const std::vector<uint8_t>& picture);

// The bytes of each picture of an uncompressed format (BI_RGB, BI_BITFIELDS):
// its rows, each rounded up to whole DWORDs; 0 for other formats.
uint64_t UncompressedPictureBytes(const uint8_t* format, size_t formatBytes);

enum class PictureCheck
{
    Playable,        // a player shows it as it is
    DecoderDecides,  // a compressed code whose pictures have nothing to tell them by: only the
                     // system's decoder of the code tells whether they decode
    Unplayable,      // not a stream of frames from position 0, or of a format no player decodes
    NotOfFormat,     // a picture not of the size (uncompressed) or the coding (first or last
                     // picture) its format gives
};

// Whether a player shows this picture stream whole, as a joined file holds it:
// a stream of frames (no sample size) from position 0, of a playable format;
// uncompressed, every picture with data of the size its format gives; of a
// code with a signature, its first and last pictures of the kind it names.
PictureCheck CheckPictureStream(const AviStreamFacts& stream);
