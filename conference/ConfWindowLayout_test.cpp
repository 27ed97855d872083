// The conference window's layout rules as numbers: skin pieces, which tool
// buttons each UI type has, window sizes for the camera and the remote video,
// where the frames, the chat and the user list go, and the recording time.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "conference/ConfLayout.h"

namespace conflayout {

// How gtest prints the layout's values.
std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

// Both operators stand in the types' own namespace, where argument-dependent lookup finds them for
// gtest; without them a failed comparison would print the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Size& s)
{
    return out << s.w << " x " << s.h;
}

}  // namespace conflayout

using namespace conflayout;

namespace {

// A skin image is cut by column and row edges into a frame of pieces. In UI type 0 the columns
// break at 110, 154 and 184 and the rows at 74, 203 and 264, so neighbouring pieces share an edge
// without gap or overlap.
TEST(ConfWindowLayout, SkinPiecesOfEachUiType)
{
    SkinPieces p;
    ASSERT_TRUE(MainSkinPieces(0, p));
    EXPECT_EQ((Rect{110, 0, 154, 74}), p.piece[0]);     // top
    EXPECT_EQ((Rect{110, 203, 154, 264}), p.piece[1]);  // bottom
    EXPECT_EQ((Rect{0, 74, 110, 203}), p.piece[2]);     // left
    EXPECT_EQ((Rect{154, 74, 184, 203}), p.piece[3]);   // right
    EXPECT_EQ((Rect{154, 203, 184, 264}), p.piece[7]);  // bottom-right
    ASSERT_TRUE(MainSkinPieces(1, p));
    EXPECT_EQ((Rect{256, 0, 406, 31}), p.piece[5]);     // top-right
    ASSERT_TRUE(MainSkinPieces(2, p));
    EXPECT_EQ((Rect{200, 140, 184, 203}), p.piece[3]) << "the right edge ends at f = 184 while the corners reach g = 224";
    EXPECT_EQ((Rect{200, 0, 224, 140}), p.piece[5]);
    EXPECT_FALSE(MainSkinPieces(3, p));

    // The bar's border is 10 pixels wide: UI type 2's right and bottom pieces end at 224 and 78,
    // UI type 0's corner piece at 184 and 32.
    SkinPieces bar = MenuBarSkinPieces(2);
    EXPECT_EQ((Rect{10, 68, 214, 78}), bar.piece[1]);
    EXPECT_EQ((Rect{214, 10, 224, 68}), bar.piece[3]);
    bar = MenuBarSkinPieces(0);
    EXPECT_EQ((Rect{174, 22, 184, 32}), bar.piece[7]);
}

std::vector<int> ButtonsOf(int uiType, bool conferenceAvailable)
{
    std::vector<int> buttons;
    for (int i = 0; i < kToolButtonCount; ++i)
        if (ToolButtonExists(uiType, i, conferenceAvailable))
            buttons.push_back(i);
    return buttons;
}

TEST(ConfWindowLayout, ButtonsEachUiTypeCreates)
{
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 10, 14, 15, 16}), ButtonsOf(0, true));
    EXPECT_EQ((std::vector<int>{12, 14, 15, 16}), ButtonsOf(1, true));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16}), ButtonsOf(2, true));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16}), ButtonsOf(2, false))
        << "without conferences neither the login nor the list button";
    EXPECT_TRUE(ButtonsOf(3, true).empty());
    // Samples of the table of places: x2 and shown2 apply to UiType::Custom, x and shown to the
    // others, and a button that is not on the tool bar becomes a child of the conference window.
    EXPECT_EQ(310, ToolButton(9).imageString);
    EXPECT_EQ(896, ToolButton(9).x2);
    EXPECT_FALSE(ToolButton(11).onToolBar);
    EXPECT_FALSE(ToolButton(2).shown);
    EXPECT_TRUE(ToolButton(2).shown2);
}

// One side below the minimum is enough to replace both: 1280 x 400 becomes 640 x 480 and does not
// keep its width. The camera's minimum is 160 x 120.
TEST(ConfWindowLayout, RaisedSizesAndFitToScreen)
{
    EXPECT_EQ((Size{640, 480}), RaisedRemote(Size{320, 240}));
    EXPECT_EQ((Size{640, 480}), RaisedRemote(Size{1280, 400}));
    EXPECT_EQ((Size{1280, 720}), RaisedRemote(Size{1280, 720}));
    EXPECT_EQ((Size{160, 120}), RaisedCamera(Size{100, 100}));
    // 1280 x 720 with 127 + 64 around it on a 1024 screen: x = 383, height
    // (1280 - 383) / (16 / 9) + 64 = 504.5625 + 64, cut once: 568.
    EXPECT_EQ((Size{1024, 568}), FitToScreen(Size{1407, 784}, Size{1280, 720}, 64, 1024));
    EXPECT_EQ((Size{800, 600}), FitToScreen(Size{800, 600}, Size{1280, 720}, 64, 1024)) << "fits: unchanged";
}

