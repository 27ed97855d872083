// What a user's hand does to a running Brivant of this Wine prefix, from
// another process: find its conference window, move it, double-click a user
// in its user list, press the login button, answer its message boxes and read
// back what its remote video frame shows. The meeting test uses it for the
// participant of its own prefix; MeetingHand.exe runs it in the other one.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace meeting_hand {

// The login button (tool button 10): logs in, out, or leaves the meeting.
const int kLoginButton = 10;

// The visible conference window of the Brivant running in this prefix: the
// top-level window that holds the two video frames. Null when none shows.
HWND FindConferenceWindow();

// Restores the window and puts it at the rectangle, as a user drags it.
bool Place(HWND conference, int x, int y, int width, int height);

// Searches the user list for the name and calls the one user found, as a
// user does with the search box, the keyboard and the call button. False
// when the list is missing or the search does not find exactly one user.
bool InviteFromUserList(const std::wstring& name);

// Clicks tool button index: the button's notification to its window.
bool PressToolButton(HWND conference, int index);

// Answers every message box of the program that shows, Yes where it asks
// (the invitation's question), else OK (a lost connection); the number
// answered.
int AnswerMessageBoxes();

// The picture of the second video frame, the remote participant's in a
// meeting (the frames are made in order, the own camera's first). Null when
// it does not show.
HWND FindRemoteFrame(HWND conference);

// The window's rectangle on the screen; false when it has none. The screen
// is the display's root window: both prefixes' windows share it.
bool ScreenRect(HWND window, RECT& rect);

// UTF-8 and back, for logs, transcripts and command lines.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// The shown top-level windows of this prefix with their children (class,
// identifier, text), for a failure's message.
std::wstring DescribeWindows();


}  // namespace meeting_hand

namespace meeting_hand {

// Copies the program folder as it is installed: without the tests', the
// benchmarks' and the files' folders.
bool CopyProgramFolder(const std::wstring& from, const std::wstring& to);

// Makes this prefix a participant's machine: the test camera registered,
// the 'X264' codec installed, the group and the name of the last login in
// the registry, and the user's password with automatic login in the user
// file that the program folder's product file leads to. The camera and the
// codec come from the tests' folder.
bool PrepareMachine(const std::wstring& testsFolder, const std::wstring& programFolder, const std::wstring& group,
                    const std::wstring& name, const std::wstring& password);

}  // namespace meeting_hand
