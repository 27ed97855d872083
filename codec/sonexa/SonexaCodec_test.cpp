// The five codecs of Sonexa: G.711 tables and length rules, G.722 through
// G722.dll (bit-exact with native spandsp), G.729 Annex A framing and
// packing (its stream read by ffmpeg's independent decoder, and a native
// stream read by Sonexa), speex frames read by native libspeex, the echo
// canceller's silence for a refused speex block, and the refusal of blocks
// that do not fit.
#include "testsupport/UnixShell.h"
#include "codec/g711/G711.h"
#include "codec/g711/G711Block.h"
#include "codec/sonexa/CodecSlot.h"
#include "codec/sonexa/G729Packing.h"
#include "codec/sonexa/SpeechSignal.h"
#include "codec/sonexa/WaveCodecG722.h"
#include "codec/sonexa/WaveCodecSpeex.h"
#include "testsupport/Prerequisite.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using sonexa::CodecSlot;
using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- G.711

struct TablePoint
{
    const char* fault;
    int16_t sample;
    uint8_t aLaw;
    uint8_t uLaw;
};

const TablePoint kTablePoints[] = {
    {"silence not the positive zero", 0, 0xD5, 0xFF},
    {"-1 floored to -4 instead of truncated to 0", -1, 0xD5, 0xFF},
    {"-3 floored instead of truncated", -3, 0xD5, 0xFF},
    {"-4 not coded through 4 x (-1) - 1", -4, 0x55, 0x7E},
    {"-8 not coded through 4 x (-2) - 1", -8, 0x55, 0x7D},
    {"+8 coded like its negative", 8, 0xD5, 0xFE},
    {"positive full scale", 32767, 0xAA, 0x80},
    {"negative full scale wrapping in 14 bits", -32768, 0x2A, 0x00},
};

TEST(SonexaG711, TableCodesKnownPoints)
{
    for (const TablePoint& p : kTablePoints) {
        EXPECT_EQ(p.aLaw, g711::TableCode(g711::Law::ALaw, p.sample)) << p.fault;
        EXPECT_EQ(p.uLaw, g711::TableCode(g711::Law::ULaw, p.sample)) << p.fault;
    }
}

// Every 16-bit value: each code decodes within half a segment step of the
// value, and codes never step backwards as the value grows. Both laws are
// symmetric outside -3..3, where every value codes as silence: A-law codes
// -x as x with the sign bit clear; mu-law, whose negative values are coded
// a step further from zero, codes -x as x + 4.
TEST(SonexaG711, ExhaustiveTableIsSymmetricCloseAndMonotone)
{
    const g711::Law laws[] = {g711::Law::ALaw, g711::Law::ULaw};
    for (g711::Law law : laws) {
        int16_t (*expand)(uint8_t) = law == g711::Law::ALaw ? g711::ALawToLinear : g711::ULawToLinear;
        int previous = -32768;
        for (int x = -32768; x <= 32767; ++x) {
            uint8_t code = g711::TableCode(law, static_cast<int16_t>(x));
            int decoded = expand(code);
            int bound = std::abs(x) / 16 > 20 ? std::abs(x) / 16 : 20;
            ASSERT_LE(std::abs(decoded - x), bound) << "law " << int(law) << " at " << x;
            ASSERT_GE(decoded, previous) << "law " << int(law) << " at " << x;
            previous = decoded;
            if (x <= 0)
                continue;
            const uint8_t negative = g711::TableCode(law, static_cast<int16_t>(-x));
            const uint8_t silence = law == g711::Law::ALaw ? 0xD5 : 0xFF;
            const int partner = law == g711::Law::ALaw ? x : std::min(x + 4, 32767);
            if (x < 4) {
                ASSERT_EQ(silence, code) << "law " << int(law) << " at " << x;
                ASSERT_EQ(silence, negative) << "law " << int(law) << " at " << -x;
            } else {
                ASSERT_EQ(g711::TableCode(law, static_cast<int16_t>(partner)) ^ 0x80, negative)
                    << "law " << int(law) << " at " << -x;
            }
        }
    }
}

struct LengthCase
{
    const char* fault;
    bool encode;
    unsigned long length;
    size_t capacity;
    int expected;
};

