// The skinned dialog base on a display: the nine-piece frame as the window
// shows it, transparent statics, and border dragging of popup and child
// windows.
#include "foundation/library/controlslib/DlgSkin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/SkinTestSupport.h"
#include "foundation/library/controlslib/skin_test_resource.h"

namespace {

using skintest::CCapture;

// The frame map of a 234 x 233 skin (the chat window's).
const RECT kPieces[8] = {
    {82, 0, 208, 74},     // top edge
    {82, 140, 208, 233},  // bottom edge
    {0, 74, 82, 140},     // left edge
    {208, 74, 234, 140},  // right edge
    {0, 0, 82, 74},       // top-left
    {208, 0, 234, 74},    // top-right
    {0, 140, 82, 233},    // bottom-left
    {208, 140, 234, 233}, // bottom-right
};
// Indexed like kPieces. The eight colours differ from one another, so a single captured pixel
// tells which piece was drawn there.
const COLORREF kPieceColour[8] = {RGB(200, 40, 40), RGB(40, 200, 40), RGB(40, 40, 200), RGB(200, 200, 40),
                                  RGB(200, 40, 200), RGB(40, 200, 200), RGB(120, 60, 20), RGB(20, 60, 120)};
// The first column of the top edge, so that its tiling shows.
const COLORREF kTileMark = RGB(250, 250, 250);
// The middle of the skin, which no piece takes.
const COLORREF kUnused = RGB(1, 2, 3);
// Nonzero, because a fill colour of 0 means no fill. It also differs from kUnused, so a probe in
// the middle can tell the fill from the skin's own middle pixels.
const COLORREF kFill = RGB(53, 53, 63);

// Colours one pixel of the generated skin: (82, 10) gives kTileMark, (83, 10) the top edge's
// colour, and (100, 100), which lies in no piece, gives kUnused.
COLORREF SkinPixel(int x, int y)
{
    // Has to come before the loop: this column also lies inside the top edge's rectangle, which
    // would otherwise give it the plain edge colour.
    if (x == kPieces[0].left && y < kPieces[0].bottom)
        return kTileMark;
    const POINT p = {x, y};
    // PtInRect leaves out the right and bottom sides, so neighbouring pieces don't overlap: x =
    // 207 is still the top edge, x = 208 already the top-right corner.
    for (int i = 0; i < 8; ++i)
        if (::PtInRect(&kPieces[i], p))
            return kPieceColour[i];
    return kUnused;
}

// Gives the tests the chat window's frame map and a view of the protected hover zone.
class CTestSkinDialog : public CDlgSkin
{
public:
    explicit CTestSkinDialog(UINT templateId, CWnd* parent = nullptr) : CDlgSkin(templateId, parent) {}
    void SetFrame()
    {
        // The map's indices follow the order of kPieces. The tests call this before
        // SetBackgroundImage, which is the order the base class expects.
        for (int i = 0; i < 8; ++i)
            m_bitmapMap.SetRect(i, kPieces[i].left, kPieces[i].top, kPieces[i].right, kPieces[i].bottom);
    }
    int HoverZone() const { return m_nHoverZone; }
};

class DlgSkinTest : public ::testing::Test
{
protected:
    // A fatal failure here, such as a skin file that can't be written, keeps the test body from
    // running.
    void SetUp() override
    {
        skintest::InitControls();
        skintest::ParkCursor();
        m_skin = skintest::TempPath(L"skn");
        ASSERT_TRUE(skintest::WriteBmp(m_skin, 234, 233, SkinPixel));
    }
    // Runs even after a failed SetUp; deleting a file that was never written then merely fails.
    void TearDown() override { ::DeleteFileW(m_skin.c_str()); }

    // RDW_UPDATENOW makes the window paint before the call returns, and RDW_ERASE, which works
    // only together with RDW_INVALIDATE, has the background erased as well. The skin is drawn in
    // that erasing, so a capture taken afterwards shows the current one.
    static void Repaint(HWND window)
    {
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        skintest::Pump();
    }

