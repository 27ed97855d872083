// Recording the H.264 camera through the library's exports: the camera's
// transport stream goes through VxMpeg2TS into the raw H.264 file, the
// microphone into the WAV beside it, and each closed segment is handed to
// Reelsmith (the stand-in writes the command line it got to its log).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "classlib/String.h"
#include "classlib/window/MessageBox.h"
#include "media/video/H264Assemble.h"
#include "media/video/H264CameraTestSupport.h"
#include "media/video/H264Graph.h"
#include "media/video/RuvoVideo.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/SmallVolume.h"
#include "testsupport/TestFolders.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return CStringW(text).ToCodePage(CP_UTF8).Str();
}

std::wstring Wide(const std::string& text)
{
    return CStringA(text).ToWide(CP_UTF8).Str();
}

std::wstring TestsFolder()
{
    return testsupport::TestFolder() + L"\\";
}

std::vector<unsigned char> ReadFile(const std::wstring& path)
{
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Calls each with the entries of a folder but "." and "..".
void ForEachEntry(const std::wstring& folder, const std::function<void(const WIN32_FIND_DATAW&)>& each)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            each(found);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The recordings' own folders, which hold their temporary files; only
// folders with files in them survive the next start.
std::vector<std::wstring> Subfolders(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            names.push_back(found.cFileName);
    });
    std::sort(names.begin(), names.end());
    return names;
}

// The files below a folder, in its subfolders too.
std::vector<std::wstring> FilesBelow(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        const std::wstring path = folder + L"\\" + found.cFileName;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(path);
        for (const std::wstring& below : FilesBelow(path))
            files.push_back(below);
    });
    return files;
}

// Access units in a raw H.264 file: the camera codes each picture as one
// slice, so the slices count the frames.
int CountFrames(const std::vector<unsigned char>& data)
{
    int frames = 0;
    for (size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            int type = data[i + 3] & 0x1F;
            frames += type == 1 || type == 5;
            i += 2;
        }
    }
    return frames;
}

using testsupport::RecordBox;
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

// One Reelsmith start, split at its '|' fields.
struct Assembly
{
    std::wstring line;
    std::wstring video, wav, output, mode, pre, language;
    std::wstring rate, h264;
};

class H264Record : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartTestH264Camera();
        SetMessageBoxHandler(RecordBox);
    }
    static void TearDownTestSuite()
    {
        SetMessageBoxHandler(nullptr);
        EndTestH264Camera();
    }

    void SetUp() override
    {
        m_folder = TestsFolder() + L"h264record";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_log = m_folder + L"\\reelsmith.log";
        DeleteFileW(m_log.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", m_log.c_str());
        m_records = m_folder + L"\\records";
        g_h264.SetRecordFolder(m_records);
        g_h264.SetSegmentMs(20 * 60 * 1000);
        g_boxes.clear();
        m_video = m_folder + L"\\video.avi";
        m_output = m_folder + L"\\talk.avi";
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
    }

    // Reelsmith runs detached: waits for count lines, without asserting a time.
    std::vector<Assembly> Assemblies(size_t count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 3000; ++i) {
            lines.clear();
            std::ifstream in(Narrow(m_log), std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                lines.push_back(line);
            }
            if (lines.size() >= count)
                break;
            Sleep(10);
        }
        std::vector<Assembly> out;
        for (const std::string& text : lines) {
            Assembly a;
            a.line = Wide(text);
            std::vector<std::wstring> fields;
            size_t at = 0;
            for (size_t bar; (bar = a.line.find(L'|', at)) != std::wstring::npos; at = bar + 1)
                fields.push_back(a.line.substr(at, bar - at));
            if (fields.size() == 6) {
                a.video = fields[0], a.wav = fields[1], a.output = fields[2];
                a.mode = fields[3], a.pre = fields[4], a.language = fields[5];
                std::wsmatch m;
                if (std::regex_search(a.pre, m, std::wregex(L"-f ([0-9]+\\.[0-9]{6}) -i \"([^\"]*)\""))) {
                    a.rate = m[1];
                    a.h264 = m[2];
                }
            }
            out.push_back(a);
        }
        return out;
    }

    // The exact line for one segment, with the rate the library measured.
    std::wstring Expected(const Assembly& a, const std::wstring& video, const std::wstring& output)
    {
        return video + L"|" + a.wav + L"|" + output + L"|0|\"" + TestsFolder() + L"files\\avc2avi.exe\" -f " + a.rate
            + L" -i \"" + a.h264 + L"\" -o \"" + video + L"\"|1|";
    }

    // The frame rate handed to the converter is the frames over the
    // recording's own time, which the WAV beside them lasts too.
    static void ExpectRate(const Assembly& a, double wavSeconds)
    {
        int frames = CountFrames(ReadFile(a.h264));
        ASSERT_GT(frames, 0);
        double rate = _wtof(a.rate.c_str());
        // Within a twentieth, or a frame and a half's time for a segment so
        // short that a frame is more than that: N frames span N - 1 of the
        // camera's intervals, and the camera's jitter comes on top.
        EXPECT_NEAR(frames / wavSeconds, rate, std::max(rate / 20, 1.5 * rate / frames))
            << frames << " frames, " << wavSeconds << " s";
        EXPECT_LE(rate, 30.0) << "faster than the camera";
    }

    static void ExpectStartsWithParameterSet(const std::wstring& path)
    {
        std::vector<unsigned char> data = ReadFile(path);
        ASSERT_GT(data.size(), 5u) << Narrow(path);
        const unsigned char start[] = {0, 0, 0, 1, 0x67};
        EXPECT_TRUE(std::equal(start, start + 5, data.begin())) << Narrow(path) << " starts with a sequence parameter set";
    }

    std::wstring m_folder, m_log, m_records, m_video, m_output;
};

