// The assembling program: its dialog joining fixture pairs into an AVI file
// (run in the test's process, with its message boxes answered), every failure
// tag, a close during the save, the upload to the file server, and the
// program itself started as the recordings start it.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <vfw.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/String.h"
#include "classlib/Sync.h"
#include "classlib/window/Hook.h"
#include "classlib/window/MessageBox.h"
#include "foundation/JoinedSize.h"
#include "outside/fileclient/FileServer.h"
#include "outside/x264codec/X264TestSupport.h"
#include "reelsmith/AviMerge.h"
#include "reelsmith/ReelsmithDlg.h"
#include "reelsmith/ToolLog.h"
#include "testsupport/AviFrames.h"
#include "testsupport/AviWalk.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/HostDecoder.h"
#include "testsupport/HostProbe.h"
#include "testsupport/ProcessBox.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/RiffBytes.h"
#include "testsupport/SmallVolume.h"
#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScratchFolder;

std::string Narrow(const std::wstring& text)
{
    return CStringW(text).ToCodePage(CP_ACP).Str();
}

std::wstring Wide(const std::string& text)
{
    return CStringA(text).ToWide(CP_ACP).Str();
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

const int kWidth = 64, kHeight = 48, kFps = 10;

// An uncompressed video AVI of frames frames, each of one shade.
void WriteVideo(const std::string& path, int frames)
{
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(S_OK, AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr));
    AVISTREAMINFOA info = {};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    info.dwScale = 1;
    info.dwRate = kFps;
    info.dwSuggestedBufferSize = kWidth * kHeight * 3;
    SetRect(&info.rcFrame, 0, 0, kWidth, kHeight);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(S_OK, AVIFileCreateStreamA(file, &stream, &info));
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(kWidth * kHeight * 3);
    ASSERT_EQ(S_OK, AVIStreamSetFormat(stream, 0, &header, sizeof(header)));
    std::vector<BYTE> bits(header.biSizeImage);
    for (int i = 0; i < frames; ++i) {
        std::fill(bits.begin(), bits.end(), BYTE(i * 7));
        ASSERT_EQ(S_OK, AVIStreamWrite(stream, i, 1, bits.data(), LONG(bits.size()), AVIIF_KEYFRAME, nullptr, nullptr));
    }
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
}

// A picture format: a BITMAPINFOHEADER of the size, depth and code given
// (uncompressed, its pictures' size, as the library writes it).
BITMAPINFOHEADER PictureHeader(LONG width, LONG height, WORD bits, DWORD compression)
{
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = compression;
    if (compression == BI_RGB)
        header.biSizeImage = DWORD((width * bits + 31) / 32 * 4 * std::abs(height));
    return header;
}

// A video AVI of streams picture streams of the format (and the colour table
// given after it), each of the pictures given: the library writes them as
// they are, whatever the format says.
void WriteFrames(const std::string& path, const BITMAPINFOHEADER& format, const std::vector<std::string>& frames,
                 int streams = 1, const std::string& colours = std::string())
{
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(S_OK, AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr));
    // The library takes no stream once one has data.
    std::vector<PAVISTREAM> created;
    for (int n = 0; n < streams; ++n) {
        AVISTREAMINFOA info = {};
        info.fccType = streamtypeVIDEO;
        info.fccHandler = format.biCompression;
        info.dwScale = 1;
        info.dwRate = kFps;
        SetRect(&info.rcFrame, 0, 0, format.biWidth, std::abs(format.biHeight));
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(S_OK, AVIFileCreateStreamA(file, &stream, &info));
        created.push_back(stream);
        std::string header(reinterpret_cast<const char*>(&format), sizeof(format));
        header += colours;
        ASSERT_EQ(S_OK, AVIStreamSetFormat(stream, 0, &header[0], LONG(header.size())));
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        for (PAVISTREAM stream : created) {
            ASSERT_EQ(S_OK, AVIStreamWrite(stream, LONG(i), 1, const_cast<char*>(frames[i].data()),
                                           LONG(frames[i].size()), AVIIF_KEYFRAME, nullptr, nullptr));
        }
    }
    for (PAVISTREAM stream : created)
        AVIStreamRelease(stream);
    AVIFileRelease(file);
    AVIFileExit();
}

// A Video 1 picture of 16 bits: every 4x4 block filled with one colour
// (RGB555, the high bit set, which marks a block of one colour).
std::string Video1Picture(int width, int height, uint16_t rgb555)
{
    const uint16_t fill = uint16_t(0x8000 | rgb555);
    std::string picture;
    for (int block = 0; block < (width / 4) * (height / 4); ++block)
        picture += char(fill & 0xFF), picture += char(fill >> 8);
    return picture;
}

const COLORREF kShades[] = {RGB(200, 0, 0), RGB(0, 180, 0), RGB(0, 0, 200), RGB(220, 220, 0)};

// A screen recording as the capture component leaves it: H.264 through the
// 'X264' codec (a key frame every 5), frame i of kShades[i % 4], with the
// microphone's sound in a second stream written after each picture.
void WriteH264Recording(const std::string& path, int frames)
{
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(S_OK, AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr));
    AVISTREAMINFOA info = {};
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = kFps;
    SetRect(&info.rcFrame, 0, 0, kWidth, kHeight);
    PAVISTREAM video = nullptr, compressed = nullptr, sound = nullptr;
    ASSERT_EQ(S_OK, AVIFileCreateStreamA(file, &video, &info));
    AVICOMPRESSOPTIONS options = {};
    options.fccType = ICTYPE_VIDEO;
    options.fccHandler = mmioFOURCC('X', '2', '6', '4');
    options.dwKeyFrameEvery = 5;
    options.dwQuality = 8000;
    options.dwFlags = AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
    ASSERT_EQ(S_OK, AVIMakeCompressedStream(&compressed, video, &options, nullptr));
    BITMAPINFOHEADER format = X264RgbFormat(kWidth, kHeight, 24);
    ASSERT_EQ(S_OK, AVIStreamSetFormat(compressed, 0, &format, sizeof(format)));
    AVISTREAMINFOA soundInfo = {};
    soundInfo.fccType = streamtypeAUDIO;
    soundInfo.dwScale = 1;
    soundInfo.dwRate = 8000;
    soundInfo.dwSampleSize = 2;
    ASSERT_EQ(S_OK, AVIFileCreateStreamA(file, &sound, &soundInfo));
    WAVEFORMATEX wave = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    ASSERT_EQ(S_OK, AVIStreamSetFormat(sound, 0, &wave, sizeof(wave)));
    std::vector<BYTE> silence(1600, 0);
    for (int i = 0; i < frames; ++i) {
        std::vector<BYTE> bits = X264SolidPicture(kWidth, kHeight, kShades[i % 4]);
        ASSERT_EQ(S_OK, AVIStreamWrite(compressed, i, 1, bits.data(), LONG(bits.size()), 0, nullptr, nullptr));
        ASSERT_EQ(S_OK, AVIStreamWrite(sound, -1, LONG(silence.size() / 2), silence.data(), LONG(silence.size()),
                                       AVIIF_KEYFRAME, nullptr, nullptr));
    }
    AVIStreamRelease(sound);
    AVIStreamRelease(compressed);
    AVIStreamRelease(video);
    AVIFileRelease(file);
    AVIFileExit();
}

// A sound format as a WAV file states it; the block and the bytes a second
// follow from the rest.
struct WavFormat
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    bool extensible = false;
    uint16_t validBits = 0;  // of the extensible format; 0: the container's
};

// A WAV file of blocks blocks of the format: a tone, or for 8-bit codings any bytes.
std::string WavBytes(const WavFormat& f, uint32_t blocks)
{
    const uint16_t block = uint16_t(f.channels * f.bits / 8);
    std::string format;
    auto put16 = [](std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    put16(format, f.extensible ? 0xFFFE : f.tag);
    put16(format, f.channels);
    PutLE32(format, f.rate);
    PutLE32(format, f.rate * block);
    put16(format, block);
    put16(format, f.bits);
    if (f.extensible) {
        put16(format, 22);
        put16(format, f.validBits != 0 ? f.validBits : f.bits);
        PutLE32(format, 0);
        put16(format, f.tag);
        format += std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
    }
    std::string data;
    for (uint32_t i = 0; i < blocks * f.channels; ++i) {
        const double wave = 0.5 * std::sin(double(i / f.channels) * 0.3);
        if (f.tag == 3) {
            const float sample = float(wave);
            data.append(reinterpret_cast<const char*>(&sample), 4);
        } else if (f.bits == 8) {
            data += char(uint8_t(128 + wave * 100));
        } else {
            const int32_t sample = int32_t(wave * 20000) << (f.bits - 16);
            data.append(reinterpret_cast<const char*>(&sample), f.bits / 8);
        }
    }
    return RiffFile("WAVE", RiffChunk("fmt ", format) + RiffChunk("data", data));
}

// A PCM WAV file: 8 kHz, 16-bit, mono.
void WriteWav(const std::string& path, uint32_t samples)
{
    std::string bytes;
    auto put32 = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&bytes](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes += "RIFF";
    put32(36 + samples * 2);
    bytes += "WAVEfmt ";
    put32(16), put16(1), put16(1), put32(8000), put32(16000), put16(2), put16(16);
    bytes += "data";
    put32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i)
        put16(uint16_t((i * 37) & 0x7FFF));
    ASSERT_TRUE(testsupport::WriteBytes(Wide(path), bytes));
}

using testsupport::RecordBox;
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

// What the dialog added to today's log while it ran.
class LogTail
{
public:
    LogTail()
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        char name[32];
        snprintf(name, sizeof(name), "\\%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
        m_path = ToolLogFolder() + name;
        m_start = ReadBytes(Wide(m_path)).size();
    }
    std::string Added() const { return ReadBytes(Wide(m_path)).substr(m_start); }
    bool Has(const std::string& message) const { return Added().find("] [RuvoReelsmith] " + message + "\r\n") != std::string::npos; }

private:
    std::string m_path;
    size_t m_start;
};

// Timer procedures that watch the dialog from its own thread.
HWND DialogWindow()
{
    return FindWindowW(nullptr, L"Reelsmith");
}

int ProgressOf(HWND dialog)
{
    HWND bar = dialog != nullptr ? GetDlgItem(dialog, 1001) : nullptr;
    return bar != nullptr ? int(SendMessageW(bar, PBM_GETPOS, 0, 0)) : -1;
}