TEST(ConfWindowLayout, WindowSizes)
{
    // In a conference the window is the remote video, raised to at least 640 x 480, plus a border:
    // 328 x 72 in UI type 0, 127 x 64 in type 1, 343 x 121 in type 2. So 640 + 343 = 983; the user
    // list adds 200, and without conferences 21 fall away, giving 962.
    struct Case {
        int uiType, state;
        Size remote, camera, screen;
        bool maximized, userListShown, conferenceAvailable;
        Size want;
    } cases[] = {
        // In a conference, from the remote video.
        {0, 2, {320, 240}, {320, 240}, {1920, 1080}, false, false, true, {968, 552}},
        {1, 2, {640, 480}, {320, 240}, {1920, 1080}, false, false, true, {767, 544}},
        {2, 2, {640, 480}, {320, 240}, {1920, 1080}, false, false, true, {983, 601}},
        {2, 2, {640, 480}, {320, 240}, {1920, 1080}, false, true, true, {1183, 601}},
        {2, 2, {640, 480}, {320, 240}, {1920, 1080}, false, false, false, {962, 601}},
        {0, 2, {1280, 720}, {320, 240}, {1280, 1024}, false, false, true, {1280, 607}},  // (1280-328)/(16/9)+72
        // Outside, from the camera.
        {0, 1, {1280, 720}, {320, 240}, {1920, 1080}, false, false, true, {640, 480}},
        {0, 0, {1280, 720}, {1920, 1080}, {1280, 1024}, false, false, true, {1280, 1024}},  // cut, shape not kept
        {1, 0, {1280, 720}, {320, 240}, {1920, 1080}, false, false, true, {767, 542}},
        {1, 0, {1280, 720}, {1920, 1080}, {1280, 1024}, false, false, true, {1280, 710}},  // (1920-767)*9/16+62, cut once
        {2, 1, {1280, 720}, {320, 240}, {1920, 1080}, false, false, true, {1009, 480}},
        {2, 1, {1280, 720}, {320, 240}, {1920, 1080}, false, true, true, {1209, 480}},
        {2, 1, {1280, 720}, {320, 240}, {1920, 1080}, true, false, true, {1920, 1080}},
    };
    for (const Case& c : cases) {
        LayoutInput in;
        in.uiType = c.uiType;
        in.loginState = c.state;
        in.remote = c.remote;
        in.camera = c.camera;
        in.screen = c.screen;
        in.maximized = c.maximized;
        in.userListShown = c.userListShown;
        in.conferenceAvailable = c.conferenceAvailable;
        in.toolBarTop = c.uiType == 2 ? 42 : 33;
        const Size got = c.state == 2 ? ConferenceWindowSize(in) : CameraWindowSize(in);
        EXPECT_EQ(c.want, got) << "UI type " << c.uiType << " state " << c.state << " remote " << c.remote
                               << " camera " << c.camera << " screen " << c.screen;
    }
}

