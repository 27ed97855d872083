// The test camera under Wine: registered with regsvr32, listed by the system
// device enumerator with its name and device path, offering its formats, and
// delivering the test pattern at the asked size and rate through Wine's
// Sample Grabber into the Null Renderer.
#include <windows.h>

#include <strmif.h>
#include <control.h>
#include <dvdmedia.h>
#include <evcode.h>
#include <ocidl.h>
#include <qedit.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/com/ComPtr.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"
#include "outside/vcam/CameraFormats.h"
#include "outside/vcam/RgbConvert.h"
#include "outside/vcam/TestPattern.h"
#include "outside/vcam/VcamGraphTestSupport.h"
#include "outside/vcam/VcamResource.h"
#include "outside/vcam/VcamTestSupport.h"

namespace {

// Given to the skip instance through the ini text, and expected back as its listed name.
const wchar_t kSkipName[] = L"Skipped By Name Camera";
// The whole suite shares this set; a test that registers something else has to restore it before
// it ends.
const wchar_t kAllInstances[] = L"rgb,zed,skip,unbindable,upper,colour";

std::vector<ListedCamera> ListVideoInputs()
{
    return ListCategory(CLSID_VideoInputDeviceCategory);
}

ComPtr<IBaseFilter> CreateCamera()
{
    ComPtr<IBaseFilter> camera;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_VcamRgb, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, camera.AsOut()));
    return camera;
}


// Returns an empty pointer when there is no output pin or the pin lacks the interface.
ComPtr<IAMStreamConfig> StreamConfigOf(IBaseFilter* camera)
{
    ComPtr<IAMStreamConfig> config;
    ComPtr<IPin> pin = FirstPin(camera, PINDIR_OUTPUT);
    if (pin)
        pin->QueryInterface(IID_IAMStreamConfig, config.AsOut());
    return config;
}

// Cuts each wide character to a char, which is enough for the plain ASCII names and paths printed
// in failure messages.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Registers the cameras once for the suite and removes them afterwards, so its tests run against
// shared state. Fixtures derived from it are suites of their own to GoogleTest and so repeat both
// steps.
class TestCamera : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The ini text replaces the skip instance's name, so the listing test can tell that a
        // configured name is used.
        std::wstring ini = std::wstring(L"[skip]\r\nFriendlyName=") + kSkipName + L"\r\n";
        ASSERT_EQ(0, RegisterTestCameras(kAllInstances, ini));
    }
    static void TearDownTestSuite()
    {
        // Unregistering comes first, while COM is still initialised on this thread.
        UnregisterTestCameras();
        CoUninitialize();
    }
};

TEST_F(TestCamera, InstancesAreListedWithNameAndDevicePath)
{
    std::vector<ListedCamera> cameras = ListVideoInputs();
    struct Expected
    {
        const wchar_t* name;
        const wchar_t* pathPart;
        bool binds;
    };
    // The unbindable entry must be listed and yet fail to bind, and the upper-case path must be
    // kept as written.
    const Expected expected[] = {
        {L"Test Camera", L"vid_1234&pid_0001", true},
        {L"Test Zed Camera", L"vid_05a3&pid_9520", true},
        {kSkipName, L"vid_1234&pid_0002", true},
        {L"Test Unbindable Camera", L"vid_1234&pid_0003", false},
        {L"Test Upper-Case Path Camera", L"VID_636C&PID_9050", true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(Narrow(e.name));
        const ListedCamera* camera = FindListed(cameras, e.name);
        ASSERT_NE(nullptr, camera);
        EXPECT_NE(std::wstring::npos, camera->devicePath.find(e.pathPart)) << Narrow(camera->devicePath);
        // A position of 0 means the path starts with the prefix; the pathPart search above accepts
        // any position.
        EXPECT_EQ(0u, camera->devicePath.find(L"\\\\?\\")) << "a device interface path";
        ComPtr<IBaseFilter> filter;
        HRESULT hr = camera->moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.AsOut());
        EXPECT_EQ(e.binds, SUCCEEDED(hr)) << std::hex << hr;
    }
    // The upper-case variant must not pass for the lower-case Qel path.
    const ListedCamera* upper = FindListed(cameras, L"Test Upper-Case Path Camera");
    ASSERT_NE(nullptr, upper);
    // wstring::find compares case exactly, so this holds only if the upper-case letters survived
    // registration and listing.
    EXPECT_EQ(std::wstring::npos, upper->devicePath.find(L"vid_636c&pid_9050"));
}

