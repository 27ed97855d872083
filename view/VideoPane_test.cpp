// The video pane: the own camera in pane 0 and a participant in pane 1
// through a stand-in of the media libraries; pausing; the snapshot's size
// rule; rotations, on the pixels; each pane's own lock; attaching and
// detaching while frames flow (a hang fails the test through a watchdog).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "classlib/window/MessageBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/DrawingState.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"
#include "view/PaneHooks.h"
#include "view/VideoTurn.h"
#include "testsupport/SystemFolder.h"
#include "outside/vcam/TestPattern.h"
#include "testsupport/BitmapFile.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/TestFolders.h"
#include "view/ViewTestSupport.h"

using namespace view_test;

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kYellow = RGB(255, 255, 0);

// --- Turning pixels ---------------------------------------------------------------

// A 3 x 2 picture of six pixels whose first byte names them, A to F:
//   A B C
//   D E F
std::vector<uint8_t> SixPixels(int bitCount, bool topDown)
{
    const int pixel = bitCount / 8;
    const size_t stride = DibStride(3, bitCount);
    std::vector<uint8_t> bits(stride * 2, 0xEE);
    const char rows[2][3] = {{'A', 'B', 'C'}, {'D', 'E', 'F'}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int b = 0; b < pixel; ++b)
                bits[stride * size_t(topDown ? y : 1 - y) + size_t(x * pixel + b)] =
                    static_cast<uint8_t>(rows[y][x] + b * 0x20);
    return bits;
}

// The turned picture's rows, top first, by the pixels' names.
std::vector<std::string> Names(const std::vector<uint8_t>& bits, int width, int height, int bitCount)
{
    const int pixel = bitCount / 8;
    const int rows = std::abs(height);
    const size_t stride = DibStride(width, bitCount);
    std::vector<std::string> names;
    for (int y = 0; y < rows; ++y) {
        std::string row;
        const uint8_t* line = bits.data() + stride * size_t(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            row += static_cast<char>(line[x * pixel]);
            for (int b = 1; b < pixel; ++b)
                EXPECT_EQ(line[x * pixel] + b * 0x20, line[x * pixel + b]) << "the pixel's bytes stay together";
        }
        names.push_back(row);
    }
    return names;
}

struct TurnCase
{
    const char* name;
    int rotation;
    std::vector<std::string> rows;  // seen on screen, top first
};

class TurnFrameTest : public ::testing::TestWithParam<TurnCase>
{
};

