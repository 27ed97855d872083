// The snapshot viewer over the picture viewer engine: the snapshot opens and
// is fitted, the pane and the buttons follow the viewer's size, a drag
// follows only the scroll bars shown, two turns restore the view, the wheel
// zooms, Save writes a bitmap of the view's size through a save dialog that
// may create and asks before replacing, Send Fax hands over the snapshot, the
// temporary file goes with the viewer, and a file that is no picture shows
// nothing without harm.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/window/GdiplusSession.h"
#include "classlib/window/MessageBox.h"
#include "foundation/NMemDC.h"
#include "imageview/mvImage.h"
#include "resources/resource.h"
#include "outside/vcam/TestPattern.h"
#include "testsupport/BitmapFile.h"
#include "testsupport/BoxRecorder.h"
#include "testsupport/MessagePump.h"
#include "testsupport/TestFolders.h"
#include "view/DlgSnapshot.h"

namespace {

using testsupport::PumpUntil;

// A 24-bit bitmap file: left half red, right half blue, a green top band.
std::string BitmapFile(int width, int height)
{
    const int stride = (width * 3 + 3) & ~3;
    std::string bytes(54 + size_t(stride * height), '\0');
    auto put32 = [&bytes](size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); };
    auto put16 = [&bytes](size_t at, uint16_t v) { memcpy(&bytes[at], &v, 2); };
    bytes[0] = 'B', bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40), put32(18, uint32_t(width)), put32(22, uint32_t(height));
    put16(26, 1), put16(28, 24);
    put32(34, uint32_t(stride * height));
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            char* pixel = &bytes[54 + size_t(row * stride + x * 3)];
            bool top = row >= height * 3 / 4;  // rows are stored bottom-up
            pixel[0] = char(top ? 0 : x < width / 2 ? 0 : 255);
            pixel[1] = char(top ? 255 : 0);
            pixel[2] = char(top ? 0 : x < width / 2 ? 255 : 0);
        }
    }
    return bytes;
}

// The pixels of the engine's last drawn view.
std::vector<uint8_t> ViewPixels(mvImage* engine, int* width = nullptr, int* height = nullptr)
{
    CNMemDC* view = engine->CreateViewDC();
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(view->m_hDC, OBJ_BITMAP));
    BITMAP shape = {};
    GetObjectW(bitmap, sizeof(shape), &shape);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shape.bmWidth;
    info.bmiHeader.biHeight = shape.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint8_t> pixels(size_t(shape.bmWidth) * size_t(shape.bmHeight) * 4);
    GetDIBits(view->m_hDC, bitmap, 0, UINT(shape.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    delete view;
    if (width != nullptr)
        *width = shape.bmWidth, *height = shape.bmHeight;
    return pixels;
}

std::wstring g_savePath;
DWORD g_saveFlags = 0;
HWND g_saveOwner = nullptr;

BOOL AnswerSave(OPENFILENAMEW* request)
{
    g_saveFlags = request->Flags;
    g_saveOwner = request->hwndOwner;
    lstrcpynW(request->lpstrFile, g_savePath.c_str(), int(request->nMaxFile));
    return TRUE;
}

// The fax dialog stand-in: the path it was given and whether the file was there.
std::wstring g_faxPath;
bool g_faxFileThere = false;
CWnd* g_faxOwner = nullptr;
void RecordFax(const wchar_t* path, CWnd* viewer)
{
    g_faxPath = path;
    g_faxFileThere = testsupport::FileExists(path);
    g_faxOwner = viewer;
}

using testsupport::RecordBox;
std::vector<testsupport::RecordedBox>& g_boxes = testsupport::RecordedBoxes();

class Snapshot : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetMessageBoxHandler(RecordBox); }
    static void TearDownTestSuite() { SetMessageBoxHandler(nullptr); }

    void SetUp() override
    {
        g_boxes.clear();
        m_temp = m_folder.File(L"~Temp");
        CreateDirectoryW(m_temp.c_str(), nullptr);
        SetSnapshotSaveChooser(AnswerSave);
    }
    void TearDown() override { SetSnapshotSaveChooser(nullptr); }

    // Opens the viewer without its modal loop; the test pumps its messages.
    bool Open(CDlgSnpahot& viewer) { return viewer.Create(IDD_SNAPSHOT, nullptr) != FALSE; }
    // Opens it and waits until the picture is drawn and, 100 ms later, fitted.
    static mvImage* OpenFitted(CDlgSnpahot& viewer)
    {
        if (viewer.Create(IDD_SNAPSHOT, nullptr) == FALSE || viewer.GetPane() == nullptr)
            return nullptr;
        mvImage* engine = viewer.GetPane()->GetEngine();
        if (engine == nullptr || !PumpUntil([&] { return engine->IsReady() && engine->viewDC != nullptr; }, 5000))
            return nullptr;
        testsupport::PumpFor(300);
        return engine;
    }
    static void Press(CDlgSnpahot& viewer, int id)
    {
        viewer.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(viewer.GetDlgItem(id)));
    }
    // Gives the viewer a client area of width x height.
    static bool Resize(CDlgSnpahot& viewer, int width, int height)
    {
        RECT frame = {0, 0, width, height};
        AdjustWindowRectEx(&frame, viewer.GetStyle(), FALSE, viewer.GetExStyle());
        viewer.SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client;
        viewer.GetClientRect(&client);
        return client.right == width && client.bottom == height;
    }
    // A child's rectangle in the viewer's client coordinates.
    static std::vector<int> Place(CDlgSnpahot& viewer, HWND child)
    {
        RECT place;
        ::GetWindowRect(child, &place);
        MapWindowPoints(nullptr, viewer.m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        return {place.left, place.top, place.right, place.bottom};
    }

    CGdiplusSession m_gdiplus;
    testsupport::ScratchFolder m_folder{L"snapshot"};
    std::wstring m_temp;
};

