// The wizard's skinned controls on a display: the slider tells its parent a
// released position whether the pointer or the keyboard moved it, the level
// meter's bar at its bounds, the button's state pictures, and a screenshot of
// a skinned dialog checked at chosen pixels.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "classlib/window/GdiplusSession.h"
#include "devcheck/DialogFramePanel.h"
#include "devcheck/GdipButtonStyle.h"
#include "devcheck/ProgressSkin.h"
#include "devcheck/ResizableDialogEx.h"
#include "devcheck/SkinLayoutTable.h"
#include "devcheck/SliderCtrlEx.h"
#include "devcheck/StaticColorEx.h"
#include "devcheck/StepPages1.h"
#include "devcheck/StepPages2.h"
#include "devcheck/StepState.h"
#include "devcheck/resource.h"
#include "testsupport/SkinTestSupport.h"

namespace {

using skintest::CCapture;
using skintest::Pump;

// The slider, meter and button ids serve twice: as the control's id in its parent and as the key
// of its place in the skin layout. A changed id must therefore still name an item of that layout.
const UINT kSliderId = 4272;
const UINT kMeterId = 4286;
const UINT kButtonId = 4267;
const UINT kLabelId = 4275;
// Given to the meter and then looked for in the captures by exact comparison, so both sides must
// use this one constant.
const COLORREF kBarColour = RGB(104, 155, 244);

// The pixel of a bitmap, read through a memory context.
COLORREF PixelOf(HBITMAP bitmap, int x, int y)
{
    // The bitmap is selected only for the one read and then put back, because a bitmap can be in
    // just one memory context at a time and the context must not be deleted while it still holds
    // it.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF colour = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return colour;
}

// Gives the place of a layout item in a dialog of 624 x 573, the size the screenshot test asserts.
// The item is dereferenced unchecked, so the id has to be in the layout.
RECT ItemRect(int id)
{
    return SkinLayoutTable::ItemRect(*g_skinLayout.GetLayoutItem(id), RECT{0, 0, 624, 573});
}

// The wizard's skinned dialog, recording what its controls tell it.
class CHostDialog : public CResizableDialogEx
{
public:
    CHostDialog() : CResizableDialogEx(IDD_WIZARD) {}

    // One NM_RELEASEDCAPTURE as it arrived. The position is asked from the slider inside the
    // notification, so a slider that told its parent first and moved afterwards would be caught
    // with the old value.
    struct Released
    {
        UINT id;
        int position;  // the slider's position when it told
    };
    std::vector<Released> released;
    std::vector<std::pair<int, int>> scrolls;  // code, position

protected:
    // Records the two kinds of slider message and ends their handling here; everything else, other
    // notifications included, goes on to the base class.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override
    {
        if (message == WM_NOTIFY) {
            const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code == NM_RELEASEDCAPTURE) {
                released.push_back({UINT(header->idFrom), int(::SendMessageW(header->hwndFrom, TBM_GETPOS, 0, 0))});
                result = 0;
                return true;
            }
        }
        if (message == WM_HSCROLL) {
            // The high word carries a position only for the thumb codes, and it has 16 bits: the
            // slider's maximum of 65535 just fits.
            scrolls.emplace_back(LOWORD(wParam), HIWORD(wParam));
            result = 0;
            return true;
        }
        return CResizableDialogEx::OnMessage(message, wParam, lParam, result);
    }
};

// GDI+, the wizard's pictures and one skinned dialog for the whole run, as
// a running wizard has them. (Destroying a shown top-level window takes
// seconds under Wine without a window manager.)
class SkinEnvironment : public ::testing::Environment
{
public:
    // The order matters: the control classes are registered and GDI+ is running before pictures
    // are loaded, and the pictures are there before the dialog takes its size, background and font
    // from them. A fatal failure here keeps the tests from running, so they may rely on the
    // dialog.
    void SetUp() override
    {
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&init);
        m_gdiplus = new CGdiplusSession();
        ASSERT_TRUE(g_skinLayout.LoadPictures());
        s_dialog = new CHostDialog();
        ASSERT_TRUE(s_dialog->Create(IDD_WIZARD));
        // Item 4241 describes the window itself: its size, background picture and caption colours.
        const SkinLayoutItem& window = *g_skinLayout.GetLayoutItem(4241);
        s_dialog->SetWindowPos(nullptr, 0, 0, window.width, window.height, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_EQ(1, s_dialog->SetBackground(window.picture.bitmap, window.picture.keyColour));
        s_dialog->SetBackgroundMode(CResizableDialogEx::BackgroundCentred);
        s_dialog->SetCaptionFont(g_skinLayout.Font(kSkinBoldFont).font);
        s_dialog->SetCaptionColours(window.colours[0], window.colours[1]);
        // The caption tests scan exactly this rectangle, x 24 to 349 and y 6 to 31, so a change
        // here has to be made there too.
        s_dialog->m_captionRect = CRect(24, 6, 350, 32);
        s_dialog->m_captionFormat = DT_LEFT;
        s_dialog->ShowWindow(SW_SHOWNOACTIVATE);
        Pump();
    }
    void TearDown() override
    {
        // Goes in the reverse order of the setup: the dialog was given a bitmap and a font of the
        // layout, so it is destroyed before they are freed, and GDI+ ends last.
        delete s_dialog;
        g_skinLayout.Free();
        delete m_gdiplus;
    }