TEST_P(TurnFrameTest, TurnsClockwiseOnScreenForEveryLayout)
{
    for (int bitCount : {24, 32}) {
        for (bool topDown : {false, true}) {
            std::vector<uint8_t> turned;
            int32_t width = 0, height = 0;
            ASSERT_TRUE(TurnFrame(SixPixels(bitCount, topDown).data(), 3, topDown ? -2 : 2, bitCount,
                                  GetParam().rotation, &turned, &width, &height));
            EXPECT_EQ(topDown, height < 0) << "the row order is kept";
            EXPECT_EQ(GetParam().rows, Names(turned, width, height, bitCount))
                << bitCount << " bits, " << (topDown ? "top-down" : "bottom-up");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rotations, TurnFrameTest,
                         ::testing::Values(TurnCase{"Quarter", 90, {"DA", "EB", "FC"}},
                                           TurnCase{"Half", 180, {"FED", "CBA"}},
                                           TurnCase{"ThreeQuarters", 270, {"CF", "BE", "AD"}}),
                         [](const ::testing::TestParamInfo<TurnCase>& info) { return info.param.name; });

TEST(TurnFrame, RefusesWhatItCannotTurn)
{
    std::vector<uint8_t> bits(64, 0), turned;
    int32_t w, h;
    EXPECT_FALSE(TurnFrame(bits.data(), 4, 4, 16, 90, &turned, &w, &h)) << "16 bits";
    EXPECT_FALSE(TurnFrame(bits.data(), 4, 4, 24, 45, &turned, &w, &h)) << "not a quarter turn";
    EXPECT_FALSE(TurnFrame(bits.data(), 4, 4, 24, 0, &turned, &w, &h)) << "nothing to turn";
    EXPECT_FALSE(TurnFrame(bits.data(), 0, 4, 24, 90, &turned, &w, &h));
}

TEST(FrameSizes, FrozenCopyKnowsTheSizeOfEveryFrame)
{
    EXPECT_EQ(921600u, FrameImageBytes(640, 480, 24, true, 0)) << "biSizeImage 0 is legal for BI_RGB";
    EXPECT_EQ(1924u * 3, FrameImageBytes(641, -3, 24, true, 0)) << "rows end on 4-byte boundaries";
    EXPECT_EQ(1234u, FrameImageBytes(640, 480, 24, true, 1234));
    EXPECT_EQ(0u, FrameImageBytes(640, 480, 12, false, 0)) << "a compressed frame must say its size";

    EXPECT_EQ(40u, FrameHeaderBytes(40, false, 24, 0)) << "the header's own size, not 44";
    EXPECT_EQ(52u, FrameHeaderBytes(40, true, 16, 0)) << "three masks";
    EXPECT_EQ(40u + 1024u, FrameHeaderBytes(40, false, 8, 0));
    EXPECT_EQ(40u + 64u, FrameHeaderBytes(40, false, 8, 16));
    EXPECT_EQ(124u, FrameHeaderBytes(124, true, 32, 0)) << "a V5 header holds its masks";
}

TEST(FramePlacement, TurnedPictureStandsCentredInTheSquarePane)
{
    struct Row
    {
        int rotation, W, H;
        TurnPlacement expected;
    };
    const Row rows[] = {
        {0, 640, 480, {0, 0, 640, 480}},
        {180, 640, 480, {0, 0, 640, 480}},
        {90, 480, 480, {60, 0, 360, 480}},
        {270, 480, 480, {60, 0, 360, 480}},
        {270, 480, 500, {60, 20, 360, 480}},
    };
    for (const Row& r : rows) {
        TurnPlacement p = PlaceTurnedPicture(r.rotation, r.W, r.H, 640, 480);
        EXPECT_EQ(r.expected.left, p.left) << r.rotation;
        EXPECT_EQ(r.expected.top, p.top) << r.rotation;
        EXPECT_EQ(r.expected.width, p.width) << r.rotation;
        EXPECT_EQ(r.expected.height, p.height) << r.rotation;
    }
}

// --- The panes -----------------------------------------------------------------

class PaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDrawingDefaults();
        g_nUiType = UiType::Standard;
        conference.participants[L"peer"] = CRoomParticipant{L"Peer", L"192.168.0.2", L"10.0.0.2", 4000};
        conference.participants[L"neighbour"] = CRoomParticipant{L"Neighbour", L"192.168.0.3", L"10.0.0.1", 4001};
        for (int i = 0; i < 2; ++i) {
            frames[i] = OpenFrame(conference, i, RECT{640 * i, 0, 640 * i + 640, 480}, 640, 480);
            ASSERT_NE(nullptr, frames[i]);
        }
        PumpFor(20);
    }
    void TearDown() override
    {
        for (auto& frame : frames)
            frame.reset();
        SetSnapshotViewer(nullptr);
        g_nUiType = UiType::Standard;
    }

    CDlgVideo* Pane(int i) { return frames[i]->GetPane(); }
    static void Show(CDlgVideo* pane, const TestFrame& frame) { pane->DrawFrame(&frame.header, frame.bits.data()); }
    // The colour at a point of the pane, once the screen shows it, while
    // the frame keeps arriving as video does.
    bool Streams(int pane, const TestFrame& frame, POINT at, COLORREF colour, DWORD timeLimit = 3000)
    {
        return PumpUntil(
            [&] {
                Show(Pane(pane), frame);
                return Near(CaptureWindow(Pane(pane)->m_hWnd).At(at.x, at.y), colour);
            },
            timeLimit);
    }
    int Count(const std::wstring& prefix)
    {
        std::vector<std::wstring> calls = media.Calls();
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::wstring& call) {
            return call.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    TestConference conference{RECT{0, 0, 1280, 480}};  // the width of the test display
    FakeMedia media;
    TestConfig config;
    std::unique_ptr<CDlgVideoFrame> frames[2];
};

TEST_F(PaneTest, OwnCameraInPaneZeroAndAParticipantInPaneOne)
{
    CCameraConfig* camera = config.Store().GetCameraConfig();
    camera->device = 0;
    camera->frame = 15;
    frames[0]->StartLocalCamera(640, 0);
    frames[0]->StartLocalCamera(1280, 30);
    media.qelCamera = 1;
    frames[0]->StartLocalCamera(777, 0);
    std::vector<std::wstring> calls = media.Calls();
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ(L"StartCapture 0 640x480 5", calls[0]);
    EXPECT_EQ(L"SetFPS 5", calls[1]);
    EXPECT_EQ(L"StartCapture 0 1280x720 30", calls[2]);
    EXPECT_EQ(L"StartCapture 0 1280x720 25", calls[4]) << "another code keeps the size; the maker's camera runs at 25";
    EXPECT_EQ(15, camera->frame) << "the forced rate is not the user's setting";

    media.ClearCalls();
    ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
    EXPECT_TRUE(CPaneHooks::Get().IsHookedBy(Pane(0)));
    EXPECT_EQ(L"Me", Pane(0)->GetDisplayName());
    EXPECT_EQ(1, Count(L"AudioStop"));
    EXPECT_EQ(1, Count(L"AudioStart"));

    EXPECT_FALSE(Pane(1)->AddRemoteUser(L"stranger", FALSE)) << "not in the room";
    media.relayAccepts = 0;
    EXPECT_FALSE(Pane(1)->AddRemoteUser(L"peer", FALSE)) << "the relay refuses";
    EXPECT_FALSE(Pane(1)->IsInUse());
    EXPECT_EQ(0, Count(L"AddRmtUser")) << "no video for a participant that was refused";
    media.relayAccepts = 1;
    ASSERT_TRUE(Pane(1)->AddRemoteUser(L"peer", FALSE));
    EXPECT_FALSE(CPaneHooks::Get().IsHookedBy(Pane(1))) << "only the own camera hooks";
    EXPECT_EQ(L"Peer", Pane(1)->GetDisplayName());
    calls = media.Calls();
    const std::vector<std::wstring> attach(calls.end() - 3, calls.end());
    std::wstring relay = L"AddRmtInConf peer 192.168.0.2 " + std::to_wstring(GetRelayPort()) + L" 10.0.0.2 4000 0 0";
    EXPECT_EQ((std::vector<std::wstring>{relay, L"AddRmtUser peer 0", L"AudioUserAdd peer"}), attach);

    EXPECT_TRUE(Streams(0, SolidFrame(640, 480, kRed), POINT{320, 300}, kRed));
    EXPECT_TRUE(Streams(1, SolidFrame(640, 480, kBlue), POINT{320, 300}, kBlue));

    // A pane in use is detached before it takes the next participant.
    media.ClearCalls();
    ASSERT_TRUE(Pane(1)->AddRemoteUser(L"neighbour", FALSE));
    calls = media.Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(L"RemoveAtRmtUser peer", calls[0]);
    EXPECT_EQ(L"AudioUserRemoveAt peer", calls[1]);
    EXPECT_EQ(L"RemoveRmtFromConf peer", calls[2]);
    EXPECT_NE(std::wstring::npos, calls[3].find(L"neighbour 192.168.0.3")) << calls[3];
    EXPECT_EQ(L'1', calls[3][calls[3].size() - 3]) << "same public address: the same network";

    // The own camera attached twice hooks once.
    ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
    Pane(0)->RemoveRemoteUser();
    EXPECT_FALSE(CPaneHooks::Get().IsHookedBy(Pane(0)));
    EXPECT_FALSE(Pane(0)->IsInUse());
}

TEST_F(PaneTest, ParticipantsComeFromTheHost)
{
    // The participant as the conference client's host answers for the
    // room's list: name, local address, public address and port.
    conference.participants[L"grp(lee)"] = CRoomParticipant{L"Lee", L"192.168.7.7", L"10.9.9.9", 7100};

    ASSERT_TRUE(Pane(1)->AddRemoteUser(L"grp(lee)", FALSE));
    EXPECT_EQ(L"Lee", Pane(1)->GetDisplayName());
    std::vector<std::wstring> calls = media.Calls();
    std::wstring relay =
        L"AddRmtInConf grp(lee) 192.168.7.7 " + std::to_wstring(GetRelayPort()) + L" 10.9.9.9 7100 0 0";
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), relay));
    EXPECT_FALSE(Pane(0)->AddRemoteUser(L"grp(nobody)", FALSE)) << "one the host does not know is not attached";
    EXPECT_FALSE(Pane(0)->IsInUse());
}

