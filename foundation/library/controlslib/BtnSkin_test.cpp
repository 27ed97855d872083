// The skinned button on a display: its outline follows the key colour of
// the first image (a transparent margin included), each state shows its
// image, and hover, press and disabling change the state.
#include "foundation/library/controlslib/BtnSkin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/SkinTestSupport.h"

namespace {

using skintest::CCapture;

// Has to equal the key colour the button cuts out, or the strips here would have no holes.
const COLORREF kKey = RGB(255, 0, 255);
// Differs from the image colours, so a picture shifted by a single pixel is noticed.
const COLORREF kMark = RGB(250, 250, 250);
// Images 0 to 3 of a four-state strip: normal, hover, pressed, disabled.
const COLORREF kImageColour[4] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(128, 128, 128)};
const UINT kButtonId = 0x1000;
const UINT WM_TEST_HOVER = WM_APP + 1;

// A strip of images 40 x 30 whose shape leaves a key-coloured margin (left,
// top, 2 right, 2 bottom) and a 4 x 4 notch at its top-right corner; the
// shape's first pixel is marked.
skintest::PixelFunction ShapedStrip(int left, int top)
{
    return [left, top](int x, int y) {
        // For left 5 and top 3, x = 45 is image 1, column 5, so the mark appears at y = 3 in each
        // image, not just the first.
        const int image = x / 40, lx = x % 40;
        // The shape is 38 - left wide and 28 - top high: 33 x 25 for (5, 3), 36 x 27 for (2, 1).
        if (lx < left || lx >= 38 || y < top || y >= 28)
            return kKey;
        if (lx >= 34 && y < top + 4)
            return kKey;
        if (lx == left && y == top)
            return kMark;
        return kImageColour[image];
    };
}

// Records what the buttons tell their parent.
class CHost : public CWnd
{
public:
    int clicks = 0;
    std::vector<std::wstring> hoverTexts;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_COMMAND && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED)
            ++clicks;
        // Copies the text while the message is being handled, as lParam points into the button's
        // own buffer.
        if (message == WM_TEST_HOVER)
            hoverTexts.push_back(reinterpret_cast<const wchar_t*>(lParam));
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
};

// Gives each test a visible parent window with the pointer parked. The buttons are locals of the
// test body, so they are gone before TearDown deletes the strip files they load at each paint.
class BtnSkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        skintest::ParkCursor();
        ASSERT_TRUE(m_host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                    CRect(40, 40, 440, 340), nullptr, 0));
    }
    void TearDown() override
    {
        for (const std::wstring& file : m_files)
            ::DeleteFileW(file.c_str());
    }

    // Writes a strip to a temporary file and notes it for deletion; the file must outlive the
    // button, which reads it again whenever it paints.
    std::wstring Strip(int width, int height, const skintest::PixelFunction& pixel)
    {
        std::wstring path = skintest::TempPath(L"btn");
        EXPECT_TRUE(skintest::WriteBmp(path, width, height, pixel));
        m_files.push_back(path);
        return path;
    }
    bool Create(CBtnSkin& button, const std::wstring& strip, int count, BOOL shaped)
    {
        return button.CreateFromFile(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CPoint(10, 10), strip.c_str(), count, shaped,
                                     0, &m_host, kButtonId) != FALSE;
    }
    // Paints synchronously, so a capture taken right afterwards shows the current state.
    static void Repaint(HWND window)
    {
        skintest::Pump();
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    static CSize WindowSize(HWND window)
    {
        CRect rect;
        ::GetWindowRect(window, &rect);
        return rect.Size();
    }

    CHost m_host;
    std::vector<std::wstring> m_files;
};

TEST_F(BtnSkinTest, OutlineFollowsTheKeyColourOfTheFirstImage)
{
    CBtnSkin button;
    ASSERT_TRUE(Create(button, Strip(160, 30, ShapedStrip(5, 3)), 4, TRUE));
    // The shape spans columns 5..37 and rows 3..27 of the image.
    EXPECT_EQ(CRect(0, 0, 33, 25), button.GetBox());
    EXPECT_EQ(CSize(33, 25), WindowSize(button.m_hWnd));

    CRgn shown, expected, notch;
    // The region must exist before GetWindowRgn can copy into it.
    shown.CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, ::GetWindowRgn(button.m_hWnd, shown));
    expected.CreateRectRgn(0, 0, 33, 25);
    // The notch spans image columns 34 to 37 and rows 3 to 6; less the origin (5, 3) that is
    // columns 29 to 32 and rows 0 to 3.
    notch.CreateRectRgn(29, 0, 33, 4);
    ::CombineRgn(expected, expected, notch, RGN_DIFF);
    EXPECT_TRUE(::EqualRgn(expected, shown));

    EXPECT_TRUE(button.HitTest(0, 0));
    EXPECT_FALSE(button.HitTest(31, 1)) << "the notch is a hole";
    EXPECT_FALSE(button.HitTest(34, 10));
}