// Closes the dialog once its worker has begun (its first progress shows),
// telling the gate's thread first.
bool g_closed = false;
HWND g_closedDialog = nullptr;
HANDLE g_closeSent = nullptr;
void CALLBACK CloseOnceWorking(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = DialogWindow();
    if (!g_closed && ProgressOf(dialog) >= 1) {
        g_closed = true;
        g_closedDialog = dialog;
        SetEvent(g_closeSent);
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    }
}

bool g_sawOpenAfterJoin = false;
const std::string* g_output = nullptr;
void CALLBACK WatchJoinedWhileOpen(HWND, UINT, UINT_PTR, DWORD)
{
    if (GetFileAttributesA(g_output->c_str()) != INVALID_FILE_ATTRIBUTES && DialogWindow() != nullptr)
        g_sawOpenAfterJoin = true;
}

// The highest position the upload sets on the dialog's progress bar, seen
// as it is sent (a poll may miss a fast upload on a busy machine).
int g_highestSent = 0;
LRESULT CALLBACK WatchProgressSent(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == PBM_SETPOS && GetDlgCtrlID(call->hwnd) == 1001)
        g_highestSent = std::max(g_highestSent, static_cast<int>(call->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Files in a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// The files of a folder with their bytes, by name.
std::vector<std::pair<std::string, std::string>> ContentsOf(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : FilesIn(folder))
        files.emplace_back(name, ReadBytes(Wide(folder + "\\" + name)));
    return files;
}

class Reelsmith : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        OleInitialize(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        SetMessageBoxHandler(RecordBox);
    }
    static void TearDownTestSuite()
    {
        SetMessageBoxHandler(nullptr);
        OleUninitialize();
    }

    void SetUp() override
    {
        g_boxes.clear();
        // A folder of its own for each case of a table.
        m_folder = Narrow(m_scratch.Path()) + "\\case" + std::to_string(++m_cases);
        CreateDirectoryA(m_folder.c_str(), nullptr);
        m_args.videoPath = m_folder + "\\record_1.avi";
        m_args.audioPath = m_folder + "\\record_1.wav";
        m_args.h264Path = m_folder + "\\record_1.H264";
        m_args.outputPath = m_folder + "\\out.avi";
    }

    // The three inputs: frames of video, samples of sound, a raw H.264 file.
    void WriteInputs(int frames, uint32_t samples)
    {
        WriteVideo(m_args.videoPath, frames);
        WriteWav(m_args.audioPath, samples);
        testsupport::WriteBytes(Wide(m_args.h264Path), std::string("\0\0\0\1\x67", 5));
    }

    // uploadTimeout 0 keeps the dialog's own; joined, when given, tells
    // whether the dialog joined the inputs.
    INT_PTR Run(UINT uploadTimeout = 0, bool* joined = nullptr)
    {
        CReelsmithDlg dialog(m_args);
        if (uploadTimeout != 0)
            dialog.SetUploadTimeout(uploadTimeout);
        const INT_PTR result = dialog.DoModal();
        if (joined != nullptr)
            *joined = dialog.Joined();
        return result;
    }

    // A refusal's box: its tag, and when it says why, that and where the inputs stay.
    std::wstring RefusalText(const wchar_t* refusal, const wchar_t* why) const
    {
        std::wstring text = refusal;
        if (why != nullptr)
            text += L"\r\n" + std::wstring(why) + KeptText();
        return text;
    }
    // The end of a box that says where the inputs stay.
    std::wstring KeptText() const
    {
        return L"\r\nThe recorded files stay where they are:\r\n" + Wide(m_args.videoPath) + L"\r\n" +
               Wide(m_args.audioPath) + L"\r\n" + Wide(m_args.h264Path);
    }

    bool InputsKept() const
    {
        return Exists(m_args.videoPath) && Exists(m_args.audioPath) && Exists(m_args.h264Path);
    }
    bool InputsGone() const
    {
        return !Exists(m_args.videoPath) && !Exists(m_args.audioPath) && !Exists(m_args.h264Path);
    }

    ScratchFolder m_scratch{L"reelsmith"};
    std::string m_folder;
    int m_cases = 0;
    ReelsmithArgs m_args;
};

struct JoinCase
{
    const char* what;
    int frames;
    uint32_t samples;
    bool sound;
};

// Each pair is joined into an AVI that walks cleanly, with the video's frames
// at its rate and the sound's bytes; the inputs go only then (a sound file
// without samples, not joined, stays), and no temporary file stays beside
// them.
TEST_F(Reelsmith, JoinsEachPairIntoOneAvi)
{
    const JoinCase cases[] = {
        {"video and sound", 25, 20000, true},
        {"a WAV without samples: the video alone", 12, 0, false},
        {"one frame", 1, 800, true},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteInputs(c.frames, c.samples);
        testsupport::WriteBytes(Wide(m_args.outputPath), "an earlier recording");
        LogTail log;
        EXPECT_EQ(IDOK, Run());
        EXPECT_TRUE(g_boxes.empty());

        AviFile avi;
        std::string error;
        ASSERT_TRUE(WalkAvi(ReadBytes(Wide(m_args.outputPath)), avi, error)) << error;
        ASSERT_EQ(c.sound ? 2u : 1u, avi.streams.size());
        const AviStream& video = avi.streams[0];
        EXPECT_EQ("vids", video.type);
        EXPECT_EQ(uint32_t(c.frames), video.length);
        EXPECT_EQ(unsigned(kFps), video.rate / video.scale);
        EXPECT_EQ(size_t(c.frames), video.NonEmptyChunks());
        EXPECT_EQ(kWidth, video.width);
        if (c.sound) {
            const AviStream& sound = avi.streams[1];
            EXPECT_EQ("auds", sound.type);
            EXPECT_EQ(1, sound.formatTag);
            EXPECT_EQ(8000u, sound.samplesPerSec);
            EXPECT_EQ(uint64_t(c.samples) * 2, sound.dataBytes);
        }
        // A sound file that was not joined stays.
        EXPECT_FALSE(Exists(m_args.videoPath));
        EXPECT_FALSE(Exists(m_args.h264Path));
        EXPECT_EQ(!c.sound, Exists(m_args.audioPath));
        std::vector<std::string> files = FilesIn(m_folder);
        std::sort(files.begin(), files.end());
        const std::vector<std::string> left =
            c.sound ? std::vector<std::string>{"out.avi"} : std::vector<std::string>{"out.avi", "record_1.wav"};
        EXPECT_EQ(left, files);
        EXPECT_TRUE(log.Has("Name : " + m_args.outputPath));
        EXPECT_TRUE(log.Has("Port : 0"));
    }
}

// A screen recording in H.264 joined with its WAV: every picture is the one
// recorded, read back through AVIFile and the codec in order and seeking, and
// by the host's ffmpeg, which finds as many pictures as were recorded.
TEST_F(Reelsmith, AJoinedH264RecordingShowsEveryPictureInOtherPlayers)
{
    ASSERT_TRUE(InstallX264CodecForTests());
    const int frames = 12;
    WriteH264Recording(m_args.videoPath, frames);
    WriteWav(m_args.audioPath, 9600);
    testsupport::WriteBytes(Wide(m_args.h264Path), "raw");
    EXPECT_EQ(IDOK, Run());
    EXPECT_TRUE(g_boxes.empty());
    const std::wstring joined = Wide(m_args.outputPath);

    // Played from the start, then as a player seeks back: each picture needs
    // the key frame before it and no other.
    AviFrameReader reader(joined.c_str());
    ASSERT_TRUE(reader.IsOpen());
    ASSERT_EQ(frames, reader.Length());
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 8, 3, 7, 2, 11};
    for (int i : order) {
        COLORREF pixel = 0;
        ASSERT_TRUE(reader.Pixel(i, kWidth / 2, kHeight / 2, &pixel)) << "frame " << i;
        EXPECT_TRUE(NearColour(kShades[i % 4], pixel)) << "frame " << i << ": " << std::hex << pixel;
    }

    HostPictures pictures;
    ASSERT_TRUE(DecodeOnHost(joined, kWidth, kHeight, pictures)) << pictures.errors;
    ASSERT_EQ(size_t(frames), pictures.count);
    for (int i = 0; i < frames; ++i) {
        COLORREF pixel = pictures.Pixel(size_t(i), kWidth / 2, kHeight / 2);
        EXPECT_TRUE(NearColour(kShades[i % 4], pixel)) << "frame " << i << ": " << std::hex << pixel;
    }
}

// Damage done to a written video file, as a crash leaves a segment.
typedef void (*Damage)(std::string& bytes);

void CutShort(std::string& bytes)
{
    bytes.resize(bytes.size() / 2);
}

// The first index entry's size, which the save grows a buffer to.
void IndexClaims4GB(std::string& bytes)
{
    SetLE32(bytes, bytes.rfind("idx1") + 8 + 12, 0xFFFFFFF0u);
}

// The first picture's chunk claims more than the 'movi' list holds.
void ChunkPastItsList(std::string& bytes)
{
    SetLE32(bytes, bytes.find("movi") + 4 + 4, 0x7FFFFFF0u);
}

// The index is written last: a recording cut short has none.
void NoIndex(std::string& bytes)
{
    bytes.replace(bytes.rfind("idx1"), 4, "JUNK");
}

// The picture stream's header counts more frames than the index holds.
void StreamPastItsIndex(std::string& bytes)
{
    SetLE32(bytes, bytes.find("strh") + 8 + 32, 1000);
}

// The main header counts a stream the file has no stream list for.
void StreamNotThere(std::string& bytes)
{
    bytes.replace(bytes.find("strl"), 4, "strx");
}

struct FailureCase
{
    const char* what;
    int frames;        // -1: no video file
    int samples;       // -1: no WAV file
    bool videoIsWav;   // the video path names a WAV file
    const wchar_t* text;
    const char* log;
    bool namesAudio;
    Damage damage;     // done to the video file
};

