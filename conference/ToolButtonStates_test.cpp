// The tool buttons' states as a table: shown and enabled per button for the
// UI type, login state, recordings and camera; the images that follow the
// state; the cameras that allow the login.
#include "conference/ToolButtonStates.h"

#include <gtest/gtest.h>

#include <string>

#include "resources/resource.h"

using namespace conflayout;

namespace {

// One character per button, index 0 first: '1' shown (enabled), '0' not.
std::string Shown(const ToolButtonStates& states)
{
    // Walks the button array in index order, so the text has one character for each of the 17
    // buttons, and a position in the text is a button index. Another button would lengthen the
    // text and call for one more character in each expected string.
    std::string text;
    for (const ToolButtonState& button : states.button)
        text += button.shown ? '1' : '0';
    return text;
}

std::string Enabled(const ToolButtonStates& states)
{
    // Read apart from the shown flag: a hidden button can still count as enabled, as the window
    // recording button does when logged out.
    std::string text;
    for (const ToolButtonState& button : states.button)
        text += button.enabled ? '1' : '0';
    return text;
}

}  // namespace

// Each row runs the whole calculation once and compares all buttons, so a rule that touches a
// button it should leave alone fails here too. For example, a camera recording in type 2 while
// logged in clears the enabled flags at 0, 4, 8, 14 and 15: file, save capture, window recording,
// minimize and maximize.
TEST(ToolButtonStates, ShownAndEnabledByUiTypeLoginStateAndRecording)
{
    //                          buttons 0123456789.......16
    const struct {
        const char* name;
        // Plain numbers cast to the enums below, so the rows depend on the numeric values of
        // UiType and LoginState: 2 has to be Custom in the one and InConference in the other.
        int uiType, loginState;
        bool cameraRecording, windowRecording, makerCamera, loginAllowed, remoteInUse;
        const char* shown;
        const char* enabled;
        bool resizable;
    } table[] = {
        {"type 0 logged out, a webcam", 0, 0, false, false, false, false, false,
         "11010111001111111", "11110110111011111", true},
        {"type 0 logged in, a maker's camera", 0, 1, false, false, true, false, false,
         "11010111001111111", "11110111111111111", true},
        {"type 0 meeting with the peer shown", 0, 2, false, false, true, false, true,
         "11011111101101111", "01111111111111111", true},
        {"type 0 meeting without the peer yet", 0, 2, false, false, true, false, false,
         "11011111101101111", "01110111111111111", true},
        {"type 1 meeting, the window recorded", 1, 2, false, true, false, false, true,
         "11011111101101111", "01111110111111001", false},
        {"type 2 logged in, the camera recorded", 2, 1, true, false, true, false, false,
         "11110111011111111", "01110111011111001", false},
        {"type 2 logged out, the camera offers no login", 2, 0, false, false, false, false, false,
         "11110111011111111", "11110110110011111", true},
        {"type 2 logged out, the camera offers the login", 2, 0, false, false, false, true, false,
         "11110111011111111", "11110110111011111", true},
        {"type 2 meeting: the window recording, not the focus button, at their one place", 2, 2, false, false, true,
         true, true, "11011111101101111", "01111111111111111", true},
    };
    // A failed expectation does not end the loop, and the trace names the row it belongs to.
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A fresh input for each row, so the fields the table does not list keep their defaults;
        // they affect only images.
        ToolButtonInput in;
        in.uiType = static_cast<UiType>(row.uiType);
        in.loginState = static_cast<LoginState>(row.loginState);
        in.cameraRecording = row.cameraRecording;
        in.windowRecording = row.windowRecording;
        in.makerCamera = row.makerCamera;
        in.loginButtonAllowed = row.loginAllowed;
        in.remoteInUse = row.remoteInUse;
        const ToolButtonStates states = ToolButtonStatesFor(in);
        // The helpers return std::string, so this compares the characters and not the addresses,
        // and a failure prints both full patterns.
        EXPECT_EQ(row.shown, Shown(states));
        EXPECT_EQ(row.enabled, Enabled(states));
        EXPECT_EQ(row.resizable, states.resizable);
    }
}