TEST_F(TestCamera, RegistrationSelectsExactlyTheAskedInstances)
{
    // The transcript names each registration.
    testsupport::ScratchFolder scratch(L"testcamera_registration");
    const std::wstring log = scratch.File(L"vcam.log");
    // Set after the suite's own registration, so the transcript starts with the calls made in this
    // test.
    SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", log.c_str());
    ComPtr<IBaseFilter> converter;
    // Proves that the converter is registered before the narrower set replaces it, so that the
    // later REGDB_E_CLASSNOTREG shows a removal.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Colour, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, converter.AsOut()));
    // Drops the filter before its class is unregistered, and leaves the pointer empty for the
    // second attempt.
    converter.Reset();
    ASSERT_EQ(0, RegisterTestCameras(L"rgb"));
    std::vector<ListedCamera> cameras = ListVideoInputs();
    EXPECT_NE(nullptr, FindListed(cameras, L"Test Camera"));
    EXPECT_EQ(nullptr, FindListed(cameras, L"Test Zed Camera"));
    EXPECT_EQ(nullptr, FindListed(cameras, L"Test Unbindable Camera"));
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_Colour, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, converter.AsOut()))
        << "the converter goes with a registration that does not name it";
    EXPECT_NE(0, RegisterTestCameras(L"rgb,nosuchcamera")) << "an unknown instance fails the registration";

    ASSERT_EQ(0, UnregisterTestCameras());
    cameras = ListVideoInputs();
    EXPECT_EQ(nullptr, FindListed(cameras, L"Test Camera"));

    SetEnvironmentVariableW(L"OUTSIDE_VCAM_LOG", nullptr);
    // The whole text is compared, so any further line, such as one for creating the converter or
    // listing cameras, would fail the test. The unknown name logs its own line in place of a
    // result code.
    std::string lines = ReadWholeFile(log.c_str());
    EXPECT_EQ("register rgb: 0x00000000\r\n"
              "register: unknown instance nosuchcamera\r\n"
              "unregister: 0x00000000\r\n",
              lines);

    // Back to the suite's set.
    std::wstring ini = std::wstring(L"[skip]\r\nFriendlyName=") + kSkipName + L"\r\n";
    ASSERT_EQ(0, RegisterTestCameras(kAllInstances, ini));
}

TEST_F(TestCamera, CapturePinOffersTheCapabilityList)
{
    ComPtr<IBaseFilter> camera = CreateCamera();
    ComPtr<IPin> pin = FirstPin(camera, PINDIR_OUTPUT);
    ASSERT_TRUE(pin);
    ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IKsPropertySet, properties.AsOut()));
    GUID category = GUID_NULL;
    DWORD returned = 0;
    ASSERT_EQ(S_OK, properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category),
                                    &returned));
    EXPECT_EQ(PIN_CATEGORY_CAPTURE, category);
    EXPECT_EQ(sizeof(GUID), returned);

    ComPtr<IAMStreamConfig> config = StreamConfigOf(camera);
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
    EXPECT_EQ(static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)), size);
    // The rgb instance is expected to use the default list, so parsing the same text gives the
    // expected entries in order.
    std::vector<CameraFormat> listed;
    ASSERT_TRUE(ParseCameraFormats(kDefaultCameraFormats, listed));
    ASSERT_EQ(static_cast<int>(listed.size()), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(S_OK, config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)));
        // media takes a copy, so the returned type can be freed at once, before the checks that
        // follow.
        CMediaType media(*type);
        DeleteMediaType(type);
        EXPECT_EQ(caps.guid, media.formattype);
        EXPECT_EQ(listed[i].width, caps.MaxOutputSize.cx);
        EXPECT_EQ(listed[i].height, caps.MaxOutputSize.cy);
        EXPECT_GT(caps.MaxFrameInterval, caps.MinFrameInterval);
        // The bitmap header starts at byte 48 of a VIDEOINFOHEADER but at byte 72 of a
        // VIDEOINFOHEADER2, so the format GUID has to choose the cast.
        const BITMAPINFOHEADER* header = media.formattype == FORMAT_VideoInfo2
                                             ? &reinterpret_cast<VIDEOINFOHEADER2*>(media.pbFormat)->bmiHeader
                                             : &reinterpret_cast<VIDEOINFOHEADER*>(media.pbFormat)->bmiHeader;
        EXPECT_EQ(listed[i].width, header->biWidth);
        EXPECT_EQ(listed[i].height, header->biHeight);
        // Only RGB24 VideoInfo is delivered; the rest is listed and refused.
        EXPECT_EQ(listed[i].Deliverable() ? S_OK : VFW_E_INVALIDMEDIATYPE, config->SetFormat(&media));
    }
    AM_MEDIA_TYPE* beyond = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // Index count is one past the last entry, which ends the list with S_FALSE and leaves nothing
    // to free.
    EXPECT_EQ(S_FALSE, config->GetStreamCaps(count, &beyond, reinterpret_cast<BYTE*>(&caps)));

    // Entry 0 is VideoInfo2: callers must not take it for VideoInfo.
    AM_MEDIA_TYPE* first = nullptr;
    ASSERT_EQ(S_OK, config->GetStreamCaps(0, &first, reinterpret_cast<BYTE*>(&caps)));
    EXPECT_NE(FORMAT_VideoInfo, first->formattype);
    DeleteMediaType(first);
}