TEST_F(H264Record, ShortRecordingIsAssembledOnceFromItsTemporaryFiles)
{
    DWORD begin = GetTickCount();
    // Device numbers above 100 (the wave mapper's -1 among them) record from device 0.
    ASSERT_EQ(1, RuvoVideo_StartRecordH264(&m_video[0], &m_output[0], const_cast<wchar_t*>(L"mic"), 101));
    EXPECT_TRUE(g_h264.IsRunning());
    Sleep(4000);
    RuvoVideo_StopRecordH264(const_cast<wchar_t*>(L"ignored"));
    double elapsed = (GetTickCount() - begin) / 1000.0;
    EXPECT_FALSE(g_h264.Exists()) << "neither sending nor recording: the graph is released";

    std::vector<Assembly> assemblies = Assemblies(1);
    ASSERT_EQ(1u, assemblies.size());
    const Assembly& a = assemblies[0];
    ASSERT_FALSE(a.rate.empty()) << Narrow(a.line);
    EXPECT_EQ(Expected(a, m_video, m_output), a.line);
    EXPECT_EQ(L"\\RecordTemp.H264", a.h264.substr(a.h264.size() - 16));
    EXPECT_EQ(L"\\RecordTemp.wav", a.wav.substr(a.wav.size() - 15));
    EXPECT_EQ(0, a.h264.compare(0, m_records.size() + 1, m_records + L"\\")) << "kept in the record folder";
    ExpectStartsWithParameterSet(a.h264);

    // The test's sound sources start up to about two seconds late; silence
    // stands for that time, so the WAV lasts as long as the recording.
    double seconds = 0;
    ASSERT_TRUE(GetWavSeconds(a.wav.c_str(), seconds));
    EXPECT_GE(seconds, 4.0 - 0.1);
    EXPECT_LE(seconds, elapsed + 0.1);
    ExpectRate(a, seconds);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(H264Record, SegmentChangeKeepsBothSegments)
{
    g_h264.SetSegmentMs(2500);
    ASSERT_EQ(1, RuvoVideo_StartRecordH264(&m_video[0], &m_output[0], nullptr, 0));
    // The cut waits for the first key frame after 2.5 s; the camera sends one every 2 s.
    std::vector<Assembly> assemblies = Assemblies(1);
    RuvoVideo_StopRecordH264(nullptr);
    assemblies = Assemblies(2);
    ASSERT_GE(assemblies.size(), 2u);

    std::wstring name = L"talk";
    std::vector<std::wstring> h264Files;
    for (size_t i = 0; i < assemblies.size(); ++i) {
        const Assembly& a = assemblies[i];
        std::wstring n = std::to_wstring(i + 1);
        SCOPED_TRACE(Narrow(a.line));
        ASSERT_FALSE(a.rate.empty());
        EXPECT_EQ(Expected(a, m_folder + L"\\video_" + n + L".avi", m_folder + L"\\talk\\talk_" + n + L".avi"), a.line);
        bool last = i + 1 == assemblies.size();
        // Closed segments are moved to numbered names; the last keeps the temporary one.
        EXPECT_EQ(last ? L"\\RecordTemp.H264" : L"\\RecordTemp" + n + L".H264",
                  a.h264.substr(a.h264.find_last_of(L'\\')));
        EXPECT_EQ(last ? L"\\RecordTemp.wav" : L"\\RecordTemp" + n + L".wav", a.wav.substr(a.wav.find_last_of(L'\\')));
        ExpectStartsWithParameterSet(a.h264);
        double seconds = 0;
        EXPECT_TRUE(GetWavSeconds(a.wav.c_str(), seconds));
        if (seconds > 0)
            ExpectRate(a, seconds);
        h264Files.push_back(a.h264);
    }
    std::sort(h264Files.begin(), h264Files.end());
    EXPECT_TRUE(std::adjacent_find(h264Files.begin(), h264Files.end()) == h264Files.end());
    DWORD attributes = GetFileAttributesW((m_folder + L"\\talk").c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(H264Record, EachRecordingKeepsItsOwnTemporaryFiles)
{
    // The second recording starts while Reelsmith may still be converting
    // the first one's files (the stand-in leaves them in place).
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(1, RuvoVideo_StartRecordH264(&m_video[0], &m_output[0], nullptr, 0));
        Sleep(1000);
        RuvoVideo_StopRecordH264(nullptr);
    }
    std::vector<Assembly> assemblies = Assemblies(2);
    ASSERT_EQ(2u, assemblies.size());
    EXPECT_NE(assemblies[0].h264, assemblies[1].h264);
    EXPECT_NE(assemblies[0].wav, assemblies[1].wav);
    ExpectStartsWithParameterSet(assemblies[0].h264);
    ExpectStartsWithParameterSet(assemblies[1].h264);
}

// A record folder on a disk that is full from the start, or that the
// recording fills (its sound alone takes 48 KB a second): the stop says the
// recording could not be written (3), nothing is handed to Reelsmith, and
// no cut file is left in the record folder.
TEST_F(H264Record, FullDiskFailsTheRecording)
{
    for (const FullDiskCase& c : kFullDiskCases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchFolder folder(L"h264_full");
        SmallVolume volume(folder, 64, c.fullAtStart);
        ASSERT_TRUE(volume.ready) << volume.failure;
        const std::wstring records = volume.File(L"records");
        g_h264.SetRecordFolder(records);
        ASSERT_EQ(1, RuvoVideo_StartRecordH264(&m_video[0], &m_output[0], nullptr, 0));
        Sleep(3000);
        EXPECT_EQ(3, RuvoVideo_StopRecordH264(nullptr));
        EXPECT_FALSE(testsupport::FileExists(m_log)) << "handed to Reelsmith";
        for (const std::wstring& left : FilesBelow(records))
            ADD_FAILURE() << "left in the record folder: " << Narrow(left);
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST_F(H264Record, SendingAndRecordingShareTheGraph)
{
    ASSERT_EQ(1, RuvoVideo_StartCaptureH264());
    EXPECT_TRUE(g_h264.IsRunning());
    ASSERT_EQ(1, RuvoVideo_StartRecordH264(&m_video[0], &m_output[0], nullptr, 0));
    Sleep(1000);
    RuvoVideo_StopCaptureH264();
    EXPECT_TRUE(g_h264.IsRunning()) << "the recording keeps the graph running";
    Sleep(2000);
    RuvoVideo_StopRecordH264(nullptr);
    EXPECT_FALSE(g_h264.Exists());
    std::vector<Assembly> assemblies = Assemblies(1);
    ASSERT_EQ(1u, assemblies.size());
    // About 90 frames at 30 a second; a graph stopped with the sending would leave about 30.
    EXPECT_GT(CountFrames(ReadFile(assemblies[0].h264)), 50);
}

TEST_F(H264Record, LateCameraGetsOneMoreStart)
{
    // The camera's first sample leaves 2.5 s after every start.
    ASSERT_EQ(0, RegisterTestCameras(L"qel", L"[qel]\r\nKnobs=late\r\n"));
    EXPECT_EQ(1, RuvoVideo_StartCaptureH264());
    EXPECT_TRUE(g_h264.IsRunning());
    RuvoVideo_StopCaptureH264();
    ASSERT_EQ(0, RegisterTestCameras(L"qel"));
    EXPECT_FALSE(g_h264.Exists());
}

TEST_F(H264Record, FailuresShowTheirMessageAndLeaveNothingRunning)
{
    // Without the transport stream filter no graph can be built.
    ASSERT_EQ(0, testsupport::RunRegsvr32(TransportStreamFilterPath(), true));
    EXPECT_EQ(0, RuvoVideo_StartRecordH264(&m_video[0], &m_output[0], nullptr, 0));
    ASSERT_EQ(0, testsupport::RunRegsvr32(TransportStreamFilterPath(), false));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"There is a problem with the Mpeg2TS filter.", g_boxes[0].text);
    EXPECT_EQ(L"Qel Vistelle", g_boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), g_boxes[0].type);
    EXPECT_FALSE(g_h264.Exists());

    // A camera that never sends a key frame: the start gives up after 10 s.
    g_boxes.clear();
    std::vector<std::wstring> before = Subfolders(m_records);
    ASSERT_EQ(0, RegisterTestCameras(L"qel", L"[qel]\r\nKnobs=noidr\r\n"));
    EXPECT_EQ(0, RuvoVideo_StartRecordH264(&m_video[0], &m_output[0], nullptr, 0));
    ASSERT_EQ(0, RegisterTestCameras(L"qel"));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"Image data does not com out.Reconnect the vistelle and then try again", g_boxes[0].text);
    EXPECT_EQ(L"Qel Vistelle", g_boxes[0].caption);
    EXPECT_FALSE(g_h264.Exists());
    EXPECT_FALSE(g_h264.IsRecording());
    Sleep(1500);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_log.c_str())) << "nothing was started";
    // No temporary file or folder stays behind.
    EXPECT_EQ(before, Subfolders(m_records));
}

}  // namespace
