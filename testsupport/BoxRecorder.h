// Records the message boxes the suite shows through ShowMessageBox
// (classlib/window/MessageBox.h) while a test has the recorder installed:
// each box's text, caption and style, answered with IDOK, so no box waits
// for a person. DialogCatcher.h catches the system's own boxes instead.
//
//   SetMessageBoxHandler(testsupport::RecordBox);   // for the test suite
//   testsupport::RecordedBoxes().clear();            // before each case
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

struct RecordedBox
{
    std::wstring text;
    std::wstring caption;
    UINT type;
};

// The boxes recorded since the list was last cleared (the calling thread's
// boxes: the handler is for tests whose boxes come from that thread).
inline std::vector<RecordedBox>& RecordedBoxes()
{
    static std::vector<RecordedBox> boxes;
    return boxes;
}

// The texts of the recorded boxes, in order.
inline std::vector<std::wstring> RecordedTexts()
{
    std::vector<std::wstring> texts;
    for (const RecordedBox& box : RecordedBoxes())
        texts.push_back(box.text);
    return texts;
}

// A MessageBoxHandler.
inline int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT type)
{
    RecordedBoxes().push_back(RecordedBox{text ? text : L"", caption ? caption : L"", type});
    return IDOK;
}

}  // namespace testsupport
