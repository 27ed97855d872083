// vantcamx through its exports, called as the device wizard calls them, with
// the test cameras, the crossbar and converter stand-ins and the 'X264' codec
// in the prefix. Runs with the Korean ANSI code page (949), the library's
// own, so its Korean texts reach the caller as the wizard expects them.
#include "capture/vantcamx/vantcamx.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/vantcamx/VantcamxTestSupport.h"
#include "outside/vcam/VcamGraphTestSupport.h"
#include "outside/x264codec/H264Decoder.h"
#include "testsupport/AviWalk.h"
#include "testsupport/TestFolders.h"

namespace {

const std::string kTestCamera = "Test Camera";
const std::string kYuy2Camera = "Test Zed Camera";


std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The text in the library's code page, as the wizard receives it.
std::string Ansi(const wchar_t* text)
{
    char buffer[512] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof(buffer), nullptr, nullptr);
    return buffer;
}

BOOL CALLBACK CollectVideoWindow(HWND window, LPARAM found)
{
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    if (wcscmp(text, L"Tavriner Manager") != 0 && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0)
        *reinterpret_cast<int*>(found) += 1;
    return TRUE;
}

// The video windows shown in the preview parent (the parent itself stays hidden).
int ShownVideoWindows(HWND parent)
{
    int found = 0;
    EnumChildWindows(parent, CollectVideoWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<uint8_t> ReadFile(const std::wstring& path)
{
    std::ifstream in(Narrow(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Vantcamx : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CoInitialize(nullptr);
        s_transcript = testsupport::TempPath(L"vantcamx_vcam.log");
        SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", s_transcript.c_str());
        ASSERT_EQ(0, RegisterVantcamxCameras());
        ASSERT_TRUE(InstallX264CodecForTests());
        // One window for the whole suite: a shown window takes Wine seconds to destroy.
        s_parent = new ParentWindow();
    }

    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
        UnregisterTestCameras();
        CoUninitialize();
    }

    void SetUp() override
    {
        Frames().Reset();
        DeleteFileW(s_transcript.c_str());
        ASSERT_NE(nullptr, s_parent->Get());
        ASSERT_TRUE(TVR_Initialize(s_parent->Get(), 4242));
        char list[kListBytes] = {};
        TVR_EnumVideoDev(list);
        m_cameras = SplitNames(list);
        m_camera = IndexOf(m_cameras, kTestCamera);
        ASSERT_GE(m_camera, 0) << list;
    }

    void TearDown() override
    {
        TVR_ReleaseDevices();
        EXPECT_TRUE(TVR_Finalize());
        std::vector<DialogWatcher::Seen> left = m_watcher.Take();
        EXPECT_TRUE(left.empty()) << "unexpected dialog: "
                                  << (left.empty() ? "" : Narrow(left[0].caption + L": " + left[0].text));
    }

    std::string Transcript() { return ReadWholeFile(s_transcript.c_str()); }

    // Selects the camera as the wizard does: no audio, the preview parent,
    // a stop, the format, a zero rectangle.
    int SelectLikeTheWizard(int camera, std::string* names = nullptr)
    {
        char dialogNames[200] = {};
        int count = TVR_SelectDevices(camera, -1, dialogNames);
        if (names != nullptr)
            *names = dialogNames;
        TVR_SetPreviewParent(s_parent->Get());
        TVR_StopCapture();
        TVR_SetVideoFormat(640, 480);
        TVR_SetPreviewRect(0, 0, 0, 0);
        return count;
    }

    // Waits for the first frame, then counts the frames of the next period.
    int FramesWithin(DWORD milliseconds)
    {
        if (!PumpUntil([] { return Frames().frames.load() > 0; }, 10000))
            return 0;
        int first = Frames().frames.load();
        PumpUntil([] { return false; }, milliseconds);
        return Frames().frames.load() - first;
    }

    static constexpr size_t kListBytes = 2048;
    static std::wstring s_transcript;
    static ParentWindow* s_parent;
    DialogWatcher m_watcher;
    std::vector<std::string> m_cameras;
    int m_camera = -1;
};

std::wstring Vantcamx::s_transcript;
ParentWindow* Vantcamx::s_parent = nullptr;

TEST_F(Vantcamx, ListsTheCamerasAndTheirCapabilityTexts)
{
    EXPECT_EQ(2u, m_cameras.size());
    EXPECT_GE(IndexOf(m_cameras, kYuy2Camera), 0);

    char text[kListBytes] = {};
    int count = TVR_EnumVideoResolution(m_camera, text);
    // The VIDEOINFOHEADER2 entry is left out; the rest in the camera's order.
    std::string expected;
    for (const char* size : {"160\x01" "120", "320\x01" "240", "640\x01" "480", "800\x01" "600", "1280\x01" "720",
                             "1280\x01" "800", "1920\x01" "1080"})
        expected += std::string(size) + "\x01MEDIASUBTYPE_RGB24\x02";
    expected += "640\x01" "480\x01MEDIASUBTYPE_YUY2\x02";
    expected += "640\x01" "480\x01MEDIASUBTYPE_MJPG\x02";
    EXPECT_EQ(9, count);
    EXPECT_EQ(expected, text);
}

TEST_F(Vantcamx, DialogNamesComeInTheAnsiCodePageWithTheCrossbarRouted)
{
    std::string names;
    EXPECT_EQ(2, SelectLikeTheWizard(m_camera, &names));
    EXPECT_EQ(Ansi(L"비디오 캡쳐 필터|비디오 크로스바|"), names);
    // The first tuner input, with the tuner's audio beside it.
    std::string transcript = Transcript();
    EXPECT_NE(std::string::npos, transcript.find("crossbar route 0 <- 0: 0x00000000")) << transcript;
    EXPECT_NE(std::string::npos, transcript.find("crossbar route 1 <- 3: 0x00000000")) << transcript;

    // The inputs are numbered after the dialogs (2) and one more: 4 is input 1, composite.
    TVR_ShowVideoConfigDialog(4, s_parent->Get());
    transcript = Transcript();
    EXPECT_NE(std::string::npos, transcript.find("crossbar route 0 <- 1: 0x00000000")) << transcript;
    EXPECT_NE(std::string::npos, transcript.find("crossbar route 1 <- 4: 0x00000000")) << transcript;
    TVR_UnselectDevices();
}

TEST_F(Vantcamx, CameraWithoutCrossbarOffersOnlyItsFilterDialog)
{
    std::string names;
    EXPECT_EQ(1, SelectLikeTheWizard(IndexOf(m_cameras, kYuy2Camera), &names));
    EXPECT_EQ(Ansi(L"비디오 캡쳐 필터|"), names);
    EXPECT_EQ(std::string::npos, Transcript().find("crossbar")) << Transcript();
    TVR_UnselectDevices();
}

TEST_F(Vantcamx, PreviewDeliversRgbFramesToTheCallback)
{
    ASSERT_GT(SelectLikeTheWizard(m_camera), 0);
    TVR_StartPreview(0, 15.0, RecordFrame);
    // Every picture the camera makes reaches the callback, however slowly a
    // loaded machine runs the camera: 30 in a row, none passed over.
    bool delivered = PumpUntil([] { return Frames().frames.load() >= 30; }, 30000);
    TVR_StopPreview();
    TVR_UnselectDevices();
    EXPECT_TRUE(delivered) << Frames().frames.load() << " frames";
    EXPECT_EQ(0, Frames().skipped.load()) << "pictures of the camera that never reached the callback";
    EXPECT_EQ(0, Frames().badHeaders.load());
    EXPECT_EQ(640, Frames().width.load());
    EXPECT_EQ(480, Frames().height.load());
    EXPECT_EQ(24, Frames().bitCount.load());
    // The pixels are the camera's own pictures, not copies of one buffer.
    EXPECT_EQ(Frames().frames.load(), Frames().counters.load());
    EXPECT_GT(Frames().lastCounter.load(), 10u);
    // The frame rate given to the start reaches the camera as its frame duration.
    EXPECT_NE(std::string::npos, Transcript().find("frame 666666: 0x00000000")) << Transcript();
}

TEST_F(Vantcamx, StoppedPreviewDeliversNoMoreFrames)
{
    ASSERT_GT(SelectLikeTheWizard(m_camera), 0);
    TVR_StartPreview(0, 30.0, RecordFrame);
    ASSERT_GT(FramesWithin(300), 0);
    TVR_StopPreview();
    int stopped = Frames().frames.load();
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(stopped, Frames().frames.load());
    TVR_UnselectDevices();
}

TEST_F(Vantcamx, PreviewWithoutCallbackDeliversNothing)
{
    ASSERT_GT(SelectLikeTheWizard(m_camera), 0);
    TVR_StartPreview(0, 30.0, nullptr);
    PumpUntil([] { return false; }, 1000);
    TVR_StopPreview();
    TVR_UnselectDevices();
    EXPECT_EQ(0, Frames().frames.load());
}

TEST_F(Vantcamx, SelectUnselectAndSelectAgain)
{
    EXPECT_GT(TVR_SelectDevices(m_camera, -1, nullptr), 0);
    char names[200] = {};
    EXPECT_EQ(-1, TVR_SelectDevices(m_camera, -1, names));
    std::vector<DialogWatcher::Seen> seen = m_watcher.Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(L"Coding Error:\nSelectDevices Fail!(Call UnselectDevices at first)", seen[0].text);
    EXPECT_EQ(L"vantcamx", seen[0].caption);
    EXPECT_STREQ("", names);

    // The first selection stays and still previews.
    TVR_SetPreviewParent(s_parent->Get());
    TVR_StartPreview(0, 30.0, RecordFrame);
    EXPECT_GT(FramesWithin(200), 0);
    TVR_StopPreview();
    TVR_UnselectDevices();
    EXPECT_GT(TVR_SelectDevices(m_camera, -1, names), 0);
    TVR_UnselectDevices();
}

TEST_F(Vantcamx, CapabilitiesWhileSelectedDescribeTheSelectionAndEndIt)
{
    ASSERT_GT(TVR_SelectDevices(IndexOf(m_cameras, kYuy2Camera), -1, nullptr), 0);
    char text[kListBytes] = {};
    // Asked for the RGB camera, it answers for the selected one, and unselects it.
    EXPECT_EQ(2, TVR_EnumVideoResolution(m_camera, text));
    EXPECT_EQ(std::string("640\x01" "480\x01MEDIASUBTYPE_YUY2\x02" "640\x01" "480\x01MEDIASUBTYPE_RGB24\x02"), text);
    std::vector<DialogWatcher::Seen> seen = m_watcher.Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_NE(std::wstring::npos, seen[0].text.find(L"Call UnselectDevices at first"));
    EXPECT_GT(TVR_SelectDevices(m_camera, -1, nullptr), 0) << "the selection should have ended";
    EXPECT_TRUE(m_watcher.Take().empty());
    TVR_UnselectDevices();
}

TEST_F(Vantcamx, VideoFormatIsSizedByTheCapabilitysBitCount)
{
    // The first VIDEOINFOHEADER capability is YUY2: two bytes a pixel, subtype kept.
    ASSERT_GT(SelectLikeTheWizard(IndexOf(m_cameras, kYuy2Camera)), 0);
    EXPECT_NE(std::string::npos, Transcript().find("setformat YUY2 640x480 size 614400 sample 614400 frame 333333"))
        << Transcript();
    TVR_UnselectDevices();
}

TEST_F(Vantcamx, PropertyPageOpensAndCloses)
{
    ASSERT_EQ(2, SelectLikeTheWizard(m_camera));
    TVR_StartPreview(0, 30.0, RecordFrame);
    // Dialog 0 is the camera filter's page: it opens over the running preview.
    TVR_ShowVideoConfigDialog(0, s_parent->Get());
    std::vector<DialogWatcher::Seen> seen = m_watcher.Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_FALSE(seen[0].messageBox);
    // The page names the filter as the graph knows it.
    EXPECT_NE(std::wstring::npos, seen[0].text.find(L"VCapture")) << Narrow(seen[0].text);
    // The preview went on meanwhile.
    int before = Frames().frames.load();
    PumpUntil([&] { return Frames().frames.load() > before; }, 2000);
    EXPECT_GT(Frames().frames.load(), before);
    TVR_StopPreview();

    // Dialog 1 is the crossbar's.
    TVR_ShowVideoConfigDialog(1, s_parent->Get());
    seen = m_watcher.Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_NE(std::wstring::npos, seen[0].text.find(L"Crossbar")) << Narrow(seen[0].text);
    TVR_UnselectDevices();
}

// The capture pin's page changes the format, so the library stops the
// preview around it and starts it again on the same selection: the pictures
// come back. A plain stop and start on one selection does the same.
TEST_F(Vantcamx, DialogThatRebuildsThePreviewKeepsItRunning)
{
    ASSERT_EQ(0, RegisterVantcamxCameras(L"PinPage=1\r\n"));
    struct Restore
    {
        ~Restore() { RegisterVantcamxCameras(); }
    } restore;
    std::string names;
    ASSERT_EQ(3, SelectLikeTheWizard(m_camera, &names));
    ASSERT_EQ(Ansi(L"비디오 캡쳐 필터|비디오 캡쳐 핀|비디오 크로스바|"), names);
    TVR_StartPreview(0, 30.0, RecordFrame);
    ASSERT_GT(FramesWithin(200), 0);
    ASSERT_EQ(1, ShownVideoWindows(s_parent->Get()));

    TVR_ShowVideoConfigDialog(1, s_parent->Get());
    std::vector<DialogWatcher::Seen> seen = m_watcher.Take();
    ASSERT_EQ(1u, seen.size());
    EXPECT_FALSE(seen[0].messageBox);
    EXPECT_NE(std::wstring::npos, seen[0].text.find(L"VCapture")) << Narrow(seen[0].text);
    int before = Frames().frames.load();
    EXPECT_TRUE(PumpUntil([&] { return Frames().frames.load() > before + 5; }, 10000))
        << "no pictures after the dialog";
    EXPECT_EQ(1, ShownVideoWindows(s_parent->Get())) << "the preview was not built again";

    TVR_StopPreview();
    EXPECT_EQ(0, ShownVideoWindows(s_parent->Get()));
    TVR_StartPreview(0, 30.0, RecordFrame);
    before = Frames().frames.load();
    EXPECT_TRUE(PumpUntil([&] { return Frames().frames.load() > before + 5; }, 10000))
        << "no pictures after a stop and a start";
    EXPECT_EQ(1, ShownVideoWindows(s_parent->Get()));
    TVR_StopPreview();
    TVR_UnselectDevices();
}

struct CaptureCase
{
    const char* name;
    const char* codec;      // null: TVR_StartCapture; "X264": the codec's listed name
    bool compressed;
};

class VantcamxCapture : public Vantcamx, public testing::WithParamInterface<CaptureCase>
{
};

TEST_P(VantcamxCapture, WritesAnAviThatWalksCleanly)
{
    const CaptureCase& c = GetParam();
    std::string codec = c.codec == nullptr ? std::string() : c.codec;
    if (codec == "X264") {
        codec = X264CompressorName();
        ASSERT_FALSE(codec.empty()) << "the 'X264' codec is not listed as a video compressor";
    }
    std::wstring path = testsupport::TempPath(L"vantcamx_" + std::wstring(c.name, c.name + strlen(c.name)) + L".avi");
    DeleteFileW(path.c_str());

    ASSERT_GT(SelectLikeTheWizard(m_camera), 0);
    TVR_SetCapFile(Narrow(path).c_str());
    // A name of 260 characters or more is ignored.
    TVR_SetCapFile((std::string(300, 'x') + ".avi").c_str());
    if (c.codec == nullptr)
        TVR_StartCapture(15.0, RecordFrame);
    else
        TVR_StartCaptureEx(codec.c_str(), 0, 15.0, RecordFrame);
    PumpUntil([] { return Frames().frames.load() >= 20; }, 10000);
    SetLastError(ERROR_INVALID_FUNCTION);
    TVR_StopCapture();
    EXPECT_EQ(DWORD(ERROR_SUCCESS), GetLastError()) << "a capture written whole";
    TVR_UnselectDevices();
    EXPECT_GE(Frames().frames.load(), 20) << "the preview beside the capture";

    AviFile avi;
    std::string error;
    std::vector<uint8_t> file = ReadFile(path);
    ASSERT_TRUE(WalkAvi(std::string(file.begin(), file.end()), avi, error)) << error << " (" << file.size() << " bytes)";
    // No audio device: video only.
    ASSERT_EQ(1u, avi.streams.size());
    EXPECT_EQ("vids", avi.streams[0].type);
    EXPECT_EQ(640, avi.streams[0].width);
    EXPECT_EQ(480, avi.streams[0].height);
    ASSERT_GE(avi.streams[0].chunks.size(), 10u);
    if (!c.compressed) {
        EXPECT_EQ(0u, avi.streams[0].compression);
        for (const std::vector<uint8_t>& chunk : avi.streams[0].chunks)
            ASSERT_EQ(640u * 480u * 3u, chunk.size());
        uint32_t counter = 0;
        EXPECT_TRUE(ReadTestPatternCounter(avi.streams[0].chunks.back().data(), 640, 480, &counter));
    } else {
        EXPECT_NE(0u, avi.streams[0].compression);
        CH264Decoder decoder;
        ASSERT_TRUE(decoder.Open());
        int pictures = 0;
        for (const std::vector<uint8_t>& chunk : avi.streams[0].chunks) {
            CDecodedPicture picture;
            CH264Decoder::Result result = decoder.Decode(chunk.data(), chunk.size(), picture);
            ASSERT_NE(CH264Decoder::Error, result) << "chunk " << pictures;
            if (result == CH264Decoder::Picture) {
                EXPECT_EQ(640, picture.width);
                EXPECT_EQ(480, picture.height);
                ++pictures;
            }
        }
        EXPECT_GE(pictures, static_cast<int>(avi.streams[0].chunks.size()) - 1);
    }
    DeleteFileW(path.c_str());
}

// A capture stopped at once, before the camera's first picture may have
// reached the file: the file holds a picture, or there is none (the headers
// the multiplexer writes alone are no file any player opens). A picture the
// camera is still delivering when the stop comes reaches the file, and
// nothing reaches the multiplexer after it stopped.
TEST_F(Vantcamx, ACaptureStoppedAtOnceLeavesNoFileWithoutAPicture)
{
    struct Case {
        const wchar_t* slowCompress; // ms the compressor takes for each picture
        bool pictureOnItsWay;        // the stop comes while the first picture is on its way
    };
    const Case cases[] = {{nullptr, false}, {L"400", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pictureOnItsWay ? "a picture on its way" : "at once");
        std::wstring path = testsupport::TempPath(L"vantcamx_stopped_at_once.avi");
        DeleteFileW(path.c_str());
        DeleteFileW(s_transcript.c_str());
        SetEnvironmentVariableW(L"OUTSIDE_X264_SLOW_COMPRESS", c.slowCompress);
        ASSERT_GT(SelectLikeTheWizard(m_camera), 0);
        TVR_SetCapFile(Narrow(path).c_str());
        if (c.slowCompress == nullptr) {
            TVR_StartCapture(15.0, RecordFrame);
        } else {
            ASSERT_FALSE(X264CompressorName().empty());
            TVR_StartCaptureEx(X264CompressorName().c_str(), 0, 15.0, RecordFrame);
        }
        if (c.pictureOnItsWay) {
            // The camera starts its first picture; a moment later it is in
            // the compressor, which holds it far longer.
            ASSERT_TRUE(PumpUntil([this] { return Transcript().find("frame base 0") != std::string::npos; }, 10000))
                << Transcript();
            PumpUntil([] { return false; }, 100);
        }
        SetLastError(ERROR_INVALID_FUNCTION);
        TVR_StopCapture();
        EXPECT_EQ(DWORD(ERROR_SUCCESS), GetLastError()) << "no picture is no failed write";
        TVR_UnselectDevices();
        SetEnvironmentVariableW(L"OUTSIDE_X264_SLOW_COMPRESS", nullptr);
        const bool kept = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        EXPECT_TRUE(kept || !c.pictureOnItsWay) << "the picture on its way was lost";
        if (!kept)
            continue;
        AviFile avi;
        std::string error;
        std::vector<uint8_t> file = ReadFile(path);
        ASSERT_TRUE(WalkAvi(std::string(file.begin(), file.end()), avi, error))
            << error << " (" << file.size() << " bytes)";
        ASSERT_EQ(1u, avi.streams.size());
        EXPECT_GE(avi.streams[0].NonEmptyChunks(), 1u);
        DeleteFileW(path.c_str());
    }
}

// The frame callback runs on the camera's thread, inside the graph: a stop
// that comes while it still holds a picture waits for it and then ends the
// preview and the capture alike.
std::atomic<bool> g_callbackHolds{false};

void __stdcall SlowFirstFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    if (Frames().frames.load() == 0) {
        g_callbackHolds = true;
        Sleep(400);
    }
    RecordFrame(header, bits);
}

TEST_F(Vantcamx, AStopWhileTheFrameCallbackHoldsAPictureEndsTheGraph)
{
    std::wstring path = testsupport::TempPath(L"vantcamx_slow_callback.avi");
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "capture" : "preview");
        Frames().Reset();
        g_callbackHolds = false;
        DeleteFileW(path.c_str());
        ASSERT_GT(SelectLikeTheWizard(m_camera), 0);
        if (capture) {
            TVR_SetCapFile(Narrow(path).c_str());
            TVR_StartCapture(15.0, SlowFirstFrame);
        } else {
            TVR_StartPreview(0, 15.0, SlowFirstFrame);
        }
        ASSERT_TRUE(PumpUntil([] { return g_callbackHolds.load(); }, 10000));
        const DWORD before = GetTickCount();
        if (capture)
            TVR_StopCapture();
        else
            TVR_StopPreview();
        EXPECT_LT(GetTickCount() - before, 3000u);
        TVR_UnselectDevices();
        EXPECT_EQ(1, Frames().frames.load()) << "the picture the callback held, and none after the stop";
        DeleteFileW(path.c_str());
    }
}

