/*
 * Works out sizes and rectangles for the conference window from its arguments and one constant
 * button table, keeping no state between calls. The window size comes from the remote video or the
 * camera and is fitted to the screen; the placing functions then start from in.client to lay out
 * pictures, chat, lists and buttons. The borders added by the size functions are taken off again
 * when the children are placed, so the two sets of numbers have to change together.
 */
#include "conference/ConfLayout.h"

namespace conflayout {

namespace {

int Max(int a, int b) { return a > b ? a : b; }
int Min(int a, int b) { return a < b ? a : b; }

Rect R(int left, int top, int right, int bottom)
{
    Rect r = {left, top, right, bottom};
    return r;
}

// The skin image is cut by vertical lines at b and c and horizontal ones at d and e. The right
// edge ends at f, the right corners at g, the lower row at bottom. For UI type 0 the top piece is
// 110..154 by 0..74 and the bottom-right corner 154..184 by 203..264.
SkinPieces PiecesOf(int b, int c, int d, int e, int f, int g, int bottom)
{
    SkinPieces p;
    p.piece[0] = R(b, 0, c, d);       // top
    p.piece[1] = R(b, e, c, bottom);  // bottom
    p.piece[2] = R(0, d, b, e);       // left
    p.piece[3] = R(c, d, f, e);       // right
    p.piece[4] = R(0, 0, b, d);       // top-left
    p.piece[5] = R(c, 0, g, d);       // top-right
    p.piece[6] = R(0, e, b, bottom);  // bottom-left
    p.piece[7] = R(c, e, g, bottom);  // bottom-right
    return p;
}

// ToolButton indexes this table directly, so the rows have to stay in the order of
// ToolButtonIndex. Buttons 4 and 5 share a place, as do 7 and 8; one of each pair starts hidden,
// and PlaceToolButtons separates them in a conference. The x of buttons 14 to 16 follows the right
// edge in PlaceCaptionButtons.
const ToolButtonPlace kButtons[kToolButtonCount] = {
    {247, true, 0, 0, 0, 0, true, true},          // 0 file
    {290, true, 90, 0, 224, 0, true, true},       // 1 rotate
    {303, true, 90, 0, 336, 0, false, true},      // 2 pause
    {249, true, 180, 0, 448, 0, true, true},      // 3 capture
    {250, true, 270, 0, 560, 0, false, false},    // 4 save capture
    {251, true, 270, 0, 560, 0, true, true},      // 5 pen
    {252, true, 360, 0, 672, 0, true, true},      // 6 erase
    {253, true, 450, 0, 784, 0, true, true},      // 7 camera recording
    {284, true, 450, 0, 784, 0, false, false},    // 8 window recording
    {310, true, 450, 0, 896, 0, false, true},     // 9 autofocus
    {254, true, 540, 0, 1008, 0, true, true},     // 10 login
    {301, false, 540, 0, 1008, 0, true, true},    // 11 user list
    {296, true, 540, 0, 1008, 0, true, true},     // 12 device check
    {306, false, 570, 32, 200, 10, true, true},   // 13 menu
    {256, false, 570, 32, 1008, 32, true, true},  // 14 minimize
    {257, false, 570, 32, 1008, 32, true, true},  // 15 maximize
    {258, false, 570, 32, 1008, 32, true, true},  // 16 quit
};

// In a conference the chat sits above the small picture. The picture's top
// where the window has its height; a lower window keeps kChatMinHeight for
// the chat (its title, some lines, the input box) and a smaller picture
// below it, down to kSmallPictureMinHeight.
const int kChatMinHeight = 160;
const int kSmallPictureMinHeight = 60;
// The picture's limit is applied last, so in a low window it wins over the chat's. In UI type 0 a
// height of 600 gives the wanted 356; 400 wants 156 but gets 68 + 160 = 228; 250 gets 246 - 60 =
// 186, which cuts the chat to 118. The inner Max keeps the result from rising above chatTop, where
// the chat's rectangle would turn inside out.
int SmallPictureTop(int chatTop, int wanted, int bottom)
{
    return Min(Max(wanted, chatTop + kChatMinHeight), Max(chatTop, bottom - kSmallPictureMinHeight));
}

// UI type 2: the top of the pictures, the user list panel and the strip
// beside it.
int Top2(const LayoutInput& in) { return in.toolBarShown ? 120 : in.toolBarTop; }
int ListWidth2(const LayoutInput& in) { return in.userListShown ? 200 : 0; }
int Strip2(const LayoutInput& in) { return in.conferenceAvailable ? 21 : 0; }

}  // namespace

bool MainSkinPieces(int uiType, SkinPieces& pieces)
{
    switch (uiType) {
    case 0:
        pieces = PiecesOf(110, 154, 74, 203, 184, 184, 264);
        return true;
    case 1:
        pieces = PiecesOf(150, 256, 31, 233, 406, 406, 264);
        return true;
    case 2:
        pieces = PiecesOf(180, 200, 140, 203, 184, 224, 264);
        return true;
    }
    return false;
}

SkinPieces MenuBarSkinPieces(int uiType)
{
    const int b = uiType == 2 ? 214 : 174;
    const int a = uiType == 2 ? 68 : 22;
    SkinPieces p;
    p.piece[0] = R(10, 0, b, 10);
    p.piece[1] = R(10, a, b, a + 10);
    p.piece[2] = R(0, 10, 10, a);
    p.piece[3] = R(b, 10, b + 10, a);
    p.piece[4] = R(0, 0, 10, 10);
    p.piece[5] = R(b, 0, b + 10, 10);
    p.piece[6] = R(0, a, 10, a + 10);
    p.piece[7] = R(b, a, b + 10, a + 10);
    return p;
}

const ToolButtonPlace& ToolButton(int index)
{
    // An index out of range gives button 0, so the returned reference is valid for every int;
    // ToolButtonExists answers false instead.
    if (index < 0 || index >= kToolButtonCount)
        index = 0;
    return kButtons[index];
}

bool ToolButtonExists(int uiType, int index, bool conferenceAvailable)
{
    if (index < 0 || index >= kToolButtonCount)
        return false;
    if (!conferenceAvailable && (index == 10 || index == 11))
        return false;
    switch (uiType) {
    case 0:
        return index == 0 || index == 1 || (index >= 3 && index <= 8) || index == 10 || index >= 14;
    case 1:
        return index == 12 || index >= 14;
    case 2:
        return index != 12;
    }
    return false;
}

// Both sides are replaced together, so 1280 x 400 becomes 640 x 480 and loses its width too.
// RaisedCamera works the same way.
Size RaisedRemote(Size remote)
{
    if (remote.w < 640 || remote.h < 480)
        return Size{640, 480};
    return remote;
}

Size RaisedCamera(Size camera)
{
    if (camera.w < 160 || camera.h < 120)
        return Size{160, 120};
    return camera;
}

Size FitToScreen(Size window, Size source, int offset, int screenWidth)
{
    if (window.w <= screenWidth || source.w <= 0 || source.h <= 0)
        return window;
    const int x = window.w - screenWidth;
    const double ratio = static_cast<double>(source.w) / source.h;
    Size fitted;
    fitted.w = screenWidth;
    // Video of 1280 x 720 in UI type 0 wants a window of 1608 x 792. On a screen 1024 wide x is
    // 584, and 696 / 1.777... + 72 = 463.5 is cut to 463. The height is not checked against the
    // screen here.
    fitted.h = static_cast<int>((source.w - x) / ratio + offset);
    return fitted;
}

Size ConferenceWindowSize(const LayoutInput& in)
{
    const Size p = RaisedRemote(in.remote);
    Size size = {0, 0};
    int offset = 0;
    switch (in.uiType) {
    case 0:
        // These are the borders PlaceChildren takes off again: 324 left and 4 right, 68 above and
        // 4 below. In layout mode 1 the large frame thus gets exactly the remote size, unless the
        // window had to be fitted.
        size = Size{p.w + 328, p.h + 72};
        offset = 72;
        break;
    case 1:
        size = Size{p.w + 127, p.h + 64};
        offset = 64;
        break;
    default: {
        const int t = Top2(in);
        size = Size{p.w + 2 + ListWidth2(in) + Strip2(in) + 320, t + p.h + 1};
        offset = t + 1;
        break;
    }
    }
    return FitToScreen(size, p, offset, in.screen.w);
}

Size CameraWindowSize(const LayoutInput& in)
{
    const Size c = RaisedCamera(in.camera);
    Size size = {0, 0};
    switch (in.uiType) {
    case 0:
        // Cut to the screen on each side alone: the picture's shape is not kept.
        size = Size{Min(Max(c.w + 4, 640), in.screen.w), Min(Max(c.h + 69, 480), in.screen.h)};
        return size;
    case 1:
        // The floors are 640 + 127 and 480 + 62, so a small camera still gets a window with room
        // for 640 x 480.
        size = FitToScreen(Size{Max(c.w + 127, 767), Max(c.h + 62, 542)}, c, 62, in.screen.w);
        break;
    default: {
        if (in.maximized)
            return in.screen;
        const int t = Top2(in), l = ListWidth2(in);
        size = FitToScreen(Size{Max(c.w + 1 + l, 1009 + l), Max(c.h + t, 480)}, c, t, in.screen.w);
        break;
    }
    }
    size.h = Min(size.h, in.screen.h);
    return size;
}

Children PlaceChildren(const LayoutInput& in)
{
    const int W = in.client.w, H = in.client.h;
    Children out;
    if (in.loginState != 2) {
        switch (in.uiType) {
        case 0:
            out.frame[0] = R(4, 67, W - 4, H - 4);
            break;
        case 1:
            out.frame[0] = R(1, 31, W - 126, H - 31);
            break;
        default:
            out.frame[0] = R(1, Top2(in), W - 1 - ListWidth2(in) - Strip2(in), H - 1);
            break;
        }
        return out;
    }
    // By layout mode 1 the own camera (frame 0) is small and the remote
    // participant (frame 1) large.
    const int small = in.layoutMode == 1 ? 0 : 1;
    const int large = 1 - small;
    out.frame1Shown = true;
    switch (in.uiType) {
    case 0: {
        out.chatShown = true;
        const int top = SmallPictureTop(68, H - 244, H - 4);
        out.chat = R(3, 68, 324, top);
        out.frame[small] = R(4, top, 324, Min(top + 240, H - 4));
        out.frame[large] = R(324, 68, W - 4, H - 4);
        break;
    }
    case 1:
        // With the remote large, the camera stands in the column to its right. With the camera
        // large, its frame takes nearly the full width and the remote lies over its lower right
        // corner.
        out.frame[small] = small == 0 ? R(W - 125, H - 122, W - 1, H - 31) : R(W - 137, H - 123, W - 15, H - 32);
        out.frame[large] = large == 1 ? R(1, 31, W - 126, H - 31) : R(2, 31, W - 2, H - 31);
        break;
    default: {
        const int t = Top2(in);
        out.chatShown = true;
        const int top = SmallPictureTop(t, H - 241, H - 1);
        out.chat = R(1, t, 321, top);
        out.frame[small] = R(1, top, 321, Min(top + 240, H - 1));
        out.frame[large] = large == 1 ? R(321, t, W - 1 - ListWidth2(in) - Strip2(in), H - 1) : R(321, t, W - 1, H - 1);
        break;
    }
    }
    return out;
}

CaptionPlacement PlaceCaptionButtons(const LayoutInput& in, int loginWidth, int listWidth, int listHeight)
{
    const int W = in.client.w, H = in.client.h;
    CaptionPlacement out;
    if (in.uiType == 1) {
        out.captionX[0] = W - 110;
        out.captionX[1] = W - 73;
        out.captionX[2] = W - 36;
        out.captionY = 6;
        out.userListPlaced = true;
        // In a conference the list ends at H - 122, which is where the small camera picture of
        // layout mode 1 begins.
        out.userList = R(W - 126, 31, W, H - 111 - (in.loginState == 2 ? 11 : 0));
        out.deviceButtonPlaced = true;
        out.deviceX = W - 125;
        out.deviceY = H - 111;
    } else {
        out.captionX[0] = W - 60;
        out.captionX[1] = W - 40;
        out.captionX[2] = W - 20;
        out.captionY = 12;
        if (in.uiType == 2 && in.userListShown) {
            out.userListPlaced = true;
            out.userList = R(W - 200, 119, W, H - 1);
        }
    }
    out.loginX = in.uiType == 2 ? W - loginWidth : W - loginWidth - 2;
    if (in.uiType == 2) {
        out.listButtonPlaced = true;
        out.listX = W - listWidth - ListWidth2(in);
        out.listY = H / 2 - listHeight / 2;
    }
    return out;
}

ToolPlacement PlaceToolButtons(int uiType, int loginState)
{
    ToolPlacement out;
    for (int i = 0; i < kToolButtonCount; ++i) {
        out.x[i] = -1;
        out.shown[i] = -1;
    }
    const bool conference = loginState == 2;
    if (uiType == 2) {
        if (conference) {
            out.shown[2] = 0;
            out.x[3] = 336;
            out.x[4] = 448;
            out.x[8] = 896;
            out.shown[8] = 1;
        } else {
            out.x[2] = 336;
            out.shown[2] = 1;
            out.x[3] = 448;
            out.shown[8] = 0;
        }
        return out;
    }
    if (conference) {
        // Buttons 5, 6 and 7 move 90 to the right, which frees x 270, the place kButtons gives
        // button 4. Outside a conference they return to their places in the table.
        out.x[5] = 360;
        out.x[6] = 450;
        out.x[7] = 540;
        out.x[8] = 630;
        out.shown[8] = 1;
    } else {
        out.x[5] = 270;
        out.x[6] = 360;
        out.x[7] = 450;
        out.shown[8] = 0;
    }
    return out;
}

Rect StatusRect(int uiType, int loginState, RecordingKind recording, Rect current)
{
    // Each rectangle is 70 by 20 and starts just right of a recording button. In UI type 2, 812
    // and 924 are 28 beyond buttons 7 and 8 at 784 and 896; in the other types 560 and 650 are 20
    // beyond their conference places 540 and 630. In a conference without a recording the time
    // stays where it was.
    const bool conference = loginState == 2;
    if (uiType == 2) {
        if (recording == WindowRecording)
            return R(924, 20, 994, 40);
        if (!conference || recording == CameraRecording)
            return R(812, 20, 882, 40);
        return current;
    }
    if (recording == CameraRecording)
        return R(560, 11, 630, 31);
    if (recording == WindowRecording)
        return R(650, 11, 720, 31);
    if (!conference)
        return R(470, 11, 540, 31);
    return current;
}

Rect UserListRect(int uiType, Size client)
{
    if (uiType == 1)
        return R(client.w - 126, 31, client.w, client.h - 111);
    return R(client.w - 200, 68, client.w - 2, client.h - 4);
}

Rect MovedInto(Rect r, Rect area)
{
    const int width = r.right - r.left, height = r.bottom - r.top;
    // Max comes last, so the area's left and top edges win. In an area 0..1024 a rectangle
    // 900..1100 moves to 824..1024; one 1200 wide would go to -176 but stays at 0.
    const int left = Max(area.left, Min(r.left, area.right - width));
    const int top = Max(area.top, Min(r.top, area.bottom - height));
    return R(left, top, left + width, top + height);
}

Rect UserListBeside(Rect window, Rect workArea, Rect userPlace)
{
    const int top = Max(window.top, workArea.top), bottom = Min(window.bottom, workArea.bottom);
    // With a work area 0..1280, a window 100..1000 gets the list at 1000..1200. A window 300..1200
    // lacks room on the right and gets it at 100..300. A window 50..1250 has room on neither side
    // and goes on to the cases below.
    if (window.right + kUserListWidth <= workArea.right)
        return R(window.right, top, window.right + kUserListWidth, bottom);
    if (window.left - kUserListWidth >= workArea.left)
        return R(window.left - kUserListWidth, top, window.left, bottom);
    if (!userPlace.Empty()) {
        // Moved, not shrunk, into the work area; a list higher than it is cut.
        const int width = Min(userPlace.right - userPlace.left, workArea.right - workArea.left);
        const int height = Min(userPlace.bottom - userPlace.top, workArea.bottom - workArea.top);
        return MovedInto(R(userPlace.left, userPlace.top, userPlace.left + width, userPlace.top + height), workArea);
    }
    const int below = Max(window.top + kButtonBandHeight, workArea.top);
    // The Max gives an empty rectangle instead of one with its bottom above its top when the
    // window ends higher than the list would begin.
    return R(workArea.right - kUserListWidth, below, workArea.right, Max(below, bottom));
}

}  // namespace conflayout