const LengthCase kLengthCases[] = {
    {"160 bytes of PCM make 80 codes", true, 160, 0, 80},
    {"a buffer not of whole 80-byte groups is refused", true, 100, 0, 0},
    {"40 codes make 80 bytes of PCM", false, 40, 1024, 80},
    {"a block not of whole 40-byte groups is refused", false, 50, 1024, 0},
    {"a block whose PCM does not fit the output is refused", false, 200, 176 * 2 - 2, 0},
    {"a block whose PCM just fits is decoded", false, 200, 400, 400},
};

TEST(SonexaG711, BlockLengthRules)
{
    Bytes input(400, 0);
    for (const LengthCase& c : kLengthCases) {
        for (g711::Law law : {g711::Law::ALaw, g711::Law::ULaw}) {
            Bytes out(1024, 0x11);
            int written = c.encode ? g711::EncodeBlock(law, input.data(), c.length, out.data())
                                   : g711::DecodeBlock(law, input.data(), c.length, out.data(), c.capacity);
            EXPECT_EQ(c.expected, written) << c.fault;
            if (written == 0) {
                EXPECT_EQ(0x11, out[0]) << c.fault << ": the output was touched";
            }
            if (c.encode && written > 0) {
                EXPECT_EQ(law == g711::Law::ALaw ? 0xD5 : 0xFF, out[static_cast<size_t>(written) - 1]) << c.fault;
            }
        }
    }
}

// ---------------------------------------------------------------- helpers

std::wstring WorkFolder()
{
    static testsupport::ScratchFolder folder(L"sonexacodec");
    return folder.Path();
}

using testsupport::TestFolder;

void WriteBytes(const std::wstring& path, const void* data, size_t size)
{
    std::ofstream file(path.c_str(), std::ios::binary);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

Bytes ReadBytes(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Quoted(const std::wstring& path)
{
    return "'" + testsupport::UnixPath(path) + "'";
}

// The native reference program beside the tests, as a quoted host path.
std::string Oracle()
{
    std::wstring path = TestFolder() + L"\\sonexa_oracle";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::string();
    return Quoted(path);
}

// Runs a host command line; its exit code (-1 when it could not run).
int Native(const std::string& command)
{
    static const std::wstring result = WorkFolder() + L"\\native.result";
    return testsupport::RunUnixCommand(command, result, 60000);
}

double Snr(const std::wstring& reference, const std::wstring& test)
{
    std::wstring out = WorkFolder() + L"\\snr.txt";
    if (Native(Oracle() + " snr " + Quoted(reference) + " " + Quoted(test) + " > " + Quoted(out)) != 0)
        return -1000;
    return std::atof(reinterpret_cast<const char*>(ReadBytes(out).data()));
}

class NativeReference : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_UNLESS_PRESENT(!Oracle().empty(),
                            "the native reference program sonexa_oracle is not built (native thirdparty and "
                            "libspandsp-dev)");
        m_work = WorkFolder();
    }

    std::wstring Path(const wchar_t* name) const { return m_work + L"\\" + name; }

    std::wstring m_work;
};

// Codes pcm in buffers of bufferBytes; the coded blocks, each kept apart.
std::vector<Bytes> EncodeBuffers(sonexa::CWaveCodec& codec, const std::vector<int16_t>& pcm, size_t bufferBytes)
{
    std::vector<Bytes> blocks;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(pcm.data());
    for (size_t at = 0; at + bufferBytes <= pcm.size() * 2; at += bufferBytes) {
        Bytes out(bufferBytes);
        int n = codec.Encode(in + at, static_cast<unsigned long>(bufferBytes), out.data());
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        blocks.push_back(out);
    }
    return blocks;
}