// Only UI type 2 asks the camera about the login button, and a recording
// leaves the login button as it is.
TEST(ToolButtonStates, LoginButtonAsksTheCameraOnlyInUiType2WithoutRecording)
{
    // Stays logged out with no recording through the loop, which is the branch that could read
    // loginButtonAllowed.
    ToolButtonInput in;
    for (int uiType : {0, 1})
        for (bool allowed : {false, true}) {
            in.uiType = static_cast<UiType>(uiType);
            in.loginButtonAllowed = allowed;
            EXPECT_TRUE(ToolButtonStatesFor(in).button[kToolLogin].enabled) << uiType;
        }
    // Without a recording this input disables the login button, as the row of type 2 with no login
    // offered shows. The recording set next is therefore the only reason for the button to stay
    // enabled.
    in.uiType = UiType::Custom;
    in.loginButtonAllowed = false;
    in.windowRecording = true;
    EXPECT_TRUE(ToolButtonStatesFor(in).button[kToolLogin].enabled);
}

// Images are set for hidden buttons too: the logged out row expects the start image on the window
// recording button, although that button is not shown outside a meeting.
TEST(ToolButtonStates, ImagesFollowTheState)
{
    const struct {
        int loginState;
        bool cameraRecording, windowRecording, paused, listShown, toolBarShown;
        // The expected string-table entries, in the order of the checks below; 0 stands for no
        // change of image.
        int login, capture, saveCapture, cameraRecord, windowRecord, pause, list, menu;
    } table[] = {
        {0, false, false, false, false, true, IDS_BUTTON_LOGIN, IDS_BUTTON_CAPTURE0, 0, IDS_BUTTON_MY_RECORD_START,
         IDS_BUTTON_FULL_RECORD_START, IDS_BUTTON_PREVIEW_PAUSE, IDS_BUTTON_SHOWLIST0, IDS_BUTTON_SHOWMENU1},
        {1, true, false, true, true, false, IDS_BUTTON_LOGOUT, IDS_BUTTON_CAPTURE0, 0, IDS_BUTTON_MY_RECORD_STOP,
         IDS_BUTTON_FULL_RECORD_START, IDS_BUTTON_PREVIEW_PLAY, IDS_BUTTON_SHOWLIST1, IDS_BUTTON_SHOWMENU0},
        {2, false, true, false, true, true, IDS_BUTTON_EXIT_CONFERENCE, IDS_BUTTON_CAPTURE1, IDS_BUTTON_CAPTURE2,
         IDS_BUTTON_MY_RECORD_START, IDS_BUTTON_FULL_RECORD_STOP, IDS_BUTTON_PREVIEW_PAUSE, IDS_BUTTON_SHOWLIST1,
         IDS_BUTTON_SHOWMENU1},
    };
    for (const auto& row : table) {
        // The login state differs in each row, so it is enough to identify the failing one.
        SCOPED_TRACE(row.loginState);
        // The UI type stays at its default because no image depends on it.
        ToolButtonInput in;
        in.loginState = static_cast<LoginState>(row.loginState);
        in.cameraRecording = row.cameraRecording;
        in.windowRecording = row.windowRecording;
        in.ownPaused = row.paused;
        in.userListShown = row.listShown;
        in.toolBarShown = row.toolBarShown;
        const ToolButtonStates states = ToolButtonStatesFor(in);
        EXPECT_EQ(row.login, states.button[kToolLogin].image);
        EXPECT_EQ(row.capture, states.button[kToolCapture].image);
        EXPECT_EQ(row.saveCapture, states.button[kToolSaveCapture].image) << "0: kept outside a meeting";
        EXPECT_EQ(row.cameraRecord, states.button[kToolCameraRecord].image);
        EXPECT_EQ(row.windowRecord, states.button[kToolWindowRecord].image);
        EXPECT_EQ(row.pause, states.button[kToolPause].image);
        EXPECT_EQ(row.list, states.button[kToolUserList].image);
        EXPECT_EQ(row.menu, states.button[kToolMenu].image);
        // With the eight buttons checked above these nine make up all 17, so a button that gains
        // an image by mistake is noticed.
        for (int i : {kToolFile, kToolRotate, kToolPen, kToolErase, kToolAutofocus, kToolDeviceCheck, kToolMinimize,
                      kToolMaximize, kToolQuit})
            EXPECT_EQ(0, states.button[i].image) << "button " << i << " keeps its image";
    }
}