TEST_F(BtnSkinTest, ImageIsDrawnWhereTheOutlineWasCut)
{
    CBtnSkin button;
    ASSERT_TRUE(Create(button, Strip(160, 30, ShapedStrip(5, 3)), 4, TRUE));
    Repaint(button.m_hWnd);
    CCapture shown(button.m_hWnd);
    // The margin was cut away: the shape's first pixel is the button's first.
    EXPECT_EQ(kMark, shown.At(0, 0));
    EXPECT_EQ(kImageColour[0], shown.At(1, 0));
    // The last pixel of the box, (32, 24), is image pixel (37, 27), the shape's last column and
    // row.
    EXPECT_EQ(kImageColour[0], shown.At(32, 24));
}

// Sends the mouse messages directly, so the states do not depend on a real pointer or on hover
// timing.
TEST_F(BtnSkinTest, HoverPressAndDisablingShowTheirImages)
{
    CBtnSkin button;
    ASSERT_TRUE(Create(button, Strip(160, 30, ShapedStrip(5, 3)), 4, TRUE));
    button.SetHoverNotify(L"file", m_host.m_hWnd, WM_TEST_HOVER);
    auto shows = [&](int state, COLORREF colour, const char* step) {
        Repaint(button.m_hWnd);
        CCapture shown(button.m_hWnd);
        // Window point (15, 12) is image point (20, 15), well inside the plain colour; the mark at
        // (0, 0) proves that each state is drawn at the same origin.
        EXPECT_EQ(colour, shown.At(15, 12)) << step;
        EXPECT_EQ(kMark, shown.At(0, 0)) << step;
        EXPECT_EQ(state, button.GetCurrentState()) << step;
    };
    shows(CBtnSkin::Normal, kImageColour[0], "normal");

    button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(15, 12));
    // Checked before any Repaint, so only the button's own redraw can have changed the state.
    EXPECT_EQ(CBtnSkin::Hover, button.GetCurrentState()) << "the hover redraws at once";
    shows(CBtnSkin::Hover, kImageColour[1], "hover");
    // The hover is no longer armed, so this second message must not reach the host.
    button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(15, 12));
    ASSERT_EQ(1u, m_host.hoverTexts.size()) << "one notification while the mouse rests";
    EXPECT_EQ(L"file", m_host.hoverTexts[0]);

    button.SendMessage(WM_MOUSELEAVE);
    shows(CBtnSkin::Normal, kImageColour[0], "left");

    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 12));
    shows(CBtnSkin::Pressed, kImageColour[2], "pressed");
    // The release makes the button class report BN_CLICKED to the host, which counts it.
    button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(15, 12));
    shows(CBtnSkin::Normal, kImageColour[0], "released");
    EXPECT_EQ(1, m_host.clicks);

    button.EnableWindow(FALSE);
    shows(CBtnSkin::Disabled, kImageColour[3], "disabled");
}

// Windows replaces the second press of a quick pair with WM_LBUTTONDBLCLK; unless the button
// treats that as a press, the second release gives no click.
TEST_F(BtnSkinTest, QuickSecondClickPressesAgain)
{
    CBtnSkin button;
    ASSERT_TRUE(Create(button, Strip(160, 30, ShapedStrip(5, 3)), 4, TRUE));
    const LPARAM at = MAKELPARAM(15, 12);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    button.SendMessage(WM_LBUTTONUP, 0, at);
    button.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    button.SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_EQ(2, m_host.clicks);
}

// Without a shape the whole 40 x 30 image is kept and the window has no region. The state colour
// then fills an empty region, so the canvas's black stays visible under the key pixels.
TEST_F(BtnSkinTest, UnshapedButtonShowsKeyPixelsBlack)
{
    CBtnSkin button;
    ASSERT_TRUE(Create(button, Strip(160, 30, ShapedStrip(5, 3)), 4, FALSE));
    EXPECT_EQ(CSize(40, 30), WindowSize(button.m_hWnd));
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(ERROR, ::GetWindowRgn(button.m_hWnd, region));
    region.DeleteObject();
    Repaint(button.m_hWnd);
    CCapture shown(button.m_hWnd);
    EXPECT_EQ(RGB(0, 0, 0), shown.At(0, 0));
    // The image origin is (0, 0) here, so the mark stays at its place in the strip.
    EXPECT_EQ(kMark, shown.At(5, 3));
    EXPECT_EQ(kImageColour[0], shown.At(20, 15));
}