TEST_F(TestCamera, SetFormatIsWhatGetFormatAndTheConnectionGive)
{
    ComPtr<IBaseFilter> camera = CreateCamera();
    ComPtr<IAMStreamConfig> config = StreamConfigOf(camera);
    ASSERT_TRUE(config);
    AM_MEDIA_TYPE* initial = nullptr;
    ASSERT_EQ(S_OK, config->GetFormat(&initial));
    CMediaType start(*initial);
    DeleteMediaType(initial);
    ASSERT_NE(nullptr, start.VideoInfo());
    EXPECT_EQ(640, start.VideoInfo()->bmiHeader.biWidth);
    EXPECT_EQ(480, start.VideoInfo()->bmiHeader.biHeight);

    // 666666 is 15 frames a second, inside the accepted range and different from the default
    // 333333, so both size and rate must change.
    CMediaType wanted = MakeRgbVideoType(1280, 720, 24, 666666);
    ASSERT_EQ(S_OK, config->SetFormat(&wanted));
    AM_MEDIA_TYPE* now = nullptr;
    ASSERT_EQ(S_OK, config->GetFormat(&now));
    CMediaType got(*now);
    DeleteMediaType(now);
    // SetFormat recomputes the picture size, 2,764,800 bytes here, so this also needs that figure
    // to agree with the one MakeRgbVideoType wrote.
    EXPECT_TRUE(got == wanted);

    struct Refused
    {
        const char* fault;
        CMediaType type;
    };
    // Each entry departs in one respect from 640×480 RGB24 at 30 frames a second. The two rates
    // are 100 and 0.5 frames a second, against limits of 60 and 1.
    const Refused refused[] = {
        {"size not listed", MakeRgbVideoType(1024, 768, 24, 333333)},
        {"top-down", MakeRgbVideoType(640, -480, 24, 333333)},
        {"RGB32", MakeRgbVideoType(640, 480, 32, 333333)},
        {"faster than the camera", MakeRgbVideoType(640, 480, 24, 100000)},
        {"slower than the camera", MakeRgbVideoType(640, 480, 24, 20000000)},
    };
    for (const Refused& r : refused) {
        CMediaType type = r.type;
        EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, config->SetFormat(&type)) << r.fault;
    }
}

