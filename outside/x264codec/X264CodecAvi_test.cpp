// The codec behind AVIFile's compressed stream, as a recorder uses it
// (AVIMakeCompressedStream with type 'vidc' and the 'X264' handler).
#include "outside/x264codec/AnnexB.h"
#include "outside/x264codec/ColourConvert.h"
#include "outside/x264codec/TestSequence.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <vfw.h>

#include <string>
#include <vector>

namespace
{
// Records 20 generated frames through a compressed AVIFile stream, closes everything, then reopens
// the file and reads the raw samples back. The second half sees just what reached the disk: the
// stored format tag, the stream length, and which samples AVIFile marks as key frames.
TEST(X264CodecAvi, CompressedStreamWritesKeyFramesWithParameterSets)
{
    ASSERT_TRUE(InstallX264CodecForTests());
    const int width = 320, height = 240, frames = 20;
    const std::wstring path = testsupport::TempPath(L"x264codec_avi.avi");
    DeleteFileW(path.c_str());

    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIERR_OK, AVIFileOpenW(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr));
    AVISTREAMINFOW info = {};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = 15;
    info.dwSuggestedBufferSize = width * height * 3;
    SetRect(&info.rcFrame, 0, 0, width, height);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIERR_OK, AVIFileCreateStreamW(file, &stream, &info));

    AVICOMPRESSOPTIONS options = {};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = mmioFOURCC('X', '2', '6', '4');
    // With 20 frames this period must give key frames at 0 and 10, a pattern that a codec keeping
    // a longer period of its own would miss.
    options.dwKeyFrameEvery = 10;
    options.dwQuality = 10000;
    options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
    PAVISTREAM compressed = nullptr;
    ASSERT_EQ(AVIERR_OK, AVIMakeCompressedStream(&compressed, stream, &options, nullptr));

    BITMAPINFOHEADER format = X264RgbFormat(width, height, 24);
    // The format handed over is the uncompressed RGB input. It has to be set before the first
    // write, because the compressor needs it to start.
    ASSERT_EQ(AVIERR_OK, AVIStreamSetFormat(compressed, 0, &format, sizeof(format)));
    for (int i = 0; i < frames; ++i) {
        std::vector<uint8_t> bits = X264TestFrame(width, height, 24, i);
        ASSERT_EQ(AVIERR_OK, AVIStreamWrite(compressed, i, 1, bits.data(), LONG(bits.size()), 0, nullptr, nullptr)) << i;
    }
    // The compressed stream goes first, since it sits on top of the plain one, and the file last.
    // The file must be closed before it is opened again for reading below.
    AVIStreamRelease(compressed);
    AVIStreamRelease(stream);
    AVIFileRelease(file);

    // Read the file back: every key frame is an IDR access unit with its
    // parameter sets first, and the key frames follow the recorder's period.
    ASSERT_EQ(AVIERR_OK, AVIFileOpenW(&file, path.c_str(), OF_READ, nullptr));
    ASSERT_EQ(AVIERR_OK, AVIFileGetStream(file, &stream, streamtypeVIDEO, 0));
    BITMAPINFOHEADER stored = {};
    LONG size = sizeof(stored);
    ASSERT_EQ(AVIERR_OK, AVIStreamReadFormat(stream, 0, &stored, &size));
    EXPECT_EQ(mmioFOURCC('H', '2', '6', '4'), stored.biCompression);
    EXPECT_EQ(frames, AVIStreamLength(stream));
    std::vector<int> keys;
    for (int i = 0; i < frames; ++i) {
        // The size of an uncompressed 24-bit frame, 230,400 bytes, leaves ample room for one coded
        // sample.
        std::vector<uint8_t> data(width * height * 3);
        LONG bytes = 0, samples = 0;
        ASSERT_EQ(AVIERR_OK, AVIStreamRead(stream, i, 1, data.data(), LONG(data.size()), &bytes, &samples)) << i;
        bool key = AVIStreamIsKeyFrame(stream, i);
        // Compared as equality, so a delta frame that starts with parameter sets fails just like a
        // key frame without them.
        EXPECT_EQ(key, AnnexB::BeginsWithSps(data.data(), size_t(bytes))) << "frame " << i;
        if (key)
            keys.push_back(i);
    }
    EXPECT_EQ((std::vector<int>{ 0, 10 }), keys);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
    testsupport::DeleteOutput(path);
}
}