TEST_F(PaneTest, PauseHoldsThePictureWhileTheOtherPaneRuns)
{
    ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
    ASSERT_TRUE(Pane(1)->AddRemoteUser(L"peer", FALSE));
    const POINT middle = {320, 300};
    ASSERT_TRUE(Streams(0, SolidFrame(640, 480, kRed), middle, kRed));

    frames[0]->SetPaused(1);
    // The first frame after pausing is the frozen one (its biSizeImage is 0).
    Show(Pane(0), SolidFrame(640, 480, kGreen));
    const TestFrame yellow = SolidFrame(640, 480, kYellow);
    EXPECT_TRUE(Streams(0, yellow, middle, kGreen)) << "yellow frames arrive, the frozen green stays";
    EXPECT_TRUE(Streams(1, SolidFrame(640, 480, kBlue), middle, kBlue));
    PumpFor(100);
    EXPECT_TRUE(Streams(0, yellow, middle, kGreen));

    Pane(0)->SetPaused(-1);
    EXPECT_FALSE(Pane(0)->IsPaused());
    EXPECT_TRUE(Streams(0, yellow, middle, kYellow));
}

struct SnapshotCase
{
    const char* name;
    int uiType;
    int zedCamera;
    const wchar_t* camera;
    int width, height;
    bool viewerOpened;
    int videoWidth = 640, videoHeight = 480;  // the picture the pane shows in its 640 x 480 frame
};

