/*
 * Derives the whole button state from one input value without touching a window or a global. Each
 * button starts shown and enabled; one loop then sets its image and hides what the layout table
 * hides, and the blocks for recording and login state adjust single buttons. Later assignments
 * override earlier ones, so the order of the blocks is part of the rules. The two login checks
 * stand apart: the answer of LoginButtonAllowed comes back in as loginButtonAllowed.
 */
#include "conference/ToolButtonStates.h"

#include "conference/ConfRecords.h"
#include "resources/resource.h"

namespace conflayout {

namespace {

int ImageFor(int index, const ToolButtonInput& in)
{
    const bool conference = in.loginState == LoginState::InConference;
    switch (index) {
    case kToolPause:
        return in.ownPaused ? IDS_BUTTON_PREVIEW_PLAY : IDS_BUTTON_PREVIEW_PAUSE;
    case kToolCapture:
        return conference ? IDS_BUTTON_CAPTURE1 : IDS_BUTTON_CAPTURE0;
    // Outside a meeting 0 leaves the image alone, which does not show because ToolButtonStatesFor
    // hides the button then.
    case kToolSaveCapture:
        return conference ? IDS_BUTTON_CAPTURE2 : 0;
    case kToolCameraRecord:
        return in.cameraRecording ? IDS_BUTTON_MY_RECORD_STOP : IDS_BUTTON_MY_RECORD_START;
    case kToolWindowRecord:
        return in.windowRecording ? IDS_BUTTON_FULL_RECORD_STOP : IDS_BUTTON_FULL_RECORD_START;
    case kToolLogin:
        return in.loginState == LoginState::LoggedOut  ? IDS_BUTTON_LOGIN
               : in.loginState == LoginState::LoggedIn ? IDS_BUTTON_LOGOUT
                                                       : IDS_BUTTON_EXIT_CONFERENCE;
    case kToolUserList:
        return in.userListShown ? IDS_BUTTON_SHOWLIST1 : IDS_BUTTON_SHOWLIST0;
    case kToolMenu:
        return in.toolBarShown ? IDS_BUTTON_SHOWMENU1 : IDS_BUTTON_SHOWMENU0;
    default:
        return 0;
    }
}

}  // namespace

ToolButtonStates ToolButtonStatesFor(const ToolButtonInput& in)
{
    ToolButtonStates out;
    ToolButtonState* b = out.button;
    for (int i = 0; i < kToolButtonCount; ++i) {
        b[i].image = ImageFor(i, in);
        // Buttons the UI type keeps hidden until their state shows them.
        const ToolButtonPlace& place = ToolButton(i);
        // These two skip the table because the login state block decides them. Saving a capture is
        // only ever hidden there, never shown again, so hiding it here would lose it during a
        // meeting.
        if (!(in.uiType == UiType::Custom ? place.shown2 : place.shown) && i != kToolSaveCapture &&
            i != kToolWindowRecord)
            b[i].shown = false;
    }
    b[kToolCameraRecord].enabled = in.makerCamera;
    if (in.cameraRecording || in.windowRecording) {
        out.resizable = false;
        b[kToolMinimize].enabled = false;
        b[kToolMaximize].enabled = false;
        b[kToolFile].enabled = false;
        // Overrides the camera rule above: only the button of the running recording stays enabled,
        // so that it can stop it, even when makerCamera is false.
        b[kToolCameraRecord].enabled = in.cameraRecording;
        b[kToolWindowRecord].enabled = in.windowRecording;
    } else {
        b[kToolLogin].shown = true;
        if (in.uiType == UiType::Custom)
            b[kToolLogin].enabled = in.loginButtonAllowed;
    }
    if (in.loginState == LoginState::LoggedOut)
        b[kToolUserList].enabled = false;
    if (in.loginState != LoginState::InConference) {
        b[kToolSaveCapture].enabled = false;
        b[kToolSaveCapture].shown = false;
        b[kToolWindowRecord].shown = false;
        b[kToolDeviceCheck].shown = true;
    } else {
        if (!in.remoteInUse)
            b[kToolSaveCapture].enabled = false;
        b[kToolFile].enabled = false;
        b[kToolPause].shown = false;
        b[kToolWindowRecord].shown = true;
        // UI type 2 puts the window recording where the focus button sits:
        // one button a place, the one whose picture shows takes the click.
        if (in.uiType == UiType::Custom)
            b[kToolAutofocus].shown = false;
        b[kToolDeviceCheck].shown = false;
    }
    return out;
}

// The VT-700 name decides before the camera kind: with the custom flag set the answer is false
// even if zedCamera is true.
bool LoginButtonAllowed(const wchar_t* cameraName, bool zedCamera, bool customFlag)
{
    if (SameIdIgnoringCase(cameraName, L"Vistelle VT-700"))
        return !customFlag;
    return zedCamera;
}

bool MenuLoginAllowed(const wchar_t* cameraName, bool zedCamera, bool customFlag, int loginMethod)
{
    if (SameIdIgnoringCase(cameraName, L"Vistelle VT-150") || SameIdIgnoringCase(cameraName, L"Vistelle VT-300"))
        return false;
    if (SameIdIgnoringCase(cameraName, L"Vistelle VT-700"))
        return !customFlag;
    // The login method counts only here; a VT-700 has already been answered without it.
    return zedCamera && loginMethod == 1;
}

}  // namespace conflayout
