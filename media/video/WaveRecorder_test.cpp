#include "media/video/WaveRecorder.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

uint32_t U32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

uint16_t U16(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

Bytes ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The file as a reader that walks the chunks sees it, independent of the
// multimedia file functions that wrote it.
struct Wave
{
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bitsPerSample = 0, cbSize = 0xFFFF;
    uint32_t samplesPerSec = 0, avgBytesPerSec = 0, fmtSize = 0;
    uint32_t dataSize = 0;
    size_t dataOffset = 0;
};

::testing::AssertionResult ReadWave(const std::wstring& path, Wave& wave)
{
    Bytes b = ReadFile(path);
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0)
        return ::testing::AssertionFailure() << "no RIFF WAVE header in " << b.size() << " bytes";
    if (U32(b, 4) != b.size() - 8)
        return ::testing::AssertionFailure() << "RIFF size " << U32(b, 4) << " for a file of " << b.size();
    size_t at = 12;
    bool haveFormat = false, haveData = false;
    while (at + 8 <= b.size()) {
        uint32_t size = U32(b, at + 4);
        if (at + 8 + size > b.size())
            return ::testing::AssertionFailure() << "chunk at " << at << " passes the end";
        if (memcmp(b.data() + at, "fmt ", 4) == 0) {
            wave.fmtSize = size;
            if (size < 18)
                return ::testing::AssertionFailure() << "fmt chunk of " << size << " bytes";
            wave.formatTag = U16(b, at + 8);
            wave.channels = U16(b, at + 10);
            wave.samplesPerSec = U32(b, at + 12);
            wave.avgBytesPerSec = U32(b, at + 16);
            wave.blockAlign = U16(b, at + 20);
            wave.bitsPerSample = U16(b, at + 22);
            wave.cbSize = U16(b, at + 24);
            haveFormat = true;
        } else if (memcmp(b.data() + at, "data", 4) == 0) {
            wave.dataSize = size;
            wave.dataOffset = at + 8;
            haveData = true;
        }
        at += 8 + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        return ::testing::AssertionFailure() << "fmt or data chunk missing";
    return ::testing::AssertionSuccess();
}

class WaveRecorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(::waveInGetNumDevs(), 0u) << "the test environment provides wave-in devices (PulseAudio)";
        m_path = testsupport::TempPath(L"WaveRecorderTest.wav");
        ::DeleteFileW(m_path.c_str());
    }
    void TearDown() override { testsupport::DeleteOutput(m_path); }

    // The recording ran at least from the start's return to the stop's call
    // and at most from the start's call to the stop's return: the recorder's
    // clock starts and ends somewhere inside them, which a loaded machine
    // may take a while over.
    struct Span
    {
        DWORD least, most;
    };
    // Records for about the given time.
    Span Record(DWORD milliseconds, UINT device = 0, BOOL* stopped = nullptr)
    {
        const ULONGLONG starting = ::GetTickCount64();
        m_recorder.Start(device, m_path.c_str());
        const ULONGLONG started = ::GetTickCount64();
        if (milliseconds > 0)
            ::Sleep(milliseconds);
        const ULONGLONG stopping = ::GetTickCount64();
        const BOOL result = m_recorder.Stop();
        if (stopped != nullptr)
            *stopped = result;
        return Span{DWORD(stopping - started), DWORD(::GetTickCount64() - starting)};
    }
    // As long as the recording: silence stands for the time the test's sound
    // sources deliver nothing (their first data comes up to about two
    // seconds late).
    static void ExpectLength(const Wave& wave, Span span)
    {
        EXPECT_GE(wave.dataSize, (span.least - 100) * 48u);
        EXPECT_LE(wave.dataSize, span.most * 48u);
    }

    WaveFileRecorder m_recorder;
    std::wstring m_path;
};

TEST_F(WaveRecorder, WritesPcmStereo12kHzWithAnEmptyExtension)
{
    const Span span = Record(6000);
    Wave wave;
    ASSERT_TRUE(ReadWave(m_path, wave));
    EXPECT_EQ(wave.fmtSize, 18u);
    EXPECT_EQ(wave.formatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.samplesPerSec, 12000u);
    EXPECT_EQ(wave.avgBytesPerSec, 48000u);
    EXPECT_EQ(wave.blockAlign, 4);
    EXPECT_EQ(wave.bitsPerSample, 16);
    // Readers that honour cbSize would otherwise take 18 sample bytes as format.
    EXPECT_EQ(wave.cbSize, 0);
    EXPECT_EQ(wave.dataOffset, 46u);
    EXPECT_EQ(wave.dataSize % 4, 0u);
    ExpectLength(wave, span);
}

TEST_F(WaveRecorder, SecondRunReplacesTheFirstAndStopRightAfterStartLeavesAValidFile)
{
    Record(3000);
    Wave first;
    ASSERT_TRUE(ReadWave(m_path, first));
    ASSERT_GT(first.dataSize, 0u);

    Record(0);
    Wave second;
    ASSERT_TRUE(ReadWave(m_path, second));
    EXPECT_EQ(second.cbSize, 0);
    EXPECT_LT(second.dataSize, first.dataSize);
}

// The file ends at the stop's time, however late the recorder thread sees
// the stop (up to a tenth of a second on a quiet machine, far more on a busy
// one) while the device captures on until the thread resets it.
TEST_F(WaveRecorder, TheFileEndsAtTheStopsTime)
{
    const DWORD start = ::GetTickCount();
    m_recorder.Start(0, m_path.c_str(), start);
    ::Sleep(3500);  // past the device's late start, into its second one-second buffer
    const DWORD stop = ::GetTickCount();
    m_recorder.Stop(stop);
    Wave wave;
    ASSERT_TRUE(ReadWave(m_path, wave));
    EXPECT_LE(wave.dataSize, (stop - start) * 48u);
    EXPECT_GE(wave.dataSize, (stop - start - 100) * 48u);
}

// A segment without a microphone still has its sound track: silence for
// as long as it was recorded.
TEST_F(WaveRecorder, DeviceThatCannotBeOpenedGivesSilenceOfTheRecordingsLength)
{
    {
        std::ofstream out(m_path.c_str(), std::ios::binary);
        out << "an older recording";
    }
    BOOL stopped = TRUE;
    const Span span = Record(1500, 999, &stopped);
    EXPECT_FALSE(stopped) << "no sound from the device";
    Wave wave;
    ASSERT_TRUE(ReadWave(m_path, wave));
    EXPECT_EQ(wave.samplesPerSec, 12000u);
    ExpectLength(wave, span);
    Bytes bytes = ReadFile(m_path);
    EXPECT_TRUE(std::all_of(bytes.begin() + wave.dataOffset, bytes.end(), [](unsigned char b) { return b == 0; }));
}

// The device is closed again when the file cannot be made, so the next
// recording opens it.
TEST_F(WaveRecorder, FileThatCannotBeCreatedLeavesTheDeviceFree)
{
    std::wstring missing = m_path + L".missing\\x.wav";
    m_recorder.Start(0, missing.c_str());
    m_recorder.Stop();
    EXPECT_FALSE(Exists(missing));

    Record(1500);
    Wave wave;
    EXPECT_TRUE(ReadWave(m_path, wave));
}

TEST_F(WaveRecorder, StopWithoutAStartReturns)
{
    m_recorder.Stop();
    m_recorder.Stop();
    EXPECT_FALSE(Exists(m_path));
}

} // namespace