// Every failure shows its tag, logs its line and touches nothing: the inputs
// and an earlier output stay, no partial file is left, and with no joined
// file nothing is uploaded: the dialog ends with Cancel. The upload would go
// to a server of this test's own, whose transcript shows any session (the
// daily log does not: every Reelsmith of the machine writes into it).
TEST_F(Reelsmith, EachFailureShowsItsTagAndDeletesNothing)
{
    ScratchFolder serverRoot{L"reelsmith-never"};
    FileServerSettings settings;
    settings.root = serverRoot.Path();
    settings.transcriptPath = serverRoot.File(L"transcript.txt");
    CFileServer server;
    ASSERT_TRUE(server.Start(settings));

    const FailureCase cases[] = {
        {"missing video", -1, 800, false, L"Failed to save (3-1): AVIERR_FILEOPEN", "Failed to make avi file(A) : ",
         false, nullptr},
        {"a video path holding sound", 0, 800, true, L"Failed to save (3-2): AVIERR_NODATA",
         "Failed to make avi file(B) : ", false, nullptr},
        {"missing WAV", 10, -1, false, L"Failed to save (3-4): AVIERR_FILEOPEN", "Failed to make avi file(D) : ",
         true, nullptr},
        {"a video without frames", 0, 800, false, L"Failed to save (3-8)", "Failed to make avi file(I) : ", false,
         nullptr},
        {"nothing in either", 0, 0, false, L"Failed to save (3-8)", "Failed to make avi file(I) : ", false, nullptr},
        // Damaged segments never reach the AVI library, which would hang or crash on them.
        {"a segment cut short", 10, 800, false, L"Failed to save (3-1): AVIERR_BADFORMAT",
         "Failed to make avi file(A) : ", false, CutShort},
        {"an index entry claiming 4 GB", 10, 800, false, L"Failed to save (3-1): AVIERR_BADFORMAT",
         "Failed to make avi file(A) : ", false, IndexClaims4GB},
        {"a chunk past its list", 10, 800, false, L"Failed to save (3-1): AVIERR_BADFORMAT",
         "Failed to make avi file(A) : ", false, ChunkPastItsList},
        {"no index", 10, 800, false, L"Failed to save (3-1): AVIERR_BADFORMAT", "Failed to make avi file(A) : ",
         false, NoIndex},
        {"a picture stream past its index", 10, 800, false, L"Failed to save (3-1): AVIERR_BADFORMAT",
         "Failed to make avi file(A) : ", false, StreamPastItsIndex},
        {"a stream that is not there", 10, 800, false, L"Failed to save (3-1): AVIERR_BADFORMAT",
         "Failed to make avi file(A) : ", false, StreamNotThere},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.videoIsWav) {
            m_args.videoPath = m_folder + "\\record_1v.wav";
            WriteWav(m_args.videoPath, 800);
        } else if (c.frames >= 0) {
            WriteVideo(m_args.videoPath, c.frames);
        }
        if (c.damage != nullptr) {
            std::string bytes = ReadBytes(Wide(m_args.videoPath));
            c.damage(bytes);
            testsupport::WriteBytes(Wide(m_args.videoPath), bytes);
        }
        if (c.samples >= 0)
            WriteWav(m_args.audioPath, uint32_t(c.samples));
        testsupport::WriteBytes(Wide(m_args.h264Path), "raw");
        testsupport::WriteBytes(Wide(m_args.outputPath), "an earlier recording");
        m_args.upload = 1;  // never reached
        m_args.serverAddress = "127.0.0.1";
        m_args.serverPort = server.GetPort();
        std::vector<std::string> before = FilesIn(m_folder);

        LogTail log;
        EXPECT_EQ(IDCANCEL, Run());
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(c.text, g_boxes[0].text);
        EXPECT_EQ(L"Reelsmith", g_boxes[0].caption);
        EXPECT_EQ(UINT(MB_OK | MB_ICONWARNING), g_boxes[0].type);
        EXPECT_TRUE(log.Has(c.log + (c.namesAudio ? m_args.audioPath : m_args.videoPath)));
        EXPECT_EQ(std::string::npos, ReadBytes(settings.transcriptPath).find("session"));
        EXPECT_EQ(before, FilesIn(m_folder));
        EXPECT_TRUE(ReadBytes(Wide(m_args.outputPath)) == "an earlier recording");
        g_boxes.clear();
    }
}

// Damage done to a written WAV file, at the fields of its format (the first chunk).
void SetField16(std::string& bytes, size_t field, uint16_t value)
{
    bytes.replace(20 + field, 2, reinterpret_cast<const char*>(&value), 2);
}
void SetField32(std::string& bytes, size_t field, uint32_t value)
{
    SetLE32(bytes, 20 + field, value);
}
const size_t kTag = 0, kChannels = 2, kRate = 4, kBytesPerSec = 8, kBlockAlign = 12, kBits = 14;

// The picture stream's header: its start, and a sample size (a stream read
// by the byte, or in blocks of 8 bytes, from a flipped bit).
void PicturesFrom1(std::string& bytes)
{
    SetLE32(bytes, bytes.find("strh") + 8 + 28, 1);
}
void PictureSampleSize1(std::string& bytes)
{
    SetLE32(bytes, bytes.find("strh") + 8 + 44, 1);
}
void PictureSampleSize8(std::string& bytes)
{
    SetLE32(bytes, bytes.find("strh") + 8 + 44, 8);
}

// A 3-byte JUNK chunk, and its pad byte, right after the main header.
void OddJunkAfterMainHeader(std::string& bytes)
{
    const size_t hdrl = bytes.find("hdrl") - 8;
    const size_t avih = bytes.find("avih");
    const std::string junk = RiffChunk("JUNK", "abc");
    ASSERT_EQ(12u, junk.size());
    bytes.insert(avih + 8 + GetLE32(bytes, avih + 4), junk);
    SetLE32(bytes, hdrl + 4, GetLE32(bytes, hdrl + 4) + uint32_t(junk.size()));
    SetLE32(bytes, 4, GetLE32(bytes, 4) + uint32_t(junk.size()));
}

// H.264 pictures labelled Motion JPEG in their format.
void H264LabelledMjpg(std::string& bytes)
{
    bytes.replace(bytes.find("strf") + 8 + 16, 4, "MJPG");
}

// H.264 pictures labelled uncompressed (compression 0) of 24 bits.
void H264LabelledUncompressed(std::string& bytes)
{
    bytes.replace(bytes.find("strf") + 8 + 16, 4, std::string(4, '\0'));
}

// A file that goes on past its first form: a second recording after it, the
// 'AVIX' form a writer adds past 1 GB, or a recording of no pictures and
// then another.
void SecondAviForm(std::string& bytes)
{
    bytes += bytes;
}
void AvixForm(std::string& bytes)
{
    bytes += RiffFile("AVIX", RiffList("movi", RiffChunk("00db", std::string(kWidth * kHeight * 3, 'x'))));
}
void EmptyFormAndAnother(std::string& bytes)
{
    ScratchFolder scratch{L"reelsmith-form"};
    const std::string empty = Narrow(scratch.File(L"empty.avi"));
    WriteVideo(empty, 0);
    const std::string good = bytes;
    bytes += ReadBytes(Wide(empty)) + good;
}
// What may stand between the first form and the next: a JUNK chunk, a
// stray byte, or three bytes before a second recording.
void JunkAndAvixForm(std::string& bytes)
{
    bytes += RiffChunk("JUNK", std::string(8, '\0'));
    AvixForm(bytes);
}
void StrayByteAndAvixForm(std::string& bytes)
{
    bytes += "\x01";
    AvixForm(bytes);
}
void ThreeBytesAndSecondForm(std::string& bytes)
{
    bytes = bytes + "abc" + bytes;
}

// The index and the picture stream's header name the first half of the
// pictures the 'movi' list holds.
void IndexNamesHalfThePictures(std::string& bytes)
{
    const size_t idx1 = bytes.rfind("idx1");
    const uint32_t half = GetLE32(bytes, idx1 + 4) / 16 / 2;
    SetLE32(bytes, idx1 + 4, half * 16);
    bytes.resize(idx1 + 8 + half * 16);
    SetLE32(bytes, 4, uint32_t(bytes.size() - 8));
    SetLE32(bytes, bytes.find("avih") + 8 + 16, half);
    SetLE32(bytes, bytes.find("strh") + 8 + 32, half);
}

struct SegmentCase
{
    const char* what;
    WavFormat sound;
    uint32_t blocks;
    std::function<void(std::string&)> damageSound;
    int frames;
    Damage damageVideo;
    const wchar_t* refusal;  // null: joined into a file the host's ffmpeg plays
    bool h264 = false;       // the video recorded in H.264 with its sound, as the screen recording leaves it
    const wchar_t* why = nullptr;  // the line that says why, before the inputs' places
};

const wchar_t kNotOfFormat[] = L"The recorded pictures are not of the size or coding their file names.";
const wchar_t kUndecoded[] = L"This computer has no decoder for the recorded pictures, or its decoder cannot decode them.";
const wchar_t kNotOnePart[] =
    L"The recorded video goes on past its first part or holds two picture streams: it cannot be joined whole.";
const wchar_t kSoundLength[] = L"The sound file's header does not say how long its sound is.";

