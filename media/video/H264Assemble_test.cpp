// Handing a segment to Reelsmith for real: the WAV duration read back, the
// exact command line Reelsmith receives (read from its log) for an uncut
// recording and for a numbered segment, segments that start nothing, and an
// output disk too small for the joined file, which Reelsmith then joins.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/FilePlacement.h"
#include "media/video/H264Assemble.h"
#include "outside/x264codec/H264Encoder.h"

#include "testsupport/Descendants.h"
#include "testsupport/MessagePump.h"
#include "testsupport/SmallVolume.h"
#include "testsupport/TestFolders.h"

namespace {

std::wstring ExeFolder()
{
    return testsupport::TestFolder() + L"\\";
}

std::string Narrow(const std::wstring& text)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// A PCM WAV whose data chunk states dataSize bytes and holds dataHeld; the
// RIFF chunk states the file's true length.
void WriteWav(const std::wstring& path, uint32_t dataHeld, uint32_t bytesPerSecond, uint32_t dataSize)
{
    std::vector<uint8_t> file;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { file.push_back(uint8_t(v)); file.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { file.insert(file.end(), t, t + 4); };
    tag("RIFF"); put32(4 + 8 + 18 + 8 + dataHeld); tag("WAVE");
    tag("fmt "); put32(18); put16(1); put16(1); put32(bytesPerSecond / 2); put32(bytesPerSecond); put16(2); put16(16);
    put16(0);
    tag("data"); put32(dataSize);
    file.resize(file.size() + dataHeld);
    std::ofstream(Narrow(path), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
}

// A raw H.264 recording of frames pictures as the camera gives it: 320x240
// at 30 a second, a key frame every second, bars that move.
bool WriteRawH264(const std::wstring& path, int frames)
{
    const int width = 320, height = 240;
    CH264Encoder encoder;
    CH264EncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.bitRate = CH264Encoder::DefaultBitRate(width, height, settings.frameRate);
    if (!encoder.Open(settings))
        return false;
    std::vector<uint8_t> y(size_t(width * height)), u(size_t(width * height / 4), 128), v(u.size(), 100);
    std::vector<uint8_t> unit, stream;
    for (int frame = 0; frame < frames; ++frame) {
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                y[size_t(row * width + x)] = uint8_t(((x + frame * 3) / 20 % 2) * 160 + row / 4);
        CConstPlanes picture = {y.data(), u.data(), v.data(), width, width / 2};
        bool isIdr = false;
        if (!encoder.Encode(picture, frame % 30 == 0, unit, isIdr))
            return false;
        stream.insert(stream.end(), unit.begin(), unit.end());
    }
    std::ofstream(Narrow(path), std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    return testsupport::FileExists(path);
}

std::string WaitForLog(const std::wstring& path)
{
    // Reelsmith runs detached; wait for its line without asserting a time.
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(Narrow(path), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find('\n') != std::string::npos)
            return text;
        ::Sleep(10);
    }
    return std::string();
}

class H264Assemble : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = ExeFolder() + L"h264assemble";
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        m_log = m_folder + L"\\reelsmith.log";
        ::DeleteFileW(m_log.c_str());
        ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", m_log.c_str());
        // The stand-in in the test programs' "files" folder records the line.
        m_job.programFolder = ExeFolder();
        m_job.videoPath = m_folder + L"\\video.avi";
        m_job.outputPath = m_folder + L"\\talk.avi";
        m_job.english = true;
        m_job.cameraRate = 30;
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
        ::DeleteFileW(m_log.c_str());
    }
    std::wstring m_folder;
    std::wstring m_log;
    H264AssembleJob m_job;
};

// The duration counts the bytes the data chunk states or the bytes the file
// holds, whichever is fewer: a recording cut short by a crash states more.
TEST_F(H264Assemble, WavSeconds)
{
    struct Case {
        const char* what;
        uint32_t held;
        uint32_t stated;
        double seconds;
    } cases[] = {
        {"closed file", 96000, 96000, 2.0},
        {"size never written", 96000, 0xFFFFFFFFu, 2.0},
        {"file cut short", 48000, 96000, 1.0},
        {"bytes after the stated size", 96000, 48000, 1.0},
        {"no samples", 0, 0xFFFFFFFFu, 0.0},
    };
    std::wstring wav = m_folder + L"\\d.wav";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWav(wav, c.held, 48000, c.stated);
        double seconds = -1;
        ASSERT_TRUE(GetWavSeconds(wav.c_str(), seconds));
        EXPECT_DOUBLE_EQ(c.seconds, seconds);
    }
    double seconds = 0;
    std::wstring other = m_folder + L"\\not.wav";
    std::ofstream(Narrow(other), std::ios::binary) << "not a wave file at all";
    EXPECT_FALSE(GetWavSeconds(other.c_str(), seconds));
    EXPECT_FALSE(GetWavSeconds((m_folder + L"\\missing.wav").c_str(), seconds));
}