class SnapshotTest : public PaneTest, public ::testing::WithParamInterface<SnapshotCase>
{
protected:
    static void Viewer(CWnd*, const wchar_t* path) { s_opened = path; }
    static std::wstring s_opened;
};
std::wstring SnapshotTest::s_opened;

TEST_P(SnapshotTest, SavesTheVisiblePictureAtTheSizeTheCameraNeeds)
{
    const SnapshotCase& c = GetParam();
    g_nUiType = static_cast<UiType>(c.uiType);
    media.zedCamera = c.zedCamera;
    media.cameraName = c.camera;
    s_opened.clear();
    SetSnapshotViewer(&SnapshotTest::Viewer);
    // In UI type 2 the picture editor on the system's path opens the snapshot.
    testsupport::ScratchFolder logs(L"mspaint");
    const std::wstring paintLog = logs.File(L"mspaint.log");
    ASSERT_TRUE(CopyIntoSystemFolder(testsupport::TestFolder() + L"\\mspaint\\mspaint.exe", L"mspaint.exe"));
    SetEnvironmentVariableW(L"OUTSIDE_MSPAINT_LOG", paintLog.c_str());
    if (c.videoWidth != 640 || c.videoHeight != 480)
        frames[0] = OpenFrame(conference, 0, RECT{0, 0, 640, 480}, c.videoWidth, c.videoHeight);
    ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
    // The test camera's picture, its bars moved on by 13 frames, shows: the
    // colour of its middle there.
    const TestFrame camera = CameraFrame(c.videoWidth, c.videoHeight, 13);
    const int stride = (c.videoWidth * 3 + 3) & ~3;
    const uint8_t* middle = &camera.bits[size_t(c.videoHeight / 2) * stride + size_t(c.videoWidth / 2) * 3];
    ASSERT_TRUE(Streams(0, camera, POINT{c.videoWidth / 2, c.videoHeight / 2}, RGB(middle[2], middle[1], middle[0])));

    frames[0]->TakeSnapshot();
    const CStringW path = Pane(0)->GetSnapshotPath();
    CStringW folder;
    folder.Format(L"%s\\~Temp\\", config.Store().GetFolderConfig()->common);
    EXPECT_EQ(0, wcsncmp(path, folder, folder.GetLength())) << "in ~Temp of the product's common folder";

    std::ifstream file(path.GetString(), std::ios::binary);
    ASSERT_TRUE(file.good());
    char header[54] = {};
    file.read(header, sizeof(header));
    file.close();
    BITMAPINFOHEADER info;
    memcpy(&info, header + sizeof(BITMAPFILEHEADER), sizeof(info));
    EXPECT_EQ(c.width, info.biWidth);
    EXPECT_EQ(c.height, std::abs(info.biHeight));
    // The camera's bars at their places, at whatever size it was saved.
    const testsupport::Picture saved = testsupport::ReadPicture(path.GetString());
    std::string why;
    EXPECT_TRUE(ShowsTestPatternBars(saved.width, saved.height, [&](int x, int y) { return saved.At(x, y); }, &why))
        << why;

    PumpFor(50);
    EXPECT_EQ(c.viewerOpened, !s_opened.empty());
    if (c.viewerOpened) {
        EXPECT_EQ(std::wstring(path.GetString()), s_opened);
    } else {
        // The path in double quotes, the file still there when the editor starts.
        const CStringA quoted = CStringA::FromWide(path, path.GetLength(), CP_UTF8);
        const std::string expected = "\"" + std::string(quoted.GetString()) + "\"|exists";
        EXPECT_TRUE(PumpUntil([&] { return testsupport::ReadBytes(paintLog).find(expected) != std::string::npos; },
                              20000))
            << testsupport::ReadBytes(paintLog);
    }
    SetEnvironmentVariableW(L"OUTSIDE_MSPAINT_LOG", nullptr);
    testsupport::DeleteOutput(path.GetString());
}