Bytes Joined(const std::vector<Bytes>& blocks)
{
    Bytes all;
    for (const Bytes& b : blocks)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

// Decodes a stream in blocks of blockBytes with room for outBytes each.
Bytes DecodeBlocks(sonexa::CWaveCodec& codec, const Bytes& coded, size_t blockBytes, size_t outBytes)
{
    Bytes pcm;
    for (size_t at = 0; at + blockBytes <= coded.size(); at += blockBytes) {
        Bytes out(outBytes);
        int n = codec.Decode(&coded[at], static_cast<unsigned long>(blockBytes), out.data(), out.size());
        pcm.insert(pcm.end(), out.begin(), out.begin() + (n > 0 ? n : 0));
    }
    return pcm;
}

// ---------------------------------------------------------------- G.722

struct G722Failure
{
    const char* fault;
    const char* library;
    bool failStart;
};

const G722Failure kG722Failures[] = {
    {"a missing G722.dll must code nothing", "NoSuchG722.dll", false},
    {"a library whose start fails must code nothing", "G722.dll", true},
};

TEST(SonexaG722, MissingOrFailingLibraryGivesZeroBytes)
{
    Bytes pcm(320, 0);
    for (const G722Failure& c : kG722Failures) {
        SetEnvironmentVariableA("OUTSIDE_G722_FAILSTART", c.failStart ? "1" : nullptr);
        sonexa::G722Library library(c.library);
        sonexa::CWaveCodecG722 codec(library);
        codec.Init();
        Bytes out(1024, 0);
        EXPECT_EQ(0, codec.Encode(pcm.data(), 320, out.data())) << c.fault;
        EXPECT_EQ(0, codec.Decode(pcm.data(), 80, out.data(), out.size())) << c.fault;
    }
    SetEnvironmentVariableA("OUTSIDE_G722_FAILSTART", nullptr);
}

TEST_F(NativeReference, G722IsBitExactWithSpandspBothWays)
{
    sonexa::G722Library library("G722.dll");
    sonexa::CWaveCodecG722 codec(library);
    codec.Init();
    std::vector<int16_t> speech = sonexa::SpeechSignal(32000, 16000);
    Bytes coded = Joined(EncodeBuffers(codec, speech, 320));
    ASSERT_EQ(speech.size() / 2, coded.size());
    Bytes decoded = DecodeBlocks(codec, coded, 80, 320);
    ASSERT_EQ(coded.size() * 4, decoded.size());
    Bytes room(400);
    EXPECT_EQ(0, codec.Decode(coded.data(), 80, room.data(), 319)) << "a block that does not fit is decoded";

    WriteBytes(Path(L"g722_in.pcm"), speech.data(), speech.size() * 2);
    WriteBytes(Path(L"g722_sonexa.g722"), coded.data(), coded.size());
    WriteBytes(Path(L"g722_sonexa.pcm"), decoded.data(), decoded.size());
    ASSERT_EQ(0, Native(Oracle() + " g722-encode " + Quoted(Path(L"g722_in.pcm")) + " " + Quoted(Path(L"g722_ref.g722"))));
    ASSERT_EQ(0, Native(Oracle() + " g722-decode " + Quoted(Path(L"g722_sonexa.g722")) + " " +
                        Quoted(Path(L"g722_ref.pcm"))));
    EXPECT_TRUE(coded == ReadBytes(Path(L"g722_ref.g722"))) << "the coded stream differs from spandsp's";
    EXPECT_TRUE(decoded == ReadBytes(Path(L"g722_ref.pcm"))) << "the decoded PCM differs from spandsp's";

    // The decoder's filter memory carries over between calls and inside a
    // long call (which it works through piecewise): one-word calls and calls
    // of many bytes give spandsp's PCM as well.
    const Bytes reference = ReadBytes(Path(L"g722_ref.pcm"));
    const size_t kBlockBytes[] = {4, 1000};
    for (size_t block : kBlockBytes) {
        sonexa::CWaveCodecG722 fresh(library);
        fresh.Init();
        EXPECT_TRUE(DecodeBlocks(fresh, coded, block, 4 * block) == reference)
            << "decoded in calls of " << block << " bytes, the PCM differs from spandsp's";
    }
}

// ---------------------------------------------------------------- G.729 Annex A

sonexa::G729Parameters Single(size_t index, uint16_t value)
{
    sonexa::G729Parameters p = {};
    p[index] = value;
    return p;
}

TEST(SonexaG729, PackingPlacesEachParameterMostSignificantBitFirst)
{
    // The first parameter's top bit opens the frame.
    uint8_t frame[10];
    sonexa::PackG729Frame(Single(0, 0x80), frame);
    EXPECT_EQ(Bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0}), Bytes(frame, frame + 10));
    // The lowest bit of each parameter sits right before the next one's bits.
    int end = 0;
    for (size_t i = 0; i < sonexa::kG729Parameters; ++i) {
        end += sonexa::kG729Widths[i];
        sonexa::PackG729Frame(Single(i, 1), frame);
        for (int bit = 0; bit < 80; ++bit) {
            bool set = (frame[bit / 8] >> (7 - bit % 8)) & 1;
            ASSERT_EQ(bit == end - 1, set) << "parameter " << i << " bit " << bit;
        }
    }
    EXPECT_EQ(80, end);
}

