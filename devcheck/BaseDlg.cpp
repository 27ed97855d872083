/*
 * Gives the wizard dialogs their skinned frame and their common window behaviour. The size,
 * background, caption and rounded outline come from one layout item, and OnInitDialog records the
 * window in the shared g_stepState before bringing it to the front. Each background erase lets the
 * base class paint and then draws the step header on top. The header is computed from g_stepState
 * at that moment, so code that changes a step or a result has to invalidate the window for the
 * change to show.
 */
#include "devcheck/BaseDlg.h"

#include "devcheck/SkinLayoutTable.h"
#include "devcheck/StepState.h"
#include "devcheck/WizardModule.h"
#include "devcheck/WizardSteps.h"
#include "devcheck/resource.h"

// May be null: the dialog then skips recording itself and paints the header of the start step
// without check marks.
StepState* g_stepState = nullptr;

CBaseDlg::CBaseDlg()
    : CResizableDialogEx(IDD_WIZARD), m_backgroundBrush(RGB(244, 245, 247))
{
    m_templateModule = WizardModule();
}

void CBaseDlg::SetUpWindow()
{
    const SkinLayoutItem* item = g_skinLayout.GetLayoutItem(kSkinFirstItem);
    // Without the layout item the window keeps its size, caption and region.
    if (item == nullptr)
        return;
    SetWindowPos(nullptr, 0, 0, item->width, item->height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetBackground(item->picture.bitmap, item->picture.keyColour);
    SetBackgroundMode(BackgroundCentred);
    m_captionRect = CRect(24, 6, 350, 32);
    m_captionFormat = DT_LEFT;
    SetCaptionColours(item->colours[0], item->colours[1]);
    SetCaptionFont(g_skinLayout.Font(kSkinBoldFont).font);
    m_captionText = LoadWizardString(102);
    SetWindowText(m_captionText);
    CGdiObject region;
    region.Attach(CreateRoundRectRgn(0, 0, item->width + 1, item->height + 1, 6, 6));
    // The system deletes the previous region and owns the new one.
    if (SetWindowRgn(m_hWnd, static_cast<HRGN>(region.m_hObject), TRUE) != 0)
        region.Detach();
}

BOOL CBaseDlg::OnInitDialog()
{
    CResizableDialogEx::OnInitDialog();
    if (g_stepState != nullptr) {
        g_stepState->hwnd = m_hWnd;
        g_stepState->step = kStepStart;
        GetClientRect(&g_stepState->client);
    }
    CenterWindow();
    BringToForeground();
    return TRUE;
}

void CBaseDlg::BringToForeground()
{
    HWND foreground = GetForegroundWindow();
    if (foreground != m_hWnd && !SetForegroundWindow(m_hWnd)) {
        // With no foreground window to borrow input rights from, the taskbar's thread stands in
        // for it.
        if (foreground == nullptr)
            foreground = FindWindowW(L"Shell_TrayWnd", nullptr);
        const DWORD theirs = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
        const DWORD ours = GetCurrentThreadId();
        // Windows can refuse a foreground change from a background thread; sharing the input queue
        // of the foreground window's thread lets the second attempt succeed. Only an attachment
        // made here is undone below.
        const bool attached = theirs != 0 && theirs != ours && AttachThreadInput(theirs, ours, TRUE);
        SetForegroundWindow(m_hWnd);
        if (attached)
            AttachThreadInput(theirs, ours, FALSE);
    }
    BringWindowToTop(m_hWnd);
}

bool CBaseDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // HTCAPTION makes the system treat a press in the client area as a caption drag.
    if (message == WM_LBUTTONDOWN)
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
    return CResizableDialogEx::OnMessage(message, wParam, lParam, result);
}

LRESULT CBaseDlg::OnEraseBackground(HDC dc)
{
    LRESULT result = CResizableDialogEx::OnEraseBackground(dc);
    DrawStepHeader(dc);
    return result;
}

void CBaseDlg::DrawStepHeader(HDC dc)
{
    const int step = g_stepState != nullptr ? g_stepState->step : kStepStart;
    HGDIOBJ oldFont = SelectObject(dc, g_skinLayout.Font(kSkinBoldFont).font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    RECT title = {45, 53, 606, 75};
    const CStringW text = LoadWizardString(StepTitle(step));
    ::DrawTextW(dc, text, -1, &title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);

    RECT client = {};
    GetClientRect(&client);
    // The current step's tab uses its second picture, the others their first: at kStepMic this
    // draws 4248, 4251 and 4252. Check marks follow so that they lie over the tabs.
    DrawItemPicture(dc, step == kStepSpeaker ? 4249 : 4248, client);
    DrawItemPicture(dc, step == kStepMic ? 4251 : 4250, client);
    DrawItemPicture(dc, step == kStepVideo ? 4253 : 4252, client);
    if (g_stepState != nullptr) {
        if (g_stepState->speakerResult == kPassed)
            DrawItemPicture(dc, 4254, client);
        if (g_stepState->micResult == kPassed)
            DrawItemPicture(dc, 4255, client);
        if (g_stepState->videoResult == kPassed)
            DrawItemPicture(dc, 4256, client);
    }
}

void CBaseDlg::DrawItemPicture(HDC dc, int id, const RECT& client)
{
    if (const SkinLayoutItem* item = g_skinLayout.GetLayoutItem(id))
        SkinLayoutTable::DrawPicture(dc, *item, client);
}
