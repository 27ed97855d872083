// The 'X264' codec as its callers reach it: installed in the prefix like a
// codec on Windows, opened and driven through the system's ICM functions.
#include "outside/x264codec/AnnexB.h"
#include "outside/x264codec/ColourConvert.h"
#include "outside/x264codec/H264Decoder.h"
#include "outside/x264codec/TestSequence.h"
#include "outside/x264codec/X264TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// X264 is the handler code the tests open the codec by. H264 is the compression tag the codec puts
// in its output format, and its decompressor accepts both tags.
const DWORD X264 = mmioFOURCC('X', '2', '6', '4');
const DWORD H264 = mmioFOURCC('H', '2', '6', '4');

// Worst PSNR (dB) of any decoded frame of the moving test sequence at the
// codec's own bit rate (about 0.1 bit per pixel); it measures 34 to 35 dB.
const double MinPsnr = 32.0;

// Starts from the RGB header of the same size and swaps the compression tag. biSizeImage is zero
// because a coded frame has no fixed length; Decompressor fills it in for each frame.
BITMAPINFOHEADER CodedFormat(LONG width, LONG height, DWORD fourcc, WORD bitCount = 24)
{
    BITMAPINFOHEADER bi = X264RgbFormat(width, height, bitCount);
    bi.biCompression = fourcc;
    bi.biSizeImage = 0;
    return bi;
}

// PSNR over the colour channels of two bottom-up pictures of any of the depths.
double Psnr(const std::vector<uint8_t>& a, int bitCountA, const std::vector<uint8_t>& b, int bitCountB, int width, int height)
{
    // Returns one channel as 0 to 255, with channel 0 being blue at every depth. A 16-bit pixel
    // holds five bits per channel, blue lowest, and the top bits are repeated below so that the
    // range is filled: 31 becomes 255 and 16 becomes 132.
    auto read = [](const uint8_t* row, int x, int bitCount, int channel) {
        if (bitCount == 16) {
            unsigned word = row[x * 2] | (row[x * 2 + 1] << 8);
            unsigned v = (word >> (channel * 5)) & 0x1F;
            return int((v << 3) | (v >> 2));
        }
        return int(row[x * (bitCount / 8) + channel]);
    };
    double sum = 0;
    // The two pictures may differ in depth, so each row offset uses its own stride, which includes
    // the row padding.
    const size_t strideA = ColourConvert::DibStride(width, bitCountA), strideB = ColourConvert::DibStride(width, bitCountB);
    for (int line = 0; line < height; ++line) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                int d = read(a.data() + strideA * line, x, bitCountA, c) - read(b.data() + strideB * line, x, bitCountB, c);
                sum += double(d) * d;
            }
        }
    }
    double mse = sum / (double(width) * height * 3);
    // Identical pictures would divide by zero, so they get 99, above any bound used here. For
    // scale, a mean squared error of about 41 gives the 32 dB of MinPsnr.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// One compressed frame as the codec returned it: exactly the coded bytes, and the flags the codec
// wrote for it.
struct CodedFrame
{
    std::vector<uint8_t> data;
    DWORD flags;
};

// Owns an ICM handle and closes it at the end of the scope, also when an ASSERT leaves the test
// early. A null handle from a failed ICOpen is allowed and is not closed.
class Hic
{
public:
    explicit Hic(HIC hic) : m_hic(hic) {}
    ~Hic()
    {
        if (m_hic)
            ICClose(m_hic);
    }
    operator HIC() const { return m_hic; }

private:
    HIC m_hic;
};

// One compression run as RuvoVideo makes it: flags 0, quality 10000, no
// previous frame; optional frames-info settings first.
class Compressor
{
public:
    // Opens the codec, applies the optional settings, asks for the output format and begins. A
    // failure at any of these points shows up as Ready() being false, so tests check that before
    // they compress.
    Compressor(int width, int height, int bitCount, const ICCOMPRESSFRAMES* framesInfo = nullptr)
        : m_hic(ICOpen(ICTYPE_VIDEO, X264, ICMODE_COMPRESS)), m_in(X264RgbFormat(width, height, bitCount))
    {
        if (!m_hic)
            return;
        // Sent before ICCompressBegin, so that the codec knows the key interval and data rate when
        // the run starts.
        if (framesInfo)
            m_framesInfoResult = ICSendMessage(m_hic, ICM_COMPRESS_FRAMES_INFO, (DWORD_PTR)framesInfo, sizeof(*framesInfo));
        // The order matters: the output format is filled in first, then used to ask for the
        // largest coded size, which sets the buffer length, and both are in place before the run
        // begins.
        ICCompressGetFormat(m_hic, &m_in, &m_out);
        m_buffer.resize(ICCompressGetSize(m_hic, &m_in, &m_out));
        m_begun = ICCompressBegin(m_hic, &m_in, &m_out) == ICERR_OK;
    }
    ~Compressor()
    {
        // This body runs before the member m_hic is destroyed, so the run is ended while the
        // handle is still open.
        if (m_begun)
            ICCompressEnd(m_hic);
    }
    bool Ready() const { return m_hic && m_begun; }
    LRESULT FramesInfoResult() const { return m_framesInfoResult; }