TEST(ConfWindowLayout, ChildrenByUiTypeAndState)
{
    // In UI types 0 and 2 a conference has the chat above the own picture, both 320 or so wide. In
    // type 0 a client height of 402 leaves 68 to 398, or 330: the chat takes 160 and the picture
    // 170 instead of 240. At a height of 200 only 128 are left, so the picture gets 60 and the
    // chat 68.
    struct Case {
        int uiType, state, layoutMode;
        bool userListShown;
        Size client;
        bool chatShown;
        Rect chat, frame0, frame1;
    } cases[] = {
        {0, 0, 1, false, {800, 600}, false, {}, {4, 67, 796, 596}, {}},
        {1, 1, 1, false, {800, 600}, false, {}, {1, 31, 674, 569}, {}},
        {2, 1, 1, false, {1200, 700}, false, {}, {1, 120, 1178, 699}, {}},
        {2, 1, 1, true, {1200, 700}, false, {}, {1, 120, 978, 699}, {}},
        {0, 2, 1, false, {968, 552}, true, {3, 68, 324, 308}, {4, 308, 324, 548}, {324, 68, 964, 548}},
        // Lower windows keep the chat readable above a smaller own picture.
        {0, 2, 1, false, {768, 402}, true, {3, 68, 324, 228}, {4, 228, 324, 398}, {324, 68, 764, 398}},
        {0, 2, 1, false, {968, 200}, true, {3, 68, 324, 136}, {4, 136, 324, 196}, {324, 68, 964, 196}},
        {2, 2, 1, false, {1009, 480}, true, {1, 120, 321, 280}, {1, 280, 321, 479}, {321, 120, 987, 479}},
        {1, 2, 1, false, {767, 544}, false, {}, {642, 422, 766, 513}, {1, 31, 641, 513}},
        {1, 2, 2, false, {767, 544}, false, {}, {2, 31, 765, 513}, {630, 421, 752, 512}},
        {2, 2, 1, false, {983, 601}, true, {1, 120, 321, 360}, {1, 360, 321, 600}, {321, 120, 961, 600}},
        {2, 2, 1, true, {1183, 601}, true, {1, 120, 321, 360}, {1, 360, 321, 600}, {321, 120, 961, 600}},
    };
    // Layout mode 2 exchanges the pictures of UI type 1: the own one fills the area and the remote
    // one becomes the small inset at the bottom right.
    for (const Case& c : cases) {
        LayoutInput in;
        in.uiType = c.uiType;
        in.loginState = c.state;
        in.layoutMode = c.layoutMode;
        in.userListShown = c.userListShown;
        in.client = c.client;
        in.toolBarTop = c.uiType == 2 ? 42 : 33;
        const Children out = PlaceChildren(in);
        const char* where = c.state == 2 ? "conference" : "outside";
        EXPECT_EQ(c.chatShown, out.chatShown) << c.uiType << " " << where;
        if (c.chatShown) {
            EXPECT_EQ(c.chat, out.chat) << c.uiType << " " << where;
        }
        EXPECT_EQ(c.frame0, out.frame[0]) << c.uiType << " " << where << " mode " << c.layoutMode;
        EXPECT_EQ(c.state == 2, out.frame1Shown);
        if (c.state == 2) {
            EXPECT_EQ(c.frame1, out.frame[1]) << c.uiType << " " << where << " mode " << c.layoutMode;
        }
    }
}

TEST(ConfWindowLayout, CaptionButtonsAndUserList)
{
    LayoutInput in;
    in.client = Size{800, 600};
    in.uiType = 1;
    in.loginState = 1;
    // The login button is 88 wide and the list button 48 x 24. The login button's x follows from
    // the right edge: 800 - 88 - 2 = 710 here and 800 - 88 = 712 in UI type 2.
    CaptionPlacement p = PlaceCaptionButtons(in, 88, 48, 24);
    EXPECT_EQ(690, p.captionX[0]);
    EXPECT_EQ(764, p.captionX[2]);
    EXPECT_EQ(6, p.captionY);
    EXPECT_EQ((Rect{674, 31, 800, 489}), p.userList);
    in.loginState = 2;
    EXPECT_EQ((Rect{674, 31, 800, 478}), PlaceCaptionButtons(in, 88, 48, 24).userList) << "11 pixels shorter";
    // p still holds the result for login state 1, as the call for state 2 went into a temporary.
    EXPECT_EQ(675, p.deviceX);
    EXPECT_EQ(710, p.loginX);

    in.uiType = 2;
    in.userListShown = true;
    // The login state is still 2 here. The list button sits left of the 200 wide user list, 800 -
    // 200 - 48 = 552, and halfway down the client area, (600 - 24) / 2 = 288.
    p = PlaceCaptionButtons(in, 88, 48, 24);
    EXPECT_EQ(740, p.captionX[0]);
    EXPECT_EQ(12, p.captionY);
    EXPECT_EQ((Rect{600, 119, 800, 599}), p.userList);
    EXPECT_EQ(712, p.loginX);
    EXPECT_EQ(552, p.listX);
    EXPECT_EQ(288, p.listY);

    in.uiType = 0;
    // userListShown is still true, yet UI type 0 places neither, since its list is a window of its
    // own.
    p = PlaceCaptionButtons(in, 88, 48, 24);
    EXPECT_FALSE(p.userListPlaced);
    EXPECT_FALSE(p.listButtonPlaced);

    EXPECT_EQ((Rect{600, 68, 798, 596}), UserListRect(2, Size{800, 600}));
}

