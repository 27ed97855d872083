// Where the conference window puts things: its size for the picture that
// matters, its children's rectangles, its skin's frame pieces, its tool
// buttons and where the recording time goes. Every rule by UI type (0, 1, 2)
// and login state (0 logged out, 1 logged in, 2 in a conference).
//
// Pure C++: no Windows header.
#pragma once

namespace conflayout {

struct Size {
    int w, h;
    bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};

struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool Empty() const { return right <= left || bottom <= top; }
};

// ---------------------------------------------------------------- skin

// The eight source rectangles of a nine-piece skin, in the skin's order:
// top, bottom, left, right edge, then the top-left, top-right, bottom-left
// and bottom-right corner.
struct SkinPieces {
    Rect piece[8];
};

// The conference window's background pieces; false for an unknown UI type.
bool MainSkinPieces(int uiType, SkinPieces& pieces);
// The tool bar's background pieces.
SkinPieces MenuBarSkinPieces(int uiType);

// ---------------------------------------------------------------- buttons

// Button i sends command kFirstToolCommand + i.
enum {
    kToolButtonCount = 17,
    kFirstToolCommand = 4096,
    kLastToolCommand = kFirstToolCommand + kToolButtonCount - 1
};

// The tool buttons by index (ToolButton, the window's GetButton).
enum ToolButtonIndex {
    kToolFile = 0,          // the "Local" pop-up
    kToolRotate = 1,
    kToolPause = 2,         // the own picture paused or running
    kToolCapture = 3,       // a snapshot of the own picture
    kToolSaveCapture = 4,   // a snapshot of the remote picture, in a conference
    kToolPen = 5,           // the drawing-tool pop-up
    kToolErase = 6,
    kToolCameraRecord = 7,
    kToolWindowRecord = 8,
    kToolAutofocus = 9,
    kToolLogin = 10,
    kToolUserList = 11,
    kToolDeviceCheck = 12,
    kToolMenu = 13,         // UI type 2: the tool bar shown or hidden
    kToolMinimize = 14,
    kToolMaximize = 15,
    kToolQuit = 16
};

struct ToolButtonPlace {
    int imageString;      // string-table entry of the image path
    bool onToolBar;       // else on the window itself
    int x, y;             // UI types 0 and 1
    int x2, y2;           // UI type 2
    bool shown, shown2;   // shown at creation: UI types 0 and 1, UI type 2
};

const ToolButtonPlace& ToolButton(int index);
// Whether the UI type creates the button. Without conferences (the product's
// login method 0) neither the login button (10) nor the list button (11) exists.
bool ToolButtonExists(int uiType, int index, bool conferenceAvailable);

// ---------------------------------------------------------------- layout

struct LayoutInput {
    int uiType = 0;
    int loginState = 0;
    Size client = {0, 0};       // the window's client (and window) size
    Size remote = {1280, 720};  // the remote video's size
    Size camera = {320, 240};   // the configured camera size
    Size screen = {1024, 768};
    bool maximized = false;
    int layoutMode = 1;         // 1: remote video large, own camera small
    bool toolBarShown = true;   // UI type 2
    int toolBarTop = 33;
    bool userListShown = false; // UI type 2
    bool conferenceAvailable = true;
};

// The remote size raised to 640 x 480 when either side is smaller.
Size RaisedRemote(Size remote);
// The camera size raised to 160 x 120 when either side is smaller.
Size RaisedCamera(Size camera);

// When width passes the screen width by x, the width becomes the screen
// width and the height (sourceWidth - x) divided by the source's width to
// height ratio, plus offset, cut to a whole number once at the end.
Size FitToScreen(Size window, Size source, int offset, int screenWidth);

// The window size in a conference (state 2), from the remote video.
Size ConferenceWindowSize(const LayoutInput& in);
// The window size outside a conference (states 0 and 1), from the camera.
Size CameraWindowSize(const LayoutInput& in);

// Where the video frames and the chat go for in.client.
struct Children {
    bool chatShown = false;
    Rect chat = {0, 0, 0, 0};
    bool frame1Shown = false;
    Rect frame[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
};
Children PlaceChildren(const LayoutInput& in);

// Buttons and the user list that follow the right edge.
struct CaptionPlacement {
    int captionX[3];            // buttons 14, 15, 16
    int captionY;
    bool userListPlaced = false;
    Rect userList = {0, 0, 0, 0};
    bool deviceButtonPlaced = false;  // button 12, UI type 1
    int deviceX = 0, deviceY = 0;
    int loginX = 0;                   // button 10, on the tool bar, y 0
    bool listButtonPlaced = false;    // button 11, UI type 2
    int listX = 0, listY = 0;
};
CaptionPlacement PlaceCaptionButtons(const LayoutInput& in, int loginWidth, int listWidth, int listHeight);

// Tool-bar positions that follow the login state: x of buttons 2 to 8 (y 0)
// and whether each is shown; -1 leaves a button where it is.
struct ToolPlacement {
    int x[kToolButtonCount];
    int shown[kToolButtonCount];  // 1 show, 0 hide, -1 leave
};
ToolPlacement PlaceToolButtons(int uiType, int loginState);

// The rectangle of the recording time for the recording that runs.
enum RecordingKind { NoRecording, CameraRecording, WindowRecording };
Rect StatusRect(int uiType, int loginState, RecordingKind recording, Rect current);

// The rectangle of the user list window as it is created in the logged-in
// view: UI type 1 and 2 as a child, in client coordinates.
Rect UserListRect(int uiType, Size client);

// The user list of UI type 0, a window of its own kUserListWidth wide, on
// the screen: right of the window (its screen rectangle) where the work area
// has room, else left of it, as high as the window within the work area.
// Where neither side has room, where the user last put it (userPlace, when
// not empty), moved into the work area; else at the work area's right edge
// from below the window's buttons (the band above its pictures) down: over a
// picture, never over a button.
const int kUserListWidth = 200;
const int kButtonBandHeight = 68;
Rect UserListBeside(Rect window, Rect workArea, Rect userPlace);

// The rectangle moved, not resized, into the area: as far as it lies beyond
// the area's right or bottom edge it goes left or up, but never beyond its
// left or top edge (a rectangle larger than the area keeps the area's
// top-left corner, so a window's title bar stays reachable).
Rect MovedInto(Rect r, Rect area);

}  // namespace conflayout