    std::wstring m_skin;
};

TEST_F(DlgSkinTest, FrameIsCutIntoNinePiecesAroundTheFill)
{
    CTestSkinDialog dialog(IDD_SKIN_POPUP);
    ASSERT_TRUE(dialog.Create(IDD_SKIN_POPUP));
    dialog.SetFrame();
    ASSERT_TRUE(dialog.SetBackgroundImage(m_skin.c_str(), SkinFrame, kFill));
    CRect window;
    dialog.GetWindowRect(&window);
    EXPECT_EQ(CSize(234, 233), window.Size()) << "the window takes the skin's size";

    // Larger than the skin in both directions, so the edges have to cover more than their source
    // size while the corners keep theirs.
    dialog.SetWindowPos(nullptr, 60, 60, 500, 400, SWP_NOZORDER);
    dialog.ShowWindow(SW_SHOWNA);
    Repaint(dialog.m_hWnd);
    CCapture shown(dialog.m_hWnd);
    // Fatal, since the probe coordinates below are worked out for this width.
    ASSERT_EQ(500, shown.Width());

    // The right corners start at 500 - 26 = 474 and the bottom corners at 400 - 93 = 307. The top
    // edge's tiles are 126 wide (208 - 82) and are counted from x = 0, not from the corner's end
    // at 82: the mark is expected at 126, 252 and 378, whereas tiling from the corner would put it
    // at 208 and 334.
    struct Probe {
        int x, y;
        COLORREF expected;
        const char* what;
    } const probes[] = {
        {0, 0, kPieceColour[4], "top-left corner"},
        {81, 73, kPieceColour[4], "top-left corner, 82 x 74"},
        {499, 0, kPieceColour[5], "top-right corner"},
        {474, 73, kPieceColour[5], "top-right corner, 26 wide"},
        {0, 399, kPieceColour[6], "bottom-left corner"},
        {0, 307, kPieceColour[6], "bottom-left corner, 93 high"},
        {499, 399, kPieceColour[7], "bottom-right corner"},
        {474, 307, kPieceColour[7], "bottom-right corner, 26 x 93"},
        {473, 307, kPieceColour[1], "bottom edge beside the corner"},
        {126, 10, kTileMark, "top edge tiled every 126 pixels"},
        {252, 10, kTileMark, "second tile"},
        {378, 10, kTileMark, "third tile"},
        {127, 10, kPieceColour[0], "top edge"},
        {0, 200, kPieceColour[2], "left edge"},
        {81, 300, kPieceColour[2], "left edge down to the corner"},
        {480, 200, kPieceColour[3], "right edge"},
        {473, 200, kFill, "fill beside the right edge"},
        {250, 200, kFill, "fill in the middle"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(p.expected, shown.At(p.x, p.y)) << p.what << " at " << p.x << ", " << p.y;
}

TEST_F(DlgSkinTest, MissingSkinKeepsTheSizeAndErasesTheDefaultWay)
{
    CTestSkinDialog dialog(IDD_SKIN_POPUP);
    ASSERT_TRUE(dialog.Create(IDD_SKIN_POPUP));
    dialog.SetFrame();
    // The first load has to succeed, so that there is a skin to lose and a size of 234 x 233 to
    // keep when the second load fails.
    ASSERT_TRUE(dialog.SetBackgroundImage(m_skin.c_str(), SkinFrame, kFill));
    EXPECT_FALSE(dialog.SetBackgroundImage(L"Z:\\no\\such\\skin.bmp", SkinFrame, kFill));
    CRect window;
    dialog.GetWindowRect(&window);
    EXPECT_EQ(CSize(234, 233), window.Size());
    dialog.ShowWindow(SW_SHOWNA);
    Repaint(dialog.m_hWnd);
    CCapture shown(dialog.m_hWnd);
    // With the skin still in place this pixel would have the top-left corner's colour; the dialog
    // face colour shows that the default erasing ran instead.
    EXPECT_EQ(::GetSysColor(COLOR_3DFACE), shown.At(0, 0)) << "the previous skin is gone";
}

TEST_F(DlgSkinTest, StaticsBecomeTransparentButATrackbarKeepsItsBackground)
{
    CTestSkinDialog dialog(IDD_SKIN_POPUP);
    ASSERT_TRUE(dialog.Create(IDD_SKIN_POPUP));
    HWND text = dialog.GetDlgItem(IDC_SKIN_TEXT), slider = dialog.GetDlgItem(IDC_SKIN_SLIDER);
    ASSERT_NE(nullptr, text);
    ASSERT_NE(nullptr, slider);
    HDC dc = ::GetDC(dialog.m_hWnd);
    // Stock objects have fixed handles, so the brush a message returns can be compared with this
    // one directly.
    const LRESULT nullBrush = reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));

    // Without a skin the dialog's own brushes stay.
    EXPECT_NE(nullBrush, dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(text)));
    dialog.SetFrame();
    ASSERT_TRUE(dialog.SetBackgroundImage(m_skin.c_str(), SkinFrame, kFill));
    EXPECT_EQ(nullBrush, dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(text)));
    // The handler changes the device context it is given as well as returning a brush: without the
    // transparent mode the text would still be drawn on an opaque box.
    EXPECT_EQ(TRANSPARENT, ::GetBkMode(dc));
    EXPECT_EQ(nullBrush, dialog.SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(dialog.m_hWnd)));
    // A trackbar asks for its background with the same message as a static control, so the handler
    // has to tell the two apart by the window in lParam.
    EXPECT_NE(nullBrush, dialog.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                            reinterpret_cast<LPARAM>(slider)));
    ::ReleaseDC(dialog.m_hWnd, dc);
}

