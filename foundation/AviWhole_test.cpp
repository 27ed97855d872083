// The whole-file rule of recorded AVIs, over files built byte by byte: a
// recording as it is written, and as a full disk leaves it.
#include "foundation/AviWhole.h"
#include "testsupport/RiffBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Applies the rule to bytes in memory, with a reader that refuses any range not wholly inside
// them, as the file reader does.
bool Whole(const std::string& bytes)
{
    return aviwhole::IsWholeAvi(bytes.size(), [&](uint64_t offset, void* into, uint32_t length) {
        // The offset is checked first because the unsigned subtraction would wrap for an offset
        // past the end.
        if (offset > bytes.size() || bytes.size() - offset < length)
            return false;
        std::memcpy(into, bytes.data() + offset, length);
        return true;
    });
}

// Zeros will do as content: the rule reads the list's type and size and does not look inside it.
std::string Header() { return RiffList("hdrl", RiffChunk("avih", std::string(56, '\0'))); }
std::string Movie(const std::string& frame) { return RiffList("movi", RiffChunk("00dc", frame)); }
std::string Index() { return RiffChunk("idx1", std::string(16, '\0')); }

TEST(AviWhole, RecordingsAsWrittenAndAsAFullDiskLeavesThem)
{
    const std::string whole = RiffFile("AVI ", Header() + Movie(std::string(100, 'x')) + Index());
    // The 3-byte JUNK chunk makes the walk step over a pad byte; without that step it would read
    // the movie list's header one byte off.
    const std::string oddFrame = RiffFile("AVI ", Header() + RiffChunk("JUNK", "abc") + Movie("12345") + Index());
    std::string riffSizeTooShort = whole;
    // The index chunk takes 24 bytes, 8 of header and 16 of content. Taking them off the stated
    // size ends the RIFF just before the index, which then counts as bytes behind it.
    SetLE32(riffSizeTooShort, 4, uint32_t(whole.size() - 8 - 24));
    // The cut files keep their full stated size, so they fail because the RIFF ends past the file,
    // before any chunk is walked.
    const struct
    {
        const char* what;
        std::string bytes;
        bool whole;
    } cases[] = {
        { "whole", whole, true },
        { "odd chunks with their pad bytes", oddFrame, true },
        { "empty", std::string(), false },
        { "cut inside the movie list", whole.substr(0, 80), false },
        { "cut before the index", whole.substr(0, whole.size() - Index().size()), false },
        { "cut inside the index", whole.substr(0, whole.size() - 4), false },
        { "no index, RIFF size to match", RiffFile("AVI ", Header() + Movie("ab")), false },
        { "no movie list", RiffFile("AVI ", Header() + Index()), false },
        { "no header list", RiffFile("AVI ", Movie("ab") + Index()), false },
        { "bytes behind the RIFF, as AVIFile leaves them", whole + std::string(20, '\0'), true },
        { "RIFF size short of the chunks", riffSizeTooShort, false },
        { "a WAVE file", RiffFile("WAVE", RiffChunk("fmt ", std::string(16, '\0'))), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.whole, Whole(c.bytes)) << c.what;
}

// A file past the first RIFF's size goes on in 'AVIX' pieces, indexed by
// their own lists rather than by 'idx1'.
TEST(AviWhole, ExtendedFilesAreWholeWhenEveryPieceIs)
{
    // Has no 'idx1', so it would not be whole alone; a valid extension behind it makes up for
    // that.
    const std::string first = RiffFile("AVI ", Header() + Movie(std::string(10, 'x')));
    const std::string extension = RiffFile("AVIX", Movie(std::string(7, 'y')));
    EXPECT_TRUE(Whole(first + extension));
    // Three bytes short, the extension's stated end lies past the file.
    EXPECT_FALSE(Whole(first + extension.substr(0, extension.size() - 3)));
    // A second 'AVI ' piece is no extension: the scan stops there with one piece and no index.
    EXPECT_FALSE(Whole(first + RiffFile("AVI ", Movie("y"))));
}

}  // namespace