    // Static because the test framework creates each fixture itself and offers no way to pass the
    // environment's dialog in.
    static CHostDialog* s_dialog;

private:
    CGdiplusSession* m_gdiplus = nullptr;
};

CHostDialog* SkinEnvironment::s_dialog = nullptr;
// Registered while the program's statics are initialised, before the tests start. The framework
// takes ownership of the object and deletes it, so nothing here does.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new SkinEnvironment);

// Base of the tests that need the shared dialog. The framework constructs a fixture only after the
// environment's setup, which is why the constructor can bind the reference to the dialog. Controls
// are locals of each test and are children of that dialog.
class WizardControls : public ::testing::Test
{
protected:
    WizardControls() : m_host(*SkinEnvironment::s_dialog) {}

    // The dialog outlives each test, so what it recorded and the caption it was given are cleared
    // before the next one. The window text is not cleared here; a test that sets it has to empty
    // it again.
    void SetUp() override
    {
        skintest::ParkCursor();
        m_host.released.clear();
        m_host.scrolls.clear();
        m_host.m_captionText.Empty();
    }

    // A volume slider of the wizard: 0..65535, page 5, thumb 13.
    void CreateSlider(CSliderCtrlEx& slider)
    {
        ASSERT_TRUE(slider.CreateSkinned(WS_VISIBLE | TBS_HORZ | TBS_NOTICKS | TBS_FIXEDLENGTH, ItemRect(kSliderId), 0,
                                         m_host.m_hWnd, UINT(IDB_SLIDER_CHANNEL), UINT(IDB_SLIDER_THUMB), kSliderId));
        slider.SetRange(0, 65535, true);
        // The page size shows in the key cases: Page Down takes 100 to 105. The thumb length after
        // it has effect only because the slider was created with TBS_FIXEDLENGTH.
        slider.SendMessage(TBM_SETPAGESIZE, 0, 5);
        slider.SendMessage(TBM_SETTHUMBLENGTH, 13);
    }
    // Makes a meter from 0 to 100, so a position is also its percentage. The margins of 4 at the
    // sides and 3 above and below are the numbers the bar test counts with.
    void CreateMeter(CProgressSkin& meter)
    {
        ASSERT_TRUE(meter.Create(WS_VISIBLE, ItemRect(kMeterId), m_host.m_hWnd, kMeterId));
        meter.m_frameBitmap = g_skinLayout.GetLayoutItem(kMeterId)->picture.bitmap;
        meter.m_barMargins = CRect(4, 3, 4, 3);
        meter.m_barColour = kBarColour;
        meter.SetRange(0, 100);
    }
    // Makes a button with the pictures of one layout slot. SetImage comes before SizeToImage,
    // since the size follows from the picture's width divided among its states. Tests that need a
    // button without a usable picture create it themselves.
    void CreateButton(CGdipButtonStyle& button, const wchar_t* text, int slot)
    {
        ASSERT_TRUE(button.Create(text, WS_VISIBLE, ItemRect(kButtonId), m_host.m_hWnd, kButtonId));
        button.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(g_skinLayout.Font(kSkinBoldFont).font), TRUE);
        const SkinPicture& picture = g_skinLayout.Picture(slot);
        button.SetImage(picture.bitmap, picture.stateCount);
        button.SizeToImage();
    }
    // Brings the window up to date before a capture. Waiting messages are handled first, as they
    // may still change a state; then RDW_UPDATENOW paints before the call returns, and
    // RDW_ALLCHILDREN takes the controls along when the dialog is given.
    static void Repaint(HWND window)
    {
        Pump();
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }

    CHostDialog& m_host;
};

// --- Slider -------------------------------------------------------------------------

struct DragCase
{
    const char* name;
    int start;
    double press, release;  // along the channel: 0 its left end, 1 its right end
    int expected;
};

class SliderDrag : public WizardControls, public ::testing::WithParamInterface<DragCase> {};

