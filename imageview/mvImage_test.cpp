// The picture viewer engine in a real window under Xvfb: loading (missing,
// unreadable, multi-frame files, paths outside the ANSI code page), the view
// copy's pixels before and after a quarter turn, the window's scroll bars
// after a zoom, and the warm-up thread, which must never need the window's
// thread to wait for it.
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/Sync.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "classlib/window/Wnd.h"
#include "foundation/AppGlobals.h"
#include "foundation/NMemDC.h"
#include "imageview/mvImage.h"
#include "testsupport/TestFolders.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kGreen = RGB(0, 255, 0);
const COLORREF kWhite = RGB(255, 255, 255);

CCriticalSection g_boxLock;  // guards g_boxes: boxes may come from any thread
std::vector<std::wstring> g_boxes;

int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT)
{
    CCriticalSectionLock lock(g_boxLock);
    g_boxes.push_back(std::wstring(caption) + L": " + text);
    return IDOK;
}

std::vector<std::wstring> TakeBoxes()
{
    CCriticalSectionLock lock(g_boxLock);
    std::vector<std::wstring> boxes;
    boxes.swap(g_boxes);
    return boxes;
}

// A folder whose name no Western ANSI code page holds.
std::wstring g_folder;

class ViewerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&m_token, &input, nullptr));
        SetMessageBoxHandler(RecordBox);
        // The program title the viewer's message boxes carry.
        g_strAppTitle = L"Brivant";
        g_folder = testsupport::TempPath(L"뷰어\x03a9\x0444" + std::to_wstring(GetCurrentProcessId()));
        ASSERT_TRUE(CreateDirectoryW(g_folder.c_str(), nullptr));
        g_folder += L"\\";
        // The temporary frame file follows the temporary folder.
        SetEnvironmentVariableW(L"TMP", g_folder.c_str());
        SetEnvironmentVariableW(L"TEMP", g_folder.c_str());
    }
    // GDI+ stays up: a warm-up thread of the last test may still draw.
    void TearDown() override { SetMessageBoxHandler(nullptr); }

private:
    ULONG_PTR m_token = 0;
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ViewerEnvironment);

using testsupport::FileExists;

std::string ReadHead(const std::wstring& file, size_t count)
{
    return testsupport::ReadBytes(file).substr(0, count);
}

void WriteBytes(const std::wstring& file, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(testsupport::WriteBytes(file, std::string(bytes.begin(), bytes.end())));
}

// A BMP whose left half is red and right half blue, with a green square in
// its top-left corner: every quarter turn puts the square somewhere else.
std::wstring WriteMarkedPicture(const wchar_t* name, int width, int height)
{
    Gdiplus::Bitmap bitmap(width, height, PixelFormat24bppRGB);
    {
        Gdiplus::Graphics graphics(&bitmap);
        Gdiplus::SolidBrush red(Gdiplus::Color(255, 255, 0, 0));
        Gdiplus::SolidBrush blue(Gdiplus::Color(255, 0, 0, 255));
        Gdiplus::SolidBrush green(Gdiplus::Color(255, 0, 255, 0));
        graphics.FillRectangle(&red, 0, 0, width / 2, height);
        graphics.FillRectangle(&blue, width / 2, 0, width - width / 2, height);
        graphics.FillRectangle(&green, 0, 0, width / 10, width / 10);
    }
    CLSID bmp = {};
    EXPECT_GE(mvImage::FindEncoder(L"image/bmp", &bmp), 0);
    std::wstring file = g_folder + name;
    EXPECT_EQ(Gdiplus::Ok, bitmap.Save(file.c_str(), &bmp, nullptr));
    return file;
}