    // Compresses the next frame of the run with the input format given at construction. The frame
    // number advances on each call, whether or not the call succeeds. On failure frame.data keeps
    // what it held.
    DWORD Compress(const std::vector<uint8_t>& bits, CodedFrame& frame, DWORD requestFlags = 0)
    {
        DWORD ckid = 0;
        // A value the codec has no reason to return. If it leaves the flags unwritten, the frame
        // counts neither as a key frame nor as a delta frame with flags 0.
        frame.flags = 0xFFFFFFFF;
        DWORD result = ICCompress(m_hic, requestFlags, &m_out, m_buffer.data(), &m_in, (void*)bits.data(), &ckid,
                                  &frame.flags, m_frame++, 0, 10000, nullptr, nullptr);
        // After a successful call biSizeImage of the output header is the length of this coded
        // frame, not the buffer's capacity, so only that many bytes are copied.
        if (result == ICERR_OK)
            frame.data.assign(m_buffer.begin(), m_buffer.begin() + m_out.biSizeImage);
        return result;
    }

    HIC Handle() const { return m_hic; }
    BITMAPINFOHEADER& Input() { return m_in; }
    BITMAPINFOHEADER& Output() { return m_out; }
    std::vector<uint8_t>& Buffer() { return m_buffer; }

private:
    Hic m_hic;
    BITMAPINFOHEADER m_in;
    BITMAPINFOHEADER m_out = {};
    std::vector<uint8_t> m_buffer;
    LRESULT m_framesInfoResult = ICERR_UNSUPPORTED;
    bool m_begun = false;
    LONG m_frame = 0;
};

// One decompression run into a picture buffer that is reused from frame to frame. Frames must be
// passed in stream order, because delta frames build on what was decoded before them.
class Decompressor
{
public:
    Decompressor(int width, int height, DWORD fourcc = H264, WORD outBitCount = 32, WORD inBitCount = 24)
        : m_hic(ICOpen(ICTYPE_VIDEO, X264, ICMODE_DECOMPRESS)), m_in(CodedFormat(width, height, fourcc, inBitCount)),
          m_out(X264RgbFormat(width, height, outBitCount))
    {
        // The begin call is made only with a valid handle, so Ready() covers both a failed open
        // and a refused format.
        m_begun = m_hic && ICDecompressBegin(m_hic, &m_in, &m_out) == ICERR_OK;
        // The RGB format already carries its full image size, for example 320 x 240 x 4 = 307,200
        // bytes at 32 bits per pixel.
        m_picture.assign(m_out.biSizeImage, 0);
    }
    ~Decompressor()
    {
        if (m_begun)
            ICDecompressEnd(m_hic);
    }
    bool Ready() const { return m_begun; }

    // The caller's input length travels in biSizeImage, as RuvoVideo sets it.
    DWORD Decompress(const std::vector<uint8_t>& data)
    {
        // The data() of an empty vector may be null. Pointing at a real byte instead makes the
        // zero length the only unusual thing about an empty frame.
        static const uint8_t nothing = 0;
        m_in.biSizeImage = DWORD(data.size());
        return ICDecompress(m_hic, 0, &m_in, data.empty() ? (void*)&nothing : (void*)data.data(), &m_out, m_picture.data());
    }
    std::vector<uint8_t>& Picture() { return m_picture; }

private:
    Hic m_hic;
    BITMAPINFOHEADER m_in;
    BITMAPINFOHEADER m_out;
    std::vector<uint8_t> m_picture;
    bool m_begun = false;
};