// Segments as damaged files and other writers leave them: each is refused
// with its message, and its inputs and an earlier output stay; or it is
// joined into a file that the host's ffmpeg plays whole (every picture, the
// sound), and only then are the inputs gone. None crashes the program or
// hangs it (the time each took is printed).
TEST_F(Reelsmith, DamagedSegmentsAreRefusedOrJoinedIntoAPlayableFile)
{
    const wchar_t* sound = L"Failed to save (3-4): AVIERR_BADFORMAT";
    const wchar_t* video = L"Failed to save (3-1): AVIERR_BADFORMAT";
    auto field16 = [](size_t field, uint16_t value) {
        return [=](std::string& b) { SetField16(b, field, value); };
    };
    auto field32 = [](size_t field, uint32_t value) {
        return [=](std::string& b) { SetField32(b, field, value); };
    };
    const std::function<void(std::string&)> none;
    const WavFormat pcm;
    WavFormat stereo;
    stereo.channels = 2, stereo.rate = 44100;
    WavFormat eightBit;
    eightBit.bits = 8, eightBit.rate = 11025;
    WavFormat floats;
    floats.tag = 3, floats.bits = 32, floats.channels = 2, floats.rate = 48000;
    WavFormat aLaw;
    aLaw.tag = 6, aLaw.bits = 8;
    WavFormat muLaw = aLaw;
    muLaw.tag = 7;
    WavFormat extensible;
    extensible.extensible = true, extensible.channels = 2, extensible.rate = 48000, extensible.bits = 24;
    WavFormat eight;
    eight.channels = 8, eight.rate = 48000;
    WavFormat slowest;
    slowest.rate = 100;
    WavFormat fastest;
    fastest.rate = 200000;
    WavFormat valid32Of16;
    valid32Of16.extensible = true, valid32Of16.validBits = 32;

    const SegmentCase cases[] = {
        {"8 kHz PCM, as the recorders write it", pcm, 20000, none, 25, nullptr, nullptr},
        {"44.1 kHz stereo", stereo, 100000, none, 25, nullptr, nullptr},
        {"8-bit", eightBit, 25000, none, 25, nullptr, nullptr},
        {"float", floats, 100000, none, 25, nullptr, nullptr},
        {"A-law", aLaw, 20000, none, 25, nullptr, nullptr},
        {"mu-law", muLaw, 20000, none, 25, nullptr, nullptr},
        {"extensible 24-bit", extensible, 100000, none, 25, nullptr, nullptr},
        {"eight channels", eight, 100000, none, 25, nullptr, nullptr},
        {"100 samples a second", slowest, 250, none, 25, nullptr, nullptr},
        {"200,000 samples a second", fastest, 500000, none, 25, nullptr, nullptr},
        {"a partial block at the end", pcm, 20000,
         [](std::string& b) {
             // One byte more, and its pad: the joined sound ends at the last whole block.
             SetLE32(b, b.find("data") + 4, 40001);
             b += std::string("\x01\0", 2);
             SetLE32(b, 4, uint32_t(b.size() - 8));
         },
         25, nullptr, nullptr},

        {"block align 0", pcm, 20000, field16(kBlockAlign, 0), 25, nullptr, sound},
        {"block align 0 beside a video without frames", pcm, 20000, field16(kBlockAlign, 0), 0, nullptr, sound},
        {"rate 0", pcm, 20000, field32(kRate, 0), 25, nullptr, sound},
        {"rate 0xFFFFFFFF", pcm, 20000, field32(kRate, 0xFFFFFFFFu), 25, nullptr, sound},
        {"rate 1", pcm, 20000, field32(kRate, 1), 25, nullptr, sound},
        {"65,535 channels", pcm, 20000, field16(kChannels, 65535), 25, nullptr, sound},
        {"format tag 0xFFFE without its part", pcm, 20000, field16(kTag, 0xFFFE), 25, nullptr, sound},
        {"format tag 0", pcm, 20000, field16(kTag, 0), 25, nullptr, sound},
        {"format tag 0x1234", pcm, 20000, field16(kTag, 0x1234), 25, nullptr, sound},
        {"PCM labelled IMA ADPCM", pcm, 20000, field16(kTag, 0x11), 25, nullptr, sound},
        {"no bytes a second", pcm, 20000, field32(kBytesPerSec, 0), 25, nullptr, sound},
        {"no bits", pcm, 20000, field16(kBits, 0), 25, nullptr, sound},
        {"cut inside its data", pcm, 20000, [](std::string& b) { b.resize(b.size() / 2); }, 25, nullptr, sound},
        {"a data chunk claiming 2 GB", pcm, 20000,
         [](std::string& b) { SetLE32(b, b.find("data") + 4, 0x7FFFFFF0u); }, 25, nullptr, sound},
        {"no format", pcm, 20000, [](std::string& b) { b.replace(b.find("fmt "), 4, "JUNK"); }, 25, nullptr, sound},
        {"an empty file", pcm, 0, [](std::string& b) { b.clear(); }, 25, nullptr, sound},
        {"a video file in its place", pcm, 0,
         [](std::string& b) { b = RiffFile("AVI ", RiffList("hdrl", "")); }, 25, nullptr, sound},

        {"pictures of a code no decoder knows", pcm, 20000, none, 25,
         [](std::string& b) { b.replace(b.find("strf") + 8 + 16, 4, "ZZZZ"); }, video},
        {"pictures of no width", pcm, 20000, none, 25, [](std::string& b) { SetLE32(b, b.find("strf") + 8 + 4, 0); },
         video},
        {"extensible, 32 valid bits in 16", valid32Of16, 20000, none, 25, nullptr, sound},
        {"pictures counted by the byte", pcm, 20000, none, 25, PictureSampleSize1, video},
        {"pictures counted in 8 bytes", pcm, 20000, none, 25, PictureSampleSize8, video},
        {"a 3-byte JUNK chunk after the main header", pcm, 20000, none, 25, OddJunkAfterMainHeader, video},
        {"H.264 pictures from 1", pcm, 20000, none, 20, PicturesFrom1, video, true},
        {"H.264 pictures labelled MJPG", pcm, 20000, none, 20, H264LabelledMjpg, video, true, kNotOfFormat},
        {"H.264 pictures labelled uncompressed", pcm, 20000, none, 20, H264LabelledUncompressed, video, true,
         kNotOfFormat},
        {"a second 'AVI ' form after the first", pcm, 20000, none, 25, SecondAviForm, video, false, kNotOnePart},
        {"an 'AVIX' form after the first", pcm, 20000, none, 25, AvixForm, video, false, kNotOnePart},
        {"a form of no pictures and another after the first", pcm, 20000, none, 25, EmptyFormAndAnother, video,
         false, kNotOnePart},
        {"a JUNK chunk before an 'AVIX' form", pcm, 20000, none, 25, JunkAndAvixForm, video, false, kNotOnePart},
        {"a stray byte before an 'AVIX' form", pcm, 20000, none, 25, StrayByteAndAvixForm, video, false,
         kNotOnePart},
        {"three bytes before a second 'AVI ' form", pcm, 20000, none, 25, ThreeBytesAndSecondForm, video, false,
         kNotOnePart},
        {"an index and header naming half the pictures", pcm, 20000, none, 20, IndexNamesHalfThePictures, video},
        // What a recorder writes at its start, its samples after it, and
        // the sizes it wrote last before it stopped short: every sample is joined.
        {"a recorder's start: form and data of no samples", pcm, 20000,
         [](std::string& b) {
             SetLE32(b, b.find("data") + 4, 0);
             SetLE32(b, 4, 36);
         },
         25, nullptr, nullptr},
        {"data of 0 bytes in a form that counts the samples", pcm, 20000,
         [](std::string& b) { SetLE32(b, b.find("data") + 4, 0); }, 25, nullptr, nullptr},
        {"data of 0xFFFFFFFF bytes", pcm, 20000, [](std::string& b) { SetLE32(b, b.find("data") + 4, 0xFFFFFFFFu); },
         25, nullptr, nullptr},
        {"form and data last written at 0.25 s of 2 s", pcm, 16000,
         [](std::string& b) {
             SetLE32(b, b.find("data") + 4, 4000);
             SetLE32(b, 4, 36 + 4000);
         },
         25, nullptr, nullptr},
        {"a form over the file, its data 1 s short", pcm, 16000,
         [](std::string& b) { SetLE32(b, b.find("data") + 4, 16000); }, 25, nullptr, nullptr},
        {"a form over the file, its data 4 bytes short", pcm, 16000,
         [](std::string& b) { SetLE32(b, b.find("data") + 4, 32000 - 4); }, 25, nullptr, nullptr},
        {"a form over the file, its data 4,096 bytes short", pcm, 16000,
         [](std::string& b) { SetLE32(b, b.find("data") + 4, 32000 - 4096); }, 25, nullptr, nullptr},
        // The library takes what follows the data's size for chunks: one
        // whose size wraps its buffer around crashed it.
        {"data 1 s short of bytes that claim a chunk past the form", pcm, 16000,
         [](std::string& b) {
             const size_t data = b.find("data");
             SetLE32(b, data + 4, 16000);
             b.replace(data + 8 + 16000, 8, std::string("LIST\xF8\xFF\xFF\xFF", 8));
         },
         25, nullptr, nullptr},
        {"a second data chunk", pcm, 8000,
         [](std::string& b) {
             b += RiffChunk("data", std::string(16000, '\x10'));
             SetLE32(b, 4, uint32_t(b.size() - 8));
         },
         25, nullptr, sound, false, kSoundLength},
    };
    ASSERT_TRUE(InstallX264CodecForTests());
    for (const SegmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.h264)
            WriteH264Recording(m_args.videoPath, c.frames);
        else
            WriteVideo(m_args.videoPath, c.frames);
        if (c.damageVideo != nullptr) {
            std::string bytes = ReadBytes(Wide(m_args.videoPath));
            c.damageVideo(bytes);
            testsupport::WriteBytes(Wide(m_args.videoPath), bytes);
        }
        std::string wav = WavBytes(c.sound, c.blocks);
        if (c.damageSound)
            c.damageSound(wav);
        testsupport::WriteBytes(Wide(m_args.audioPath), wav);
        testsupport::WriteBytes(Wide(m_args.h264Path), "raw");
        testsupport::WriteBytes(Wide(m_args.outputPath), "an earlier recording");
        const auto before = ContentsOf(m_folder);

        const DWORD started = GetTickCount();
        const INT_PTR result = Run();
        printf("%-50s %5lu ms\n", c.what, static_cast<unsigned long>(GetTickCount() - started));
        if (c.refusal != nullptr) {
            EXPECT_EQ(IDCANCEL, result);
            EXPECT_EQ(1u, g_boxes.size());
            EXPECT_EQ(RefusalText(c.refusal, c.why), g_boxes.empty() ? L"no box" : g_boxes[0].text);
            EXPECT_EQ(FilesIn(m_folder).size(), before.size());
            EXPECT_TRUE(before == ContentsOf(m_folder));  // the inputs and the earlier output, byte for byte
        } else {
            EXPECT_EQ(IDOK, result);
            EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : Narrow(g_boxes[0].text));
            EXPECT_TRUE(InputsGone());
            HostMedia media;
            EXPECT_TRUE(ProbeOnHost(Wide(m_args.outputPath), media)) << media.errors;
            EXPECT_TRUE(media.hasVideo);
            EXPECT_EQ(size_t(c.frames), media.pictures);
            EXPECT_TRUE(media.hasSound);
            EXPECT_NEAR(double(c.blocks) / c.sound.rate, media.SoundSeconds(), 0.05);
            // Every whole block of the WAV file, to the byte.
            AviFile avi;
            std::string error;
            EXPECT_TRUE(WalkAvi(ReadBytes(Wide(m_args.outputPath)), avi, error)) << error;
            EXPECT_EQ(uint64_t(c.blocks) * c.sound.channels * c.sound.bits / 8,
                      avi.streams.size() > 1 ? avi.streams[1].dataBytes : 0);
        }
        g_boxes.clear();
    }
}