TEST_P(SliderDrag, ReleaseTellsTheParentTheNewPosition)
{
    const DragCase& c = GetParam();
    CSliderCtrlEx slider;
    CreateSlider(slider);
    slider.SetPos(c.start);
    RECT channel = {};
    slider.SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const int y = (channel.top + channel.bottom) / 2;
    // Turns a fraction into a pointer position on the channel's middle line. The x may become
    // negative: with a channel from 10 to 110, the fraction -0.3 gives -20, which travels as a
    // 16-bit word and must be read back as signed.
    auto at = [&](double fraction) {
        return MAKELPARAM(channel.left + int(fraction * (channel.right - channel.left)), y);
    };
    slider.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(c.press));
    EXPECT_EQ(slider.m_hWnd, GetCapture()) << "the slider follows the pointer";
    // A point halfway makes the slider follow the pointer through a position in between instead of
    // jumping to the end.
    slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at((c.press + c.release) / 2));
    slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(c.release));
    EXPECT_TRUE(m_host.released.empty()) << "nothing is released while the button is down";
    slider.SendMessage(WM_LBUTTONUP, 0, at(c.release));
    EXPECT_EQ(nullptr, GetCapture());

    // Asserted before the first entry is read: exactly one notification, neither missing nor
    // doubled.
    ASSERT_EQ(1u, m_host.released.size());
    EXPECT_EQ(kSliderId, m_host.released[0].id);
    EXPECT_EQ(c.expected, m_host.released[0].position);
    EXPECT_EQ(c.expected, slider.GetPos());
    // Scroll messages that were posted instead of sent reach the dialog only here, so the list is
    // judged after this.
    Pump();
    // Holds only for the press without moving: the position stays at 0, so no scroll is due, yet
    // the release was still told above.
    if (c.expected == c.start) {
        EXPECT_TRUE(m_host.scrolls.empty());
    } else {
        // Track moves while the button is down, then the final position.
        ASSERT_GE(m_host.scrolls.size(), 2u);
        // The last entry is left out, as it has to be the final position and not a track move.
        for (size_t i = 0; i + 1 < m_host.scrolls.size(); ++i)
            EXPECT_EQ(TB_THUMBTRACK, m_host.scrolls[i].first) << i;
        EXPECT_EQ(TB_THUMBPOSITION, m_host.scrolls.back().first);
        EXPECT_EQ(c.expected, m_host.scrolls.back().second);
    }
}

// Each end is reached once exactly and once from beyond it. In these four the start differs from
// the expected end, so a slider that ignored the drag would fail; the last case keeps its position
// on purpose.
INSTANTIATE_TEST_SUITE_P(Drags, SliderDrag,
                         ::testing::Values(DragCase{"PastTheRightEnd", 0, 0.5, 1.3, 65535},
                                           DragCase{"PastTheLeftEnd", 65535, 0.5, -0.3, 0},
                                           DragCase{"ToTheRightEnd", 1000, 0.0, 1.0, 65535},
                                           DragCase{"ToTheLeftEnd", 1000, 1.0, 0.0, 0},
                                           DragCase{"PressWithoutMoving", 0, -0.5, -0.5, 0}),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return info.param.name; });

// One key press on a slider at a given start; told says whether the parent must hear of a release.
struct KeyCase
{
    const char* name;
    int start;
    WPARAM key;
    int expected;
    bool told;
};

class SliderKeys : public WizardControls, public ::testing::WithParamInterface<KeyCase> {};

// Moving by keyboard involves no mouse capture, yet the parent must get the same notification,
// once for the key's press and release together. A key that moves nothing must leave the parent
// untold.
TEST_P(SliderKeys, KeyboardMovesAreReleasedToo)
{
    const KeyCase& c = GetParam();
    CSliderCtrlEx slider;
    CreateSlider(slider);
    slider.SetPos(c.start);
    SetFocus(slider.m_hWnd);
    slider.SendMessage(WM_KEYDOWN, c.key, 1);
    // The two high bits mark a key that was down and is now going up, as in a real key release;
    // the low word is a repeat count of one.
    slider.SendMessage(WM_KEYUP, c.key, 0xC0000001);
    EXPECT_EQ(c.expected, slider.GetPos());
    if (!c.told) {
        EXPECT_TRUE(m_host.released.empty());
        return;
    }
    ASSERT_EQ(1u, m_host.released.size());
    EXPECT_EQ(c.expected, m_host.released[0].position);
}