TEST_F(Snapshot, OpensTurnsSavesAndDeletesItsFile)
{
    const std::wstring path = m_temp + L"\\1.bmp";
    // Wider than the row of buttons, so that the pane is the picture's size.
    ASSERT_TRUE(testsupport::WriteBytes(path, BitmapFile(640, 120)));
    CDlgSnpahot viewer(path.c_str(), nullptr);
    mvImage* engine = OpenFitted(viewer);
    ASSERT_NE(nullptr, engine);
    CDlgSnapshotSub* pane = viewer.GetPane();
    RECT client;
    pane->GetClientRect(&client);
    EXPECT_EQ(640, client.right);
    EXPECT_EQ(120, client.bottom);

    std::vector<uint8_t> first = ViewPixels(engine);
    Press(viewer, IDC_SNAPSHOT_ROTATE);
    testsupport::PumpFor(100);
    EXPECT_EQ(90.0f, engine->view.rotation);
    EXPECT_NE(first, ViewPixels(engine));
    Press(viewer, IDC_SNAPSHOT_ROTATE);
    testsupport::PumpFor(100);
    EXPECT_EQ(0.0f, engine->view.rotation);
    EXPECT_EQ(first, ViewPixels(engine)) << "turning right, then back left, restores the picture";

    // A forward turn and a zero delta zoom in, a backward turn out.
    double before = engine->view.zoomPercent;
    viewer.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_DOUBLE_EQ(before + 10, engine->view.zoomPercent);
    viewer.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 0);
    EXPECT_DOUBLE_EQ(before + 20, engine->view.zoomPercent);
    viewer.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-WHEEL_DELTA)), 0);
    EXPECT_DOUBLE_EQ(before + 10, engine->view.zoomPercent);
    Press(viewer, IDC_SNAPSHOT_FIT);
    testsupport::PumpFor(100);

    g_savePath = m_folder.File(L"saved.bmp");
    testsupport::WriteBytes(g_savePath, "an older file");
    Press(viewer, IDC_SNAPSHOT_SAVE);
    EXPECT_EQ(0u, g_saveFlags & OFN_FILEMUSTEXIST) << "a save dialog may name a new file";
    EXPECT_NE(0u, g_saveFlags & OFN_OVERWRITEPROMPT) << "and asks before replacing one";
    std::string saved = testsupport::ReadBytes(g_savePath);
    ASSERT_GE(saved.size(), 54u);
    EXPECT_EQ("BM", saved.substr(0, 2));
    EXPECT_EQ(viewer.m_hWnd, g_saveOwner) << "the file dialog shows in front of the viewer";
    const testsupport::Picture view = testsupport::ReadPicture(g_savePath);
    EXPECT_EQ(640, view.width);
    EXPECT_EQ(120, view.height);
    EXPECT_EQ(0x0000FFu, view.At(view.width * 3 / 4, view.height / 2)) << "blue at the right, as the picture shows";

    // Send Fax hands the snapshot itself to the fax dialog, which the viewer owns.
    SetSnapshotFaxFunction(RecordFax);
    Press(viewer, IDC_SNAPSHOT_FAX);
    SetSnapshotFaxFunction(nullptr);
    EXPECT_EQ(path, g_faxPath);
    EXPECT_TRUE(g_faxFileThere);
    EXPECT_EQ(&viewer, g_faxOwner);

    Press(viewer, IDCANCEL);
    EXPECT_FALSE(viewer.IsWindow());
    EXPECT_FALSE(testsupport::FileExists(path)) << "the snapshot goes with the viewer";
    EXPECT_TRUE(testsupport::FileExists(g_savePath));
    EXPECT_TRUE(g_boxes.empty());
}

