/*
 * Fills the size list with 1 to 20 points, selects the width held in the shared drawing state, and
 * writes the choice back only on OK.
 */
#include "view/DlgSetPen.h"

#include "foundation/DrawingState.h"
#include "resources/resource.h"

namespace {

const int kLargestPen = 20;

}  // namespace

CDlgSetPen::CDlgSetPen(CWnd* parent) : CDialogEx(IDD_DLGSETPEN, parent)
{
}

void CDlgSetPen::DoDataExchange()
{
    m_penSize.AttachDlgItem(m_hWnd, IDC_PEN_SIZE);
}

BOOL CDlgSetPen::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    for (int points = 1; points <= kLargestPen; ++points) {
        CStringW entry;
        entry.Format(L"%d pt", points);
        m_penSize.AddString(entry);
    }
    // The index is the width less one: width 2 selects index 1, "2 pt".
    m_penSize.SetCurSel(g_drawingState.penWidth - 1);
    return TRUE;
}

void CDlgSetPen::OnOK()
{
    int selected = m_penSize.GetCurSel();
    if (selected != CB_ERR)
        g_drawingState.penWidth = selected + 1;
    CDialogEx::OnOK();
}