struct PictureCase
{
    const char* what;
    BITMAPINFOHEADER format;
    std::vector<std::string> pictures;
    int streams;
    const wchar_t* refusal;  // null: joined, and the host's ffmpeg decodes every picture
    const wchar_t* why;
    std::string colours = std::string();  // the colour table after the format
};

// A run-length coded picture of kWidth x kHeight: every row one run of two
// alternating colours (4 bits) or of one (8 bits), the rows parted by the
// end of a row and the last ended by the end of the picture.
std::string RunLengthPicture(bool fourBits)
{
    const std::string row = std::string(1, char(kWidth)) + (fourBits ? "\x12" : "\x05");
    std::string picture = row;
    for (int y = 1; y < kHeight; ++y)
        picture += std::string(2, '\0') + row;
    return picture + std::string("\0\x01", 2);
}

// Pictures are joined only when they decode as their format says: an
// uncompressed picture of exactly the picture's size, a code with a signature
// its first and last pictures of that kind, a code without one (Video 1) its
// pictures through the system's decoder; a segment of two picture streams
// would be joined from the first alone. Each refusal keeps the inputs.
TEST_F(Reelsmith, PicturesAreJoinedOnlyWhenTheyDecodeAsTheirFormatSays)
{
    const std::string rgb64(kWidth * kHeight * 3, '\x40');
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01", 12);
    const std::string red = Video1Picture(kWidth, kHeight, 0x7C00), blue = Video1Picture(kWidth, kHeight, 0x001F);
    const BITMAPINFOHEADER rgb24 = PictureHeader(kWidth, kHeight, 24, BI_RGB);
    const wchar_t* badFormat = L"Failed to save (3-1): AVIERR_BADFORMAT";
    // Wine's library writes the colour count of a table of every colour as it is (0 becomes 16).
    BITMAPINFOHEADER rle4 = PictureHeader(kWidth, kHeight, 4, BI_RLE4);
    BITMAPINFOHEADER rle8 = PictureHeader(kWidth, kHeight, 8, BI_RLE8);
    rle4.biClrUsed = 16, rle8.biClrUsed = 256;
    const std::string sixteenColours(16 * 4, '\x7F'), allColours(256 * 4, '\x7F');
    const PictureCase cases[] = {
        {"uncompressed, width 161, rows rounded to DWORDs", PictureHeader(161, kHeight, 24, BI_RGB),
         std::vector<std::string>(10, std::string(484 * kHeight, '\x40')), 1, nullptr, nullptr},
        {"Video 1 of 16 bits", PictureHeader(kWidth, kHeight, 16, mmioFOURCC('M', 'S', 'V', 'C')),
         {red, blue, red, blue, red, blue, red, blue, red, blue}, 1, nullptr, nullptr},
        {"uncompressed, width 161, rows not rounded", PictureHeader(161, kHeight, 24, BI_RGB),
         std::vector<std::string>(10, std::string(483 * kHeight, '\x40')), 1, badFormat, kNotOfFormat},
        {"uncompressed, one picture of 100 bytes", rgb24,
         {rgb64, rgb64, rgb64, rgb64, std::string(100, 'x'), rgb64, rgb64, rgb64, rgb64, rgb64}, 1, badFormat,
         kNotOfFormat},
        {"uncompressed, 32 bits over 24", PictureHeader(kWidth, kHeight, 32, BI_RGB),
         std::vector<std::string>(10, rgb64), 1, badFormat, kNotOfFormat},
        {"uncompressed, every picture half its size", rgb24,
         std::vector<std::string>(10, rgb64.substr(0, rgb64.size() / 2)), 1, badFormat, kNotOfFormat},
        {"Motion JPEG whose last picture is not", PictureHeader(kWidth, kHeight, 24, mmioFOURCC('M', 'J', 'P', 'G')),
         {jpeg, jpeg, jpeg, jpeg, jpeg, red, red, red, red, red}, 1, badFormat, kNotOfFormat},
        {"Video 1 labelled 24 bits", PictureHeader(kWidth, kHeight, 24, mmioFOURCC('M', 'S', 'V', 'C')),
         {red, blue, red, blue, red, blue, red, blue, red, blue}, 1, L"Failed to save (3-1): AVIERR_NOCOMPRESSOR",
         kUndecoded},
        {"two picture streams", rgb24, std::vector<std::string>(10, rgb64), 2, badFormat, kNotOnePart},
        // Run-length codes are checked by the join alone: the system's decoder
        // trusts them, and Wine's divides by zero on any 4-bit picture.
        {"4-bit run-length coded", rle4, std::vector<std::string>(10, RunLengthPicture(true)), 1, nullptr, nullptr,
         sixteenColours},
        {"8-bit run-length coded", rle8, std::vector<std::string>(10, RunLengthPicture(false)), 1, nullptr, nullptr,
         allColours},
        {"a 4-bit run-length label over Video 1 pictures", rle4,
         {red, blue, red, blue, red, blue, red, blue, red, blue}, 1, badFormat, kNotOfFormat},
        {"a 4-bit run-length label with its colours over Video 1 pictures", rle4,
         {blue, red, blue, red, blue, red, blue, red, blue, red}, 1, badFormat, kNotOfFormat, sixteenColours},
        {"a 4-bit run-length label with its colours over JPEG pictures", rle4, std::vector<std::string>(10, jpeg), 1,
         badFormat, kNotOfFormat, sixteenColours},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteFrames(m_args.videoPath, c.format, c.pictures, c.streams, c.colours);
        WriteWav(m_args.audioPath, 8000);
        testsupport::WriteBytes(Wide(m_args.h264Path), "raw");
        testsupport::WriteBytes(Wide(m_args.outputPath), "an earlier recording");
        const auto before = ContentsOf(m_folder);

        const INT_PTR result = Run();
        if (c.refusal != nullptr) {
            EXPECT_EQ(IDCANCEL, result);
            EXPECT_EQ(1u, g_boxes.size());
            EXPECT_EQ(RefusalText(c.refusal, c.why), g_boxes.empty() ? L"no box" : g_boxes[0].text);
            EXPECT_TRUE(before == ContentsOf(m_folder));  // the inputs and the earlier output, byte for byte
        } else {
            EXPECT_EQ(IDOK, result);
            EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : Narrow(g_boxes[0].text));
            EXPECT_TRUE(InputsGone());
            HostMedia media;
            EXPECT_TRUE(ProbeOnHost(Wide(m_args.outputPath), media)) << media.errors;
            EXPECT_EQ(c.pictures.size(), media.pictures) << media.errors;
            EXPECT_TRUE(media.hasSound);
        }
        g_boxes.clear();
    }
}

// A recording whose video holds sound of its own (the screen component
// records it there as well as into the WAV file): that sound is joined too,
// after the WAV file's, and every sample of both is in the joined file; a
// sound of its own that the join cannot check keeps the video file.
TEST_F(Reelsmith, TheVideosOwnSoundIsJoined)
{
    ASSERT_TRUE(InstallX264CodecForTests());
    const struct
    {
        const char* what;
        uint32_t wavSamples;
        bool ownSoundLabelledMp3;
    } cases[] = {
        {"and a WAV file of no samples", 0, false},
        {"and a WAV file of its own samples", 9600, false},
        {"of a format the join cannot check, and a WAV file", 9600, true},
    };
    const int frames = 10;
    const uint64_t ownBytes = frames * 1600;  // the recording's 800 samples a picture
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteH264Recording(m_args.videoPath, frames);
        if (c.ownSoundLabelledMp3) {
            std::string bytes = ReadBytes(Wide(m_args.videoPath));
            const size_t format = bytes.find("strf", bytes.find("auds")) + 8;
            bytes[format] = 0x55;
            testsupport::WriteBytes(Wide(m_args.videoPath), bytes);
        }
        const std::string video = ReadBytes(Wide(m_args.videoPath));
        WriteWav(m_args.audioPath, c.wavSamples);
        testsupport::WriteBytes(Wide(m_args.h264Path), "raw");
        EXPECT_EQ(IDOK, Run());
        EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : Narrow(g_boxes[0].text));

        AviFile avi;
        std::string error;
        ASSERT_TRUE(WalkAvi(ReadBytes(Wide(m_args.outputPath)), avi, error)) << error;
        std::vector<uint64_t> sounds;
        for (size_t n = 1; n < avi.streams.size(); ++n) {
            EXPECT_EQ("auds", avi.streams[n].type);
            sounds.push_back(avi.streams[n].dataBytes);
        }
        std::vector<uint64_t> expected;
        if (c.wavSamples != 0)
            expected.push_back(uint64_t(c.wavSamples) * 2);
        if (!c.ownSoundLabelledMp3)
            expected.push_back(ownBytes);
        EXPECT_EQ(expected, sounds);
        HostMedia media;
        EXPECT_TRUE(ProbeOnHost(Wide(m_args.outputPath), media)) << media.errors;
        EXPECT_EQ(size_t(frames), media.pictures);
        EXPECT_NEAR(double(expected[0]) / 16000, media.SoundSeconds(), 0.05);
        // What the joined file does not hold stays: a WAV file without
        // samples, a video whose own sound it lacks.
        EXPECT_EQ(c.wavSamples == 0, Exists(m_args.audioPath));
        EXPECT_EQ(c.ownSoundLabelledMp3, Exists(m_args.videoPath));
        if (c.ownSoundLabelledMp3) {
            EXPECT_TRUE(ReadBytes(Wide(m_args.videoPath)) == video);
        }
        EXPECT_FALSE(Exists(m_args.h264Path));
        g_boxes.clear();
    }
}

// What the seam does to the file the save wrote.
void (*g_damageJoined)(std::string& bytes) = nullptr;
void DamageJoined(const std::string& path)
{
    std::string bytes = ReadBytes(Wide(path));
    g_damageJoined(bytes);
    testsupport::WriteBytes(Wide(path), bytes);
}

