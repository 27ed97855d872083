// The walk of a recording's sound segment before the AVI library opens it:
// WAV files as writers leave them pass, and so do those whose samples run on
// past their data chunk's size, found to the file's end; a file cut short,
// one whose chunks point past their form, one without its format or data,
// one whose format no player decodes (the damage a crash or a bad writer
// leaves), and one with sound after its data that cannot be joined to it
// are refused; and the walk reads nothing outside the file.
#include "reelsmith/WavRiffWalk.h"
#include "testsupport/RiffBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The defaults are playable: 1 channel of 16 bits makes a block of 1 * 16 / 8 = 2 bytes, and 8000
// of them a second make 16000. No field is derived from another, so a case that changes channels,
// bits or rate and should still pass must set blockAlign and bytesPerSec to match.
struct Format
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint32_t bytesPerSec = 16000;
    uint16_t blockAlign = 2;
    uint16_t bits = 16;

    std::string Bytes() const
    {
        std::string out;
        out += char(tag & 0xFF), out += char(tag >> 8);
        out += char(channels & 0xFF), out += char(channels >> 8);
        PutLE32(out, rate);
        PutLE32(out, bytesPerSec);
        out += char(blockAlign & 0xFF), out += char(blockAlign >> 8);
        out += char(bits & 0xFF), out += char(bits >> 8);
        return out;
    }
};

// The extensible format of a plain tag's subformat.
// Its valid bits are the container's unless given (-1).
std::string Extensible(Format plain, uint16_t cbSize = 22, int validBits = -1)
{
    const uint16_t tag = plain.tag;
    const uint16_t valid = uint16_t(validBits < 0 ? plain.bits : validBits);
    plain.tag = 0xFFFE;
    std::string out = plain.Bytes();
    out += char(cbSize & 0xFF), out += char(cbSize >> 8);
    out += char(valid & 0xFF), out += char(valid >> 8);
    PutLE32(out, 0);                       // channel mask
    out += char(tag & 0xFF), out += char(tag >> 8);
    // The tag's two high bytes, zero, then the 12 bytes the walk compares with its own tail. The
    // length is given because the literal holds zero bytes and would otherwise end at the first.
    // The whole is 16 + 2 + 2 + 4 + 2 + 14 = 40 bytes, the least an extensible format may have; a
    // cbSize of 22 is 40 - 18.
    return out + std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
}

// The chunks in before go ahead of the format, inside the form. Without them, a 16-byte format
// puts the data chunk's header at 12 + 24 = 36 and the first sample at 44.
std::string Wav(const std::string& format, const std::string& data, const std::string& before = "")
{
    return RiffFile("WAVE", before + RiffChunk("fmt ", format) + RiffChunk("data", data));
}

// Runs the walk over a string in memory. A request that leaves the string sets readOutside as well
// as failing, because the walk turns a failed read into an ordinary result that would not show it.
// The flag is never cleared here, so the caller starts it at false.
WavSegmentFault Walk(const std::string& bytes, bool& readOutside, WavFacts* facts = nullptr)
{
    return CheckWavSegment(
        bytes.size(),
        [&](uint64_t at, uint8_t* out, size_t length) {
            if (at > bytes.size() || length > bytes.size() - at) {
                readOutside = true;
                return false;
            }
            std::memcpy(out, bytes.data() + at, length);
            return true;
        },
        facts);
}