// Compresses the first frames of the test sequence in one run. It returns a value, so it cannot
// use ASSERT: if the codec does not start, the result is empty, which callers catch by checking
// the size. A frame that fails to compress is reported but still added, so that indices keep
// matching frame numbers.
std::vector<CodedFrame> EncodeSequence(int width, int height, int bitCount, int frames,
                                       const ICCOMPRESSFRAMES* framesInfo = nullptr)
{
    std::vector<CodedFrame> coded;
    Compressor compressor(width, height, bitCount, framesInfo);
    EXPECT_TRUE(compressor.Ready());
    if (!compressor.Ready())
        return coded;
    for (int i = 0; i < frames; ++i) {
        CodedFrame frame;
        EXPECT_EQ(DWORD(ICERR_OK), compressor.Compress(X264TestFrame(width, height, bitCount, i), frame)) << "frame " << i;
        coded.push_back(frame);
    }
    return coded;
}

std::vector<int> KeyFrameIndices(const std::vector<CodedFrame>& coded)
{
    std::vector<int> keys;
    for (size_t i = 0; i < coded.size(); ++i) {
        // Compared for equality rather than as a bit test, so a frame with further flags set is
        // not counted as a key frame.
        if (coded[i].flags == AVIIF_KEYFRAME)
            keys.push_back(int(i));
    }
    return keys;
}

// The codec is installed once for the whole suite, before the first test opens it. Each test then
// opens handles of its own, so no codec state passes from one test to the next.
class X264Codec : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InstallX264CodecForTests()); }
};

TEST_F(X264Codec, IcOpenInfoAndLocateFindTheInstalledCodec)
{
    Hic hic(ICOpen(ICTYPE_VIDEO, X264, ICMODE_QUERY));
    ASSERT_TRUE(hic);

    ICINFO info = {};
    // ICGetInfo returns the number of bytes it filled in, so a full ICINFO is the sign of success.
    ASSERT_EQ(DWORD(sizeof(ICINFO)), DWORD(ICGetInfo(hic, &info, sizeof(info))));
    EXPECT_EQ(ICTYPE_VIDEO, info.fccType);
    EXPECT_EQ(X264, info.fccHandler);
    EXPECT_EQ(DWORD(VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC | VIDCF_QUALITY), info.dwFlags);
    EXPECT_STREQ(L"X264", info.szName);
    EXPECT_NE(0u, wcslen(info.szDescription));

    bool listed = false;
    // Walks the installed video codecs by index until the codec turns up or ICInfo reports that
    // there are no more entries. Upper and lower case spellings of the code both count.
    for (DWORD i = 0; !listed; ++i) {
        ICINFO entry = {};
        entry.dwSize = sizeof(entry);
        if (!ICInfo(ICTYPE_VIDEO, i, &entry))
            break;
        listed = entry.fccHandler == X264 || entry.fccHandler == mmioFOURCC('x', '2', '6', '4');
    }
    EXPECT_TRUE(listed) << "ICInfo does not list X264";

    // The camera path hands ICLocate an 'H264' stream of 32 bits per pixel.
    BITMAPINFOHEADER in = CodedFormat(640, 480, H264, 32);
    // Handler 0 names no preferred codec, so the system has to find one that accepts this input
    // format. The next checks make sure that the one it found is this codec.
    Hic located(ICLocate(ICTYPE_VIDEO, 0, &in, nullptr, ICMODE_DECOMPRESS));
    ASSERT_TRUE(located);
    ICINFO locatedInfo = {};
    ICGetInfo(located, &locatedInfo, sizeof(locatedInfo));
    EXPECT_EQ(X264, locatedInfo.fccHandler);
}

// The default is read before anything is set, and 10000 is the top of the ICM quality scale. A
// state size of 0 tells callers there is no state to save, and the two dialog messages are
// answered as unsupported.
TEST_F(X264Codec, QualityAndStateAnswers)
{
    Hic hic(ICOpen(ICTYPE_VIDEO, X264, ICMODE_COMPRESS));
    ASSERT_TRUE(hic);
    DWORD quality = 0;
    EXPECT_EQ(ICERR_OK, ICSendMessage(hic, ICM_GETDEFAULTQUALITY, (DWORD_PTR)&quality, 0));
    EXPECT_EQ(10000u, quality);
    EXPECT_EQ(ICERR_OK, ICSendMessage(hic, ICM_SETQUALITY, 7500, 0));
    EXPECT_EQ(ICERR_OK, ICSendMessage(hic, ICM_GETQUALITY, (DWORD_PTR)&quality, 0));
    EXPECT_EQ(7500u, quality);
    EXPECT_EQ(0u, DWORD(ICGetStateSize(hic)));
    EXPECT_EQ(ICERR_UNSUPPORTED, ICSendMessage(hic, ICM_ABOUT, 0, 0));
    EXPECT_EQ(ICERR_UNSUPPORTED, ICSendMessage(hic, ICM_CONFIGURE, 0, 0));
}