// A snapshot of the test camera's picture, saved from the viewer: the bars
// are at their places in the file, as they are in the snapshot.
TEST_F(Snapshot, SaveKeepsTheCamerasPicture)
{
    const int width = 640, height = 480;
    std::vector<uint8_t> bits(PatternFrameSize(width, height));
    RenderTestPattern(bits.data(), width, height, 21);
    std::string file = BitmapFile(width, height);
    file.replace(54, bits.size(), reinterpret_cast<const char*>(bits.data()), bits.size());
    const std::wstring path = m_temp + L"\\camera.bmp";
    ASSERT_TRUE(testsupport::WriteBytes(path, file));
    CDlgSnpahot viewer(path.c_str(), nullptr);
    ASSERT_NE(nullptr, OpenFitted(viewer));
    g_savePath = m_folder.File(L"camera-saved.bmp");
    Press(viewer, IDC_SNAPSHOT_SAVE);
    const testsupport::Picture saved = testsupport::ReadPicture(g_savePath);
    ASSERT_GT(saved.width, 0) << "no bitmap saved";
    std::string why;
    EXPECT_TRUE(ShowsTestPatternBars(saved.width, saved.height, [&](int x, int y) { return saved.At(x, y); }, &why))
        << why;
    Press(viewer, IDCANCEL);
}

// A picture narrower than the viewer's row of buttons (a 320 x 240 camera)
// is saved at its own size, without the white the view shows beside it,
// whatever the zoom, and turned as the viewer shows it.
TEST_F(Snapshot, SaveWritesThePictureAtItsOwnSizeTurnedAsItShows)
{
    const std::wstring path = m_temp + L"\\narrow.bmp";
    ASSERT_TRUE(testsupport::WriteBytes(path, BitmapFile(320, 240)));
    CDlgSnpahot viewer(path.c_str(), nullptr);
    ASSERT_NE(nullptr, OpenFitted(viewer));
    RECT client = {};
    viewer.GetPane()->GetClientRect(&client);
    ASSERT_GT(client.right, 320) << "the viewer is wider than the picture";
    viewer.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    // The picture's lower part is red at the left; turned right, its bottom
    // left corner comes to the top left.
    const struct {
        const char* what;
        const wchar_t* name;
        int width, height, y;
    } rows[] = {{"upright", L"upright.bmp", 320, 240, 120}, {"turned", L"turned.bmp", 240, 320, 80}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_savePath = m_folder.File(row.name);
        Press(viewer, IDC_SNAPSHOT_SAVE);
        const testsupport::Picture saved = testsupport::ReadPicture(g_savePath);
        EXPECT_EQ(row.width, saved.width);
        EXPECT_EQ(row.height, saved.height);
        if (saved.width > 0) {
            EXPECT_EQ(0xFF0000u, saved.At(2, row.y));
        }
        Press(viewer, IDC_SNAPSHOT_ROTATE);
        testsupport::PumpFor(100);
    }
    Press(viewer, IDCANCEL);
}

TEST_F(Snapshot, AFileThatIsNoPictureShowsNothing)
{
    const std::wstring path = m_temp + L"\\2.bmp";
    ASSERT_TRUE(testsupport::WriteBytes(path, "this is no picture"));
    CDlgSnpahot viewer(path.c_str(), nullptr);
    ASSERT_TRUE(Open(viewer));
    ASSERT_NE(nullptr, viewer.GetPane());
    testsupport::PumpFor(300);
    // The view is laid out for a picture of size 0 x 0 and draws nothing.
    mvImage* engine = viewer.GetPane()->GetEngine();
    ASSERT_NE(nullptr, engine);
    std::vector<uint8_t> pixels = ViewPixels(engine);
    ASSERT_FALSE(pixels.empty());
    for (size_t i = 4; i < pixels.size(); i += 4)
        ASSERT_TRUE(std::equal(&pixels[i], &pixels[i] + 3, &pixels[0])) << "one colour throughout";
    // Turning, zooming and saving a picture without size change nothing.
    g_savePath = m_folder.File(L"nothing.bmp");
    Press(viewer, IDC_SNAPSHOT_ROTATE);
    viewer.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    Press(viewer, IDC_SNAPSHOT_SAVE);
    testsupport::PumpFor(100);
    Press(viewer, IDCANCEL);
    EXPECT_FALSE(viewer.IsWindow());
    EXPECT_FALSE(testsupport::FileExists(path));
}

