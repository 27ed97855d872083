// The pen dialog: twenty sizes, opened on the current width, and only OK
// changes it; its texts in both languages.
#include <windows.h>

#include <gtest/gtest.h>

#include "classlib/window/Controls.h"
#include "foundation/DrawingState.h"
#include "resources/resource.h"
#include "view/DlgSetPen.h"

namespace {

// The dialog reads and writes a global pen width, so each test starts from the defaults and does
// not depend on what an earlier one chose.
class PenDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before Create, because the dialog selects the current width while it is being
        // created.
        ResetDrawingDefaults();
        ASSERT_TRUE(dialog.Create(IDD_DLGSETPEN));
        list.AttachDlgItem(dialog.m_hWnd, IDC_PEN_SIZE);
    }
    void TearDown() override { dialog.DestroyWindow(); }

    CDlgSetPen dialog;
    CComboBox list;
};

TEST_F(PenDialogTest, OpensOnTheCurrentWidthAndOkTakesTheChoice)
{
    ASSERT_EQ(20, list.GetCount());
    EXPECT_EQ(L"1 pt", list.GetLBText(0));
    EXPECT_EQ(L"20 pt", list.GetLBText(19));
    EXPECT_EQ(1, list.GetCurSel()) << "width 2 at start";

    list.SetCurSel(19);
    // The same message a click on the OK button sends to its dialog.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(20, g_drawingState.penWidth);
}

TEST_F(PenDialogTest, CancelLeavesTheWidth)
{
    list.SetCurSel(7);
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Index 7 stands for width 8; the default of 2 shows that the selection was dropped.
    EXPECT_EQ(2, g_drawingState.penWidth);
}

TEST(PenDialogTexts, KoreanAndEnglish)
{
    const struct
    {
        LCID locale;
        const wchar_t* caption;
    } rows[] = {{MAKELCID(1042, SORT_DEFAULT), L"펜 설정"}, {MAKELCID(1033, SORT_DEFAULT), L"Pen Setup"}};
    // The locale belongs to the thread and would outlast this test, so it is put back at the end.
    const LCID before = GetThreadLocale();
    for (const auto& row : rows) {
        SetThreadLocale(row.locale);
        CDlgSetPen dialog;
        ASSERT_TRUE(dialog.Create(IDD_DLGSETPEN));
        CStringW caption;
        dialog.GetWindowText(caption);
        EXPECT_EQ(CStringW(row.caption), caption);
        dialog.DestroyWindow();
    }
    SetThreadLocale(before);
}

}  // namespace