// Separates the two steps of a strip change: the box and the picture follow the new strip at the
// next paint, the window's size and region only after ApplyShape.
TEST_F(BtnSkinTest, NewStripTakesEffectAndItsShapeIsApplied)
{
    CBtnSkin button;
    ASSERT_TRUE(Create(button, Strip(160, 30, ShapedStrip(5, 3)), 4, TRUE));
    ASSERT_TRUE(button.SetBitmapFile(Strip(160, 30, ShapedStrip(2, 1)).c_str(), 4, TRUE));
    EXPECT_EQ(CSize(33, 25), WindowSize(button.m_hWnd)) << "the window keeps its size until the shape is applied";
    // The new shape spans columns 2 to 37 and rows 1 to 27, which makes 36 x 27.
    EXPECT_EQ(CRect(0, 0, 36, 27), button.GetBox());
    Repaint(button.m_hWnd);
    EXPECT_EQ(kMark, CCapture(button.m_hWnd).At(0, 0)) << "the new image is drawn from its own outline";

    button.ApplyShape();
    EXPECT_EQ(CSize(36, 27), WindowSize(button.m_hWnd));
    // The notch now covers columns 32 to 35 and rows 0 to 3, so (33, 1) is a hole, while (35, 10)
    // lies below it in the last column.
    EXPECT_FALSE(button.HitTest(33, 1));
    EXPECT_TRUE(button.HitTest(35, 10));
    EXPECT_FALSE(button.SetBitmapFile(L"Z:\\no\\such\\strip.bmp", 4, TRUE));
}

// Parent and position are valid, so the strip alone makes the creation fail.
TEST_F(BtnSkinTest, MissingStripCreatesNoWindow)
{
    CBtnSkin button;
    EXPECT_FALSE(Create(button, L"Z:\\no\\such\\strip.bmp", 4, TRUE));
    EXPECT_EQ(nullptr, button.m_hWnd);
}

// One strip layout, with the index of the image expected for the disabled and the pressed state;
// name becomes the test's suffix.
struct StripCase {
    const char* name;
    int width, count;
    int imageWidth;
    int disabledImage, pressedImage;
};

class BtnSkinStrips : public BtnSkinTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(BtnSkinStrips, ImageOfEachStateByTheNumberOfImages)
{
    const StripCase& c = GetParam();
    // Every image a solid colour of its own.
    const int imageWidth = c.width / c.count;
    CBtnSkin button;
    // The modulo keeps the index inside the four colours.
    ASSERT_TRUE(Create(button, Strip(c.width, 20, [imageWidth](int x, int) { return kImageColour[x / imageWidth % 4]; }),
                       c.count, FALSE));
    EXPECT_EQ(c.imageWidth, button.GetWidth());
    EXPECT_EQ(20, button.GetHeight());

    // The pointer rests where the button is pressed: a captured button that
    // sees the pointer elsewhere lets go of its pushed state. So does a button
    // whose window loses the focus, which another program's new window can
    // take at any moment: the picture counts only when the button was still
    // pushed after it was read, else the press is made again.
    POINT at = {5, 5};
    ::ClientToScreen(button.m_hWnd, &at);
    // No image has this value, so a picture that was never read cannot pass.
    COLORREF pressed = CLR_INVALID;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ::SetForegroundWindow(m_host.m_hWnd);
        ::SetCursorPos(at.x, at.y);
        button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        Repaint(button.m_hWnd);
        pressed = CCapture(button.m_hWnd).At(5, 5);
        // Read after the capture: a button still pushed now was pushed while it was painted.
        const bool stillPushed = (button.SendMessage(BM_GETSTATE) & BST_PUSHED) != 0;
        // Releases before another attempt, so that each one starts with a fresh press.
        button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        if (stillPushed)
            break;
    }
    // After five failed attempts the last picture is still judged, and the test does not loop
    // forever.
    EXPECT_EQ(kImageColour[c.pressedImage], pressed) << "pressed";

    button.EnableWindow(FALSE);
    Repaint(button.m_hWnd);
    EXPECT_EQ(kImageColour[c.disabledImage], CCapture(button.m_hWnd).At(5, 5)) << "disabled";
}

// With one image each state shows image 0. With two, the disabled state has no picture of its own
// and also shows image 0. Three images in 159 pixels are 53 wide.
INSTANTIATE_TEST_SUITE_P(Counts, BtnSkinStrips,
                         ::testing::Values(StripCase{"One", 40, 1, 40, 0, 0}, StripCase{"Two", 80, 2, 40, 0, 1},
                                           StripCase{"ThreeOfWidth159", 159, 3, 53, 2, 1},
                                           StripCase{"FourOfWidth160", 160, 4, 40, 3, 2}),
                         [](const ::testing::TestParamInfo<StripCase>& info) { return info.param.name; });

} // namespace
