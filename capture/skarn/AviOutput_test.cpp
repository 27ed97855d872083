// The recording's AVI file as the sound thread and the writer thread fill it
// when the microphone's first sound is there before the first picture (a
// writer thread that ran late): the pictures read back as they were drawn
// through Wine's AVIFile and through the host's ffmpeg, and the sound keeps
// every byte in its order. A file that got no picture is not left.
#include "capture/skarn/AviOutput.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/AviFrames.h"
#include "testsupport/AviWalk.h"
#include "testsupport/HostDecoder.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ScratchFolder;

const int kWidth = 64, kHeight = 48, kFps = 10;
const COLORREF kColours[] = { RGB(200, 0, 0), RGB(0, 180, 0), RGB(0, 0, 200), RGB(220, 220, 0), RGB(0, 200, 200),
                              RGB(230, 230, 230) };

struct Case
{
    const char* name;
    DWORD handler;
    int frames;
};

const Case kCases[] = {
    { "uncompressed", mmioFOURCC('D', 'I', 'B', ' '), 6 },
    { "X264", mmioFOURCC('X', '2', '6', '4'), 6 },
    // No picture ever came: no file is left, which no player would open.
    { "X264 without frames", mmioFOURCC('X', '2', '6', '4'), 0 },
};

// Sound bytes that tell their place: 16-bit samples counting from first.
std::string Samples(uint16_t first, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        uint16_t sample = uint16_t(first + i);
        bytes.append(reinterpret_cast<const char*>(&sample), 2);
    }
    return bytes;
}

class SkarnAviOutput : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override { ASSERT_TRUE(InstallX264CodecForTests()); }
};

TEST_P(SkarnAviOutput, SoundBeforeTheFirstPictureLeavesEveryPictureInPlace)
{
    const Case& c = GetParam();
    ScratchFolder folder(L"skarn_avioutput");
    const std::wstring path = folder.File(L"recording.avi");

    skarn::VideoSettings video = {};
    video.frame = X264RgbFormat(kWidth, kHeight, 24);
    video.fps = kFps;
    video.compression.fccType = ICTYPE_VIDEO;
    video.compression.fccHandler = c.handler;
    video.compression.dwKeyFrameEvery = 3;
    video.compression.dwQuality = 8000;
    video.compression.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    skarn::SoundSettings sound = { 2, skarn::SoundFormatOfCodecs(2, 1, 16, 8000) };

    std::string written;
    {
        skarn::CAviOutput output;
        ASSERT_EQ(skarn::CAviOutput::kCreated, output.Create(path.c_str(), video, &sound));
        // Most of a second of sound (the silence for a late device among it)
        // before the writer thread hands over its first picture.
        for (int i = 0; i < 5; ++i) {
            std::string block = Samples(uint16_t(written.size() / 2), 1600);
            ASSERT_TRUE(output.WriteSound(block.data(), LONG(block.size())));
            written += block;
        }
        for (int i = 0; i < c.frames; ++i) {
            std::vector<BYTE> bits = X264SolidPicture(kWidth, kHeight, kColours[i]);
            ASSERT_TRUE(output.WriteFrame(i, bits.data(), LONG(bits.size()))) << "frame " << i;
            std::string block = Samples(uint16_t(written.size() / 2), 800);
            ASSERT_TRUE(output.WriteSound(block.data(), LONG(block.size())));
            written += block;
        }
        EXPECT_EQ(c.frames > 0 ? skarn::CAviOutput::kSaved : skarn::CAviOutput::kNoPicture, output.Close());
    }
    if (c.frames == 0) {
        EXPECT_FALSE(testsupport::FileExists(path));
        return;
    }

    AviFile avi;
    std::string error;
    ASSERT_TRUE(WalkAvi(testsupport::ReadBytes(path), avi, error)) << error;
    ASSERT_EQ(2u, avi.streams.size());
    const AviStream& walkedSound = avi.streams[1];
    std::string heard;
    for (const auto& chunk : walkedSound.chunks)
        heard.append(chunk.begin(), chunk.end());
    EXPECT_TRUE(heard == written) << heard.size() << " sound bytes in the file, " << written.size() << " written";
    EXPECT_EQ(size_t(c.frames), avi.streams[0].NonEmptyChunks());

    // Wine's own reader, which the assembling program copies the recording with.
    AviFrameReader frames(path.c_str());
    ASSERT_TRUE(frames.IsOpen());
    ASSERT_EQ(c.frames, frames.Length());
    for (int i = 0; i < c.frames; ++i) {
        COLORREF pixel = 0;
        ASSERT_TRUE(frames.Pixel(i, kWidth / 2, kHeight / 2, &pixel)) << "frame " << i;
        EXPECT_TRUE(NearColour(kColours[i], pixel)) << "frame " << i << ": " << std::hex << pixel;
    }

    // A player of the host's.
    HostPictures pictures;
    ASSERT_TRUE(DecodeOnHost(path, kWidth, kHeight, pictures)) << pictures.errors;
    ASSERT_EQ(size_t(c.frames), pictures.count);
    for (int i = 0; i < c.frames; ++i) {
        COLORREF pixel = pictures.Pixel(size_t(i), kWidth / 2, kHeight / 2);
        EXPECT_TRUE(NearColour(kColours[i], pixel)) << "frame " << i << ": " << std::hex << pixel;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, SkarnAviOutput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