// A TIFF of several uncompressed RGB pages, one colour each.
std::vector<uint8_t> MultiPageTiff(const std::vector<COLORREF>& pages, uint16_t width, uint16_t height)
{
    std::vector<uint8_t> out;
    auto put16 = [&out](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t entries = 13;
    const uint32_t ifdSize = 2 + entries * 12 + 4;
    const uint32_t pixelBytes = static_cast<uint32_t>(width) * height * 3;
    const uint32_t pageSize = ifdSize + 8 + 8 + 8 + pixelBytes + (pixelBytes & 1);
    out.push_back('I');
    out.push_back('I');
    put16(42);
    put32(8);
    for (size_t page = 0; page < pages.size(); ++page) {
        const uint32_t ifd = 8 + static_cast<uint32_t>(page) * pageSize;
        const uint32_t bits = ifd + ifdSize, xres = bits + 8, yres = xres + 8, pixels = yres + 8;
        auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
            put16(tag);
            put16(type);
            put32(count);
            put32(value);
        };
        put16(entries);
        entry(256, 3, 1, width);
        entry(257, 3, 1, height);
        entry(258, 3, 3, bits);
        entry(259, 3, 1, 1);      // no compression
        entry(262, 3, 1, 2);      // RGB
        entry(273, 4, 1, pixels);
        entry(277, 3, 1, 3);
        entry(278, 3, 1, height);
        entry(279, 4, 1, pixelBytes);
        entry(282, 5, 1, xres);
        entry(283, 5, 1, yres);
        entry(284, 3, 1, 1);      // chunky
        entry(296, 3, 1, 2);      // inch
        put32(page + 1 < pages.size() ? ifd + pageSize : 0);
        put16(8), put16(8), put16(8), put16(0);
        put32(72), put32(1), put32(72), put32(1);
        for (uint32_t i = 0; i < static_cast<uint32_t>(width) * height; ++i) {
            out.push_back(GetRValue(pages[page]));
            out.push_back(GetGValue(pages[page]));
            out.push_back(GetBValue(pages[page]));
        }
        if (pixelBytes & 1)
            out.push_back(0);
    }
    return out;
}

// The snapshot viewer's picture pane, as far as the viewer needs it: a
// window of exact client size whose size messages reach the viewer.
class PictureWindow : public CWnd
{
public:
    PictureWindow(int width, int height)
    {
        CRect rect(0, 0, width, height);
        CreateEx(0, nullptr, L"picture", WS_POPUP, rect, nullptr, 0);
    }
    ~PictureWindow() override { DestroyWindow(); }

    mvImage* viewer = nullptr;
    int sizeMessages = 0;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_SIZE && viewer != nullptr) {
            ++sizeMessages;
            viewer->OnSize(static_cast<unsigned>(wParam), LOWORD(lParam), HIWORD(lParam));
            result = 0;
            return true;
        }
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};

COLORREF PixelOfCopy(mvImage& viewer, int x, int y)
{
    CNMemDC* copy = viewer.CreateViewDC();
    COLORREF colour = GetPixel(copy->m_hDC, x, y);
    copy->DeleteDC();
    delete copy;
    return colour;
}

class ViewerTest : public ::testing::Test
{
protected:
    void SetUp() override { TakeBoxes(); }
    void TearDown() override { EXPECT_TRUE(TakeBoxes().empty()); }
};