// Each row asks both functions about the same camera, which brings out where they differ: a Zed
// camera with login method 0 gets the button but not the menu item. The VT-7000 row shows that the
// whole name has to match, not just its beginning.
TEST(ToolButtonStates, CamerasThatAllowTheLogin)
{
    const struct {
        // May be null; the camera kind then decides, as for an unknown name.
        const wchar_t* name;
        bool zed, customFlag;
        // Only the menu check takes this. The VT-700 row with 0 still expects the menu item, since
        // the name is answered before the method is looked at.
        int loginMethod;
        bool button, menu;
    } table[] = {
        {L"Vistelle VT-150", false, false, 1, false, false},
        {L"vistelle vt-300", false, false, 1, false, false},
        {L"Vistelle VT-300", true, false, 1, true, false},   // the menu refuses the name before the kind
        {L"Vistelle VT-700", false, false, 0, true, true},
        {L"VISTELLE VT-700", true, true, 1, false, false},
        {L"Vistelle VT-7000", false, false, 1, false, false},
        {L"Zed Cam", true, false, 1, true, true},
        {L"Zed Cam", true, false, 0, true, false},
        {L"Some webcam", false, false, 1, false, false},
        {L"", false, false, 1, false, false},
        {nullptr, true, false, 1, true, true},
    };
    for (const auto& row : table) {
        // A std::wstring must not be built from a null pointer, so the row without a name gets a
        // text of its own.
        SCOPED_TRACE(row.name != nullptr ? std::wstring(row.name) : std::wstring(L"(none)"));
        EXPECT_EQ(row.button, LoginButtonAllowed(row.name, row.zed, row.customFlag));
        EXPECT_EQ(row.menu, MenuLoginAllowed(row.name, row.zed, row.customFlag, row.loginMethod));
    }
}

// No two shown buttons of the tool bar share a place, whatever the UI type,
// login state, recording and tool bar state: the picture a user sees at a
// place is the button a click there reaches.
TEST(ToolButtonStates, ShownToolBarButtonsHaveAPlaceEachInEveryState)
{
    // Runs 3 UI types by 3 login states by 3 recording cases by 2 tool bar states, 54 combinations
    // in all.
    for (int uiType = 0; uiType <= 2; ++uiType)
        for (int loginState = 0; loginState <= 2; ++loginState)
            for (int recording = 0; recording <= 2; ++recording)
                for (bool toolBarShown : {true, false}) {
                    SCOPED_TRACE("type " + std::to_string(uiType) + ", login state " + std::to_string(loginState) +
                                 ", recording " + std::to_string(recording) + (toolBarShown ? "" : ", bar hidden"));
                    ToolButtonInput in;
                    in.uiType = static_cast<UiType>(uiType);
                    in.loginState = static_cast<LoginState>(loginState);
                    // 0 is no recording, 1 the camera and 2 the window; both at once is not tried.
                    in.cameraRecording = recording == 1;
                    in.windowRecording = recording == 2;
                    in.toolBarShown = toolBarShown;
                    const ToolButtonStates states = ToolButtonStatesFor(in);
                    // Depends on UI type and login state only, so a recording can change which
                    // buttons show but not where they are.
                    const ToolPlacement placed = PlaceToolButtons(uiType, loginState);
                    int x[kToolButtonCount] = {};
                    bool shown[kToolButtonCount] = {};
                    for (int i = 0; i < kToolButtonCount; ++i) {
                        const ToolButtonPlace& place = ToolButton(i);
                        // A placed position of 0 or more wins; a negative one means the button
                        // keeps its place from the table, x2 for UI type 2 and x for the others.
                        x[i] = placed.x[i] >= 0 ? placed.x[i] : uiType == 2 ? place.x2 : place.x;
                        // A button takes part only if it exists in this UI type, belongs to the
                        // tool bar and is shown in this state. Hidden ones may share a place, as
                        // the focus button does with the window recording in a type 2 meeting.
                        shown[i] = ToolButtonExists(uiType, i, true) && place.onToolBar && states.button[i].shown;
                        // The window places the login button by its right edge (PlaceCaptionButtons).
                        if (i == kToolLogin)
                            shown[i] = false;
                    }
                    // Starting j after i checks each pair once and never a button against itself.
                    // Both arrays have to be filled first, hence the separate loop.
                    for (int i = 0; i < kToolButtonCount; ++i)
                        for (int j = i + 1; j < kToolButtonCount; ++j)
                            EXPECT_FALSE(shown[i] && shown[j] && x[i] == x[j])
                                << "buttons " << i << " and " << j << " at " << x[i];
                }
}