TEST_F(H264Assemble, ReelsmithReceivesTheExactCommandLine)
{
    struct Case {
        const char* what;
        int number;
        std::wstring video;
        std::wstring output;
    } cases[] = {
        {"uncut recording", 0, m_folder + L"\\video.avi", m_folder + L"\\talk.avi"},
        {"second segment", 2, m_folder + L"\\video_2.avi", m_folder + L"\\talk\\talk_2.avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(m_log.c_str());
        H264RecordSegment segment;
        segment.number = c.number;
        segment.durationMs = 2000;  // the WAV's 1 s is no measure
        segment.frames = 60;
        segment.h264Path = m_folder + L"\\RecordTemp.H264";
        segment.wavPath = m_folder + L"\\RecordTemp.wav";
        WriteWav(segment.wavPath, 48000, 48000, 48000);
        ASSERT_EQ(H264_ASSEMBLE_STARTED, CallReelsmith(m_job, segment));
        std::wstring expected = c.video + L"|" + segment.wavPath + L"|" + c.output + L"|0|\"" + m_job.programFolder
            + L"files\\avc2avi.exe\" -f 30.000000 -i \"" + segment.h264Path + L"\" -o \"" + c.video + L"\"|1|\r\n";
        EXPECT_EQ(Narrow(expected), WaitForLog(m_log));
    }
    DWORD attributes = ::GetFileAttributesW((m_folder + L"\\talk").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(H264Assemble, NothingRecordedStartsNothing)
{
    struct Case {
        const char* what;
        uint32_t durationMs;
        int frames;
    } cases[] = {
        {"no duration", 0, 10},
        {"no frame", 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        H264RecordSegment segment{0, c.durationMs, c.frames, m_folder + L"\\x.H264", m_folder + L"\\missing.wav"};
        EXPECT_EQ(H264_ASSEMBLE_NOTHING, CallReelsmith(m_job, segment));
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(m_log.c_str()));
}

// An output on a volume with less room than the segment's files take: the
// joined file could not be put there, so nothing is started and the files
// stay for the caller to name.
TEST_F(H264Assemble, AnOutputDiskWithoutRoomStartsNothing)
{
    for (const FullDiskCase& c : kFullDiskCases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder folder(L"h264assemble-full");
        SmallVolume volume(folder, 64, c.fullAtStart);
        ASSERT_TRUE(volume.ready) << volume.failure;
        m_job.outputPath = volume.File(L"talk.avi");
        H264RecordSegment segment{0, 2000, 60, m_folder + L"\\RecordTemp.H264", m_folder + L"\\RecordTemp.wav"};
        WriteWav(segment.wavPath, 96000, 48000, 96000);  // more than the volume holds
        std::ofstream(Narrow(segment.h264Path), std::ios::binary) << std::string(1000, 'h');
        EXPECT_EQ(H264_ASSEMBLE_NO_ROOM, CallReelsmith(m_job, segment));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(m_log.c_str()));
        EXPECT_TRUE(testsupport::FileExists(segment.h264Path));
        EXPECT_TRUE(testsupport::FileExists(segment.wavPath));
        EXPECT_FALSE(testsupport::FileExists(m_job.outputPath));
    }
}

// An output volume with room for the segment's files but not for the file
// joined from them, which adds headers, a header and an index entry for each
// picture and sound chunk: nothing is started and the files stay. Joined for
// real on a roomy disk, the segment shows that the joined file would not
// have fitted.
TEST_F(H264Assemble, AnOutputDiskWithRoomForTheFilesButNotTheJoinedFileStartsNothing)
{
    const int frames = 600;
    H264RecordSegment segment{0, 20000, frames, m_folder + L"\\RecordTemp.H264", m_folder + L"\\RecordTemp.wav"};
    ASSERT_TRUE(WriteRawH264(segment.h264Path, frames));
    WriteWav(segment.wavPath, 960000, 48000, 960000);
    const uint64_t files = FileBytes(segment.h264Path.c_str()) + FileBytes(segment.wavPath.c_str());
    const uint64_t room = (files + 4095) / 4096 * 4096;  // the volume's pages
    testsupport::ScratchFolder folder(L"h264assemble-room");
    SmallVolume volume(folder, 8192);
    ASSERT_TRUE(volume.mounted) << volume.failure;
    ASSERT_TRUE(volume.LeaveRoom(room)) << volume.FreeBytes();
    m_job.outputPath = volume.File(L"talk.avi");
    EXPECT_EQ(H264_ASSEMBLE_NO_ROOM, CallReelsmith(m_job, segment));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(m_log.c_str()));
    EXPECT_FALSE(testsupport::FileExists(m_job.outputPath));

    // Reelsmith itself, through the stand-in, converts and joins the files.
    ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
    m_job.outputPath = m_folder + L"\\joined.avi";
    ::DeleteFileW(m_job.outputPath.c_str());
    testsupport::Descendants started;
    ASSERT_EQ(H264_ASSEMBLE_STARTED, CallReelsmith(m_job, segment));
    const bool joined = testsupport::PumpUntil(
        [&] {
            started.Look();
            return testsupport::FileExists(m_job.outputPath) && !testsupport::FileExists(segment.wavPath);
        },
        120000);
    EXPECT_EQ(0, started.EndAfter(joined ? 30000 : 0)) << "still running: " << started.Ended();
    ASSERT_TRUE(joined);
    EXPECT_GT(FileBytes(m_job.outputPath.c_str()), room) << files << " bytes of files";
    ::DeleteFileW(m_job.outputPath.c_str());
}

// A program folder without Reelsmith: the segment stays unassembled, and the
// caller hears so.
TEST_F(H264Assemble, ReelsmithThatCannotStartIsAFailure)
{
    m_job.programFolder = m_folder + L"\\nowhere\\";
    H264RecordSegment segment{0, 2000, 60, m_folder + L"\\x.H264", m_folder + L"\\x.wav"};
    EXPECT_EQ(H264_ASSEMBLE_FAILED, CallReelsmith(m_job, segment));
}

}  // namespace