TEST_F(ViewerTest, FitsThePictureAndTurnsItClockwiseOnTheViewCopy)
{
    std::wstring file = WriteMarkedPicture(L"marked.bmp", 40, 20);
    PictureWindow window(400, 300);
    ASSERT_NE(nullptr, window.m_hWnd);
    mvImage viewer(window.m_hWnd);
    window.viewer = &viewer;
    ASSERT_TRUE(viewer.Load(file.c_str()));
    ASSERT_TRUE(viewer.IsReady());
    EXPECT_FALSE(viewer.tempFrame);
    ASSERT_TRUE(viewer.FitToWindow());

    // 40 x 20 fitted into 400 x 300: 400 x 200, 50 pixels from the top.
    EXPECT_EQ(400, viewer.view.shownWidth);
    EXPECT_EQ(200, viewer.view.shownHeight);
    EXPECT_EQ(50, viewer.view.originY);
    EXPECT_DOUBLE_EQ(1000.0, viewer.view.zoomPercent);
    struct Probe {
        int x, y;
        COLORREF colour;
    };
    const Probe upright[] = {{100, 150, kRed}, {300, 150, kBlue}, {10, 60, kGreen}, {200, 20, kWhite},
                             {200, 280, kWhite}};
    for (const Probe& p : upright)
        EXPECT_EQ(p.colour, PixelOfCopy(viewer, p.x, p.y)) << "upright at " << p.x << "," << p.y;

    // A quarter turn right: 300 x 150 standing in the middle, the picture's
    // left half on top and its top-left corner at the top right.
    viewer.RotateRight();
    EXPECT_EQ(90.0f, viewer.view.rotation);
    EXPECT_EQ(300, viewer.view.shownWidth);
    EXPECT_EQ(150, viewer.view.shownHeight);
    EXPECT_EQ(-275, viewer.view.originY);
    const Probe turned[] = {{200, 75, kRed},  {200, 225, kBlue}, {262, 12, kGreen}, {140, 12, kRed},
                            {60, 150, kWhite}, {340, 150, kWhite}};
    for (const Probe& p : turned)
        EXPECT_EQ(p.colour, PixelOfCopy(viewer, p.x, p.y)) << "turned at " << p.x << "," << p.y;

    // The copy belongs to the caller: destroying it leaves the view alone.
    CNMemDC* viewBefore = viewer.viewDC;
    EXPECT_EQ(kRed, PixelOfCopy(viewer, 200, 75));
    EXPECT_EQ(viewBefore, viewer.viewDC);
    EXPECT_EQ(kRed, GetPixel(viewer.viewDC->m_hDC, 200, 75));
    window.viewer = nullptr;
}

TEST_F(ViewerTest, ZoomShowsTheWindowsBarsAndStopsAtItsLimits)
{
    std::wstring file = WriteMarkedPicture(L"zoom.bmp", 200, 150);
    PictureWindow window(400, 300);
    mvImage viewer(window.m_hWnd);
    window.viewer = &viewer;
    ASSERT_TRUE(viewer.Load(file.c_str()));
    viewer.FitToWindow();
    EXPECT_DOUBLE_EQ(200.0, viewer.view.zoomPercent);

    // 420 x 315 needs both bars; the size messages their appearance sends
    // come while the layout runs and must not start a second one.
    viewer.ZoomIn();
    EXPECT_DOUBLE_EQ(210.0, viewer.view.zoomPercent);
    ASSERT_TRUE(viewer.view.zoomed);
    EXPECT_TRUE(viewer.view.hBarShown);
    EXPECT_TRUE(viewer.view.vBarShown);
    EXPECT_FALSE(viewer.view.busy);
    EXPECT_GT(window.sizeMessages, 0);
    RECT client = {};
    GetClientRect(window.m_hWnd, &client);
    EXPECT_EQ(400 - GetSystemMetrics(SM_CXVSCROLL), client.right);
    EXPECT_EQ(300 - GetSystemMetrics(SM_CYHSCROLL), client.bottom);
    const int bars[] = {SB_HORZ, SB_VERT};
    for (int bar : bars) {
        SCOPED_TRACE(bar == SB_HORZ ? "horizontal" : "vertical");
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(window.m_hWnd, bar, &info));
        const SCROLLINFO& given = bar == SB_HORZ ? viewer.hScrollInfo : viewer.vScrollInfo;
        EXPECT_EQ(bar == SB_HORZ ? 420 : 315, given.nMax);
        EXPECT_EQ(given.nMax, info.nMax);
        EXPECT_EQ(given.nPage, info.nPage);
        EXPECT_EQ(given.nPos, info.nPos);
        EXPECT_EQ(bar == SB_HORZ ? client.right : client.bottom, static_cast<LONG>(info.nPage));
    }

    // Dragging the thumb to 0 puts the picture's left edge (red) at the client's left edge.
    viewer.OnHScroll(SB_THUMBTRACK, 0, nullptr);
    EXPECT_EQ(0, GetScrollPos(window.m_hWnd, SB_HORZ));
    EXPECT_EQ(0, viewer.view.originX + viewer.view.panX);
    EXPECT_EQ(kRed, PixelOfCopy(viewer, 5, client.bottom / 2 + 30));

    // In only below 500, out only above 10.
    for (int i = 0; i < 40; ++i)
        viewer.ZoomIn();
    EXPECT_DOUBLE_EQ(490.0, viewer.view.zoomPercent);
    for (int i = 0; i < 60; ++i)
        viewer.ZoomOut();
    EXPECT_DOUBLE_EQ(20.0, viewer.view.zoomPercent);
    EXPECT_FALSE(viewer.view.hBarShown);
    EXPECT_FALSE(viewer.view.vBarShown);
    GetClientRect(window.m_hWnd, &client);
    EXPECT_EQ(400, client.right);
    EXPECT_EQ(300, client.bottom);
    window.viewer = nullptr;
}