// ---------------------------------------------------------------- other background modes

// A skin in four quadrants: red, green above; blue, yellow below.
COLORREF QuadrantPixel(int x, int y, int width, int height)
{
    // Integer halves: in a 20 x 10 skin the right side starts at x = 10 and the lower side at y =
    // 5.
    const bool right = x >= width / 2, lower = y >= height / 2;
    if (!lower)
        return right ? RGB(0, 160, 0) : RGB(200, 0, 0);
    return right ? RGB(220, 220, 0) : RGB(0, 0, 200);
}
const COLORREF kRed = RGB(200, 0, 0), kBlue = RGB(0, 0, 200), kYellow = RGB(220, 220, 0);

struct ModeProbe {
    int x, y;
    COLORREF expected;
};
struct ModeCase {
    const char* name;
    int mode;
    int width, height;  // of the skin; the client is 50 x 30
    std::vector<ModeProbe> probes;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface rather than TestWithParam.
class DlgSkinModes : public DlgSkinTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DlgSkinModes, BackgroundIsLaidOutByItsMode)
{
    const ModeCase& c = GetParam();
    const std::wstring path = skintest::TempPath(L"skm");
    const int width = c.width, height = c.height;
    ASSERT_TRUE(skintest::WriteBmp(path, width, height,
                                   [=](int x, int y) { return QuadrantPixel(x, y, width, height); }));
    CTestSkinDialog dialog(IDD_SKIN_POPUP);
    ASSERT_TRUE(dialog.Create(IDD_SKIN_POPUP));
    // The file is deleted straight after this, before the repaint, so the drawing has to come from
    // the loaded image. The fill colour 0 means no fill.
    ASSERT_TRUE(dialog.SetBackgroundImage(path.c_str(), c.mode, 0));
    ::DeleteFileW(path.c_str());
    // Done after the load, because loading a skin can resize the window to the skin's size.
    dialog.SetWindowPos(nullptr, 60, 60, 50, 30, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Repaint(dialog.m_hWnd);
    CCapture shown(dialog.m_hWnd);
    for (const ModeProbe& p : c.probes)
        EXPECT_EQ(p.expected, shown.At(p.x, p.y)) << "at " << p.x << ", " << p.y;
}

// Tile: (45, 25) falls on skin pixel (5, 5), left and lower, hence blue. Stretch: the factors are
// 2.5 and 3, so (30, 20) comes from about (12, 6), which is yellow. Centre: the image starts at
// ((50 - 100) / 2, (30 - 60) / 2) = (-25, -15), so (30, 20) shows skin pixel (55, 35), yellow;
// drawn from the origin it would be red.
INSTANTIATE_TEST_SUITE_P(
    Modes, DlgSkinModes,
    ::testing::Values(
        ModeCase{"Tile", SkinTile, 20, 10, {{0, 0, kRed}, {15, 7, kYellow}, {20, 0, kRed}, {45, 25, kBlue}}},
        ModeCase{"Stretch", SkinStretch, 20, 10, {{0, 0, kRed}, {20, 10, kRed}, {30, 20, kYellow}, {49, 29, kYellow}}},
        // Larger than the client: centred at negative coordinates.
        ModeCase{"CentreLargerThanTheClient", SkinCentre, 100, 60,
                 {{0, 0, kRed}, {20, 10, kRed}, {30, 20, kYellow}, {49, 29, kYellow}}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// ---------------------------------------------------------------- border dragging

// A plain top-level window to hold a child dialog.
class CHostWindow : public CWnd {};

struct DragCase {
    const char* name;
    bool child;
    POINT from, to;   // in the dialog's client coordinates
    int zone;         // hit-test code the start point is in
    RECT expected;    // in the parent's client coordinates for a child, else on the screen
};

class BorderDrag : public ::testing::TestWithParam<DragCase>
{
protected:
    void SetUp() override
    {
        skintest::InitControls();
        skintest::ParkCursor();
    }
};

TEST_P(BorderDrag, WindowFollowsTheDraggedEdgeWhereItLives)
{
    const DragCase& c = GetParam();
    // Declared before the dialog, so that the dialog, which may be its child, is destroyed first.
    CHostWindow host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(100, 80, 700, 580),
                              nullptr, 0));
    CTestSkinDialog dialog(c.child ? IDD_SKIN_CHILD : IDD_SKIN_POPUP);
    ASSERT_TRUE(dialog.Create(c.child ? IDD_SKIN_CHILD : IDD_SKIN_POPUP, c.child ? &host : nullptr));
    if (c.child)
        dialog.SetWindowPos(nullptr, 20, 30, 300, 200, SWP_NOZORDER | SWP_SHOWWINDOW);
    else
        dialog.SetWindowPos(nullptr, 200, 150, 300, 200, SWP_NOZORDER | SWP_SHOWWINDOW);
    dialog.SetResizable(TRUE);

    // MAKELPARAM keeps 16 bits of each coordinate, so -18 travels as 0xFFEE and the receiver has
    // to read it back as a signed value.
    const LPARAM from = MAKELPARAM(c.from.x, c.from.y), to = MAKELPARAM(c.to.x, c.to.y);
    // A move without a button comes first, as with a real mouse, to set the hover zone.
    // SendMessage returns after the message is handled, so the state can be checked at once.
    dialog.SendMessage(WM_MOUSEMOVE, 0, from);
    EXPECT_EQ(c.zone, dialog.HoverZone());
    // The result 1 shows that the border tracking took the message.
    EXPECT_EQ(1, dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, from));
    // The drag ends outside the window in several cases, such as x = 348 in a window 300 wide; the
    // capture is what would bring real mouse messages from there to the dialog.
    EXPECT_EQ(dialog.m_hWnd, ::GetCapture());
    EXPECT_EQ(1, dialog.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, to));
    EXPECT_EQ(1, dialog.SendMessage(WM_LBUTTONUP, 0, to));
    EXPECT_EQ(nullptr, ::GetCapture());