TEST_F(TestCamera, OffersOnePropertyPage)
{
    ComPtr<IBaseFilter> camera = CreateCamera();
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(S_OK, camera->QueryInterface(IID_ISpecifyPropertyPages, specify.AsOut()));
    CAUUID pages{};
    ASSERT_EQ(S_OK, specify->GetPages(&pages));
    ASSERT_EQ(1u, pages.cElems);
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(S_OK, CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.AsOut()));
    // The caller owns the array that GetPages returned, so it is freed here, after pElems[0] has
    // been used.
    CoTaskMemFree(pages.pElems);
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_STREQ(L"Camera", info.pszTitle);
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    CoTaskMemFree(info.pszTitle);
    IUnknown* objects[1] = {camera.Get()};
    ASSERT_EQ(S_OK, page->SetObjects(1, objects));

    // Shown inside a (hidden) frame, the page names the format being delivered.
    HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, frame);
    RECT area = {0, 0, 400, 200};
    ASSERT_EQ(S_OK, page->Activate(frame, &area, FALSE));
    // The page creates its dialog as a child of the frame, so the first child window found is the
    // page itself.
    HWND dialog = FindWindowExW(frame, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dialog);
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog, IDC_CAMERA_FORMAT, text, 128);
    // 10,000,000 / 333333 is 30.00003, shown with two decimals.
    EXPECT_STREQ(L"640 x 480 RGB24, 30.00 frames/s", text);
    GetDlgItemTextW(dialog, IDC_CAMERA_NAME, text, 128);
    EXPECT_STREQ(L"Test Camera", text);
    // The page is deactivated before its parent window goes, and the camera is given up last, with
    // an empty object list.
    EXPECT_EQ(S_OK, page->Deactivate());
    DestroyWindow(frame);
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
}

// camera → Sample Grabber → Null Renderer.
class TestCameraGraph : public TestCamera, protected GrabberGraph
{
protected:
    void SetUp() override
    {
        // A fatal failure inside Build ends just Build, so the macro is needed to stop SetUp as
        // well.
        ASSERT_NO_FATAL_FAILURE(Build(CreateCamera(), MEDIATYPE_Video, MEDIASUBTYPE_RGB24));
    }

    // Every frame is pattern n at the size, stamped n frame times from the start.
    void ExpectFrames(int width, int height, REFERENCE_TIME frameTime, size_t atLeast)
    {
        std::vector<SampleCollector::Sample> frames = Samples();
        ASSERT_GE(frames.size(), atLeast);
        std::vector<uint8_t> expected(PatternFrameSize(width, height));
        // Lies below any expected start time, so a first frame at 0 passes the greater-than check.
        REFERENCE_TIME previous = -1;
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const SampleCollector::Sample& frame = frames[i];
            ASSERT_EQ(S_OK, frame.timeResult);
            // Start times must lie on the frame grid and rise, but gaps are allowed, so a dropped
            // frame does not fail the test.
            ASSERT_EQ(0, frame.start % frameTime) << frame.start;
            EXPECT_EQ(frameTime, frame.stop - frame.start);
            EXPECT_GT(frame.start, previous);
            previous = frame.start;
            ASSERT_EQ(expected.size(), frame.bytes.size());
            // The frame number is recovered from the time stamp: 999999 / 333333 = 3 calls for
            // pattern 3. This ties the picture to its stamp instead of to its position in the
            // list.
            RenderTestPattern(expected.data(), width, height, static_cast<uint32_t>(frame.start / frameTime));
            EXPECT_TRUE(expected == std::vector<uint8_t>(frame.bytes.begin(), frame.bytes.end()))
                << "frame " << frame.start / frameTime << " differs from the pattern";
        }
    }
};

struct AskedFormat
{
    int width;
    int height;
    REFERENCE_TIME frameTime;
};

// Combines the graph fixture with a parameter, so SetUp builds a new graph for each size and rate.
class TestCameraFormats : public TestCameraGraph, public testing::WithParamInterface<AskedFormat>
{
};

TEST_P(TestCameraFormats, DeliversTheAskedSizeAndRate)
{
    const AskedFormat& asked = GetParam();
    CMediaType wanted = MakeRgbVideoType(asked.width, asked.height, 24, asked.frameTime);
    // Set before connecting, so the pin offers this format first and the connection should settle
    // on it without a reconnect.
    ASSERT_EQ(S_OK, StreamConfigOf(m_camera)->SetFormat(&wanted));
    ConnectDirectly();
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(S_OK, m_grabber->GetConnectedMediaType(&connected));
    CMediaType agreed(connected);
    FreeMediaTypeContent(connected);
    ASSERT_NE(nullptr, agreed.VideoInfo());
    EXPECT_EQ(asked.width, agreed.VideoInfo()->bmiHeader.biWidth);
    EXPECT_EQ(asked.height, agreed.VideoInfo()->bmiHeader.biHeight);
    EXPECT_EQ(asked.frameTime, agreed.VideoInfo()->AvgTimePerFrame);
    RunUntil(5);
    ExpectFrames(asked.width, asked.height, asked.frameTime, 3);
}