const CaptureCase kCaptureCases[] = {
    {"x264_by_name", "X264", true},
    {"no_compression_selects_none", "No Compression", false},
    {"unknown_name_captures_uncompressed", "No Such Codec 4.2", false},
    {"plain_start", nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Codecs, VantcamxCapture, testing::ValuesIn(kCaptureCases),
                         [](const testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

TEST_F(Vantcamx, PreviewRectangleIsRememberedPerSelection)
{
    int values[4] = {7, 7, 7, 7};
    // Without a selection the call does nothing.
    TVR_GetPreviewRect(&values[0], &values[1], &values[2], &values[3]);
    EXPECT_EQ(7, values[0]);
    ASSERT_GT(TVR_SelectDevices(m_camera, -1, nullptr), 0);
    TVR_GetPreviewRect(&values[0], &values[1], &values[2], &values[3]);
    EXPECT_EQ((std::vector<int>{-1, -1, -1, -1}), std::vector<int>(values, values + 4));
    TVR_SetPreviewRect(10, 20, 320, 240);
    int width = 0;
    TVR_GetPreviewRect(nullptr, nullptr, &width, nullptr);
    EXPECT_EQ(320, width);
    TVR_UnselectDevices();
}

TEST_F(Vantcamx, MessagesAreWideAndCaptioned)
{
    EXPECT_EQ(IDOK, TVR_DumpGraph());
    TVR_ShowVideoCodecList();
    std::vector<DialogWatcher::Seen> seen = m_watcher.Take();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(L"_DEBUG 모드에서만 동작합니다.", seen[0].text);
    EXPECT_EQ(L"vantcamx", seen[0].caption);
    EXPECT_EQ(L"Video Codecs", seen[1].caption);
    EXPECT_EQ(0u, seen[1].text.find(L"-1: 1: No Compression\n")) << Narrow(seen[1].text);
    EXPECT_NE(std::wstring::npos, seen[1].text.find(L"X264")) << Narrow(seen[1].text);
    // Neither compressor of the checks is installed in the test prefix.
    EXPECT_FALSE(TVR_VCodecExistence());
    EXPECT_FALSE(TVR_ACodecExistence());
}

// Changes the prefix's camera list; the suite's cameras come back at its end.
TEST_F(Vantcamx, ListsAreCutAtAWholeNameWithinTheCallersBuffer)
{
    TVR_Finalize();
    std::wstring longName(500, L'N');
    std::wstring config;
    for (const wchar_t* key : {L"rgb", L"zed", L"skip", L"upper", L"unbindable"})
        config += std::wstring(L"[") + key + L"]\r\nFriendlyName=" + key + longName + L"\r\n";
    ASSERT_EQ(0, RegisterTestCameras(L"rgb,zed,skip,upper,unbindable", config));
    ASSERT_TRUE(TVR_Initialize(s_parent->Get(), 4242));
    std::vector<char> out(kListBytes + 64, '#');
    int count = TVR_EnumVideoDev(out.data());
    std::string text(out.data());
    EXPECT_EQ(4, count) << "five names of about 504 bytes, four fit in 2,048";
    EXPECT_EQ(4u, SplitNames(text.c_str()).size());
    EXPECT_EQ('|', text.back());
    for (size_t i = kListBytes; i < out.size(); ++i)
        ASSERT_EQ('#', out[i]) << "byte " << i << " written";

    ASSERT_EQ(0, UnregisterTestCameras());
    std::vector<char> none(16, '#');
    EXPECT_EQ(0, TVR_EnumVideoDev(none.data()));
    EXPECT_STREQ("", none.data());
    ASSERT_EQ(0, RegisterVantcamxCameras());
}

TEST(VantcamxLifecycle, FinalizeWithoutWindowReturnsOne)
{
    EXPECT_TRUE(TVR_Finalize());
    EXPECT_TRUE(TVR_Finalize());
}

}  // namespace
