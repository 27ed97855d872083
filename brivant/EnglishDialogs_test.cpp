// The English dialogs on a Korean system (the test runs in the Korean code
// page): each label's text fits its control in the dialog's own font, and
// that font draws the backslash of a folder path as a backslash, not as the
// won sign that the Korean faces put at that code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/window/Gdi.h"
#include "resources/resource.h"

namespace {

INT_PTR CALLBACK NoDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The English template of the dialog, created hidden.
HWND CreateEnglishDialog(int id)
{
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (found == nullptr)
        return nullptr;
    const DLGTEMPLATE* dialog = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, found)));
    // The option pages are child dialogs: they get a hidden parent.
    static HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                         nullptr);
    return CreateDialogIndirectParamW(module, dialog, parent, &NoDialogProc, 0);
}

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// What a label needs of its control: the text's extent in the control's font
// and the room the control's own drawing takes (a check box's box, a push
// button's edges, a group frame's indent).
struct Label {
    std::wstring text;
    SIZE needed;
    SIZE room;
};

Label Measure(HWND control)
{
    Label label = {TextOf(control), {0, 0}, {0, 0}};
    RECT client = {};
    GetClientRect(control, &client);
    label.room = SIZE{client.right, client.bottom};
    wchar_t kind[32] = {};
    GetClassNameW(control, kind, 32);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT need = {0, 0, client.right, 0};
    const bool button = lstrcmpiW(kind, L"Button") == 0;
    const LONG type = style & BS_TYPEMASK;
    UINT format = DT_CALCRECT | DT_SINGLELINE;
    if (!button && (style & SS_TYPEMASK) <= SS_RIGHT)
        format = DT_CALCRECT | DT_WORDBREAK;  // a static text wraps within its width
    DrawTextW(dc, label.text.c_str(), -1, &need, format);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    label.needed = SIZE{need.right, need.bottom};
    if (button && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON ||
                   type == BS_RADIOBUTTON))
        label.needed.cx += 16;
    else if (button && type == BS_GROUPBOX)
        label.needed.cx += 12;
    else if (button)
        label.needed.cx += 6;
    return label;
}

// Whether the face draws "\" leaning right (ink top left and bottom right),
// as a backslash does; the won sign stands upright and symmetric.
bool DrawsABackslash(HFONT font)
{
    const int size = 64;
    LOGFONTW big = {};
    GetObjectW(font, sizeof(big), &big);
    big.lfHeight = -48;
    big.lfQuality = NONANTIALIASED_QUALITY;
    CFont large;
    large.CreateFontIndirect(&big);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, large);
    RECT all = {0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, L"\\", 1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Ink in the four quarters around the ink's own middle.
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                sumX += x;
                sumY += y;
                ++count;
            }
    long quarter[2][2] = {};
    if (count > 0)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255))
                    ++quarter[y * count >= sumY][x * count >= sumX];
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    bitmap.DeleteObject();
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    large.DeleteObject();
    const long leaning = quarter[0][0] + quarter[1][1], against = quarter[0][1] + quarter[1][0];
    return count > 0 && leaning > 3 * against;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM children)
{
    reinterpret_cast<std::vector<HWND>*>(children)->push_back(window);
    return TRUE;
}

class EnglishDialogs : public ::testing::TestWithParam<int> {};

TEST_P(EnglishDialogs, EveryLabelFitsAndTheFontHasABackslash)
{
    HWND dialog = CreateEnglishDialog(GetParam());
    ASSERT_NE(nullptr, dialog);
    EXPECT_TRUE(DrawsABackslash(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0))))
        << "the dialog's face draws another sign for the backslash";
    std::vector<HWND> children;
    EnumChildWindows(dialog, &CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        wchar_t kind[32] = {};
        GetClassNameW(child, kind, 32);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if ((lstrcmpiW(kind, L"Button") != 0 && lstrcmpiW(kind, L"Static") != 0) || TextOf(child).empty() ||
            (lstrcmpiW(kind, L"Static") == 0 && (style & SS_TYPEMASK) > SS_RIGHT))
            continue;
        const Label label = Measure(child);
        const std::string text(label.text.begin(), label.text.end());
        EXPECT_LE(label.needed.cx, label.room.cx) << "\"" << text << "\" is cut on the right";
        EXPECT_LE(label.needed.cy, label.room.cy + 2) << "\"" << text << "\" is cut below";
    }
    DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EnglishDialogs,
                         ::testing::Values(IDD_DLGWAIT, IDD_DLGLOGIN, IDD_DLGSETCAMERA, IDD_DLGSETCONFIG,
                                           IDD_CONFIG_GENERAL, IDD_CONFIG_RECORD, IDD_CONFIG_H264, IDD_SNAPSHOT,
                                           IDD_DLGSETPEN, IDD_DLGFAX));

}  // namespace