    // A top-level window's place comes back from the window manager: on a
    // busy machine its answer to the show can come after the drag, and its
    // answer to the drag after that.
    CRect placed;
    // The unsigned difference from this start stays right even if the tick count wraps around
    // during the wait.
    const DWORD since = ::GetTickCount();
    // Checks at least once and gives up after about five seconds; the comparison after the loop
    // then reports the last place seen.
    do {
        skintest::Pump();
        dialog.GetWindowRect(&placed);
        // GetWindowRect answers in screen coordinates. A child's two corners are mapped into the
        // host's client area, whose origin is at (100, 80) on the screen.
        if (c.child)
            ::MapWindowPoints(nullptr, host.m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
    } while (placed != CRect(c.expected) && ::GetTickCount() - since < 5000);
    EXPECT_EQ(CRect(c.expected), placed) << placed.left << ", " << placed.top << ", " << placed.right << ", "
                                         << placed.bottom;
}

// The dragged side lands on the pointer itself; the distance between the grabbed point and the
// side is not kept. In ChildRightEdge the right side becomes 20 + 348 = 368, not 320 + 50 = 370.
// Sides outside the zone stay: PopupLeftEdge moves the left to 200 - 18 = 182 and keeps the right
// at 500.
INSTANTIATE_TEST_SUITE_P(
    Edges, BorderDrag,
    ::testing::Values(
        // A child at (20, 30) in its parent: the parent's offset on the screen
        // must not move it.
        DragCase{"ChildRightEdge", true, {298, 100}, {348, 100}, HTRIGHT, {20, 30, 368, 230}},
        DragCase{"ChildBottomRightCorner", true, {295, 195}, {245, 145}, HTBOTTOMRIGHT, {20, 30, 265, 175}},
        DragCase{"ChildTopLeftCorner", true, {2, 2}, {-8, -18}, HTTOPLEFT, {12, 12, 320, 230}},
        DragCase{"ChildTopEdge", true, {150, 1}, {150, 21}, HTTOP, {20, 51, 320, 230}},
        DragCase{"PopupLeftEdge", false, {2, 100}, {-18, 100}, HTLEFT, {182, 150, 500, 350}},
        DragCase{"PopupBottomEdge", false, {150, 198}, {150, 238}, HTBOTTOM, {200, 150, 500, 388}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return info.param.name; });

TEST_F(DlgSkinTest, PressInsideTheBordersIsLeftToTheDialog)
{
    CTestSkinDialog dialog(IDD_SKIN_POPUP);
    ASSERT_TRUE(dialog.Create(IDD_SKIN_POPUP));
    dialog.SetWindowPos(nullptr, 200, 150, 300, 200, SWP_NOZORDER | SWP_SHOWWINDOW);
    dialog.SetResizable(TRUE);
    // The middle of the 300 x 200 window, far from the borders even though resizing is on.
    dialog.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 100));
    EXPECT_EQ(-1, dialog.HoverZone());
    dialog.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 100));
    // Without a border zone under the mouse the press must not start a drag, so the dialog takes
    // no capture and its rectangle stays as it was set.
    EXPECT_NE(dialog.m_hWnd, ::GetCapture());
    CRect window;
    dialog.GetWindowRect(&window);
    EXPECT_EQ(CRect(200, 150, 500, 350), window);
}

} // namespace