TEST(WavRiffWalk, RefusesSoundSegmentsThatAreDamaged)
{
    const std::string samples(800, 's');
    const std::string plain = Wav(Format().Bytes(), samples);
    // The file shrinks from 844 to 744 bytes while its form still ends at 844, so the walk refuses
    // it before it looks at a chunk.
    std::string cut = plain;
    cut.resize(cut.size() - 100);
    std::string dataPast = plain;
    // A large size, but not the placeholder 0xFFFFFFFF, which would let the samples run to the
    // file's end: this one is held against the form and refused.
    SetLE32(dataPast, dataPast.find("data") + 4, 0x7FFFFFF0u);
    std::string riffShort = plain;
    // The form ends at 8 + 32 = 40 and the data chunk's header starts at 36: four bytes are left,
    // neither a whole header of 8 nor a lone pad byte.
    SetLE32(riffShort, 4, 4 + 24 + 4);  // ends inside the data chunk's header
    const std::string secondData = RiffFile("WAVE", RiffChunk("fmt ", Format().Bytes()) + RiffChunk("data", samples) +
                                                        RiffChunk("data", samples));
    // Six bytes are too few for a chunk header, so they count as samples. The LIST chunk stands
    // between them and the sound, so they cannot continue it; right after the data they would have
    // been joined to it.
    const std::string listThenBytes =
        RiffFile("WAVE", RiffChunk("fmt ", Format().Bytes()) + RiffChunk("data", samples) +
                             RiffList("INFO", RiffChunk("ISFT", "x"))) +
        std::string(6, '\x01');

    Format blockAlign0;
    blockAlign0.blockAlign = 0;
    Format rate0;
    // With both at 0 the bytes per second agree with the rate, so it is the lower limit on the
    // rate that refuses this format.
    rate0.rate = 0, rate0.bytesPerSec = 0;
    Format rateAll;
    rateAll.rate = 0xFFFFFFFFu;
    Format channels65535;
    channels65535.channels = 65535;
    Format rate1;
    rate1.rate = 1;
    Format bytesPerSec0;
    bytesPerSec0.bytesPerSec = 0;
    Format bits0;
    bits0.bits = 0;
    Format bits12;
    bits12.bits = 12;
    Format tag0;
    tag0.tag = 0;
    Format tag1234;
    tag1234.tag = 0x1234;
    Format adpcm;  // a PCM format relabelled as IMA ADPCM
    adpcm.tag = 0x11;
    Format bareExtensible;  // relabelled as extensible, without the extensible part
    // Its 16 bytes end before the subformat, so reading the fields fails and the fault is
    // NoFormat, where an unknown tag gives Unplayable.
    bareExtensible.tag = 0xFFFE;

    // From here on the fields agree with each other, so a case turns on the one limit it is about:
    // nine channels have the right block of 18 bytes and 18 * 8000 = 144000 bytes a second, and
    // only the channel count refuses them. The rates stand on either side of a limit: 99 and 100,
    // 200,000 and 200,001.
    Format stereo;
    stereo.channels = 2, stereo.blockAlign = 4, stereo.bytesPerSec = 32000;
    Format eightBit;
    eightBit.blockAlign = 1, eightBit.bits = 8, eightBit.bytesPerSec = 8000;
    Format cd;
    cd.channels = 2, cd.rate = 44100, cd.blockAlign = 4, cd.bytesPerSec = 176400;
    Format floats;
    floats.tag = 3, floats.bits = 32, floats.blockAlign = 4, floats.bytesPerSec = 32000;
    Format aLaw;
    aLaw.tag = 6, aLaw.bits = 8, aLaw.blockAlign = 1, aLaw.bytesPerSec = 8000;
    Format muLaw = aLaw;
    muLaw.tag = 7;
    Format eight;
    eight.channels = 8, eight.blockAlign = 16, eight.bytesPerSec = 128000;
    Format nine;
    nine.channels = 9, nine.blockAlign = 18, nine.bytesPerSec = 144000;
    Format slow;
    slow.rate = 100, slow.bytesPerSec = 200;
    Format slower;
    slower.rate = 99, slower.bytesPerSec = 198;
    Format fast;
    fast.rate = 200000, fast.bytesPerSec = 400000;
    Format faster;
    faster.rate = 200001, faster.bytesPerSec = 400002;

    // Valid bits must reach into the sample's last byte: of 16, 9 pass (9 + 8 > 16), 8 do not (8 +
    // 8 = 16), 17 are more than the sample holds, and 0 means not told and passes. The odd data
    // chunk "abc" counts 3 bytes, and the walk goes on 4 bytes after its start, past the pad byte.
    const struct
    {
        const char* what;
        std::string bytes;
        WavSegmentFault fault;
    } cases[] = {
        {"PCM as the recorders write it", plain, WavSegmentFault::None},
        {"no samples", Wav(Format().Bytes(), ""), WavSegmentFault::None},
        {"stereo", Wav(stereo.Bytes(), samples), WavSegmentFault::None},
        {"8-bit", Wav(eightBit.Bytes(), samples), WavSegmentFault::None},
        {"44.1 kHz stereo", Wav(cd.Bytes(), samples), WavSegmentFault::None},
        {"float", Wav(floats.Bytes(), samples), WavSegmentFault::None},
        {"A-law", Wav(aLaw.Bytes(), samples), WavSegmentFault::None},
        {"mu-law", Wav(muLaw.Bytes(), samples), WavSegmentFault::None},
        {"eight channels", Wav(eight.Bytes(), samples), WavSegmentFault::None},
        {"100 samples a second", Wav(slow.Bytes(), samples), WavSegmentFault::None},
        {"200,000 samples a second", Wav(fast.Bytes(), samples), WavSegmentFault::None},
        {"a format of 18 bytes", Wav(Format().Bytes() + std::string(2, '\0'), samples), WavSegmentFault::None},
        {"extensible PCM", Wav(Extensible(cd), samples), WavSegmentFault::None},
        {"extensible, 9 valid bits of 16", Wav(Extensible(cd, 22, 9), samples), WavSegmentFault::None},
        {"extensible, no valid bits told", Wav(Extensible(cd, 22, 0), samples), WavSegmentFault::None},
        {"other chunks around", Wav(Format().Bytes(), samples, RiffList("INFO", RiffChunk("ISFT", "x"))) +
                                    RiffChunk("JUNK", "odd"),
         WavSegmentFault::None},
        {"an odd data chunk and its pad byte", Wav(eightBit.Bytes(), "abc"), WavSegmentFault::None},

        {"an AVI file", RiffFile("AVI ", RiffChunk("JUNK", "")), WavSegmentFault::NotWav},
        {"an empty file", "", WavSegmentFault::NotWav},
        {"eleven bytes", plain.substr(0, 11), WavSegmentFault::NotWav},
        {"cut short: the form past the end", cut, WavSegmentFault::ChunkOutside},
        {"a data chunk claiming 2 GB", dataPast, WavSegmentFault::ChunkOutside},
        {"a form ending inside a chunk's header", riffShort, WavSegmentFault::ChunkOutside},
        {"no format", RiffFile("WAVE", RiffChunk("data", samples)), WavSegmentFault::NoFormat},
        {"the data before the format",
         RiffFile("WAVE", RiffChunk("data", samples) + RiffChunk("fmt ", Format().Bytes())),
         WavSegmentFault::NoFormat},
        {"a format of 14 bytes", Wav(Format().Bytes().substr(0, 14), samples), WavSegmentFault::NoFormat},
        {"no data", RiffFile("WAVE", RiffChunk("fmt ", Format().Bytes())), WavSegmentFault::NoData},
        {"extensible, short of its subformat", Wav(Extensible(cd).substr(0, 39), samples),
         WavSegmentFault::NoFormat},
        {"extensible, its extra bytes not counted", Wav(Extensible(cd, 0), samples), WavSegmentFault::NoFormat},
        {"extensible without its part", Wav(bareExtensible.Bytes(), samples), WavSegmentFault::NoFormat},

        // Sound the data chunk does not hold, and that does not continue it.
        {"a second data chunk", secondData, WavSegmentFault::LengthUnknown},
        {"a second WAV file after the first", plain + plain, WavSegmentFault::LengthUnknown},
        {"bytes after a form that ends with other chunks", listThenBytes, WavSegmentFault::LengthUnknown},

        {"block align 0", Wav(blockAlign0.Bytes(), samples), WavSegmentFault::Unplayable},
        {"rate 0", Wav(rate0.Bytes(), samples), WavSegmentFault::Unplayable},
        {"rate 0xFFFFFFFF", Wav(rateAll.Bytes(), samples), WavSegmentFault::Unplayable},
        {"65,535 channels", Wav(channels65535.Bytes(), samples), WavSegmentFault::Unplayable},
        {"rate 1", Wav(rate1.Bytes(), samples), WavSegmentFault::Unplayable},
        {"no bytes a second", Wav(bytesPerSec0.Bytes(), samples), WavSegmentFault::Unplayable},
        {"no bits", Wav(bits0.Bytes(), samples), WavSegmentFault::Unplayable},
        {"12 bits", Wav(bits12.Bytes(), samples), WavSegmentFault::Unplayable},
        {"format tag 0", Wav(tag0.Bytes(), samples), WavSegmentFault::Unplayable},
        {"format tag 0x1234", Wav(tag1234.Bytes(), samples), WavSegmentFault::Unplayable},
        {"PCM relabelled as IMA ADPCM", Wav(adpcm.Bytes(), samples), WavSegmentFault::Unplayable},
        {"nine channels", Wav(nine.Bytes(), samples), WavSegmentFault::Unplayable},
        {"99 samples a second", Wav(slower.Bytes(), samples), WavSegmentFault::Unplayable},
        {"200,001 samples a second", Wav(faster.Bytes(), samples), WavSegmentFault::Unplayable},
        {"extensible of 12 bits", Wav(Extensible(bits12), samples), WavSegmentFault::Unplayable},
        // A player reads each sample in as many bytes as its valid bits take.
        {"extensible, 32 valid bits of 16", Wav(Extensible(cd, 22, 32), samples), WavSegmentFault::Unplayable},
        {"extensible, 17 valid bits of 16", Wav(Extensible(cd, 22, 17), samples), WavSegmentFault::Unplayable},
        {"extensible, 8 valid bits of 16", Wav(Extensible(cd, 22, 8), samples), WavSegmentFault::Unplayable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool readOutside = false;
        EXPECT_EQ(int(c.fault), int(Walk(c.bytes, readOutside)));
        // Checked for refused files too: a read past the end can lead to the very fault expected,
        // and the comparison above would not notice it.
        EXPECT_FALSE(readOutside);
    }
}

// Where the sound lies: the data chunk as its size counts it when whole
// chunks, or nothing, follow it; from its start to the file's end when
// samples follow it that its size (or the form's) does not count, as a
// recorder stopped before it wrote its sizes leaves them, or when a size is a
// recorder's placeholder.
TEST(WavRiffWalk, FindsTheSamplesPastTheDataSize)
{
    // Zeros are the hard case for telling sound from chunks: read as headers they are chunks of
    // size 0, and the 600 bytes past a stated 200 would make 75 whole ones. Only the rule that an
    // id must be printable makes the walk take them for samples.
    const std::string samples(800, '\0');
    const std::string plain = Wav(Format().Bytes(), samples);
    const uint64_t at = plain.find("data") + 8;
    auto sizes = [&plain](uint32_t form, uint32_t data) {
        std::string bytes = plain;
        SetLE32(bytes, 4, form);
        SetLE32(bytes, bytes.find("data") + 4, data);
        return bytes;
    };
    const uint32_t form = uint32_t(plain.size() - 8);
    // At 444, 400 bytes into the sound, stands a LIST header with a size of 0xFFFFFFF8, while 392
    // bytes are left in the form. Adding the header's 8 bytes to that size in 32 bits would give 0
    // and seem to fit; the walk compares the size with what is left, and so takes the bytes for
    // samples.
    std::string claimsPast = sizes(form, 400);
    claimsPast.replace(at + 400, 8, std::string("LIST\xF8\xFF\xFF\xFF", 8));
    const std::string started = Wav(Format().Bytes(), "") + samples;
    // A form of unknown size is taken to the file's end, so the LIST chunk lies inside it and is
    // whole. The data's own size then stands, 800 bytes, but asStated is false because the form's
    // size does not hold it.
    std::string placeholderForm = Wav(Format().Bytes(), samples) + RiffChunk("LIST", "INFO");
    SetLE32(placeholderForm, 4, 0xFFFFFFFFu);
    // At a quarter, the form of 236 bytes ends at 244, and so do the 200 bytes of data from 44 on.
    // What follows continues the sound, giving 844 - 44 = 800 bytes, or 801 with one byte more. A
    // data size of 796 leaves 4 bytes in the form, too few for a header, so they are samples too.
    const struct
    {
        const char* what;
        std::string bytes;
        uint64_t dataBytes;
        bool asStated;
    } cases[] = {
        {"as the recorders write it", plain, 800, true},
        {"no samples", Wav(Format().Bytes(), ""), 0, true},
        {"other chunks after the data and after the form",
         RiffFile("WAVE", RiffChunk("fmt ", Format().Bytes()) + RiffChunk("data", samples) + RiffChunk("LIST", "INFO")) +
             RiffChunk("JUNK", "odd"),
         800, true},
        {"form and data last written at a quarter of the samples", sizes(form - 600, 200), 800, false},
        {"a form over the file, its data a quarter", sizes(form, 200), 800, false},
        {"a form over the file, its data 4 bytes short", sizes(form, 796), 800, false},
        {"a form over the file, its data short of bytes that claim a chunk past it", claimsPast, 800, false},
        {"a recorder's start: form and data of no samples, samples after them", started, 800, false},
        {"data of 0 bytes in a form that counts the samples", sizes(form, 0), 800, false},
        {"data of 0xFFFFFFFF bytes", sizes(form, 0xFFFFFFFFu), 800, false},
        {"form and data of 0xFFFFFFFF bytes", sizes(0xFFFFFFFFu, 0xFFFFFFFFu), 800, false},
        {"a form of 0 bytes, samples after it", sizes(0, 0), 800, false},
        {"a form of 0xFFFFFFFF bytes, its data and a LIST chunk", placeholderForm, 800, false},
        {"the data's samples and one byte more", sizes(form - 600, 200) + "x", 801, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool readOutside = false;
        WavFacts facts;
        // The walk fills facts only when it returns None, so an unexpected refusal ends the test
        // here instead of comparing defaults.
        ASSERT_EQ(WavSegmentFault::None, Walk(c.bytes, readOutside, &facts));
        EXPECT_FALSE(readOutside);
        EXPECT_EQ(at, facts.dataAt);
        EXPECT_EQ(c.dataBytes, facts.dataBytes);
        EXPECT_EQ(c.asStated, facts.asStated);
    }
}

TEST(WavRiffWalk, ReportsTheFormatAndTheDataSize)
{
    const std::string format = Extensible(Format());
    bool readOutside = false;
    WavFacts facts;
    // An odd count: the walk steps over the pad byte to reach the form's end but leaves it out of
    // dataBytes, which stays 801.
    const std::string bytes = Wav(format, std::string(801, 's'));
    ASSERT_EQ(WavSegmentFault::None, Walk(bytes, readOutside, &facts));
    EXPECT_EQ(format, std::string(facts.format.begin(), facts.format.end()));
    EXPECT_EQ(bytes.find("data") + 8, facts.dataAt);
    EXPECT_EQ(801u, facts.dataBytes);
    EXPECT_TRUE(facts.asStated);
    SoundFormatFields fields;
    // The stored format keeps the chunk's raw bytes, tag 0xFFFE included; reading it puts the
    // subformat's tag, 1, in its place and sets extensible.
    ASSERT_TRUE(ReadSoundFormat(facts.format.data(), facts.format.size(), fields));
    EXPECT_EQ(1, fields.tag);
    EXPECT_TRUE(fields.extensible);
    EXPECT_EQ(8000u, fields.samplesPerSec);
}

// A reader that fails (a file shrunk under the walk) refuses the segment.
TEST(WavRiffWalk, AFailingReadRefuses)
{
    const std::string bytes = Wav(Format().Bytes(), "ss");
    EXPECT_NE(WavSegmentFault::None,
              CheckWavSegment(bytes.size(), [](uint64_t at, uint8_t*, size_t) { return at < 12; }));
}

}  // namespace