// Each refused case differs from an accepted one in a single respect, apart from the zero size.
// Even sizes are required because 4:2:0 video stores colour at half the width and height.
TEST_F(X264Codec, CompressQueryAcceptsEvenBottomUpRgb)
{
    struct Case
    {
        const char* what;
        BITMAPINFOHEADER in;
        bool ok;
    } cases[] = {
        { "RGB555", X264RgbFormat(640, 480, 16), true },
        { "RGB24", X264RgbFormat(640, 480, 24), true },
        { "RGB32", X264RgbFormat(1280, 720, 32), true },
        { "8 bits", X264RgbFormat(640, 480, 8), false },
        { "odd width", X264RgbFormat(641, 480, 24), false },
        { "odd height", X264RgbFormat(640, 481, 24), false },
        { "top-down", X264RgbFormat(640, -480, 24), false },
        { "zero size", X264RgbFormat(0, 0, 24), false },
        { "already coded", CodedFormat(640, 480, H264), false },
    };
    Hic hic(ICOpen(ICTYPE_VIDEO, X264, ICMODE_COMPRESS));
    ASSERT_TRUE(hic);
    for (Case& c : cases) {
        EXPECT_EQ(c.ok ? ICERR_OK : ICERR_BADFORMAT, LRESULT(ICCompressQuery(hic, &c.in, nullptr))) << c.what;
    }
    BITMAPINFOHEADER in = X264RgbFormat(640, 480, 24);
    // The input alone would be accepted here. With an output format given as well, the two sizes
    // must agree.
    BITMAPINFOHEADER otherSize = CodedFormat(320, 240, H264);
    EXPECT_EQ(ICERR_BADFORMAT, LRESULT(ICCompressQuery(hic, &in, &otherSize)));
}

TEST_F(X264Codec, CompressFormatIsH264OfTheSameSize)
{
    Hic hic(ICOpen(ICTYPE_VIDEO, X264, ICMODE_COMPRESS));
    ASSERT_TRUE(hic);
    BITMAPINFOHEADER in = X264RgbFormat(640, 480, 32);
    EXPECT_EQ(LONG(sizeof(BITMAPINFOHEADER)), LONG(ICCompressGetFormatSize(hic, &in)));
    BITMAPINFOHEADER out = {};
    ASSERT_EQ(ICERR_OK, LRESULT(ICCompressGetFormat(hic, &in, &out)));
    EXPECT_EQ(DWORD(40), out.biSize);
    EXPECT_EQ(640, out.biWidth);
    EXPECT_EQ(480, out.biHeight);
    // The output states 24 bits whatever the input depth, which is 32 in this test.
    EXPECT_EQ(24, out.biBitCount);
    EXPECT_EQ(H264, out.biCompression);
    // Callers may size their buffer from either the header or ICCompressGetSize, so the two must
    // agree. The next check asks for at least the size of a raw 24-bit frame, 921,600 bytes.
    EXPECT_EQ(DWORD(ICCompressGetSize(hic, &in, &out)), out.biSizeImage);
    EXPECT_GE(out.biSizeImage, 640u * 480 * 3);
}