TEST_F(ViewerTest, ResizeRefitsAndRedrawWaitsWhileBusy)
{
    std::wstring file = WriteMarkedPicture(L"resize.bmp", 40, 20);
    PictureWindow window(200, 100);
    mvImage viewer(window.m_hWnd);
    window.viewer = &viewer;
    ASSERT_TRUE(viewer.Load(file.c_str()));
    viewer.FitToWindow();
    EXPECT_EQ(200, viewer.view.shownWidth);

    // A larger window: the size message refits, the new view has the new size, white outside the picture.
    SetWindowPos(window.m_hWnd, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(400, viewer.view.shownWidth);
    ASSERT_NE(nullptr, viewer.viewDC);
    EXPECT_EQ(400, viewer.viewDC->GetRect().Width());
    EXPECT_EQ(300, viewer.viewDC->GetRect().Height());
    EXPECT_EQ(kWhite, PixelOfCopy(viewer, 200, 20));
    EXPECT_EQ(kRed, PixelOfCopy(viewer, 100, 150));

    SetPixel(viewer.viewDC->m_hDC, 100, 150, RGB(0, 0, 0));
    viewer.view.busy = true;
    viewer.Redraw();
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(viewer.viewDC->m_hDC, 100, 150));
    viewer.view.busy = false;
    viewer.Redraw();
    EXPECT_EQ(kRed, GetPixel(viewer.viewDC->m_hDC, 100, 150));
    window.viewer = nullptr;
}