// The pane fills its 640 x 480 frame: the visible size is 640 x 479. A
// small picture shows at its own size in a pane one pixel larger: the
// snapshot is the picture's size.
INSTANTIATE_TEST_SUITE_P(
    Cameras, SnapshotTest,
    ::testing::Values(SnapshotCase{"VisibleSize", 0, 0, L"Some Camera", 640, 479, true},
                      SnapshotCase{"SmallPictureAtItsOwnSize", 0, 0, L"Some Camera", 320, 240, true, 320, 240},
                      SnapshotCase{"TwiceInUiTypeTwo", 2, 0, L"Some Camera", 1280, 958, false},
                      SnapshotCase{"ZedCameraAtTheVisibleSize", 2, 1, L"Some Camera", 640, 479, false},
                      SnapshotCase{"SmallModelAtTheVisibleSize", 2, 0, L"Vistelle VT-150", 640, 479, false},
                      SnapshotCase{"LargeModelInUltraHd", 2, 0, L"Vistelle VT-300", 3840, 2160, false},
                      SnapshotCase{"OtherLargeModelInUltraHd", 2, 0, L"Vistelle VT-700", 3840, 2160, false},
                      SnapshotCase{"NamesAreComparedExactly", 2, 0, L"Vistelle VT-3000", 1280, 958, false}),
    [](const ::testing::TestParamInfo<SnapshotCase>& info) { return info.param.name; });