TEST(SonexaG729, UnpackingGivesBackEveryPackedSet)
{
    uint32_t seed = 7;
    for (int n = 0; n < 2000; ++n) {
        sonexa::G729Parameters p;
        for (size_t i = 0; i < sonexa::kG729Parameters; ++i) {
            seed = seed * 1103515245u + 12345u;
            uint32_t mask = (1u << sonexa::kG729Widths[i]) - 1;
            // Every fourth set holds the extremes of each width.
            p[i] = static_cast<uint16_t>(n % 4 == 0 ? mask : n % 4 == 1 ? 0 : (seed >> 8) & mask);
        }
        uint8_t frame[10];
        sonexa::PackG729Frame(p, frame);
        ASSERT_EQ(p, sonexa::UnpackG729Frame(frame)) << "set " << n;
    }
}

struct FrameRule
{
    const char* fault;
    bool encode;
    unsigned long length;
    size_t capacity;
    int expected;
};

const FrameRule kFrameRules[] = {
    {"320 bytes of PCM are two frames of 10 bytes", true, 320, 0, 20},
    {"150 bytes hold no whole frame", true, 150, 0, 0},
    {"bytes past the last whole frame are ignored", true, 330, 0, 20},
    {"25 coded bytes are two frames: 320 bytes of PCM", false, 25, 1024, 320},
    {"frames whose PCM does not fit are refused", false, 20, 319, 0},
};

TEST(SonexaG729, FrameLengthRules)
{
    CodecSlot slot;
    slot.SetCodec(sonexa::kCodecG729A);
    Bytes in(400, 0);
    for (const FrameRule& c : kFrameRules) {
        Bytes out(1024);
        int n = c.encode ? slot.Encode(in.data(), c.length, out.data())
                         : slot.Decode(in.data(), c.length, out.data(), c.capacity);
        EXPECT_EQ(c.expected, n) << c.fault;
    }
}