// The rates cover 30, 15 and 10 frames a second, with 640×480 at a rate other than the default.
INSTANTIATE_TEST_SUITE_P(Sizes, TestCameraFormats,
                         testing::Values(AskedFormat{320, 240, 333333}, AskedFormat{640, 480, 666666},
                                         AskedFormat{1280, 720, 333333}, AskedFormat{160, 120, 1000000}));

TEST_F(TestCameraGraph, SetFormatWhileConnectedReconnects)
{
    // Connects at the starting 640×480 first, so that the change of size has to go through
    // QueryAccept and Reconnect in ApplyFormat rather than just being stored.
    ConnectDirectly();
    CMediaType wanted = MakeRgbVideoType(320, 240, 24, 333333);
    ASSERT_EQ(S_OK, StreamConfigOf(m_camera)->SetFormat(&wanted));
    RunUntil(3);
    ExpectFrames(320, 240, 333333, 2);
}

TEST_F(TestCameraGraph, RenderStreamFindsTheCapturePin)
{
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ICaptureGraphBuilder2, builder.AsOut()));
    ASSERT_EQ(S_OK, builder->SetFiltergraph(m_graph));
    // Preview from a camera without a preview pin goes through a Smart Tee,
    // which copies each frame into a second buffer of the camera's allocator.
    ASSERT_TRUE(SUCCEEDED(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_camera, m_grabberFilter,
                                                m_renderer)));
    ComPtr<IAMStreamConfig> config;
    // Asks by category, so the pin has to report itself as a capture pin.
    ASSERT_EQ(S_OK, builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_camera, IID_IAMStreamConfig,
                                           config.AsOut()));
    RunUntil(5);
    // The preview pin drops the time stamps: the counter in the picture tells the frame.
    std::vector<SampleCollector::Sample> frames = Samples();
    ASSERT_GE(frames.size(), 3u);
    // No format was set, so the camera still delivers its starting size of 640×480.
    std::vector<uint8_t> expected(PatternFrameSize(640, 480));
    // Signed and wider than the counter, so that -1 compares below a first frame numbered 0.
    int64_t previous = -1;
    for (const SampleCollector::Sample& frame : frames) {
        ASSERT_EQ(expected.size(), frame.bytes.size());
        uint32_t n = 0;
        // The counter identifies the picture; the whole picture is then rendered again from that
        // number, which catches damage outside the counter's box.
        ASSERT_TRUE(ReadTestPatternCounter(frame.bytes.data(), 640, 480, &n));
        EXPECT_GT(static_cast<int64_t>(n), previous);
        previous = n;
        RenderTestPattern(expected.data(), 640, 480, n);
        EXPECT_TRUE(expected == frame.bytes) << "frame " << n << " differs from the pattern";
    }
}

TEST_F(TestCameraGraph, ColourConverterPassesRgb24Through)
{
    ComPtr<IBaseFilter> converter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Colour, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, converter.AsOut()));
    ASSERT_EQ(S_OK, m_graph->AddFilter(converter, L"converter"));
    CMediaType yuy2 = MakeVideoType(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, 320, 240, 320 * 240 * 2,
                                    333333);
    // S_FALSE is how QueryAccept refuses a type, so the check is for that value and not for an
    // error code.
    EXPECT_EQ(S_FALSE, FirstPin(converter, PINDIR_INPUT)->QueryAccept(&yuy2)) << "YUY2 is not converted";
    CMediaType wanted = MakeRgbVideoType(320, 240, 24, 333333);
    ASSERT_EQ(S_OK, StreamConfigOf(m_camera)->SetFormat(&wanted));
    // ConnectDirect joins exactly these two pins, so the graph cannot insert a converter of its
    // own.
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(FirstPin(m_camera, PINDIR_OUTPUT), FirstPin(converter, PINDIR_INPUT), nullptr));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(FirstPin(converter, PINDIR_OUTPUT), FirstPin(m_grabberFilter, PINDIR_INPUT),
                                           nullptr));
    ASSERT_EQ(S_OK, m_graph->ConnectDirect(FirstPin(m_grabberFilter, PINDIR_OUTPUT), FirstPin(m_renderer, PINDIR_INPUT),
                                           nullptr));
    RunUntil(4);
    // The pixels must come through byte for byte and with their time stamps, as ExpectFrames
    // checks both.
    ExpectFrames(320, 240, 333333, 3);
}