TEST_F(ViewerTest, MultiFramePictureShowsItsFirstFrameFromTheTemporaryFile)
{
    // Both the picture and the temporary folder lie outside the ANSI code page.
    std::wstring file = g_folder + L"두쪽.tif";
    WriteBytes(file, MultiPageTiff({kRed, kBlue}, 8, 8));
    std::wstring temp = std::wstring(mvImage::TempFramePath());
    EXPECT_EQ(g_folder + L"~DFFS5E_.tmp", temp);

    PictureWindow window(100, 100);
    mvImage viewer(window.m_hWnd);
    window.viewer = &viewer;

    // A single-frame picture leaves the frame file alone.
    WriteBytes(temp, std::vector<uint8_t>{'k', 'e', 'e', 'p'});
    std::wstring single = WriteMarkedPicture(L"한장.bmp", 40, 20);
    ASSERT_TRUE(viewer.Load(single.c_str()));
    EXPECT_FALSE(viewer.tempFrame);
    EXPECT_EQ("keep", ReadHead(temp, 4));

    ASSERT_TRUE(viewer.Load(file.c_str()));
    EXPECT_EQ(2u, viewer.frameCount);
    EXPECT_EQ(0u, viewer.currentFrame);
    EXPECT_TRUE(viewer.tempFrame);
    EXPECT_EQ("BM", ReadHead(temp, 2));
    {
        Gdiplus::Bitmap frame(temp.c_str(), FALSE);
        Gdiplus::Color colour;
        ASSERT_EQ(Gdiplus::Ok, frame.GetPixel(4, 4, &colour));
        EXPECT_EQ(kRed, colour.ToCOLORREF()) << "the frame file holds frame 0";
    }
    viewer.FitToWindow();
    EXPECT_EQ(kRed, PixelOfCopy(viewer, 50, 50));

    struct Step {
        const char* name;
        void (mvImage::*move)();
        unsigned frame;
        COLORREF colour;
    } steps[] = {
        {"next", &mvImage::NextFrame, 1, kBlue},
        {"next past the last changes nothing", &mvImage::NextFrame, 1, kBlue},
        {"previous", &mvImage::PrevFrame, 0, kRed},
        {"previous before the first changes nothing", &mvImage::PrevFrame, 0, kRed},
        {"last", &mvImage::LastFrame, 1, kBlue},
        {"first", &mvImage::FirstFrame, 0, kRed},
    };
    for (const Step& step : steps) {
        (viewer.*step.move)();
        EXPECT_EQ(step.frame, viewer.currentFrame) << step.name;
        EXPECT_EQ(step.colour, PixelOfCopy(viewer, 50, 50)) << step.name;
    }
    viewer.SelectFrame(2);
    EXPECT_EQ(0u, viewer.currentFrame);
    EXPECT_TRUE(viewer.IsReady());

    // Loading it again deletes the frame file once; the frame selection that
    // follows finds it gone and says nothing (no box is recorded).
    viewer.NextFrame();
    ASSERT_TRUE(viewer.Load(file.c_str()));
    EXPECT_EQ(0u, viewer.currentFrame);
    EXPECT_EQ(kRed, PixelOfCopy(viewer, 50, 50));

    // A single-frame picture replaces it: the frame file is deleted, not leaked.
    ASSERT_TRUE(viewer.Load(single.c_str()));
    EXPECT_FALSE(viewer.tempFrame);
    EXPECT_FALSE(FileExists(temp));
    EXPECT_EQ(1u, viewer.frameCount);
    window.viewer = nullptr;
}