TEST_F(NativeReference, G729StreamsCrossAnIndependentDecoder)
{
    // The stream Sonexa codes: the same bits as the coder's own packing
    // (native bcg729), and ffmpeg's decoder hears what Sonexa's decoder hears.
    std::vector<int16_t> speech = sonexa::SpeechSignal(24000, 8000);
    CodecSlot slot;
    slot.SetCodec(sonexa::kCodecG729A);
    std::vector<Bytes> blocks;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(speech.data());
    for (size_t at = 0; at + 320 <= speech.size() * 2; at += 320) {
        Bytes out(320);
        out.resize(static_cast<size_t>(slot.Encode(in + at, 320, out.data())));
        blocks.push_back(out);
    }
    Bytes coded = Joined(blocks);
    slot.SetCodec(sonexa::kCodecG729A);
    Bytes decoded;
    for (size_t at = 0; at + 20 <= coded.size(); at += 20) {
        Bytes out(320);
        out.resize(static_cast<size_t>(slot.Decode(&coded[at], 20, out.data(), out.size())));
        decoded.insert(decoded.end(), out.begin(), out.end());
    }
    WriteBytes(Path(L"g729_in.pcm"), speech.data(), speech.size() * 2);
    WriteBytes(Path(L"g729_sonexa.g729"), coded.data(), coded.size());
    WriteBytes(Path(L"g729_sonexa.pcm"), decoded.data(), decoded.size());
    ASSERT_EQ(0, Native(Oracle() + " g729-encode " + Quoted(Path(L"g729_in.pcm")) + " " + Quoted(Path(L"g729_native.g729"))));
    EXPECT_TRUE(coded == ReadBytes(Path(L"g729_native.g729"))) << "Sonexa's frames differ from the coder's own packing";
    ASSERT_EQ(0, Native("ffmpeg -hide_banner -nostdin -loglevel error -y -f g729 -i " + Quoted(Path(L"g729_sonexa.g729")) +
                        " -f s16le -ac 1 -ar 8000 " + Quoted(Path(L"g729_ffmpeg.pcm"))));
    double snr = Snr(Path(L"g729_ffmpeg.pcm"), Path(L"g729_sonexa.pcm"));
    EXPECT_GE(snr, 15.0) << "Sonexa's decoder and ffmpeg's disagree on Sonexa's stream";

    // The other way: a stream coded natively from other speech, decoded by
    // Sonexa, against ffmpeg's decoding of it.
    std::vector<int16_t> other(speech.begin() + 1234, speech.end());
    other.resize(16000);
    for (int16_t& s : other)
        s = static_cast<int16_t>(s / 2);
    WriteBytes(Path(L"g729_other.pcm"), other.data(), other.size() * 2);
    ASSERT_EQ(0, Native(Oracle() + " g729-encode " + Quoted(Path(L"g729_other.pcm")) + " " + Quoted(Path(L"g729_other.g729"))));
    Bytes native = ReadBytes(Path(L"g729_other.g729"));
    ASSERT_EQ(2000u, native.size());
    slot.SetCodec(sonexa::kCodecG729A);
    Bytes heard;
    for (size_t at = 0; at + 20 <= native.size(); at += 20) {
        Bytes out(320);
        out.resize(static_cast<size_t>(slot.Decode(&native[at], 20, out.data(), out.size())));
        heard.insert(heard.end(), out.begin(), out.end());
    }
    WriteBytes(Path(L"g729_other_sonexa.pcm"), heard.data(), heard.size());
    ASSERT_EQ(0, Native("ffmpeg -hide_banner -nostdin -loglevel error -y -f g729 -i " + Quoted(Path(L"g729_other.g729")) +
                        " -f s16le -ac 1 -ar 8000 " + Quoted(Path(L"g729_other_ffmpeg.pcm"))));
    EXPECT_GE(Snr(Path(L"g729_other_ffmpeg.pcm"), Path(L"g729_other_sonexa.pcm")), 15.0)
        << "Sonexa does not hear a native stream as ffmpeg does";
}

// ---------------------------------------------------------------- speex

TEST(SonexaSpeex, ShortBuffersAndBlocksAreRefusedAndInputIsKept)
{
    sonexa::CodecFlags flags;
    sonexa::CWaveCodecSpeex codec(flags);
    codec.Init();
    std::vector<int16_t> speech = sonexa::SpeechSignal(320, 8000);
    std::vector<int16_t> copy = speech;
    Bytes out(1024, 0x11);
    EXPECT_EQ(0, codec.Encode(speech.data(), 318, out.data())) << "a buffer short of a frame is coded";
    EXPECT_EQ(0x11, out[0]);
    int frame = codec.Encode(speech.data(), 640, out.data());
    EXPECT_GT(frame, 10);
    EXPECT_EQ(copy, speech) << "coding changed the caller's samples";

    // Only the first frame of a longer buffer is coded: a second codec fed
    // just that frame writes the same bytes.
    sonexa::CodecFlags otherFlags;
    sonexa::CWaveCodecSpeex other(otherFlags);
    other.Init();
    Bytes first(1024);
    ASSERT_EQ(frame, other.Encode(speech.data(), 320, first.data()));
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + frame, out.begin()));

    Bytes pcm(640);
    EXPECT_EQ(0, codec.Decode(out.data(), 9, pcm.data(), pcm.size())) << "a 9-byte block is decoded";
    EXPECT_EQ(0, codec.Decode(out.data(), static_cast<unsigned long>(frame), pcm.data(), 319))
        << "a frame is decoded into less room than 160 samples";
    EXPECT_EQ(320, codec.Decode(out.data(), static_cast<unsigned long>(frame), pcm.data(), 320));
}