TEST_F(Snapshot, ResizingPlacesThePaneAndTheButtons)
{
    const std::wstring path = m_temp + L"\\3.bmp";
    ASSERT_TRUE(testsupport::WriteBytes(path, BitmapFile(640, 120)));
    CDlgSnpahot viewer(path.c_str(), nullptr);
    ASSERT_TRUE(Open(viewer));
    // The client area is the picture's size with the button band below it.
    RECT client;
    viewer.GetClientRect(&client);
    EXPECT_EQ(640, client.right);
    EXPECT_EQ(160, client.bottom);

    ASSERT_TRUE(Resize(viewer, 600, 400));
    EXPECT_EQ((std::vector<int>{0, 0, 600, 360}), Place(viewer, viewer.GetPane()->m_hWnd));
    const struct
    {
        int id;
        int left;
    } buttons[] = {{IDC_SNAPSHOT_FIT, 192}, {IDC_SNAPSHOT_ROTATE, 294}, {IDC_SNAPSHOT_SAVE, 396},
                   {IDCANCEL, 498},         {IDC_SNAPSHOT_FAX, 5}};
    for (const auto& button : buttons) {
        EXPECT_EQ((std::vector<int>{button.left, 365, button.left + 90, 395}),
                  Place(viewer, ::GetDlgItem(viewer.m_hWnd, button.id)))
            << "button " << button.id;
    }
    Press(viewer, IDCANCEL);
}

TEST_F(Snapshot, DraggingFollowsOnlyTheBarsShown)
{
    // A tall, narrow picture in a wide viewer: zoomed in, only the vertical bar shows.
    const std::wstring path = m_temp + L"\\4.bmp";
    ASSERT_TRUE(testsupport::WriteBytes(path, BitmapFile(40, 300)));
    CDlgSnpahot viewer(path.c_str(), nullptr);
    mvImage* engine = OpenFitted(viewer);
    ASSERT_NE(nullptr, engine);
    CDlgSnapshotSub* pane = viewer.GetPane();
    ASSERT_TRUE(Resize(viewer, 600, 400));
    Press(viewer, IDC_SNAPSHOT_FIT);
    testsupport::PumpFor(100);
    auto drag = [pane](POINT from, POINT to) {
        pane->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        pane->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        pane->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    };
    auto bars = [pane]() { return pane->GetStyle() & (WS_HSCROLL | WS_VSCROLL); };

    // Fitted: no bars, and a drag changes nothing.
    ASSERT_EQ(0u, bars());
    std::vector<uint8_t> fitted = ViewPixels(engine);
    drag(POINT{50, 50}, POINT{40, 30});
    EXPECT_EQ(fitted, ViewPixels(engine));

    for (int i = 0; i < 5; ++i)
        viewer.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    testsupport::PumpFor(100);
    ASSERT_EQ(DWORD(WS_VSCROLL), bars());
    // Up by 20 scrolls down by 20; the sideways part of the move is not followed.
    const int horizontal = ::GetScrollPos(pane->m_hWnd, SB_HORZ);
    const int vertical = ::GetScrollPos(pane->m_hWnd, SB_VERT);
    std::vector<uint8_t> before = ViewPixels(engine);
    drag(POINT{50, 50}, POINT{40, 30});
    EXPECT_EQ(vertical + 20, ::GetScrollPos(pane->m_hWnd, SB_VERT));
    EXPECT_EQ(horizontal, ::GetScrollPos(pane->m_hWnd, SB_HORZ));
    EXPECT_NE(before, ViewPixels(engine)) << "the view follows the vertical bar";
    EXPECT_EQ(nullptr, ::GetCapture()) << "releasing the button ends the drag";
    Press(viewer, IDCANCEL);
}

}  // namespace