TEST_F(ViewerTest, AFrameFileThatCannotBeDeletedIsReportedWithTheSystemsText)
{
    std::wstring temp = std::wstring(mvImage::TempFramePath());
    WriteBytes(temp, std::vector<uint8_t>{'B', 'M'});
    CHandle holder(CreateFileW(temp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    mvImage viewer;
    viewer.DeleteTempFile();
    holder.Close();
    std::vector<std::wstring> boxes = TakeBoxes();
    ASSERT_EQ(1u, boxes.size());
    const std::wstring caption = L"Delete temporary file: ";
    EXPECT_EQ(caption, boxes[0].substr(0, caption.size()));
    EXPECT_GT(boxes[0].size(), caption.size()) << "the system's error text is missing";

    // Gone already: nothing to report.
    viewer.DeleteTempFile();
    viewer.DeleteTempFile();
    EXPECT_FALSE(FileExists(temp));
}

TEST_F(ViewerTest, MissingAndUnreadableFilesLoadWithoutACrash)
{
    std::wstring garbage = g_folder + L"garbage.bmp";
    WriteBytes(garbage, std::vector<uint8_t>(300, 0x5A));
    std::wstring truncated = g_folder + L"truncated.bmp";
    {
        std::wstring whole = WriteMarkedPicture(L"whole.bmp", 40, 20);
        std::string head = ReadHead(whole, 70);
        WriteBytes(truncated, std::vector<uint8_t>(head.begin(), head.end()));
    }
    struct Case {
        std::wstring file;
        bool white;  // read as a picture without size: nothing visible is drawn
    } cases[] = {{g_folder + L"missing.bmp", true}, {garbage, true}, {truncated, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::string(c.file.begin(), c.file.end()));
        PictureWindow window(120, 80);
        mvImage viewer(window.m_hWnd);
        window.viewer = &viewer;
        // The 0 x 0 layout of the snapshot viewer relies on this answer.
        EXPECT_TRUE(viewer.Load(c.file.c_str()));
        EXPECT_TRUE(viewer.IsReady());
        EXPECT_FALSE(viewer.tempFrame);
        EXPECT_LE(viewer.frameCount, 1u);
        viewer.FitToWindow();
        viewer.ZoomIn();
        viewer.RotateLeft();
        viewer.OnHScroll(SB_LINEDOWN, 0, nullptr);
        viewer.Redraw();
        if (c.white) {
            int aw = 0, ah = 0;
            EXPECT_TRUE(viewer.GetAspectSize(&aw, &ah));
            EXPECT_EQ(1, aw);
            EXPECT_EQ(1, ah);
            for (int y = 5; y < 80; y += 20)
                for (int x = 5; x < 120; x += 20)
                    EXPECT_EQ(kWhite, PixelOfCopy(viewer, x, y));
        }
        window.viewer = nullptr;
    }
}

// A 24-bit BMP of width x height grey pixels with the resolutions given in
// pixels per metre, as a file states them.
std::vector<uint8_t> BmpWithResolution(int32_t width, int32_t height, int32_t xPerMetre, int32_t yPerMetre)
{
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    const uint32_t pixels = row * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put('B' | 'M' << 8, 2);
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(width), 4);
    put(static_cast<uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(pixels, 4);
    put(static_cast<uint32_t>(xPerMetre), 4);
    put(static_cast<uint32_t>(yPerMetre), 4);
    put(0, 4);
    put(0, 4);
    out.resize(out.size() + pixels, 0x80);
    return out;
}

// The resolutions come from the file: the viewer corrects by those it can
// mean and shows the others with square pixels, without a crash.
TEST_F(ViewerTest, ResolutionsFromTheFileCorrectTheAspectSizeOnlyWhenMeant)
{
    struct Case {
        const char* name;
        int32_t xPerMetre, yPerMetre;
        int aspectWidth, aspectHeight;
    } cases[] = {
        {"72 and 144 dpi: half the height", 2835, 5670, 64, 24},
        {"equal resolutions", 3780, 3780, 64, 48},
        {"1 and -40 pixels per metre: square pixels, no division by zero", 1, -40, 64, 48},
        {"two negative resolutions: square pixels, not a larger picture", -40, -4000, 64, 48},
        {"no resolution", 0, 0, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring file = g_folder + L"resolution.bmp";
        WriteBytes(file, BmpWithResolution(64, 48, c.xPerMetre, c.yPerMetre));
        PictureWindow window(120, 80);
        mvImage viewer(window.m_hWnd);
        window.viewer = &viewer;
        ASSERT_TRUE(viewer.Load(file.c_str()));
        int aw = 0, ah = 0;
        EXPECT_TRUE(viewer.GetAspectSize(&aw, &ah));
        EXPECT_EQ(c.aspectWidth, aw);
        EXPECT_EQ(c.aspectHeight, ah);
        viewer.FitToWindow();
        viewer.ZoomIn();
        viewer.Redraw();
        window.viewer = nullptr;
    }
}

TEST_F(ViewerTest, ReadinessNeedsWindowPictureAndLoad)
{
    std::wstring file = WriteMarkedPicture(L"ready.bmp", 10, 10);
    mvImage windowless;
    EXPECT_FALSE(windowless.IsReady());
    EXPECT_TRUE(windowless.Load(file.c_str()));
    EXPECT_FALSE(windowless.IsReady());

    PictureWindow window(50, 50);
    mvImage viewer(window.m_hWnd);
    EXPECT_FALSE(viewer.IsReady());
    // A view copy before any draw is white, not garbage.
    EXPECT_EQ(kWhite, PixelOfCopy(viewer, 10, 10));
}

TEST(Viewer, FindEncoderKnowsBmpAndNothingElseMadeUp)
{
    CLSID clsid = {};
    EXPECT_GE(mvImage::FindEncoder(L"image/bmp", &clsid), 0);
    EXPECT_NE(CLSID(), clsid);
    CLSID untouched = {};
    EXPECT_EQ(-1, mvImage::FindEncoder(L"image/x-nothing", &untouched));
    EXPECT_EQ(-1, mvImage::FindEncoder(L"IMAGE/BMP", &untouched));
}

TEST(Viewer, PathFunctions)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* extension;
    } cases[] = {
        {L"C:\\snap\\shot.bmp", L"shot", L"bmp"},
        {L"C:\\snap.d\\shot", L"", L"d\\shot"},
        {L"shot.tar.gz", L"shot.tar", L"gz"},
        {L"C:\\snap\\noext", L"", L"C:\\snap\\noext"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, static_cast<const wchar_t*>(mvImage::GetNameWithoutExt(c.path)));
        EXPECT_STREQ(c.extension, static_cast<const wchar_t*>(mvImage::GetExtension(c.path)));
    }
}

TEST(Viewer, CreateDib24GivesA24BitSection)
{
    CBitmap dib;
    dib.Attach(mvImage::CreateDib24(nullptr, 13, 7));
    ASSERT_NE(nullptr, dib.m_hObject);
    DIBSECTION section = {};
    ASSERT_EQ(static_cast<int>(sizeof(section)), GetObjectW(dib, sizeof(section), &section));
    EXPECT_EQ(24, section.dsBm.bmBitsPixel);
    EXPECT_EQ(13, section.dsBm.bmWidth);
    EXPECT_EQ(7, section.dsBm.bmHeight);
}

// The warm-up thread makes a hidden child of the main window, which needs
// the main window's thread to answer. The viewer neither waits for it nor
// shares its picture with it: the viewer can go at once, and the thread
// ends on its own while this thread keeps pumping messages.
class TestApp : public CWinApp
{
};

TEST_F(ViewerTest, WarmUpThreadOutlivesTheViewerWithoutBlockingTheWindowThread)
{
    std::wstring file = WriteMarkedPicture(L"warm.bmp", 64, 48);
    TestApp app;
    CWnd mainWindow;
    CRect rect(0, 0, 100, 100);
    ASSERT_TRUE(mainWindow.CreateEx(0, nullptr, L"main", WS_POPUP, rect, nullptr, 0));
    app.m_pMainWnd = &mainWindow;

    std::vector<CHandle> threads;
    for (int i = 0; i < 3; ++i) {
        PictureWindow window(100, 100);
        mvImage* viewer = new mvImage(window.m_hWnd);
        ASSERT_TRUE(viewer->Load(file.c_str()));
        ASSERT_NE(nullptr, viewer->warmUpThread);
        CHandle thread;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), viewer->warmUpThread, GetCurrentProcess(), thread.Receive(), 0,
                                    FALSE, DUPLICATE_SAME_ACCESS));
        threads.push_back(std::move(thread));
        // Gone while its thread may still draw the picture.
        delete viewer;
    }
    DWORD deadline = GetTickCount() + 20000;
    for (CHandle& thread : threads) {
        for (;;) {
            DWORD wait = MsgWaitForMultipleObjects(1, &thread.m_handle, FALSE, 100, QS_ALLINPUT);
            if (wait == WAIT_OBJECT_0)
                break;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            ASSERT_LT(static_cast<LONG>(GetTickCount() - deadline), 0) << "warm-up thread did not end";
        }
        DWORD code = 2;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(0u, code) << "the warm-up thread found no window to draw in";
    }
    // The hidden child is gone with its thread.
    EXPECT_EQ(nullptr, FindWindowExW(mainWindow.m_hWnd, nullptr, L"BUTTON", L"window"));
    app.m_pMainWnd = nullptr;
    mainWindow.DestroyWindow();
}

}  // namespace