// Fills the stack below the caller with a pattern, where the locals of the
// caller's next call will lie: a local that call reads before writing shows it.
__attribute__((noinline)) void SoilStack(uint8_t pattern)
{
    volatile uint8_t area[16384];
    for (size_t i = 0; i < sizeof area; ++i)
        area[i] = pattern;
}

// A block the decoder refuses (mode 15, the stream's end) decodes to nothing,
// and the echo canceller hears silence for it rather than what the decoder's
// frame held before: two codecs whose stacks held different bytes capture
// the same tone into the same stream. (The canceller follows a steady far
// end against a tone; against speech it leaves the capture as it was.)
TEST(SonexaSpeex, AFailedDecodeFeedsSilenceToTheEchoCanceller)
{
    const uint8_t refused[10] = {0x78};
    std::vector<int16_t> tone(160 * 50);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(0.3 * static_cast<double>(i)));
    const uint8_t patterns[2] = {0x00, 0x5A};
    Bytes streams[2];
    for (int k = 0; k < 2; ++k) {
        sonexa::CodecFlags flags;
        flags.aec = 1;
        sonexa::CWaveCodecSpeex codec(flags);
        codec.Init();
        Bytes coded(640), pcm(640);
        for (size_t at = 0; at + 160 <= tone.size(); at += 160) {
            int n = codec.Encode(&tone[at], 320, coded.data());
            ASSERT_GT(n, 0);
            streams[k].insert(streams[k].end(), coded.begin(), coded.begin() + n);
            SoilStack(patterns[k]);
            ASSERT_EQ(0, codec.Decode(refused, sizeof refused, pcm.data(), pcm.size())) << "a refused block decoded";
        }
    }
    EXPECT_TRUE(streams[0] == streams[1]) << "the echo canceller heard what the decoder's frame held";
}

TEST(SonexaSpeex, EchoCancellationFollowsTheFlagOfTheSpeexCodecOnly)
{
    CodecSlot slot;
    slot.SetCodec(sonexa::kCodecG711ALaw);
    slot.SetAEC(1);
    EXPECT_EQ(0, slot.Flags().aec) << "G.711 stored the echo flag";
    slot.SetCodec(sonexa::kCodecSpeex);
    EXPECT_EQ(0, slot.Flags().aec);
    slot.SetAEC(1);
    slot.SetVAD(1);
    slot.SetCodec(sonexa::kCodecSpeex);
    EXPECT_EQ(1, slot.Flags().aec) << "the flag did not survive a switch";
    EXPECT_EQ(1, slot.Flags().vad);
    slot.SetCodec(7);
    EXPECT_FALSE(slot.HasCodec()) << "an unknown type left a codec";
}

TEST_F(NativeReference, SpeexFramesDecodeWithNativeLibspeex)
{
    sonexa::CodecFlags flags;
    sonexa::CWaveCodecSpeex codec(flags);
    codec.Init();
    std::vector<int16_t> speech = sonexa::SpeechSignal(16000, 8000);
    std::vector<Bytes> frames = EncodeBuffers(codec, speech, 320);
    Bytes file;
    Bytes decoded;
    for (const Bytes& f : frames) {
        ASSERT_GE(f.size(), 10u);
        file.push_back(static_cast<uint8_t>(f.size()));
        file.push_back(static_cast<uint8_t>(f.size() >> 8));
        file.insert(file.end(), f.begin(), f.end());
        Bytes out(320);
        ASSERT_EQ(320, codec.Decode(f.data(), static_cast<unsigned long>(f.size()), out.data(), out.size()));
        decoded.insert(decoded.end(), out.begin(), out.end());
    }
    WriteBytes(Path(L"speex_frames.bin"), file.data(), file.size());
    WriteBytes(Path(L"speex_sonexa.pcm"), decoded.data(), decoded.size());
    ASSERT_EQ(0, Native(Oracle() + " speex-decode " + Quoted(Path(L"speex_frames.bin")) + " " +
                        Quoted(Path(L"speex_native.pcm"))))
        << "native libspeex failed on Sonexa's frames";
    EXPECT_GE(Snr(Path(L"speex_native.pcm"), Path(L"speex_sonexa.pcm")), 40.0);
}

}  // namespace