// A joined file that does not hold its inputs whole (the save cut short, as
// a full disk leaves it, or written wrong) is removed, and the inputs stay:
// the message says where they are.
TEST_F(Reelsmith, AJoinedFileThatIsNotWholeKeepsTheInputs)
{
    const struct
    {
        const char* what;
        void (*damage)(std::string& bytes);
        const char* text;  // after "Failed to save"
        char letter;
    } cases[] = {
        {"cut before its index", [](std::string& b) { b.resize(b.rfind("idx1")); }, " (3-10): AVIERR_FILEWRITE",
         'H'},
        {"cut inside its index", [](std::string& b) { b.resize(b.size() - 40); }, " (3-10): AVIERR_FILEWRITE", 'H'},
        {"a frame short", [](std::string& b) { SetLE32(b, b.find("strh") + 8 + 32, 24); }, " (3-11)", 'K'},
        {"an index entry of no stream", [](std::string& b) { b.replace(b.rfind("00d"), 4, "JUNK"); }, " (3-11)",
         'K'},
        {"the sound at another rate", [](std::string& b) { SetLE32(b, b.rfind("strf") + 8 + 4, 11025); }, " (3-11)",
         'K'},
        {"the sound stream lost", [](std::string& b) { b.replace(b.rfind("auds"), 4, "txts"); }, " (3-11)", 'K'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteInputs(25, 20000);
        testsupport::WriteBytes(Wide(m_args.outputPath), "an earlier recording");
        const std::vector<std::string> before = FilesIn(m_folder);
        g_damageJoined = c.damage;
        SetSavedFileHook(DamageJoined);
        LogTail log;
        EXPECT_EQ(IDCANCEL, Run());
        SetSavedFileHook(nullptr);

        const std::wstring text = L"Failed to save" + Wide(c.text) + KeptText();
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(text, g_boxes[0].text);
        EXPECT_TRUE(log.Has(std::string("Failed to make avi file(") + c.letter + ") : " + m_args.videoPath));
        EXPECT_EQ(before, FilesIn(m_folder));
        EXPECT_TRUE(ReadBytes(Wide(m_args.outputPath)) == "an earlier recording");
        g_boxes.clear();
    }
}

// The merge's failure box, shown from the worker thread, speaks the language
// the program chose on its window's thread, as the upload's boxes do.
TEST_F(Reelsmith, MergeFailureBoxesComeInTheProgramsLanguage)
{
    const struct
    {
        LANGID language;
        const wchar_t* text;
        const wchar_t* caption;
    } cases[] = {
        {MAKELANGID(LANG_KOREAN, SUBLANG_DEFAULT), L"녹화파일 생성실패 (3-1): AVIERR_FILEOPEN", L"녹화파일 생성"},
        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"Failed to save (3-1): AVIERR_FILEOPEN", L"Reelsmith"},
    };
    const LCID savedLocale = GetThreadLocale();
    const LANGID savedLanguage = GetThreadUILanguage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        SetUp();
        WriteWav(m_args.audioPath, 800);  // and no video
        SetThreadLocale(MAKELCID(c.language, SORT_DEFAULT));
        SetThreadUILanguage(c.language);
        const INT_PTR result = Run();
        SetThreadLocale(savedLocale);
        SetThreadUILanguage(savedLanguage);
        EXPECT_EQ(IDCANCEL, result);
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(c.text, g_boxes[0].text);
        EXPECT_EQ(c.caption, g_boxes[0].caption);
        g_boxes.clear();
    }
}

// The join is made in the output's folder: where there is none, nothing is
// joined and the inputs stay; a joined file that cannot take the output's
// place (a file there that another program holds) stays beside it under its
// temporary name, and the inputs and the earlier file stay too.
TEST_F(Reelsmith, AJoinedFileThatCannotBeMovedKeepsTheInputs)
{
    {
        SCOPED_TRACE("no output folder");
        WriteInputs(5, 800);
        m_args.outputPath = m_folder + "\\no such folder\\out.avi";
        LogTail log;
        EXPECT_EQ(IDCANCEL, Run());
        EXPECT_TRUE(log.Has("Failed to make avi file(J) : " + m_args.videoPath));
        EXPECT_TRUE(InputsKept());
        EXPECT_EQ(3u, FilesIn(m_folder).size());
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(RefusalText(L"Failed to save (3-9)", nullptr) + L"\r\nThe recorded files stay where they are:\r\n" +
                      Wide(m_args.videoPath) + L"\r\n" + Wide(m_args.audioPath) + L"\r\n" + Wide(m_args.h264Path),
                  g_boxes[0].text);
        g_boxes.clear();
    }
    {
        SCOPED_TRACE("a file at the output that another program holds");
        SetUp();
        WriteInputs(5, 800);
        const std::string outputFolder = m_folder + "\\out";
        CreateDirectoryA(outputFolder.c_str(), nullptr);
        m_args.outputPath = outputFolder + "\\out.avi";
        testsupport::WriteBytes(Wide(m_args.outputPath), "an earlier recording");
        CHandle held(CreateFileA(m_args.outputPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
        ASSERT_TRUE(held.IsValid());
        LogTail log;
        EXPECT_EQ(IDCANCEL, Run());
        held.Close();
        EXPECT_TRUE(log.Has("Failed to make avi file(J) : " + m_args.videoPath));
        EXPECT_TRUE(InputsKept());
        EXPECT_TRUE(ReadBytes(Wide(m_args.outputPath)) == "an earlier recording");
        std::vector<std::string> files = FilesIn(outputFolder);
        ASSERT_EQ(2u, files.size());
        for (const std::string& name : files) {
            if (name == "out.avi")
                continue;
            AviFile avi;
            std::string error;
            EXPECT_TRUE(WalkAvi(ReadBytes(Wide(outputFolder + "\\" + name)), avi, error)) << name << ": " << error;
            ASSERT_EQ(1u, g_boxes.size());
            EXPECT_EQ(L"Failed to save (3-9)\r\nThe joined recording stays at:\r\n" + Wide(outputFolder + "\\" + name),
                      g_boxes[0].text);
        }
    }
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}

// An output path that names one of the inputs, however it is spelt, is
// refused before anything is written: the joined file would take the
// input's place and then be deleted as the input.
TEST_F(Reelsmith, AnOutputThatIsAnInputIsRefused)
{
    const struct
    {
        const char* what;
        std::function<std::string(const ReelsmithArgs& args, const std::string& folder)> output;
        const char* workingFolder;  // beside the case's folder; empty: that folder; null: as it is
        bool linkToVideo;           // the output is a host link to the video
        bool noH264;
    } cases[] = {
        {"the video's path", [](const ReelsmithArgs& a, const std::string&) { return a.videoPath; }, nullptr, false,
         false},
        {"the sound's path in capitals", [](const ReelsmithArgs& a, const std::string&) { return Upper(a.audioPath); },
         nullptr, false, false},
        {"the raw H.264's path with forward slashes",
         [](const ReelsmithArgs& a, const std::string&) {
             std::string path = a.h264Path;
             std::replace(path.begin(), path.end(), '\\', '/');
             return path;
         },
         nullptr, false, false},
        {"the video's name in its own folder",
         [](const ReelsmithArgs&, const std::string&) { return std::string(".\\record_1.avi"); }, "", false, false},
        {"the sound's path from a folder beside",
         [](const ReelsmithArgs&, const std::string& folder) {
             return "..\\" + folder.substr(folder.rfind('\\') + 1) + "\\record_1.wav";
         },
         "k63", false, false},
        {"a host link to the video",
         [](const ReelsmithArgs&, const std::string& folder) { return folder + "\\link.avi"; }, nullptr, true, false},
        {"the raw H.264's path where there is no such file",
         [](const ReelsmithArgs& a, const std::string&) { return a.h264Path; }, nullptr, false, true},
    };
    char working[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, working);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteInputs(10, 8000);
        if (c.noH264)
            DeleteFileA(m_args.h264Path.c_str());
        const std::wstring result = m_scratch.File(L"result.txt");
        if (c.linkToVideo) {
            ASSERT_EQ(0, testsupport::RunUnixCommand("ln -s '" + testsupport::UnixPath(Wide(m_args.videoPath)) +
                                                         "' '" + testsupport::UnixPath(Wide(m_folder)) + "/link.avi'",
                                                     result, 30000));
        }
        if (c.workingFolder != nullptr) {
            const std::string beside = m_folder.substr(0, m_folder.rfind('\\') + 1) + c.workingFolder;
            const std::string folder = c.workingFolder[0] != '\0' ? beside : m_folder;
            CreateDirectoryA(folder.c_str(), nullptr);
            SetCurrentDirectoryA(folder.c_str());
        }
        m_args.outputPath = c.output(m_args, m_folder);
        const auto before = ContentsOf(m_folder);
        LogTail log;
        EXPECT_EQ(IDCANCEL, Run());
        SetCurrentDirectoryA(working);
        EXPECT_EQ(1u, g_boxes.size());
        EXPECT_EQ(RefusalText(L"Failed to save (3-12)",
                              L"The file to save is one of the recorded files: saving would delete it."),
                  g_boxes.empty() ? L"no box" : g_boxes[0].text);
        EXPECT_TRUE(log.Has("Failed to make avi file(L) : " + m_args.videoPath));
        EXPECT_TRUE(before == ContentsOf(m_folder));  // the inputs byte for byte, and nothing else
        if (c.linkToVideo) {
            testsupport::RunUnixCommand("rm '" + testsupport::UnixPath(Wide(m_folder)) + "/link.avi'", result, 30000);
        }
        g_boxes.clear();
    }
}

uint32_t TemporaryNumber4242()
{
    return 4242;
}

// A file already at the name the join's temporary file would take (a joined
// recording an earlier placement kept there) stays as it is: the join takes
// a new name, and takes the output's place from there.
TEST_F(Reelsmith, AFileAtTheTemporarysNameStays)
{
    WriteInputs(10, 8000);
    const std::string kept = m_folder + "\\4242.avi";
    testsupport::WriteBytes(Wide(kept), "a joined recording kept here");
    const TemporaryNameNumber previous = SetTemporaryNameNumber(TemporaryNumber4242);
    EXPECT_EQ(IDOK, Run());
    SetTemporaryNameNumber(previous);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_TRUE(ReadBytes(Wide(kept)) == "a joined recording kept here");
    AviFile avi;
    std::string error;
    ASSERT_TRUE(WalkAvi(ReadBytes(Wide(m_args.outputPath)), avi, error)) << error;
    ASSERT_EQ(2u, avi.streams.size());
    EXPECT_EQ(10u, avi.streams[0].length);
    std::vector<std::string> files = FilesIn(m_folder);
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"4242.avi", "out.avi"}), files);
}

