// MeetingHand.exe: the meeting test's hand in the other participant's Wine
// prefix. One action a run; exit code 0 when it was done.
//
//   MeetingHand.exe prepare <program folder> <group> <name> <password file>
//   MeetingHand.exe wait-window <ms>
//   MeetingHand.exe place <x> <y> <width> <height>
//   MeetingHand.exe minimize                out of the way of the other's window
//   MeetingHand.exe restore-from-task-bar   minimized, then brought back by a click
//                                           on its button on the desktop's task bar
//   MeetingHand.exe invite <name>
//   MeetingHand.exe button <index>
//   MeetingHand.exe answer-boxes
//   MeetingHand.exe quit                    the quit button, then yes in its question
//   MeetingHand.exe windows                 the shown windows, for a failure's message
//   MeetingHand.exe frame-rect [index]      the picture of video frame index (1, the remote
//                                           participant's, when none is given) on the display
//   MeetingHand.exe say <word>...           the words, one space apart, said in the chat
//   MeetingHand.exe chat-text               what the chat box shows
//   MeetingHand.exe chat-rect               where the chat box is on the display
//   MeetingHand.exe draw-tool <command>     the drawing tool of that menu command
//   MeetingHand.exe stroke <frame> <from x> <to x> <y>
//                                           a stroke over the frame's picture (thousandths)
#include <windows.h>

#include <stdio.h>

#include <string>

#include "brivant/meeting/MeetingHand.h"
#include "testsupport/TestFolders.h"

using namespace meeting_hand;


int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: MeetingHand.exe <action> [arguments]\n");
        return 2;
    }
    const std::wstring action = argv[1];
    if (action == L"prepare" && argc == 6) {
        // The password is the file's first line.
        std::string password = testsupport::ReadBytes(argv[5]);
        password = password.substr(0, password.find_first_of("\r\n"));
        const bool prepared = !password.empty() &&
                              PrepareMachine(testsupport::TestFolder(), argv[2], argv[3], argv[4], Widen(password));
        SecureZeroMemory(&password[0], password.size());
        return prepared ? 0 : 1;
    }
    if (action == L"wait-window" && argc == 3) {
        const DWORD until = GetTickCount() + static_cast<DWORD>(_wtoi(argv[2]));
        while (FindConferenceWindow() == nullptr) {
            if (static_cast<LONG>(GetTickCount() - until) > 0)
                return 1;
            Sleep(100);
        }
        return 0;
    }
    if (action == L"windows") {
        printf("%s", Narrow(DescribeWindows()).c_str());
        return 0;
    }
    HWND conference = FindConferenceWindow();
    if (conference == nullptr && action != L"answer-boxes") {
        fprintf(stderr, "MeetingHand: no conference window shows\n");
        return 1;
    }
    if (action == L"place" && argc == 6)
        return Place(conference, _wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5])) ? 0 : 1;
    if (action == L"minimize") {
        ShowWindow(conference, SW_MINIMIZE);
        return IsIconic(conference) ? 0 : 1;
    }
    if (action == L"restore-from-task-bar") {
        ShowWindow(conference, SW_MINIMIZE);
        if (!IsIconic(conference)) {
            fprintf(stderr, "MeetingHand: the window was not minimized\n");
            return 1;
        }
        HWND button = nullptr;
        if (!WaitFor([&] { return (button = FindTaskBarButton(conference)) != nullptr; }, 30000)) {
            fprintf(stderr, "MeetingHand: the desktop's task bar shows no button of the window\n");
            return 1;
        }
        // The button stands for the program, whose own window is the hidden
        // main dialog (Wine lists no owned window): a click activates it
        // when it is not the active one, a click on the active one minimizes
        // the program, and the next brings it back whole, as a user finds.
        HWND program = GetAncestor(conference, GA_ROOTOWNER);
        const auto back = [&] { return !IsIconic(conference) && IsWindowVisible(conference); };
        int clicks = 0;
        while (!back() && clicks < 3 && ClickWithPointer(button)) {
            ++clicks;
            const BOOL wasIconic = IsIconic(program);
            const HWND wasActive = GetForegroundWindow();
            const auto taken = [&] { return IsIconic(program) != wasIconic || GetForegroundWindow() != wasActive; };
            WaitFor([&] { return back() || taken(); }, 10000);
        }
        if (!back()) {
            fprintf(stderr, "MeetingHand: %d click(s) on its task bar button did not bring the window back\n", clicks);
            return 1;
        }
        printf("back after %d click(s) on the task bar\n", clicks);
        return 0;
    }
    if (action == L"invite" && argc == 3)
        return InviteFromUserList(argv[2]) ? 0 : 1;
    if (action == L"button" && argc == 3)
        return PressToolButton(conference, _wtoi(argv[2])) ? 0 : 1;
    if (action == L"quit") {
        // As a user leaves the program: the quit button asks first.
        if (!PressToolButton(conference, kQuitButton))
            return 1;
        HWND question = nullptr;
        if (!WaitFor([&] { return (question = FindQuestionBox()) != nullptr; }, 30000))
            return 1;
        return PressDialogButton(question, IDYES) ? 0 : 1;
    }
    if (action == L"answer-boxes") {
        printf("%d\n", AnswerMessageBoxes());
        return 0;
    }
    if (action == L"frame-rect" && argc <= 3) {
        RECT rect;
        if (!DisplayRect(FindFramePane(conference, argc == 3 ? _wtoi(argv[2]) : 1), rect))
            return 1;
        printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
        return 0;
    }
    if (action == L"say" && argc >= 3) {
        std::wstring line = argv[2];
        for (int i = 3; i < argc; ++i)
            line += std::wstring(L" ") + argv[i];
        return SayInChat(conference, line) ? 0 : 1;
    }
    if (action == L"chat-rect") {
        RECT rect = ChatBoxRect(conference);
        if (IsRectEmpty(&rect))
            return 1;
        rect = OnDisplay(rect);
        printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
        return 0;
    }
    if (action == L"chat-text") {
        printf("%s", Narrow(ChatText(conference)).c_str());
        return 0;
    }
    if (action == L"draw-tool" && argc == 3)
        return ChooseDrawingTool(conference, static_cast<UINT>(_wtoi(argv[2]))) ? 0 : 1;
    if (action == L"stroke" && argc == 6)
        return DrawStroke(conference, _wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5])) ? 0 : 1;
    fprintf(stderr, "MeetingHand: unknown action or arguments\n");
    return 2;
}
