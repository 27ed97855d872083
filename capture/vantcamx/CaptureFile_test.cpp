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

CaptureFileReader ReaderOf(const std::string& bytes)
{
    return [&bytes](uint64_t at, uint8_t* out, size_t length) {
        if (at > bytes.size() || length > bytes.size() - at)
            return false;
        std::memcpy(out, bytes.data() + at, length);
        return true;
    };
}

bool HoldsPicture(const std::string& bytes)
{
    return AviHoldsPicture(bytes.size(), ReaderOf(bytes));
}

CaptureFileVerdict Judge(const std::string& bytes)
{
    return JudgeCaptureFile(bytes.size(), ReaderOf(bytes));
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

// What a full disk leaves of a capture (nothing, the room kept for the
// headers never written over, or a file cut behind its RIFF size without
// its index) is a failed capture, not one without a picture; a capture
// written whole is kept, and headers alone are still no capture.
TEST(CaptureFile, AFileTheDiskCouldNotHoldIsAFailedCapture)
{
    const std::string picture = RiffChunk("00dc", std::string(300, 'p'));
    const std::string index = RiffChunk("idx1", std::string(32, 'i'));
    const std::string whole = Avi(picture + picture, index);
    const size_t movi = whole.find("movi") - 8;
    const std::string headersUnwritten = std::string(movi, '\0') + whole.substr(movi);
    // The multiplexer's file of a capture stopped at once: its RIFF size
    // ends eight bytes before its 'movi' list does.
    std::string stoppedAtOnce = Avi("");
    SetLE32(stoppedAtOnce, 4, uint32_t(stoppedAtOnce.size() - 16));

    const struct
    {
        const char* what;
        std::string bytes;
        CaptureFileVerdict verdict;
    } cases[] = {
        {"written whole", whole, CaptureFileVerdict::Keep},
        {"empty: the disk was full", "", CaptureFileVerdict::NotWritten},
        {"cut inside a picture", whole.substr(0, movi + 12 + 200), CaptureFileVerdict::NotWritten},
        {"cut before the index", whole.substr(0, whole.size() - index.size()), CaptureFileVerdict::NotWritten},
        {"headers never written", headersUnwritten, CaptureFileVerdict::NotWritten},
        {"headers alone", Avi(""), CaptureFileVerdict::NoPicture},
        {"headers alone, stopped at once", stoppedAtOnce, CaptureFileVerdict::NoPicture},
        {"whole without a picture", Avi("", index), CaptureFileVerdict::NoPicture},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(c.verdict), int(Judge(c.bytes))) << c.what;
}

}  // namespace
