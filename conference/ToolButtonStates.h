// Which tool buttons of the conference window show, which take clicks and
// which image each shows, by UI type, login state, recordings and camera;
// and whether the camera lets the user log in.
//
// Pure C++: no Windows header.
#pragma once

#include "conference/ConfLayout.h"
#include "foundation/AppStates.h"

namespace conflayout {

struct ToolButtonInput {
    UiType uiType = UiType::Standard;
    LoginState loginState = LoginState::LoggedOut;
    bool cameraRecording = false;
    bool windowRecording = false;
    bool makerCamera = false;      // a camera of the maker's or of the Zed kind: it records
    bool loginButtonAllowed = false;  // UI type 2: the camera offers the login button (LoginButtonAllowed)
    bool remoteInUse = false;      // the remote frame shows a participant
    bool ownPaused = false;        // the own picture is paused
    bool userListShown = false;    // UI type 2: the list panel is shown
    bool toolBarShown = true;      // UI type 2: the tool bar is shown
};

struct ToolButtonState {
    bool shown = true;
    bool enabled = true;
    // The string-table entry of the image for the state; 0: the button keeps
    // its image.
    int image = 0;
};

struct ToolButtonStates {
    ToolButtonState button[kToolButtonCount];
    bool resizable = true;         // the window may be resized: not while recording
};

ToolButtonStates ToolButtonStatesFor(const ToolButtonInput& in);

// UI type 2 offers the login button for the camera of that name (compared
// ignoring case): the VT-700 unless the custom flag is set, and a Zed camera.
bool LoginButtonAllowed(const wchar_t* cameraName, bool zedCamera, bool customFlag);
// The "Local" menu's login item, logged out in UI type 2: never for the
// VT-150 and VT-300, the VT-700 unless the custom flag is set, a Zed camera
// with the product's login method 1.
bool MenuLoginAllowed(const wchar_t* cameraName, bool zedCamera, bool customFlag, int loginMethod);

}  // namespace conflayout
