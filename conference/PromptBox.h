// A message box the program may answer in the user's place. It shows as
// ShowMessageBox does (a test's handler answers it without a box) and, while
// it shows, holds its window: Answer clicks one of its buttons, and the box
// returns as if the user had clicked it.
//
// UI thread: the box shows, and is answered, on the thread that shows it.
#pragma once

#include "classlib/String.h"
#include "classlib/window/Hook.h"

class CPromptBox
{
public:
    CPromptBox() = default;
    CPromptBox(const CPromptBox&) = delete;
    CPromptBox& operator=(const CPromptBox&) = delete;

    // Shows the box until it is answered; the button chosen (IDYES, ...),
    // 0 on failure.
    int Show(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
    // Answers the box as if button were clicked; false while it does not show.
    bool Answer(int button);

private:
    // The first dialog made on the thread while the box is shown, not a
    // child, is the box.
    static LRESULT CALLBACK OnCreation(int code, WPARAM wParam, LPARAM lParam);

    CWindowsHook m_hook;            // while the box shows
    CStringW m_caption;
    HWND m_box = nullptr;           // once made, until it returns
    CPromptBox* m_outer = nullptr;  // the box that showed on this thread before
};