// RGB555 is refused as output although the compressor takes it as input. The depth given in a
// coded header does not matter: 24 and 32 are both accepted.
TEST_F(X264Codec, DecompressQueryAndFormat)
{
    struct Case
    {
        const char* what;
        BITMAPINFOHEADER in;
        BITMAPINFOHEADER out;
        bool ok;
    } cases[] = {
        { "X264 to RGB32", CodedFormat(640, 480, X264), X264RgbFormat(640, 480, 32), true },
        { "H264 of the camera to RGB32", CodedFormat(640, 480, H264, 32), X264RgbFormat(640, 480, 32), true },
        { "H264 to RGB24", CodedFormat(1280, 720, H264), X264RgbFormat(1280, 720, 24), true },
        { "to RGB555", CodedFormat(640, 480, H264), X264RgbFormat(640, 480, 16), false },
        { "to another size", CodedFormat(640, 480, H264), X264RgbFormat(320, 240, 32), false },
        { "MJPG input", CodedFormat(640, 480, mmioFOURCC('M', 'J', 'P', 'G')), X264RgbFormat(640, 480, 32), false },
        { "RGB input", X264RgbFormat(640, 480, 24), X264RgbFormat(640, 480, 32), false },
    };
    Hic hic(ICOpen(ICTYPE_VIDEO, X264, ICMODE_DECOMPRESS));
    ASSERT_TRUE(hic);
    for (Case& c : cases)
        EXPECT_EQ(c.ok ? ICERR_OK : ICERR_BADFORMAT, LRESULT(ICDecompressQuery(hic, &c.in, &c.out))) << c.what;

    BITMAPINFOHEADER in = CodedFormat(640, 480, X264);
    // The codec fills in this empty header with the output it prefers, 32-bit RGB of the input's
    // size, which makes 1,228,800 bytes for 640 x 480.
    BITMAPINFOHEADER out = {};
    ASSERT_EQ(ICERR_OK, LRESULT(ICDecompressGetFormat(hic, &in, &out)));
    EXPECT_EQ(DWORD(BI_RGB), out.biCompression);
    EXPECT_EQ(32, out.biBitCount);
    EXPECT_EQ(640, out.biWidth);
    EXPECT_EQ(480, out.biHeight);  // bottom-up
    EXPECT_EQ(640u * 480 * 4, out.biSizeImage);
}

// Every input depth survives compress and decompress above the PSNR bound,
// into both output depths.
TEST_F(X264Codec, RoundTripKeepsPsnrAboveBound)
{
    for (int bitCount : { 16, 24, 32 }) {
        // 40 frames reach past the periodic key frame at 30, so the bound covers pictures on both
        // sides of it. The coded frames are made once for each input depth and decoded twice.
        std::vector<CodedFrame> coded = EncodeSequence(640, 480, bitCount, 40);
        ASSERT_EQ(40u, coded.size());
        for (WORD outBitCount : { WORD(32), WORD(24) }) {
            // A fresh decompressor for each output depth, since decoding has to start again from
            // the key frame at 0.
            Decompressor decompressor(640, 480, H264, outBitCount);
            ASSERT_TRUE(decompressor.Ready());
            double worst = 99;
            for (int i = 0; i < 40; ++i) {
                ASSERT_EQ(DWORD(ICERR_OK), decompressor.Decompress(coded[i].data)) << bitCount << " bpp, frame " << i;
                double psnr = Psnr(X264TestFrame(640, 480, bitCount, i), bitCount, decompressor.Picture(), outBitCount, 640, 480);
                // The lowest value of the run is kept rather than the average, so that one bad
                // frame cannot hide among good ones.
                worst = std::min(worst, psnr);
            }
            EXPECT_GT(worst, MinPsnr) << bitCount << " bpp in, " << outBitCount << " bpp out";
            std::printf("%d bpp -> %d bpp: worst PSNR %.2f dB\n", bitCount, outBitCount, worst);
        }
    }
}

// Key frames: flagged exactly 0x10, first after BEGIN then every 30th, each
// an IDR access unit that begins 00 00 00 01 67; other frames flagged 0 and
// without parameter sets or IDR slices. The stream has no delimiter NAL.
TEST_F(X264Codec, KeyFramesAreFlaggedAndBeginWithSps)
{
    // 61 frames are the fewest that include the third key frame, at index 60.
    std::vector<CodedFrame> coded = EncodeSequence(640, 480, 24, 61);
    ASSERT_EQ(61u, coded.size());
    EXPECT_EQ((std::vector<int>{ 0, 30, 60 }), KeyFrameIndices(coded));
    for (size_t i = 0; i < coded.size(); ++i) {
        const CodedFrame& frame = coded[i];
        EXPECT_TRUE(frame.flags == 0 || frame.flags == AVIIF_KEYFRAME) << "frame " << i << " flags " << frame.flags;
        std::vector<AnnexB::NalUnit> units;
        ASSERT_TRUE(AnnexB::Split(frame.data.data(), frame.data.size(), units)) << "frame " << i;
        bool key = frame.flags == AVIIF_KEYFRAME;
        // Here and in the next check the comparison works in both directions: key frames must have
        // the property and the others must lack it.
        EXPECT_EQ(key, AnnexB::BeginsWithSps(frame.data.data(), frame.data.size())) << "frame " << i;
        EXPECT_EQ(key, AnnexB::HasIdrSlice(units)) << "frame " << i;
        for (const AnnexB::NalUnit& unit : units) {
            EXPECT_EQ(4u, unit.codeLength) << "frame " << i;
            EXPECT_NE(AnnexB::NalAccessUnitDelimiter, unit.type) << "frame " << i;
            if (!key) {
                EXPECT_TRUE(unit.type != AnnexB::NalSps && unit.type != AnnexB::NalPps) << "frame " << i;
            }
        }
        if (key) {
            // BeginsWithSps has covered the first unit, so the PPS is expected second. at() throws
            // if there is only one unit, which fails the test instead of reading past the vector.
            EXPECT_EQ(AnnexB::NalPps, units.at(1).type);
        }
    }
}