// An output folder on another volume that cannot take the joined file (full,
// or with room for less than it): the join, made there, fails; an earlier
// file at the output stays byte for byte and nothing cut is left on that
// volume, and the inputs stay.
TEST_F(Reelsmith, AFullOutputDiskLeavesAnEarlierOutputWhole)
{
    std::string earlier(61628, '\0');
    for (size_t i = 0; i < earlier.size(); ++i)
        earlier[i] = char(i * 131 + 7);
    for (const FullDiskCase& disk : kFullDiskCases) {
        SCOPED_TRACE(disk.name);
        SetUp();
        WriteInputs(25, 20000);  // about 270 KB joined
        testsupport::ScratchFolder outside(L"reelsmith-full");
        SmallVolume volume(outside, 128);
        ASSERT_TRUE(volume.mounted) << volume.failure;
        m_args.outputPath = Narrow(volume.File(L"out.avi"));
        ASSERT_TRUE(testsupport::WriteBytes(volume.File(L"out.avi"), earlier));
        if (disk.fullAtStart) {
            ASSERT_TRUE(volume.Fill());
        }
        const std::vector<std::string> onVolume = FilesIn(Narrow(volume.Path()));
        LogTail log;
        EXPECT_EQ(IDCANCEL, Run());

        // The save, or the check of what it wrote, failed.
        EXPECT_TRUE(log.Has("Failed to make avi file(H) : " + m_args.videoPath) ||
                    log.Has("Failed to make avi file(K) : " + m_args.videoPath))
            << log.Added();
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_TRUE(g_boxes[0].text.find(L"Failed to save (3-10)") == 0 ||
                    g_boxes[0].text.find(L"Failed to save (3-11)") == 0)
            << Narrow(g_boxes[0].text);
        EXPECT_TRUE(ReadBytes(volume.File(L"out.avi")) == earlier);
        EXPECT_EQ(onVolume, FilesIn(Narrow(volume.Path())));
        EXPECT_TRUE(InputsKept());
        EXPECT_EQ(3u, FilesIn(m_folder).size());
        g_boxes.clear();
    }
}

// The inputs' own volume, which the output is on too, without room for the
// joined file (full, or with room for less than it): the inputs stay byte
// for byte, nothing is left beside them nor at the output, and the box says
// where they are.
TEST_F(Reelsmith, AFullInputDiskSaysWhereTheInputsStay)
{
    const struct
    {
        const char* what;
        uint64_t room;  // 0: none at all
    } cases[] = {
        {"full", 0},
        {"room for less than the joined file", 128 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        testsupport::ScratchFolder inside(L"reelsmith-inputs-full");
        SmallVolume volume(inside, 512);
        ASSERT_TRUE(volume.mounted) << volume.failure;
        const std::string folder = Narrow(volume.Path());
        m_args.videoPath = folder + "\\record_1.avi";
        m_args.audioPath = folder + "\\record_1.wav";
        m_args.h264Path = folder + "\\record_1.H264";
        m_args.outputPath = folder + "\\joined.avi";
        WriteInputs(25, 20000);  // about 270 KB joined
        ASSERT_TRUE(c.room == 0 ? volume.Fill() : volume.LeaveRoom(c.room));
        const std::vector<std::pair<std::string, std::string>> before = ContentsOf(folder);
        EXPECT_EQ(IDCANCEL, Run());

        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(L"Failed to save (3-10): AVIERR_FILEWRITE" + KeptText(), g_boxes[0].text);
        EXPECT_TRUE(ContentsOf(folder) == before);
        EXPECT_FALSE(Exists(m_args.outputPath));
        g_boxes.clear();
    }
}

// A recorder hands a recording over once the output's volume has the room
// it counts for the joined file: a video with sound of its own joins there,
// its copy of that sound standing beside the video meanwhile.
TEST_F(Reelsmith, TheRoomTheRecordersCountForTakesTheJoin)
{
    ASSERT_TRUE(InstallX264CodecForTests());
    const int frames = 60;  // 96,000 bytes of sound of its own
    WriteH264Recording(m_args.videoPath, frames);
    WriteWav(m_args.audioPath, 9600);
    testsupport::WriteBytes(Wide(m_args.h264Path), "raw");
    testsupport::ScratchFolder outside(L"reelsmith-room");
    SmallVolume volume(outside, 1024);
    ASSERT_TRUE(volume.mounted) << volume.failure;
    m_args.outputPath = Narrow(volume.File(L"out.avi"));
    JoinInputSizes inputs;
    inputs.videoBytes = ReadBytes(Wide(m_args.videoPath)).size();
    inputs.videoIsAvi = true;
    inputs.pictures = frames;
    inputs.soundBytes = ReadBytes(Wide(m_args.audioPath)).size();
    ASSERT_TRUE(volume.LeaveRoom((JoinedFileBytesAtMost(inputs) + 4095) / 4096 * 4096));
    EXPECT_EQ(IDOK, Run());
    EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : Narrow(g_boxes[0].text));
    EXPECT_TRUE(Exists(m_args.outputPath));
    std::vector<std::string> left = FilesIn(Narrow(volume.Path()));
    left.erase(std::remove(left.begin(), left.end(), "room-filler"), left.end());
    EXPECT_EQ(std::vector<std::string>{"out.avi"}, left);
}

// A close during the save stops it: the save's abort is reported, the
// partial file goes, the inputs stay, and the dialog ends with Cancel.
//
// The worker is held between its start and the save by its pre-command,
// which reads a pipe of this test's until the pipe closes. The close is sent
// while it is held. The gate's thread then sends the dialog a message: the
// dialog's thread takes it only inside its close handling, waiting for the
// worker, so once it is answered the close is under way and the pipe may
// close. However fast the save, it begins after the close.
TEST_F(Reelsmith, CloseDuringTheSaveAborts)
{
    WriteInputs(300, 8000 * 30);
    const std::wstring pipe = L"\\\\.\\pipe\\reelsmith-gate-" + std::to_wstring(GetCurrentProcessId());
    CHandle gate(CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr));
    ASSERT_TRUE(gate.IsValid()) << GetLastError();
    m_args.preCommand = "cmd.exe /c type " + Narrow(pipe);

    CManualResetEvent closeSent;
    g_closeSent = closeSent;
    g_closed = false;
    g_closedDialog = nullptr;
    std::thread opener([&gate, &closeSent] {
        closeSent.Wait();
        if (g_closedDialog != nullptr)
            SendMessageW(g_closedDialog, WM_NULL, 0, 0);
        gate.Close();
    });
    UINT_PTR poll = SetTimer(nullptr, 0, 5, CloseOnceWorking);
    EXPECT_EQ(IDCANCEL, Run());
    KillTimer(nullptr, poll);
    closeSent.Set();  // a dialog that ended unclosed leaves the gate's thread waiting
    opener.join();

    EXPECT_TRUE(g_closed);
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"Failed to save (3-10): AVIERR_USERABORT" + KeptText(), g_boxes[0].text);
    EXPECT_TRUE(InputsKept());
    EXPECT_EQ(3u, FilesIn(m_folder).size());
}

// Modes 1 and 2 wait a second on the dialog's own timer before the step
// after the merge: the joined file is in place while the dialog still shows.
TEST_F(Reelsmith, ModeTwoEndsAfterItsTimer)
{
    WriteInputs(5, 800);
    m_args.mode = 2;
    g_sawOpenAfterJoin = false;
    g_output = &m_args.outputPath;
    UINT_PTR poll = SetTimer(nullptr, 0, 5, WatchJoinedWhileOpen);
    EXPECT_EQ(IDOK, Run());
    KillTimer(nullptr, poll);
    EXPECT_TRUE(g_sawOpenAfterJoin);
    EXPECT_TRUE(InputsGone());
}

// The upload through the file-client control to the file server.
class ReelsmithUpload : public Reelsmith
{
protected:
    static void SetUpTestSuite()
    {
        Reelsmith::SetUpTestSuite();
        ASSERT_EQ(0, testsupport::RunRegsvr32(testsupport::TestFolder() + L"\\FileClient.dll", false));
    }
    static void TearDownTestSuite()
    {
        testsupport::RunRegsvr32(testsupport::TestFolder() + L"\\FileClient.dll", true);
        Reelsmith::TearDownTestSuite();
    }

    void StartServer(FileServerSettings settings)
    {
        settings.root = m_root.Path();
        ASSERT_TRUE(m_server.Start(settings));
        m_args.upload = 1;
        m_args.serverAddress = "127.0.0.1";
        m_args.serverPort = m_server.GetPort();
        m_args.serverFolder = "recordings";
    }
    std::wstring Stored() const { return m_root.File(L"recordings\\out.avi"); }

    ScratchFolder m_root{L"reelsmith-server"};
    CFileServer m_server;
};

TEST_F(ReelsmithUpload, UploadsTheJoinedFileWithProgress)
{
    WriteInputs(200, 8000 * 4);
    StartServer(FileServerSettings());
    g_highestSent = 0;
    CWindowsHook watch;
    ASSERT_TRUE(watch.Set(WH_CALLWNDPROC, &WatchProgressSent, nullptr, GetCurrentThreadId()));
    LogTail log;
    EXPECT_EQ(IDOK, Run());
    watch.Unhook();
    EXPECT_TRUE(g_boxes.empty());
    std::string joined = ReadBytes(Wide(m_args.outputPath));
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(joined, ReadBytes(Stored()));
    EXPECT_GT(g_highestSent, 1);
    EXPECT_TRUE(log.Has("IP : 127.0.0.1"));
    EXPECT_TRUE(log.Has("Server Folder : recordings"));
    EXPECT_TRUE(log.Has("Open Session Success"));
    EXPECT_TRUE(log.Has("Success upload file : " + m_args.outputPath));
}