// A machine without the picture editor (Wine brings none): the UI type 2
// snapshot is saved all the same, and the user is told so and where, in the
// program's language, instead of seeing the button do nothing.
TEST_F(PaneTest, SnapshotWithoutThePictureEditorTellsWhereItIsSaved)
{
    // Where the editor is looked for: the system folders, and the starting
    // program's folder, where an older build left the stand-in.
    wchar_t system[MAX_PATH] = {}, windows[MAX_PATH] = {};
    ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
    ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
    for (const std::wstring& folder : {std::wstring(system), std::wstring(windows), testsupport::TestFolder()}) {
        const std::wstring editor = folder + L"\\mspaint.exe";
        DeleteFileW(editor.c_str());
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(editor.c_str())) << "the editor stays in the folder";
    }
    g_nUiType = UiType::Custom;
    ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
    const TestFrame camera = CameraFrame(640, 480, 13);
    const uint8_t* middle = &camera.bits[size_t(240) * 640 * 3 + size_t(320) * 3];
    ASSERT_TRUE(Streams(0, camera, POINT{320, 240}, RGB(middle[2], middle[1], middle[0])));
    const struct {
        LCID language;
        const wchar_t* words;  // of the text in that language
    } languages[] = {{1042, L"그림 편집기"}, {1033, L"picture editor"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        const LCID locale = GetThreadLocale();
        SetThreadLocale(MAKELCID(language.language, SORT_DEFAULT));
        testsupport::RecordedBoxes().clear();
        MessageBoxHandler previous = SetMessageBoxHandler(testsupport::RecordBox);
        frames[0]->TakeSnapshot();
        SetMessageBoxHandler(previous);
        SetThreadLocale(locale);
        const std::wstring path = Pane(0)->GetSnapshotPath().GetString();
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "the snapshot is saved";
        const std::vector<testsupport::RecordedBox> boxes = testsupport::RecordedBoxes();
        testsupport::DeleteOutput(path);
        ASSERT_EQ(1u, boxes.size());
        EXPECT_NE(std::wstring::npos, boxes[0].text.find(language.words));
        EXPECT_NE(std::wstring::npos, boxes[0].text.find(path)) << "the box names the file";
        EXPECT_EQ(std::wstring(g_strAppTitle.GetString()), boxes[0].caption);
    }
}

struct RotationCase
{
    const char* name;
    int rotation;
    // What shows at the turned picture's top-left, top-right, bottom-left
    // and bottom-right, for a picture red, green / blue, yellow.
    COLORREF corners[4];
    int paneWidth, paneHeight;
};

class RotationTest : public PaneTest, public ::testing::WithParamInterface<RotationCase>
{
};