// The request comes at frame 5, and 12 frames are too few to reach the periodic key frame at 30.
// Any index besides 0 and 5 would therefore be a key frame nobody asked for.
TEST_F(X264Codec, CallerMayAskForAKeyFrame)
{
    Compressor compressor(320, 240, 24);
    ASSERT_TRUE(compressor.Ready());
    std::vector<CodedFrame> coded(12);
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(DWORD(ICERR_OK), compressor.Compress(X264TestFrame(320, 240, 24, i), coded[i], i == 5 ? ICCOMPRESS_KEYFRAME : 0));
    EXPECT_EQ((std::vector<int>{ 0, 5 }), KeyFrameIndices(coded));
}

// Builds the settings for a run. The frame rate is rate divided by scale, so the defaults mean 30
// frames per second, and lDataRate is in bytes per second, not bits.
ICCOMPRESSFRAMES FramesInfo(LONG bytesPerSecond, LONG keyRate, DWORD rate = 30, DWORD scale = 1)
{
    ICCOMPRESSFRAMES info = {};
    info.lDataRate = bytesPerSecond;
    info.lKeyRate = keyRate;
    info.dwRate = rate;
    info.dwScale = scale;
    info.lQuality = 10000;
    info.lFrameCount = 60;
    return info;
}

TEST_F(X264Codec, FramesInfoSetsKeyIntervalAndBitRate)
{
    ICCOMPRESSFRAMES every10 = FramesInfo(0, 10);
    std::vector<CodedFrame> coded = EncodeSequence(320, 240, 24, 25, &every10);
    EXPECT_EQ((std::vector<int>{ 0, 10, 20 }), KeyFrameIndices(coded));

    // A key rate of 0 keeps the periodic key frames.
    ICCOMPRESSFRAMES noKeyRate = FramesInfo(0, 0);
    // 31 frames, so that the key frame at index 30 is just included.
    EXPECT_EQ((std::vector<int>{ 0, 30 }), KeyFrameIndices(EncodeSequence(320, 240, 24, 31, &noKeyRate)));

    // 2 s at 30 frames per second: the rate control lands near the asked rate.
    auto total = [](const std::vector<CodedFrame>& frames) {
        size_t bytes = 0;
        for (const CodedFrame& f : frames)
            bytes += f.data.size();
        return bytes;
    };
    // 60 frames at 30 per second last 2 s, so the targets are 40,000 and 300,000 bytes. The upper
    // bounds below allow twice the target, and the larger stream must exceed three times the
    // smaller, well under the nominal ratio of 7.5.
    ICCOMPRESSFRAMES low = FramesInfo(20000, 30), high = FramesInfo(150000, 30);
    size_t lowBytes = total(EncodeSequence(640, 480, 24, 60, &low));
    size_t highBytes = total(EncodeSequence(640, 480, 24, 60, &high));
    std::printf("2 s at 20,000 B/s: %zu bytes; at 150,000 B/s: %zu bytes\n", lowBytes, highBytes);
    EXPECT_LT(lowBytes, size_t(2 * 20000 * 2));
    EXPECT_GT(highBytes, 3 * lowBytes);
    EXPECT_LT(highBytes, size_t(2 * 150000 * 2));

    // The same data rate at half the frame rate gives each frame about twice
    // the bytes (less the first key frame's overshoot, which both runs share).
    ICCOMPRESSFRAMES halfRate = FramesInfo(20000, 30, 15);
    // 60 frames at 15 per second last 4 s, so the target doubles to 80,000 bytes. The lower bound
    // asks for only a quarter more than the run at 30 per second, to leave room for the shared
    // overshoot.
    size_t halfRateBytes = total(EncodeSequence(640, 480, 24, 60, &halfRate));
    std::printf("60 frames at 20,000 B/s and 15 frames per second: %zu bytes\n", halfRateBytes);
    EXPECT_GT(halfRateBytes, lowBytes * 5 / 4);
    EXPECT_LT(halfRateBytes, size_t(4 * 20000 * 2));
}