TEST(ColourConverter, Rgb32LosesItsFourthByteAndLinesKeepTheirPadding)
{
    // A width of 3 needs 9 bytes in 24 bits, padded to 12, while a 32-bit line is exactly 12. Both
    // pictures are thus 24 bytes, yet laid out differently.
    const int width = 3, height = 2;
    std::vector<BYTE> rgb32(static_cast<size_t>(DibStride(width, 32) * height));
    // Numbering the bytes from 1 makes the dropped ones visible: 4, 8 and 12 are missing from the
    // first line, 16, 20 and 24 from the second.
    for (size_t i = 0; i < rgb32.size(); ++i)
        rgb32[i] = static_cast<BYTE>(i + 1);
    // The 0xEE fill would show through at any padding byte the conversion failed to clear.
    std::vector<BYTE> rgb24(static_cast<size_t>(DibStride(width, 24) * height), 0xEE);
    ConvertToRgb24(rgb32.data(), 32, rgb24.data(), width, height);
    const BYTE expected[] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 0, 0, 13, 14, 15, 17, 18, 19, 21, 22, 23, 0, 0, 0};
    ASSERT_EQ(sizeof(expected), rgb24.size());
    for (size_t i = 0; i < rgb24.size(); ++i)
        EXPECT_EQ(expected[i], rgb24[i]) << "byte " << i;

    std::vector<BYTE> copy(rgb24.size());
    ConvertToRgb24(rgb24.data(), 24, copy.data(), width, height);
    EXPECT_EQ(rgb24, copy) << "RGB24 passes unchanged";
}

TEST(TestPattern, FramesDifferAndPaddingStaysZero)
{
    // 161 pixels take 483 bytes, one short of a multiple of four, so a line has a single padding
    // byte at offset 483.
    const int width = 161, height = 120;
    std::vector<uint8_t> a(PatternFrameSize(width, height)), b(a.size());
    EXPECT_EQ(484u, PatternStride(width));
    RenderTestPattern(a.data(), width, height, 7);
    RenderTestPattern(b.data(), width, height, 8);
    EXPECT_NE(a, b) << "the bars and the counter move";
    // b held frame 8 until now, so equality also shows that rendering leaves nothing of the
    // earlier picture.
    RenderTestPattern(b.data(), width, height, 7);
    EXPECT_EQ(a, b) << "a frame number always gives the same picture";
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(0, a[static_cast<size_t>(y) * 484 + 483]) << "padding of line " << y;
    // The counter's box is black at the top-left; the last memory line is the top.
    const uint8_t* topLeft = a.data() + static_cast<size_t>(height - 1) * 484;
    EXPECT_EQ(0, topLeft[0] | topLeft[1] | topLeft[2]);
}

TEST(TestPattern, CounterReadsBackAtEverySize)
{
    // The last value exceeds eight digits: 100000012 % 100000000 = 12 is what reads back.
    const uint32_t frames[] = {0, 7, 1234567, 99999999, 100000012};
    const int sizes[][2] = {{160, 120}, {320, 240}, {640, 480}, {1920, 1080}, {66, 8}};
    for (const auto& size : sizes) {
        std::vector<uint8_t> bits(PatternFrameSize(size[0], size[1]));
        for (uint32_t frame : frames) {
            RenderTestPattern(bits.data(), size[0], size[1], frame);
            uint32_t read = 0;
            ASSERT_TRUE(ReadTestPatternCounter(bits.data(), size[0], size[1], &read)) << size[0] << "x" << size[1];
            EXPECT_EQ(frame % 100000000, read) << size[0] << "x" << size[1] << " only the last eight digits";
        }
    }
    std::vector<uint8_t> blank(PatternFrameSize(160, 120), 0);
    uint32_t read = 0;
    EXPECT_FALSE(ReadTestPatternCounter(blank.data(), 160, 120, &read)) << "no counter in a black picture";
    EXPECT_FALSE(ReadTestPatternCounter(blank.data(), 20, 120, &read)) << "too narrow for the counter";
}