// Watches a stalled upload from the dialog's thread: closes the dialog once
// a transcript shows a line, and ends a dialog still open long after its
// start with kStillOpen, so that a stall fails its case instead of hanging.
const INT_PTR kStillOpen = 99;
struct StallWatch
{
    std::wstring transcript;
    std::string line;  // empty: never close
    bool closed = false;
    DWORD startedAt = 0;
} g_stallWatch;

void CALLBACK WatchStalledUpload(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = DialogWindow();
    if (dialog == nullptr)
        return;
    if (!g_stallWatch.closed && !g_stallWatch.line.empty() &&
        ReadBytes(g_stallWatch.transcript).find(g_stallWatch.line) != std::string::npos) {
        g_stallWatch.closed = true;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
    if (GetTickCount() - g_stallWatch.startedAt > 180000)
        EndDialog(dialog, kStillOpen);
}

struct UploadFailure
{
    const char* what;
    uint32_t reject;
    int64_t closeAfter;
    int64_t answer;
    FileServerStall stall;
    const wchar_t* box;      // empty: no box
    const char* logLine;
};

// Refused, closed, failed and timed-out uploads end with Cancel and keep the
// joined file. A server that accepts and then says nothing is taken, after
// the dialog's time-out, as a connection that broke at the stage reached.
TEST_F(ReelsmithUpload, FailuresEndWithCancelAndKeepTheFile)
{
    const FileServerStall none = FileServerStall::None;
    const UploadFailure cases[] = {
        {"session rejected", 302, -1, -1, none, L"Record file upload failed. (5-1)",
         "Open Session Rejected : Access denied"},
        {"server answers an error", 0, -1, 212, none, L"", "Failed to upload file(ECode) : Cannot open file (client)"},
        {"connection closed mid-upload", 0, 1000, -1, none, L"", nullptr},
        {"silent: no session code", 0, -1, -1, FileServerStall::BeforeGreeting, L"Record file upload failed. (5-1)",
         "Open Session Rejected : Broken connection"},
        {"silent: neither read nor answer", 0, -1, -1, FileServerStall::AfterGreeting, L"",
         "Failed to upload file(ECode) : Broken connection"},
    };
    for (const UploadFailure& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteInputs(50, 8000);
        FileServerSettings settings;
        settings.rejectCode = c.reject;
        settings.closeAfter = c.closeAfter;
        settings.answerCode = c.answer;
        settings.stall = c.stall;
        m_server.Stop();
        StartServer(settings);
        g_stallWatch = StallWatch{L"", "", false, GetTickCount()};
        UINT_PTR poll = SetTimer(nullptr, 0, 20, WatchStalledUpload);
        LogTail log;
        bool joined = false;
        const INT_PTR result = Run(5000, &joined);
        KillTimer(nullptr, poll);
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_TRUE(joined) << "the upload failed, not the join";
        EXPECT_EQ(c.stall != none, log.Has("Upload Timed Out : " + m_args.outputPath)) << log.Added();
        if (c.box[0] != L'\0') {
            ASSERT_EQ(1u, g_boxes.size());
            EXPECT_EQ(c.box, g_boxes[0].text);
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
        if (c.logLine != nullptr)
            EXPECT_TRUE(log.Has(c.logLine)) << log.Added();
        else
            EXPECT_TRUE(log.Added().find("Session Closed : ") != std::string::npos ||
                        log.Added().find("Failed to upload file(ECode) : ") != std::string::npos)
                << log.Added();
        EXPECT_FALSE(ReadBytes(Wide(m_args.outputPath)).empty());
        EXPECT_TRUE(InputsGone());
        g_boxes.clear();
    }
}

struct StallCase
{
    const char* what;
    FileServerStall stall;
    bool watchControl;  // close once the control was asked to upload (else once the server stalls)
};

// A server that accepts and then says nothing: closing the dialog cancels
// the upload, and the joined file stays.
TEST_F(ReelsmithUpload, ClosingAStalledUploadCancelsIt)
{
    const StallCase cases[] = {
        {"no session code", FileServerStall::BeforeGreeting, false},
        {"neither read nor answer", FileServerStall::AfterGreeting, true},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        WriteInputs(200, 8000 * 4);
        ScratchFolder transcripts{L"reelsmith-stall"};
        FileServerSettings settings;
        settings.stall = c.stall;
        settings.transcriptPath = transcripts.File(L"server.txt");
        m_server.Stop();
        StartServer(settings);
        const std::wstring control = transcripts.File(L"control.txt");
        SetEnvironmentVariableW(L"OUTSIDE_FILECLIENT_LOG", control.c_str());
        g_stallWatch = StallWatch{c.watchControl ? control : settings.transcriptPath,
                                  c.watchControl ? "UploadFile" : "stalled", false, GetTickCount()};
        UINT_PTR poll = SetTimer(nullptr, 0, 20, WatchStalledUpload);
        LogTail log;
        const INT_PTR result = Run();
        KillTimer(nullptr, poll);
        SetEnvironmentVariableW(L"OUTSIDE_FILECLIENT_LOG", nullptr);

        EXPECT_TRUE(g_stallWatch.closed);
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_TRUE(g_boxes.empty());
        EXPECT_TRUE(log.Has("Upload Cancelled : " + m_args.outputPath)) << log.Added();
        EXPECT_NE(std::string::npos, ReadBytes(control).find("CloseSession"));
        AviFile avi;
        std::string error;
        EXPECT_TRUE(WalkAvi(ReadBytes(Wide(m_args.outputPath)), avi, error)) << error;
        EXPECT_TRUE(InputsGone());
        EXPECT_FALSE(testsupport::FileExists(Stored()));
        g_boxes.clear();
    }
}

// Without the control registered: its creation is logged; a joined file
// without upload still ends with OK, an upload asked for ends with Cancel
// instead of waiting for events that cannot come.
TEST_F(Reelsmith, WithoutTheControl)
{
    testsupport::RunRegsvr32(testsupport::TestFolder() + L"\\FileClient.dll", true);
    WriteInputs(5, 800);
    LogTail log;
    EXPECT_EQ(IDOK, Run());
    EXPECT_TRUE(log.Has("Init Failed===> 0, , 0"));
    EXPECT_TRUE(g_boxes.empty());

    SetUp();
    WriteInputs(5, 800);
    m_args.upload = 1;
    m_args.serverAddress = "127.0.0.1";
    m_args.serverPort = 7100;
    LogTail second;
    EXPECT_EQ(IDCANCEL, Run());
    EXPECT_TRUE(second.Has("Init Failed===> 1, 127.0.0.1, 7100"));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"Record file upload failed. (4-1)", g_boxes[0].text);
    EXPECT_FALSE(ReadBytes(Wide(m_args.outputPath)).empty());
}

// The program itself, started as the recordings start it: the program path
// apart from the line.
class ReelsmithProgram : public ::testing::Test
{
protected:
    static std::wstring ProgramPath() { return testsupport::ProgramFolder() + L"\\files\\Reelsmith.exe"; }

    bool Start(const std::wstring& line, CProcess& process)
    {
        std::vector<wchar_t> buffer(line.begin(), line.end());
        buffer.push_back(L'\0');
        return process.Create(ProgramPath().c_str(), buffer.data(), DETACHED_PROCESS);
    }
};

// The transcript the starters' tests name is the stand-in's business: the
// shipped program joins whatever is set.
TEST_F(ReelsmithProgram, JoinsFromItsCommandLine)
{
    ScratchFolder folder(L"reelsmith-program");
    std::string base = Narrow(folder.Path());
    WriteVideo(base + "\\v.avi", 8);
    WriteWav(base + "\\s.wav", 1600);
    std::wstring line = Wide(base + "\\v.avi|" + base + "\\s.wav|" + base + "\\joined.avi|0||1|");
    const std::wstring transcript = folder.File(L"reelsmith.log");
    ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", transcript.c_str());
    CProcess process;
    const bool started = Start(line, process);
    ::SetEnvironmentVariableW(L"OUTSIDE_REELSMITH_LOG", nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(WAIT_OBJECT_0, process.Wait(120000));
    DWORD status = 1;
    EXPECT_TRUE(process.GetExitCode(&status));
    EXPECT_EQ(0u, status) << "the status of a join";
    AviFile avi;
    std::string error;
    ASSERT_TRUE(WalkAvi(ReadBytes(Wide(base + "\\joined.avi")), avi, error)) << error;
    ASSERT_EQ(2u, avi.streams.size());
    EXPECT_EQ(8u, avi.streams[0].length);
    EXPECT_FALSE(Exists(base + "\\v.avi"));
    EXPECT_FALSE(Exists(base + "\\s.wav"));
    EXPECT_FALSE(testsupport::FileExists(transcript));
}

TEST_F(ReelsmithProgram, RefusesFewerThanThreeFields)
{
    CProcess process;
    ASSERT_TRUE(Start(L"a|b", process));
    EXPECT_EQ(L"Invalide parameter!!! (1-2)", testsupport::AnswerBoxOf(process));
    EXPECT_EQ(WAIT_OBJECT_0, process.Wait(60000));
    DWORD status = 0;
    EXPECT_TRUE(process.GetExitCode(&status));
    EXPECT_EQ(1u, status) << "nothing was joined";
}

// A join it refuses ends the program with a status that says so, whatever
// its box said: a starter that waits for it can tell.
TEST_F(ReelsmithProgram, EndsWithAFailureStatusWhenItDidNotJoin)
{
    ScratchFolder folder(L"reelsmith-program-refused");
    const std::string base = Narrow(folder.Path());
    WriteVideo(base + "\\v.avi", 8);
    ASSERT_TRUE(testsupport::WriteBytes(Wide(base + "\\s.wav"), "no sound file"));
    CProcess process;
    ASSERT_TRUE(Start(Wide(base + "\\v.avi|" + base + "\\s.wav|" + base + "\\joined.avi|0||1|"), process));
    const std::wstring box = testsupport::AnswerBoxOf(process);
    EXPECT_EQ(0u, box.find(L"Failed to save (3-")) << Narrow(box);
    ASSERT_EQ(WAIT_OBJECT_0, process.Wait(60000));
    DWORD status = 0;
    EXPECT_TRUE(process.GetExitCode(&status));
    EXPECT_EQ(1u, status);
    EXPECT_TRUE(Exists(base + "\\v.avi"));
    EXPECT_TRUE(Exists(base + "\\s.wav"));
    EXPECT_FALSE(Exists(base + "\\joined.avi"));
}

}  // namespace