TEST_P(RotationTest, TurnsThePictureOnScreen)
{
    const RotationCase& c = GetParam();
    ASSERT_TRUE(Pane(1)->AddRemoteUser(L"peer", FALSE));
    Pane(1)->SetRotation(c.rotation);
    const TestFrame picture = QuadrantFrame(640, 480, 24, kRed, kGreen, kBlue, kYellow);
    // The first frame tells the frame the pane's new size.
    Show(Pane(1), picture);
    ASSERT_TRUE(PumpUntil([&] {
        RECT client;
        Pane(1)->GetClientRect(&client);
        return client.right == c.paneWidth && client.bottom == c.paneHeight;
    }));
    TurnPlacement place = PlaceTurnedPicture(c.rotation, c.paneWidth, c.paneHeight, 640, 480);
    const POINT corners[4] = {
        {place.left + place.width / 4, place.top + place.height / 4},
        {place.left + 3 * place.width / 4, place.top + place.height / 4},
        {place.left + place.width / 4, place.top + 3 * place.height / 4},
        {place.left + 3 * place.width / 4, place.top + 3 * place.height / 4},
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Streams(1, picture, corners[i], c.corners[i])) << "corner " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, RotationTest,
    ::testing::Values(RotationCase{"Upright", 0, {kRed, kGreen, kBlue, kYellow}, 640, 480},
                      RotationCase{"Quarter", 90, {kBlue, kRed, kYellow, kGreen}, 480, 480},
                      RotationCase{"Half", 180, {kYellow, kBlue, kGreen, kRed}, 640, 480},
                      RotationCase{"ThreeQuarters", 270, {kGreen, kYellow, kRed, kBlue}, 480, 480}),
    [](const ::testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

TEST_F(PaneTest, RotateViewStepsByCameraKind)
{
    std::vector<int> steps;
    for (int i = 0; i < 3; ++i) {
        Pane(0)->RotateView();
        steps.push_back(Pane(0)->GetRotation());
    }
    EXPECT_EQ((std::vector<int>{90, 0, 90}), steps) << "other cameras alternate";
    media.zedCamera = 1;
    steps.clear();
    for (int i = 0; i < 4; ++i) {
        Pane(0)->RotateView();
        steps.push_back(Pane(0)->GetRotation());
    }
    EXPECT_EQ((std::vector<int>{180, 270, 0, 90}), steps);
    EXPECT_EQ(L"RotateView 90", media.Calls().back());
}

TEST_F(PaneTest, AttachAndDetachWhileFramesFlowNeverHangs)
{
    Watchdog watchdog(60000, "attaching and detaching during video");
    ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
    const TestFrame camera = SolidFrame(320 + 32, 240 + 32, kGreen);
    const TestFrame remote = SolidFrame(320 + 32, 240 + 32, kBlue);
    std::atomic<bool> stop(false);
    std::atomic<int> remoteFrames(0);
    // The camera's thread, and the library's receive thread, which decodes
    // and hands the frame over under the library's lock; both at a few
    // hundred frames a second.
    std::thread cameraThread([&] {
        while (!stop) {
            Show(Pane(0), camera);
            Sleep(3);
        }
    });
    std::thread receiveThread([&] {
        while (!stop) {
            {
                std::lock_guard<std::mutex> library(media.libraryLock);
                Sleep(1);  // decoding
                Show(Pane(1), remote);
            }
            ++remoteFrames;
            Sleep(3);
        }
    });

    // Attach and detach until many frames have come in between.
    int cycles = 0;
    while (cycles < 20 || remoteFrames < 200) {
        ASSERT_TRUE(Pane(1)->AddRemoteUser(L"peer", FALSE));
        PumpFor(5);
        Pane(1)->RemoveRemoteUser();
        if (++cycles % 10 == 0) {
            Pane(0)->RemoveRemoteUser();
            ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
        }
        PumpFor(1);
    }
    stop = true;
    cameraThread.join();
    receiveThread.join();
    EXPECT_EQ(Count(L"AddRmtUser"), Count(L"RemoveAtRmtUser"));
}

TEST_F(PaneTest, AClosingPaneDrawsNoMoreFrames)
{
    ASSERT_TRUE(Pane(1)->AddRemoteUser(L"peer", FALSE));
    const TestFrame remote = SolidFrame(640, 480, kBlue);
    // Frames of another size after the close: a pane that still took them
    // would take their size and ask its frame to lay it out anew.
    const TestFrame later = SolidFrame(320, 240, kBlue);
    std::atomic<bool> stop(false), closed(false);
    std::atomic<int> drawn(0);
    std::thread receiveThread([&] {
        while (!stop) {
            Show(Pane(1), closed ? later : remote);
            ++drawn;
        }
    });
    PumpUntil([&] { return drawn > 20; });
    int width = 0, height = 0;
    Pane(1)->GetVideoSize(&width, &height);
    ASSERT_EQ(640, width);
    // The window goes while frames still arrive; the object lives on.
    Pane(1)->DestroyWindow();
    closed = true;
    const int atClose = drawn;
    PumpUntil([&] { return drawn > atClose + 50; });
    stop = true;
    receiveThread.join();
    EXPECT_EQ(nullptr, g_pVideoPane[1]);
    EXPECT_EQ(nullptr, Pane(1)->GetOverlay());
    Pane(1)->GetVideoSize(&width, &height);
    EXPECT_EQ(640, width) << "a closed pane took a frame";
    EXPECT_EQ(480, height);
    // Nor does a pane being closed show a frame of the user it showed.
    EXPECT_FALSE(Pane(1)->DrawFrameOf(L"peer", &remote.header, remote.bits.data()));
}

// Each pane has its own lock: one pane held (its user being changed, say)
// keeps neither the other pane's frames nor the look at its user waiting.
TEST_F(PaneTest, OnePaneHeldLeavesTheOtherFree)
{
    ASSERT_TRUE(Pane(0)->AddRemoteUser(L"me", TRUE));
    ASSERT_TRUE(Pane(1)->AddRemoteUser(L"peer", FALSE));
    const TestFrame remote = SolidFrame(640, 480, kBlue);
    std::atomic<int> answer(0);
    std::thread receiveThread;
    {
        CDlgVideo::CPaneLock holding(*Pane(0));
        receiveThread = std::thread([&] {
            const bool drawn = Pane(1)->DrawFrameOf(L"peer", &remote.header, remote.bits.data()) != FALSE;
            answer = drawn && Pane(1)->IsShowingParticipant(L"peer") ? 1 : -1;
        });
        EXPECT_TRUE(PumpUntil([&] { return answer != 0; })) << "the other pane waited for the held one";
    }
    receiveThread.join();
    EXPECT_EQ(1, answer.load());
}

}  // namespace