// Decoding is exact: a second, independent engine instance (linked into this
// test, not the DLL's) reads the codec's stream into the same pictures, and
// the stream is written out for the native decoder test.
TEST_F(X264Codec, OutputIsAStreamAnIndependentDecoderReads)
{
    std::vector<CodedFrame> coded = EncodeSequence(640, 480, 24, 31);
    ASSERT_EQ(31u, coded.size());
    CH264Decoder reader;
    ASSERT_TRUE(reader.Open());
    Decompressor decompressor(640, 480);
    ASSERT_TRUE(decompressor.Ready());
    // The file is closed on every way out of the test. unique_ptr does not call fclose for a null
    // pointer, so a failed open is simply caught by the check below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen("x264codec_stream.264", "wb"), std::fclose);
    ASSERT_TRUE(file);
    for (size_t i = 0; i < coded.size(); ++i) {
        std::fwrite(coded[i].data.data(), 1, coded[i].data.size(), file.get());
        CDecodedPicture picture;
        // Each coded frame must give its picture at once. A decoder answering that it needs more
        // data would fail here, so the stream may not rely on delayed output.
        ASSERT_EQ(CH264Decoder::Picture, reader.Decode(coded[i].data.data(), coded[i].data.size(), picture)) << "frame " << i;
        ASSERT_EQ(640, picture.width);
        ASSERT_EQ(480, picture.height);
        // The same 32-bit layout as the Decompressor's default output, so the two buffers can be
        // compared byte for byte.
        std::vector<uint8_t> rgb(640 * 480 * 4);
        ColourConvert::I420ToRgb(picture.planes, 640, 480, rgb.data(), 32, true);
        ASSERT_EQ(DWORD(ICERR_OK), decompressor.Decompress(coded[i].data));
        EXPECT_TRUE(rgb == decompressor.Picture()) << "frame " << i;
    }
}

// A stream from another encoder's habits: 3-byte start codes, zero bytes
// between units and at the end; the codec reads it into the same pictures.
TEST_F(X264Codec, DecompressesAStreamItDidNotProduce)
{
    std::vector<CodedFrame> coded = EncodeSequence(320, 240, 24, 8);
    // The two runs also use different tags, X264 and H264, so this checks that both lead to the
    // same decoding.
    Decompressor original(320, 240, X264), foreign(320, 240, H264);
    ASSERT_TRUE(original.Ready());
    ASSERT_TRUE(foreign.Ready());
    for (size_t i = 0; i < coded.size(); ++i) {
        std::vector<AnnexB::NalUnit> units;
        ASSERT_TRUE(AnnexB::Split(coded[i].data.data(), coded[i].data.size(), units));
        std::vector<uint8_t> rewritten;
        for (size_t n = 0; n < units.size(); ++n) {
            if (n > 0)
                rewritten.push_back(0);  // trailing_zero_8bits between units
            rewritten.insert(rewritten.end(), { 0, 0, 1 });
            // The offset and length of a unit leave out its start code, which is why a new 3-byte
            // code can be written in front of the copied bytes.
            const uint8_t* nal = coded[i].data.data() + units[n].offset;
            rewritten.insert(rewritten.end(), nal, nal + units[n].length);
        }
        // Seven zero bytes after the last unit, with no start code following them.
        rewritten.insert(rewritten.end(), 7, 0);
        ASSERT_EQ(DWORD(ICERR_OK), original.Decompress(coded[i].data));
        ASSERT_EQ(DWORD(ICERR_OK), foreign.Decompress(rewritten)) << "frame " << i;
        EXPECT_TRUE(original.Picture() == foreign.Picture()) << "frame " << i;
    }
}