// The bars as a snapshot keeps them: at any size and shift; not mirrored,
// not shifted by part of a bar against the rest, not in other colours.
TEST(TestPattern, BarsAreFoundWhereverAndHoweverLargeTheyShow)
{
    const int width = 640, height = 480;
    std::vector<uint8_t> bits(PatternFrameSize(width, height));
    // Returns a pixel reader that maps a shown position back to the source. The parameters are
    // captured by value because they end with this call; bits is captured by reference, so a later
    // RenderTestPattern shows through an existing reader.
    auto at = [&](int sourceWidth, int shownWidth, int shownHeight, bool mirror) {
        return [&bits, sourceWidth, shownWidth, shownHeight, mirror](int x, int y) {
            // Scales with integer division: at 1280 wide, x = 1279 reads source column 639. The
            // source height is fixed at 480 lines.
            int sx = x * sourceWidth / shownWidth, sy = y * 480 / shownHeight;
            if (mirror)
                sx = sourceWidth - 1 - sx;
            const uint8_t* p = bits.data() + size_t(479 - sy) * PatternStride(640) + size_t(sx) * 3;
            // Packs the stored blue, green, red order into 0xRRGGBB.
            return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        };
    };
    // The mirrored case repeats frame 13, which passes unmirrored, so the mirroring alone must
    // account for its refusal.
    const struct
    {
        const char* what;
        uint32_t frame;
        int shownWidth, shownHeight;
        bool mirror;
        bool shows;
    } cases[] = {
        {"as sent", 0, 640, 480, false, true},
        {"moved on", 13, 640, 480, false, true},
        {"shown smaller", 37, 640, 479, false, true},
        {"shown twice as large", 101, 1280, 958, false, true},
        {"mirrored", 13, 640, 480, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderTestPattern(bits.data(), width, height, c.frame);
        std::string why;
        EXPECT_EQ(c.shows, ShowsTestPatternBars(c.shownWidth, c.shownHeight,
                                                at(640, c.shownWidth, c.shownHeight, c.mirror), &why))
            << why;
    }
    std::string why;
    EXPECT_FALSE(ShowsTestPatternBars(640, 480, [](int, int) { return 0x102030u; }, &why)) << "one colour";
    RenderTestPattern(bits.data(), width, height, 0);
    // The left half is read in place and the right half 40 columns further on, wrapping at 640, so
    // column 320 shows 360 and column 600 shows 0.
    EXPECT_FALSE(ShowsTestPatternBars(640, 480, [&](int x, int y) { return at(640, 640, 480, false)(x < 320 ? x : (x + 40) % 640, y); }, &why))
        << "half the picture shifted";
    EXPECT_FALSE(ShowsTestPatternBars(640, 480, [&](int x, int y) {
        uint32_t rgb = at(640, 640, 480, false)(x, y);
        return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16;  // red and blue swapped
    }, &why)) << "colours swapped";
}

TEST(CameraFormats, ParsesTheListAndRefusesMalformedEntries)
{
    std::vector<CameraFormat> formats;
    // Mixed case, an upper-case X and a blank after a comma are all accepted.
    ASSERT_TRUE(ParseCameraFormats(L"vih2:640x480, RGB24:320X240,yuy2:640x480,MJPG:1280x720", formats));
    const CameraFormat expected[] = {
        {CameraFormatKind::Rgb24VideoInfo2, 640, 480},
        {CameraFormatKind::Rgb24, 320, 240},
        {CameraFormatKind::Yuy2, 640, 480},
        {CameraFormatKind::Mjpg, 1280, 720},
    };
    ASSERT_EQ(4u, formats.size());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(expected[i] == formats[i]) << i;

    struct Bad
    {
        const char* fault;
        const wchar_t* text;
    };
    const Bad bad[] = {
        {"empty list", L""},
        {"unknown kind", L"RGB16:320x240"},
        {"no height", L"RGB24:320"},
        {"zero size", L"RGB24:0x0"},
        {"odd size", L"RGB24:321x240"},
        {"too large", L"RGB24:16384x240"},
        {"trailing comma", L"RGB24:320x240,"},
        {"no kind", L"320x240"},
    };
    for (const Bad& b : bad) {
        EXPECT_FALSE(ParseCameraFormats(b.text, formats)) << b.fault;
        // formats still holds the four entries of the good list on the first pass, so this shows
        // that a refusal clears the output. The trailing comma case adds that entries read before
        // the fault are dropped too.
        EXPECT_TRUE(formats.empty()) << b.fault;
    }
}

} // namespace