// UI type 0's list, a window of its own, beside the window where the work
// area has room, else where the user put it, else over the pictures below
// the window's buttons; never off the work area.
TEST(ConfWindowLayout, UserListOfUiType0BesideTheWindowOrWhereTheUserPutIt)
{
    // An all-zero place means the user has not put the list anywhere. The list is 200 wide: 900 +
    // 200 fits into 1280, while 1100 + 200 does not, so it goes left to 300 - 200 = 100. The place
    // {1200, 900, 1400, 1400} is shifted by 120 and 396 to end at the work area's corner. Over the
    // pictures it begins 68 below the window's top, 50 + 68 = 118.
    const Rect screen = {0, 0, 1280, 1004}, none = {0, 0, 0, 0};
    struct Case {
        const char* name;
        Rect window, work, userPlace, want;
    } cases[] = {
        {"right of the window", {100, 40, 900, 640}, screen, none, {900, 40, 1100, 640}},
        {"the user's place does not count where there is room", {100, 40, 900, 640}, screen, {5, 5, 205, 505},
         {900, 40, 1100, 640}},
        {"left of it when the right has no room", {300, 40, 1100, 640}, screen, none, {100, 40, 300, 640}},
        {"as high as the window within the work area", {300, -30, 1100, 1100}, screen, none, {100, 0, 300, 1004}},
        {"where the user put it", {0, 0, 1280, 1004}, screen, {700, 300, 900, 800}, {700, 300, 900, 800}},
        {"where the user put it, moved into the work area", {0, 0, 1280, 1004}, screen, {1200, 900, 1400, 1400},
         {1080, 504, 1280, 1004}},
        {"over the pictures, below the buttons", {0, 0, 968, 548}, {0, 0, 968, 548}, none, {768, 68, 968, 548}},
        {"a work area that does not begin at 0", {100, 50, 1000, 600}, {100, 50, 1000, 700}, none,
         {800, 118, 1000, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, UserListBeside(c.window, c.work, c.userPlace)) << c.name;
}

// A window grown beyond the work area's right or bottom edge goes back into
// it; one larger than the work area keeps its title bar on the screen.
TEST(ConfWindowLayout, AWindowIsMovedIntoTheWorkArea)
{
    // Only the position changes, the size stays: a bottom edge at 700 is 116 beyond 584, so the
    // top goes from 200 to 84. Where the window is too large, the top-left corner wins over the
    // bottom-right.
    const Rect work = {0, 0, 1186, 584};
    struct Case {
        const char* name;
        Rect window, want;
    } cases[] = {
        {"within: stays", {10, 20, 810, 520}, {10, 20, 810, 520}},
        {"below the bottom: up", {0, 200, 1186, 700}, {0, 84, 1186, 584}},
        {"beyond the right: left", {600, 10, 1400, 510}, {386, 10, 1186, 510}},
        {"larger than the work area: its top-left corner", {-50, -40, 1250, 700}, {0, 0, 1300, 740}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, MovedInto(c.window, work)) << c.name;
}

// In UI types 0 and 1 the moved buttons stand 90 apart and in UI type 2 112 apart. A value of -1
// makes CToolButtons::PlaceToolButtons leave the button where it is.
TEST(ConfWindowLayout, ToolButtonsFollowTheState)
{
    ToolPlacement p = PlaceToolButtons(0, 2);
    EXPECT_EQ((std::vector<int>{360, 450, 540, 630}), (std::vector<int>{p.x[5], p.x[6], p.x[7], p.x[8]}));
    EXPECT_EQ(1, p.shown[8]);
    p = PlaceToolButtons(1, 1);
    EXPECT_EQ((std::vector<int>{270, 360, 450}), (std::vector<int>{p.x[5], p.x[6], p.x[7]}));
    EXPECT_EQ(0, p.shown[8]);
    // In a conference button 2 is hidden and button 3 takes its place at 336; at login state 0
    // button 2 is back at 336 and button 3 moves on to 448.
    p = PlaceToolButtons(2, 2);
    EXPECT_EQ(0, p.shown[2]);
    EXPECT_EQ(336, p.x[3]);
    EXPECT_EQ(896, p.x[8]);
    p = PlaceToolButtons(2, 0);
    EXPECT_EQ(336, p.x[2]);
    EXPECT_EQ(448, p.x[3]);
    EXPECT_EQ(-1, p.x[5]) << "UI type 2 leaves the drawing buttons";
}

TEST(ConfWindowLayout, RecordingTimePlace)
{
    // This rectangle is handed back unchanged in a conference without recording, where the time
    // has no place of its own; the other places are 70 x 20.
    const Rect keep = {1, 2, 3, 4};
    struct Case {
        int uiType, state;
        RecordingKind kind;
        Rect want;
    } cases[] = {
        {0, 0, NoRecording, {470, 11, 540, 31}},  {0, 2, NoRecording, keep},
        {0, 2, CameraRecording, {560, 11, 630, 31}}, {1, 1, WindowRecording, {650, 11, 720, 31}},
        {2, 1, NoRecording, {812, 20, 882, 40}},  {2, 2, CameraRecording, {812, 20, 882, 40}},
        {2, 2, WindowRecording, {924, 20, 994, 40}}, {2, 2, NoRecording, keep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, StatusRect(c.uiType, c.state, c.kind, keep)) << c.uiType << " " << c.state << " " << c.kind;
}

}  // namespace