// Bad input gives ICERR_ERROR and leaves the caller's picture as it was.
TEST_F(X264Codec, BadInputIsAnErrorAndLeavesTheOutputUntouched)
{
    std::vector<CodedFrame> coded = EncodeSequence(320, 240, 24, 3);
    std::vector<CodedFrame> larger = EncodeSequence(640, 480, 24, 1);
    ASSERT_EQ(3u, coded.size());
    ASSERT_EQ(1u, larger.size());

    std::vector<uint8_t> garbage(2000);
    // A fixed formula instead of random numbers, so every run sees the same bytes; the first two
    // are 1 and 223.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t((i * 7919 + 13) >> 3);
    // The low five bits of 0x65 are 5, the type of an IDR slice. The decoder therefore finds a
    // unit that looks like a key picture but has garbage inside and no parameter sets before it.
    std::vector<uint8_t> startCodeThenGarbage = { 0, 0, 0, 1, 0x65 };
    startCodeThenGarbage.insert(startCodeThenGarbage.end(), garbage.begin(), garbage.end());
    std::vector<uint8_t> truncatedKey(coded[0].data.begin(), coded[0].data.begin() + coded[0].data.size() / 3);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        // When set, the decoder first reads a good key frame, so the bad data meets a running
        // stream with known parameter sets rather than a fresh decoder.
        bool afterKeyFrame;
    } cases[] = {
        { "no start code", garbage, false },
        { "slice of garbage", startCodeThenGarbage, false },
        { "only zero bytes", std::vector<uint8_t>(64, 0), false },
        { "empty", {}, false },
        { "delta frame without its key frame", coded[1].data, false },
        { "key frame cut short", truncatedKey, false },
        { "picture larger than the format", larger[0].data, false },
        { "slice of garbage in a running stream", startCodeThenGarbage, true },
    };
    for (const Case& c : cases) {
        // A new decompressor for each case, so that no case depends on what an earlier one left in
        // the decoder.
        Decompressor decompressor(320, 240);
        ASSERT_TRUE(decompressor.Ready());
        if (c.afterKeyFrame) {
            ASSERT_EQ(DWORD(ICERR_OK), decompressor.Decompress(coded[0].data));
        }
        // Filled only after the good key frame, whose decoding writes to the same buffer. Any byte
        // that differs from 0xCD afterwards was written by the failing call.
        std::fill(decompressor.Picture().begin(), decompressor.Picture().end(), 0xCD);
        EXPECT_EQ(DWORD(ICERR_ERROR), decompressor.Decompress(c.data)) << c.what;
        EXPECT_TRUE(std::all_of(decompressor.Picture().begin(), decompressor.Picture().end(),
                                [](uint8_t b) { return b == 0xCD; }))
            << c.what << ": output changed";
    }
}

// A frame of another size than the compressor was started for (possible
// through RuvoVideo_SendVRVideo) is refused, not read past its end.
TEST_F(X264Codec, CompressRefusesAFrameOfAnotherSize)
{
    Compressor compressor(320, 240, 24);
    ASSERT_TRUE(compressor.Ready());
    // Calls ICCompress directly below, because Compressor::Compress passes the format it was
    // started with. The pixels really are 640 x 480, so header and data agree with each other and
    // only the running compression disagrees.
    BITMAPINFOHEADER larger = X264RgbFormat(640, 480, 24);
    std::vector<uint8_t> bits = X264TestFrame(640, 480, 24, 0);
    std::fill(compressor.Buffer().begin(), compressor.Buffer().end(), 0xCD);
    // Both the flags and the output buffer start with marker values. Finding them unchanged shows
    // that the refusal came before any result was written.
    DWORD flags = 0x1234, ckid = 0;
    DWORD result = ICCompress(compressor.Handle(), 0, &compressor.Output(), compressor.Buffer().data(), &larger,
                              bits.data(), &ckid, &flags, 0, 0, 10000, nullptr, nullptr);
    EXPECT_EQ(DWORD(ICERR_BADFORMAT), result);
    EXPECT_EQ(0x1234u, flags);
    EXPECT_EQ(0xCD, compressor.Buffer()[0]);
}

// A raw frame of this size is 2,764,800 bytes, so a key frame has to shrink to less than a twelfth
// of that. Later key frames are checked as well as the first, since their size depends on how the
// rate control has settled.
TEST_F(X264Codec, KeyFramesOf1280x720StayBelowTheCallersLimit)
{
    std::vector<CodedFrame> coded = EncodeSequence(1280, 720, 24, 61);
    ASSERT_EQ(61u, coded.size());
    EXPECT_EQ((std::vector<int>{ 0, 30, 60 }), KeyFrameIndices(coded));
    for (int key : KeyFrameIndices(coded)) {
        std::printf("1280x720 key frame %d: %zu bytes\n", key, coded[key].data.size());
        EXPECT_LT(coded[key].data.size(), 220000u) << "key frame " << key;
    }
}
}