// One line is the trackbar's default step of 1, one page the 5 set in CreateSlider. Home is tried
// both away from the minimum and on it, because only the first is a move.
INSTANTIATE_TEST_SUITE_P(Keys, SliderKeys,
                         ::testing::Values(KeyCase{"EndToTheMaximum", 0, VK_END, 65535, true},
                                           KeyCase{"HomeToTheMinimum", 40000, VK_HOME, 0, true},
                                           KeyCase{"RightByOneLine", 100, VK_RIGHT, 101, true},
                                           KeyCase{"PageDownByFive", 100, VK_NEXT, 105, true},
                                           KeyCase{"HomeAtTheMinimumMovesNothing", 0, VK_HOME, 0, false},
                                           KeyCase{"OtherKeysMoveNothing", 100, 'A', 100, false}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Checks the calculation without a window. Half of 65535 is 32767.5 and has to round up to 32768.
// The range from 1 to 30 shows that a fraction outside the channel is held at the range's own
// ends, not at 0.
TEST(SliderPosition, FractionsOfTheChannelGiveTheRangeEnds)
{
    EXPECT_EQ(0, CSliderCtrlEx::PositionAt(0.0, 0, 65535));
    EXPECT_EQ(65535, CSliderCtrlEx::PositionAt(1.0, 0, 65535));
    EXPECT_EQ(32768, CSliderCtrlEx::PositionAt(0.5, 0, 65535));
    EXPECT_EQ(1, CSliderCtrlEx::PositionAt(-2.0, 1, 30)) << "left of the channel";
    EXPECT_EQ(30, CSliderCtrlEx::PositionAt(1.5, 1, 30)) << "right of the channel";
}

// --- Level meter --------------------------------------------------------------------

struct MeterCase
{
    const char* name;
    int position;
    int barPercent;  // of the inner width
};

class MeterBar : public WizardControls, public ::testing::WithParamInterface<MeterCase> {};

// Compares the meter's middle row pixel by pixel, so a bar one pixel too long or too short fails.
// With a control 108 wide the inner part runs from 4 to 103; at 50 percent barEnd is 4 + 100 * 50
// / 100 = 54, so x 4 to 53 show the bar and 54 to 103 the frame's inside.
TEST_P(MeterBar, FillsItsShareOfTheFrame)
{
    const MeterCase& c = GetParam();
    CProgressSkin meter;
    CreateMeter(meter);
    meter.SetPos(c.position);
    Repaint(meter.m_hWnd);
    CCapture shot(meter.m_hWnd);
    const int width = shot.Width(), middle = shot.Height() / 2;
    const int innerLeft = 4, innerRight = width - 4;
    const int barEnd = innerLeft + (innerRight - innerLeft) * c.barPercent / 100;
    // A pixel in the middle of the frame picture stands for the colour the meter shows where the
    // bar has not reached.
    const COLORREF inside = PixelOf(meter.m_frameBitmap, 15, 10);
    // The control's first and last pixels must match opposite corners of the frame picture,
    // whatever the control's width.
    EXPECT_EQ(PixelOf(meter.m_frameBitmap, 0, 0), shot.At(0, 0)) << "the frame's left part";
    EXPECT_EQ(PixelOf(meter.m_frameBitmap, 29, 20), shot.At(width - 1, shot.Height() - 1)) << "its right part";
    for (int x = innerLeft; x < innerRight; ++x)
        ASSERT_EQ(x < barEnd ? kBarColour : inside, shot.At(x, middle)) << "x " << x;
    // Row 2 is the last one above the bar, whose top margin is 3; it must show the frame even when
    // the meter is full.
    EXPECT_EQ(inside, shot.At(innerLeft, 2)) << "the bar keeps its top margin";
}

// The two ends give an empty and a full row, where one colour must cover the whole inner part; the
// half shows that the boundary moves with the position.
INSTANTIATE_TEST_SUITE_P(Positions, MeterBar,
                         ::testing::Values(MeterCase{"Minimum", 0, 0}, MeterCase{"Half", 50, 50},
                                           MeterCase{"Maximum", 100, 100}),
                         [](const ::testing::TestParamInfo<MeterCase>& info) { return info.param.name; });

// --- Buttons --------------------------------------------------------------------------

struct ButtonCase
{
    const char* name;
    std::function<void(CGdipButtonStyle&)> act;
    int picture;  // of the four side by side: normal, hover, pressed, disabled
};

class ButtonStates : public WizardControls, public ::testing::WithParamInterface<ButtonCase> {};

// The slot holds four pictures of 80 pixels each in one strip. A point at x 40 of the pressed
// button, picture 2, is therefore compared with x 200 of the strip. The button has no text, so no
// letter can cover a compared pixel.
TEST_P(ButtonStates, EachStateShowsItsPicture)
{
    const ButtonCase& c = GetParam();
    CGdipButtonStyle button;
    CreateButton(button, L"", 12);
    ASSERT_EQ(4, button.ImageCount());
    EXPECT_EQ(80, button.m_imageRect.Width()) << "sized to one state picture";
    c.act(button);
    Repaint(m_host.m_hWnd);
    CCapture shot(button.m_hWnd);
    // Asserted first, because the offsets into the strip below hold only when the button is
    // exactly one picture wide.
    ASSERT_EQ(80, shot.Width());
    HBITMAP strip = g_skinLayout.Picture(12).bitmap;
    for (POINT p : {POINT{40, 18}, POINT{2, 12}, POINT{70, 5}})
        EXPECT_EQ(PixelOf(strip, c.picture * 80 + p.x, p.y), shot.At(p.x, p.y)) << p.x << ", " << p.y;
}

// The states are set by messages or calls, without the real pointer. Two of the cases settle an
// order: a press wins over a hover, so picture 2 shows and not 1, and a hover that has ended falls
// back to 0. A forced state shows its picture although the button itself is in none.
INSTANTIATE_TEST_SUITE_P(
    States, ButtonStates,
    ::testing::Values(ButtonCase{"Normal", [](CGdipButtonStyle&) {}, 0},
                      ButtonCase{"Hover", [](CGdipButtonStyle& b) { b.SendMessage(WM_MOUSEHOVER); }, 1},
                      ButtonCase{"Pressed", [](CGdipButtonStyle& b) { b.SendMessage(BM_SETSTATE, TRUE); }, 2},
                      ButtonCase{"PressedWhileHovered",
                                 [](CGdipButtonStyle& b) {
                                     b.SendMessage(WM_MOUSEHOVER);
                                     b.SendMessage(BM_SETSTATE, TRUE);
                                 },
                                 2},
                      ButtonCase{"Disabled", [](CGdipButtonStyle& b) { b.EnableWindow(FALSE); }, 3},
                      ButtonCase{"HoverEnded",
                                 [](CGdipButtonStyle& b) {
                                     b.SendMessage(WM_MOUSEHOVER);
                                     b.SendMessage(WM_MOUSELEAVE);
                                 },
                                 0},
                      ButtonCase{"ForcedState",
                                 [](CGdipButtonStyle& b) { b.m_forcedState = CGdipButtonStyle::StatePressed; }, 2}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

// How many pixels of a capture have the colour.
int Count(const CCapture& shot, COLORREF colour)
{
    int count = 0;
    for (int y = 0; y < shot.Height(); ++y)
        for (int x = 0; x < shot.Width(); ++x)
            count += shot.At(x, y) == colour ? 1 : 0;
    return count;
}

// With a single picture, neither hovering nor disabling may change it, and only the text's colour
// tells the states apart. The same button is taken through both states, so the second pass also
// shows that the earlier text colour is gone.
TEST_F(WizardControls, OneStatePictureStaysAndTheTextGreysWhenDisabled)
{
    // Strong blue and red are set for this test, so that finding one of them in the capture points
    // to the text and not to the button's picture.
    const COLORREF text = RGB(0, 0, 250), greyed = RGB(250, 0, 0);
    CGdipButtonStyle button;
    CreateButton(button, L"OK", 13);
    button.m_textColour = text;
    button.m_disabledTextColour = greyed;
    HBITMAP picture = g_skinLayout.Picture(13).bitmap;
    const POINT inPicture = {8, 32};  // left of the text, on the picture
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        button.EnableWindow(!disabled);
        // Sent in both passes: a hover must not look for a second picture that does not exist.
        button.SendMessage(WM_MOUSEHOVER);
        Repaint(m_host.m_hWnd);
        CCapture shot(button.m_hWnd);
        EXPECT_EQ(PixelOf(picture, inPicture.x, inPicture.y), shot.At(inPicture.x, inPicture.y));
        // Both sides are reduced to 0 or 1, since only the presence of the colour matters, not the
        // number of pixels.
        EXPECT_EQ(disabled ? 0 : 1, Count(shot, text) > 0 ? 1 : 0);
        EXPECT_EQ(disabled ? 1 : 0, Count(shot, greyed) > 0 ? 1 : 0);
    }
}

// A strip only 3 pixels wide cannot be divided into four pictures, as 3 / 4 leaves a width of 0.
// The button must then refuse the strip and draw its text over the dialog's picture, with none of
// the strip's green showing.
TEST_F(WizardControls, ButtonWithoutAllItsPicturesDrawsOnlyItsText)
{
    const COLORREF text = RGB(0, 0, 250);
    // Declared before the button, so the button is destroyed first and never outlives the bitmap
    // it was offered.
    CBitmap narrow;
    narrow.Attach(skintest::MakeBitmap(3, 25, [](int, int) { return RGB(0, 200, 0); }));
    CGdipButtonStyle button;
    ASSERT_TRUE(button.Create(L"Yes", WS_VISIBLE, ItemRect(kButtonId), m_host.m_hWnd, kButtonId));
    button.m_textColour = text;
    button.SetImage(narrow, 4);
    EXPECT_NE(4, button.ImageCount());
    Repaint(m_host.m_hWnd);
    CCapture shot(button.m_hWnd);
    EXPECT_EQ(0, Count(shot, RGB(0, 200, 0)));
    EXPECT_GT(Count(shot, text), 0);
    RECT place = ItemRect(kButtonId);
    // The button's pixel (1, 1) lies at the button's place plus one in the dialog, and the
    // background picture is drawn there without scaling or offset.
    EXPECT_EQ(PixelOf(g_skinLayout.Picture(0).bitmap, place.left + 1, place.top + 1), shot.At(1, 1))
        << "the dialog's picture shows where no picture is drawn";
    // Comes after the capture, because a button sized to an empty picture is 0 wide and leaves
    // nothing to look at.
    button.SizeToImage();
    EXPECT_TRUE(button.m_imageRect.IsRectEmpty());
    RECT size;
    button.GetClientRect(&size);
    EXPECT_EQ(0, size.right);
}

// --- Caption and screenshot ---------------------------------------------------------

struct CaptionCase
{
    const char* name;
    const wchar_t* captionText;
    const wchar_t* windowText;
    const wchar_t* shown;  // what the caption shows, or null for nothing
};

class Caption : public WizardControls, public ::testing::WithParamInterface<CaptionCase> {};

// Does not read the letters but finds where the caption ends: the rightmost pixel in its colour
// must lie near 24 plus the measured width of the expected text. In the first case the window text
// is a single letter, far shorter than the caption's own text, so showing the wrong one fails.
TEST_P(Caption, ShowsItsOwnTextElseTheWindowText)
{
    const CaptionCase& c = GetParam();
    const COLORREF colour = g_skinLayout.GetLayoutItem(4241)->colours[0];
    m_host.m_captionText = c.captionText;
    m_host.SetWindowText(c.windowText);
    Repaint(m_host.m_hWnd);
    CCapture shot(m_host.m_hWnd);
    // Stays at -1 when no pixel has the colour, which is what a dialog with neither text must
    // give.
    int right = -1;  // the rightmost pixel in the caption's colour
    for (int y = 6; y < 32; ++y)
        for (int x = 24; x < 350; ++x)
            if (shot.At(x, y) == colour)
                right = std::max(right, x);
    // Emptied before the early return below, since the dialog is shared and the fixture's setup
    // clears only the caption text.
    m_host.SetWindowText(L"");
    if (c.shown == nullptr) {
        EXPECT_EQ(-1, right);
        return;
    }
    // Measured in the font the dialog draws its caption with; another font would give another
    // width.
    HDC dc = GetDC(m_host.m_hWnd);
    HGDIOBJ old = SelectObject(dc, g_skinLayout.Font(kSkinBoldFont).font);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, c.shown, int(wcslen(c.shown)), &extent);
    SelectObject(dc, old);
    ReleaseDC(m_host.m_hWnd, dc);
    // The measured width may include a little space beside the last letter, and smoothed edges do
    // not match the colour exactly, hence the tolerance of 3 pixels.
    EXPECT_NEAR(24 + extent.cx, right, 3) << "the caption ends where its text ends";
}

INSTANTIATE_TEST_SUITE_P(Texts, Caption,
                         ::testing::Values(CaptionCase{"OwnText", L"Device Check", L"W", L"Device Check"},
                                           CaptionCase{"WindowText", L"", L"Device test wizard", L"Device test wizard"},
                                           CaptionCase{"Neither", L"", L"", nullptr}),
                         [](const ::testing::TestParamInfo<CaptionCase>& info) { return info.param.name; });

// Puts one control of each kind on the dialog at once and checks chosen pixels of a single
// capture, so it also shows that the parts do not paint over each other. Positions inside a
// control are turned into dialog positions by adding the control's place.
TEST_F(WizardControls, SkinnedDialogShowsItsPicturesAtCheckedPixels)
{
    const COLORREF caption = g_skinLayout.GetLayoutItem(4241)->colours[0];
    m_host.m_captionText = L"Device Check";
    CStaticColorEx plain, filled;
    ASSERT_TRUE(plain.Create(L"Speaker", WS_VISIBLE, ItemRect(4257), m_host.m_hWnd, 4257));
    plain.SetAlignment(0);
    ASSERT_TRUE(filled.Create(L"Microphone", WS_VISIBLE, ItemRect(4258), m_host.m_hWnd, 4258));
    filled.SetBackground(CStaticColorEx::ShapeFill, RGB(235, 241, 255), CLR_NONE);
    CGdipButtonStyle button;
    CreateButton(button, L"Yes", 12);
    CProgressSkin meter;
    CreateMeter(meter);
    meter.SetPos(100);
    CSliderCtrlEx slider;
    CreateSlider(slider);
    slider.SetPos(65535);
    Repaint(m_host.m_hWnd);

    CCapture shot(m_host.m_hWnd);
    // The layout places are given for a dialog of this size; with another one, each position below
    // would be meaningless.
    ASSERT_EQ(624, shot.Width());
    ASSERT_EQ(573, shot.Height());
    HBITMAP background = g_skinLayout.Picture(0).bitmap;
    for (POINT p : {POINT{5, 60}, POINT{300, 100}, POINT{620, 570}, POINT{14, 300}})
        EXPECT_EQ(PixelOf(background, p.x, p.y), shot.At(p.x, p.y)) << "background at " << p.x << ", " << p.y;

    // A point 2 pixels from the right edge and 1 below the top, in the corner away from where the
    // word begins. The filled label is checked at the same spot, so the two differ only in their
    // background.
    RECT label = ItemRect(4257);
    EXPECT_EQ(PixelOf(background, label.right - 2, label.top + 1), shot.At(label.right - 2, label.top + 1))
        << "a label without a background shows the dialog's picture";
    RECT fill = ItemRect(4258);
    EXPECT_EQ(RGB(235, 241, 255), shot.At(fill.right - 2, fill.top + 1));

    int captionPixels = 0;
    for (int y = 6; y < 32; ++y)
        for (int x = 24; x < 350; ++x)
            captionPixels += shot.At(x, y) == caption ? 1 : 0;
    // A low bound instead of an exact number, as the count of fully coloured pixels depends on the
    // font and its smoothing.
    EXPECT_GT(captionPixels, 20) << "the caption is drawn in its colour";

    RECT place = ItemRect(kButtonId);
    // The enabled button shows the first picture of its strip, so the strip needs no offset.
    EXPECT_EQ(PixelOf(g_skinLayout.Picture(12).bitmap, 2, 12), shot.At(place.left + 2, place.top + 12));
    RECT bar = ItemRect(kMeterId);
    // The meter is full, and with a margin of 4 the last pixel of the bar is the fifth from the
    // right edge.
    EXPECT_EQ(kBarColour, shot.At(bar.right - 5, (bar.top + bar.bottom) / 2));

    RECT thumb = {};
    // The rectangle comes in the slider's own coordinates; the slider's place is added below to
    // find it in the capture.
    slider.SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    RECT sliderPlace = ItemRect(kSliderId);
    CBitmap thumbPicture;
    // Loaded from the resource and not taken from the slider, so the comparison does not depend on
    // what the slider holds.
    thumbPicture.Attach(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_SLIDER_THUMB), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(nullptr, thumbPicture.m_hObject);
    // The thumb picture (11 x 13) is centred in the thumb's rectangle.
    const int originX = sliderPlace.left + thumb.left + ((thumb.right - thumb.left) - 11) / 2;
    // Half of what the rectangle has over the picture goes on each side: a rectangle 17 high
    // leaves (17 - 13) / 2 = 2 above it.
    const int originY = sliderPlace.top + thumb.top + ((thumb.bottom - thumb.top) - 13) / 2;
    for (POINT p : {POINT{5, 2}, POINT{5, 4}, POINT{1, 1}, POINT{9, 11}})
        EXPECT_EQ(PixelOf(thumbPicture, p.x, p.y), shot.At(originX + p.x, originY + p.y)) << "thumb " << p.x << ", " << p.y;
    // Writes the capture only when the variable is set; no check depends on the file.
    if (const char* folder = getenv("VISTELLE_BUILD_DIR")) {
        // For a person to look at.
        std::string path = std::string(folder) + "/wizardcontrols.bmp";
        skintest::WriteBmp(std::wstring(path.begin(), path.end()), shot.Width(), shot.Height(),
                           [&](int x, int y) { return shot.At(x, y); });
    }
    EXPECT_EQ(PixelOf(background, sliderPlace.left + 2, sliderPlace.top + 1),
              shot.At(sliderPlace.left + 2, sliderPlace.top + 1))
        << "the slider shows the dialog's picture around its channel";
}

// --- Texts of the step pages ---------------------------------------------------------

// Why the text does not fit its box as the box draws it, or "".
std::string TextFault(const CStaticColorEx& box, HFONT skinFont)
{
    CStringW text;
    box.GetWindowText(text);
    if (text.IsEmpty())
        return "";
    RECT client = {};
    box.GetClientRect(&client);
    const int width = client.right - box.m_margins.left - box.m_margins.right;
    const int height = client.bottom - box.m_margins.top - box.m_margins.bottom;
    // The font the box really uses, which may be smaller than the skin's; a text that fits only
    // because its face was reduced is reported through the height comparison below.
    const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(box.m_hWnd, WM_GETFONT, 0, 0));
    LOGFONTW face = {}, skin = {};
    GetObjectW(font, sizeof(face), &face);
    GetObjectW(skinFont, sizeof(skin), &skin);
    HDC dc = GetDC(box.m_hWnd);
    HGDIOBJ old = SelectObject(dc, font);
    // The width is given and the height left at 0: the measuring call fills in the height, and
    // widens the rectangle only when a single word is too long for a line. In a box 100 wide, a
    // word of 120 pixels gives right = 120.
    RECT needed = {0, 0, width, 0};
    // DT_CALCRECT measures without drawing. Vertical centring is taken out because it applies to
    // single lines, while the text here may wrap.
    DrawTextW(dc, text.GetString(), text.GetLength(), &needed,
              (box.m_textFormat & ~UINT(DT_VCENTER)) | DT_WORDBREAK | DT_EXTERNALLEADING | DT_EDITCONTROL |
                  DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(box.m_hWnd, dc);
    std::string fault;
    if (needed.right > width)
        fault += " needs " + std::to_string(needed.right) + " of " + std::to_string(width) + " pixels' width;";
    if (needed.bottom > height)
        fault += " needs " + std::to_string(needed.bottom) + " of " + std::to_string(height) + " pixels' height;";
    if (face.lfHeight != skin.lfHeight)
        fault += " a face of height " + std::to_string(face.lfHeight) + " for the skin's " +
                 std::to_string(skin.lfHeight) + ";";
    return fault;
}

// Every text each step page shows, for every page code and test results, in
// both languages, fits its box at the wizard's size in the skin's face: no
// line cut, no "..." at its end, no smaller face.
TEST_F(WizardControls, StepPageTextsFitTheirBoxesInBothLanguages)
{
    const LANGID savedLanguage = GetThreadUILanguage();
    const LCID savedLocale = GetThreadLocale();
    // The first set has no results, the next two give all four tests the same value, 1 or 2, and
    // the rest fill in the value 1 step by step, as when the tests are taken in turn.
    const StepState results[] = {[] { return StepState(); }(),
                                 [] { StepState s; s.speakerResult = s.micResult = s.voiceResult = s.videoResult = 1; return s; }(),
                                 [] { StepState s; s.speakerResult = s.micResult = s.voiceResult = s.videoResult = 2; return s; }(),
                                 [] { StepState s; s.speakerResult = 1; return s; }(),
                                 [] { StepState s; s.speakerResult = s.micResult = 1; return s; }(),
                                 [] { StepState s; s.speakerResult = s.micResult = s.voiceResult = 1; return s; }()};
    // 1042 is Korean and 1033 is English (United States).
    for (LANGID language : {LANGID(1042), LANGID(1033)}) {
        SetThreadUILanguage(language);
        SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
        // The fonts' face follows the language, so the fonts of the previous one are dropped
        // before any page of this one is created.
        g_skinLayout.FreeFonts();
        // Made anew inside the loop, so that no text or font of the other language is carried
        // over.
        CStepSpeaker1 speaker1;
        CStepMic1 mic1;
        CStepVoice1 voice1;
        CStepVideo1 video1;
        CStepSpeaker2 speaker2;
        CStepMic2 mic2;
        CStepVideo2 video2;
        const std::pair<const char*, CStepPage*> pages[] = {{"speaker", &speaker1}, {"microphone", &mic1},
                                                            {"total audio", &voice1}, {"video", &video1},
                                                            {"speaker 2", &speaker2}, {"microphone 2", &mic2},
                                                            {"video 2", &video2}};
        for (const auto& page : pages) {
            page.second->Create(m_host.m_hWnd);
            for (const StepState& state : results)
                for (int code = 2; code <= 16; ++code) {
                    page.second->ShowCode(code, state);
                    for (int id = kSkinFirstItem; id <= kSkinLastItem; ++id) {
                        // The range covers ids of other kinds of control and ids this page does
                        // not have; the cast turns both into null. Hidden boxes are passed over
                        // too, since their text is not shown with this code.
                        const auto* box = dynamic_cast<const CStaticColorEx*>(page.second->Control(id));
                        if (box == nullptr || !box->IsWindowVisible())
                            continue;
                        // The skin's two faces differ in weight only.
                        EXPECT_EQ("", TextFault(*box, g_skinLayout.Font(kSkinNormalFont).font))
                            << page.first << ", code " << code << ", language " << language << ", text " << id
                            << " results " << state.speakerResult << state.micResult << state.voiceResult
                            << state.videoResult;
                    }
                }
            // The pages share one parent and the same range of ids, so the controls of one are
            // removed before the next page creates its own.
            page.second->DestroyControls();
        }
        // The start panel beside every step.
        DialogFramePanel panel;
        panel.Create(m_host.m_hWnd, true);
        // Highlighting a step may change how the panel's texts are shown, so they are measured
        // again for each of the four.
        for (int step : {kStepStart, kStepSpeaker, kStepMic, kStepVideo}) {
            panel.HighlightStep(step);
            for (int id = kSkinFirstItem; id <= kSkinLastItem; ++id) {
                const auto* box = dynamic_cast<const CStaticColorEx*>(panel.Control(id));
                if (box != nullptr && box->IsWindowVisible()) {
                    EXPECT_EQ("", TextFault(*box, g_skinLayout.Font(kSkinNormalFont).font))
                        << "start panel, step " << step << ", language " << language << ", text " << id;
                }
            }
        }
        panel.DestroyControls();
    }
    SetThreadUILanguage(savedLanguage);
    SetThreadLocale(savedLocale);
    // The host's caption goes on in the thread's language.
    g_skinLayout.FreeFonts();
    // The dialog still refers to a font of the set that was just freed, and later tests draw its
    // caption, so it is handed a new one.
    m_host.SetCaptionFont(g_skinLayout.Font(kSkinBoldFont).font);
}

}  // namespace
