// Whether a capture's AVI file holds a picture, before it is kept: files of
// headers alone (a capture stopped before its first picture, the
// multiplexer's sizes unwritten) hold none; a file with a picture, or one
// the search cannot read to its end, is kept.
#include "capture/vantcamx/CaptureFile.h"
#include "testsupport/RiffBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Headers()
{
    return RiffList("hdrl", RiffChunk("avih", std::string(56, '\0')) +
                                RiffList("strl", RiffChunk("strh", "vids" + std::string(52, '\0')) +
                                                     RiffChunk("strf", std::string(40, '\0'))));
}

std::string Avi(const std::string& movi, const std::string& tail = "")
{
    return RiffFile("AVI ", Headers() + RiffChunk("JUNK", std::string(100, '\0')) + RiffList("movi", movi) + tail);
}

bool HoldsPicture(const std::string& bytes)
{
    return AviHoldsPicture(bytes.size(), [&bytes](uint64_t at, uint8_t* out, size_t length) {
        if (at > bytes.size() || length > bytes.size() - at)
            return false;
        std::memcpy(out, bytes.data() + at, length);
        return true;
    });
}

TEST(CaptureFile, TellsAFileOfHeadersFromOneWithAPicture)
{
    const std::string picture = RiffChunk("00dc", std::string(300, 'p'));
    const std::string sound = RiffChunk("01wb", std::string(160, 's'));
    const std::string dropped = RiffChunk("00dc", "");
    std::string unwrittenMovi = Avi(sound + picture);
    SetLE32(unwrittenMovi, unwrittenMovi.find("movi") - 4, 0);  // the list's size is written last
    std::string unwrittenRiff = Avi("");
    SetLE32(unwrittenRiff, 4, 4);
    std::string pictureCut = Avi(picture);
    pictureCut.resize(pictureCut.size() - 10);
    // The headers end in an odd chunk whose pad byte the file lacks.
    std::string oddEnd = RiffFile("AVI ", Headers() + RiffChunk("JUNK", "odd"));
    oddEnd.pop_back();
    std::string hdrlPastEnd = Avi("");
    SetLE32(hdrlPastEnd, 16, 0x7FFFFFF0u);

    const struct
    {
        const char* what;
        std::string bytes;
        bool picture;
    } cases[] = {
        {"a picture", Avi(picture), true},
        {"sound, then a key frame", Avi(sound + RiffChunk("00db", "k")), true},
        {"a picture in a record list", Avi(RiffList("rec ", sound + picture)), true},
        {"a picture after an unwritten 'movi' size", unwrittenMovi, true},
        {"a picture and the index", Avi(picture, RiffChunk("idx1", std::string(16, 'i'))), true},
        {"a picture cut off by the file's end", pictureCut, true},
        {"headers cut inside the header list", hdrlPastEnd, true},
        {"another kind of file", RiffFile("WAVE", RiffChunk("data", "x")), true},

        {"an empty file", "", false},
        {"headers and an empty 'movi' list", Avi(""), false},
        {"an unwritten RIFF size", unwrittenRiff, false},
        {"sound and dropped frames only", Avi(sound + dropped + sound), false},
        {"headers without a 'movi' list", RiffFile("AVI ", Headers()), false},
        {"headers ending without their pad byte", oddEnd, false},
        {"an empty record list", Avi(RiffList("rec ", "")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.picture, HoldsPicture(c.bytes));
    }
}

// A reader that fails (a file shrunk under the search) keeps the file.
TEST(CaptureFile, AFailingReadKeepsTheFile)
{
    const std::string bytes = Avi("");
    EXPECT_TRUE(AviHoldsPicture(bytes.size(), [](uint64_t at, uint8_t*, size_t) { return at < 12; }));
}

}  // namespace
