// What a user's hand does to a running Brivant of this Wine prefix, from
// another process: find its conference window, move it, double-click a user
// in its user list, press the login button, answer its message boxes and read
// back what its remote video frame shows. The meeting test uses it for the
// participant of its own prefix; MeetingHand.exe runs it in the other one.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace meeting_hand {

// The login button (tool button 10): logs in, out, or leaves the meeting.
const int kLoginButton = 10;
// The own camera's snapshot (3), the drawing tools' menu (5) and the window
// recording, pressed again to stop (8).
const int kOwnSnapshotButton = 3;
const int kDrawToolButton = 5;
const int kEraseButton = 6;
const int kWindowRecordButton = 8;
const int kQuitButton = 16;

// The visible conference window of the Brivant running in this prefix: the
// top-level window that holds the two video frames. Null when none shows.
HWND FindConferenceWindow();

// Restores the window (maximized or minimized) and puts it at the
// rectangle, as a user drags it.
bool Place(HWND conference, int x, int y, int width, int height);

// The shown user list's dialog: a child of the conference window or a
// window of its own; null when none shows.
HWND FindUserList();
// Searches the user list for the name and calls the one user found, as a
// user does with the search box, the keyboard and the call button. False
// when the list is missing or the search does not find exactly one user.
bool InviteFromUserList(const std::wstring& name);

// Clicks tool button index: the button's notification to its window.
bool PressToolButton(HWND conference, int index);
// The window of tool button index; null when the window has none.
HWND FindToolButton(HWND conference, int index);
// A click of the user's hand at the middle of the window: pointer events
// through this prefix's input path, which reach whatever lies there.
bool ClickByHand(HWND window);
// The same click with the display's own pointer (testsupport/PointerHand.h):
// in a Wine desktop of the machine's own, a click made inside the program
// on a window of an inactive program may only activate it.
bool ClickWithPointer(HWND window);
// The button of the window on the task bar of the machine's Wine desktop
// (Wine's explorer shows one on a desktop with its shell, each button's
// identifier the window it stands for): its own, or that of the window that
// owns it; null when none shows.
HWND FindTaskBarButton(HWND window);
// The shown message box of this prefix that asks yes or no; null when none.
HWND FindQuestionBox();

// The shown dialog of this prefix that holds a control of the identifier and
// window class (dialogs share identifiers); null when none shows.
HWND FindDialogWith(int controlId, const wchar_t* controlClass);
// Clicks the dialog's button: its notification to the dialog.
bool PressDialogButton(HWND dialog, int id);

// Answers every message box of the program that shows, Yes where it asks
// (the invitation's question), else OK (a lost connection); the number
// answered.
int AnswerMessageBoxes();

// The picture (pane) of video frame index: 0 the own camera's, 1 the remote
// participant's in a meeting (the frames are made in that order). Null when
// it does not show.
HWND FindFramePane(HWND conference, int index);
inline HWND FindRemoteFrame(HWND conference)
{
    return FindFramePane(conference, 1);
}

// Types the line into the chat's input box and releases Enter, as a user
// says a line; false when the window shows no chat.
bool SayInChat(HWND conference, const std::wstring& line);
// Clicks into the chat's input box with the display's pointer, as a user
// does before typing there; false when the window shows no chat.
bool ClickIntoChat(HWND conference);
// What the chat box shows.
std::wstring ChatText(HWND conference);

// Chooses the drawing tool of the menu command (ID_DRAW_PEN, ...) as the
// drawing-tool menu does with the item chosen. The menu itself is opened by
// hand in the conference window's test: here a menu closes unchosen whenever
// the other participant's program takes the display's focus, which two
// programs on one display do at any time under load.
bool ChooseDrawingTool(HWND conference, UINT command);
// A stroke with the pointer over the picture of video frame index, pressed
// at (fromX, y), moved and released at (toX, y), in thousandths of the
// picture's width and height: the display's own pointer, moved by the
// host's hand (testsupport/PointerHand.h), once the frame's drawing window
// lies over the picture (it follows a moved window a moment later). False
// when it did not within some seconds or the hand could not act.
bool DrawStroke(HWND conference, int index, int fromX, int toX, int y);
// Where the chat box is on the screen; empty when the window shows none.
RECT ChatBoxRect(HWND conference);

// The window's rectangle on the screen; false when it has none. The screen
// is the display's root window: both prefixes' windows share it.
bool ScreenRect(HWND window, RECT& rect);

// The window's rectangle on the display, where the screenshots are taken:
// its screen rectangle moved by this machine's display origin (its own
// desktop's place, testsupport::DisplayOrigin); false when it has none.
bool DisplayRect(HWND window, RECT& rect);
// The same for a screen rectangle.
RECT OnDisplay(RECT rect);

// Polls every pollMs until the condition holds; false after waitMs.
bool WaitFor(const std::function<bool()>& condition, DWORD waitMs, DWORD pollMs = 200);

// UTF-8 and back, for logs, transcripts and command lines.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// The shown top-level windows of this prefix with their children (class,
// identifier, text), for a failure's message.
std::wstring DescribeWindows();


}  // namespace meeting_hand

namespace meeting_hand {

// Makes this prefix a participant's machine: the test camera registered with
// the colour converter its preview needs (Windows brings one, Wine does
// not), the 'X264' codec installed, the group and the name of the last
// login in the registry, and the user's password with automatic login in
// the user file that the program folder's product file leads to. The camera
// and the codec come from the tests' folder.
// cameras: the test camera instances registered (outside/vcam/VcamInstances.h).
bool PrepareMachine(const std::wstring& testsFolder, const std::wstring& programFolder, const std::wstring& group,
                    const std::wstring& name, const std::wstring& password, const wchar_t* cameras = L"rgb");

}  // namespace meeting_hand
