/*
 * Makes the conference window's tool bar and buttons, keeps their pictures, visibility and
 * enabling in step with the window, and turns movements of the zoom slider into messages for the
 * own video frame. The bar has to exist before the buttons, because some of them are its child
 * windows, and it is destroyed after them. Input gathers the login state, recordings and frames,
 * ToolButtonStatesFor decides from them, and the update methods apply the result. A button the UI
 * type lacks leaves an empty slot, which the methods pass over.
 */
#include "conference/ConfToolButtons.h"

#include <windows.h>
#include <commctrl.h>

#include "conference/DlgConfceEx.h"
#include "conference/DlgMenuBar.h"
#include "conference/DlgUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/library/controlslib/BtnSkin.h"
#include "media/bindings/MngrVideoLib.h"
#include "resources/resource.h"
#include "view/DlgVideo.h"
#include "view/DlgVideoFrame.h"

using namespace conflayout;

namespace {

const int kButtonStates = 4;

int ToolBarTopOf(UiType uiType) { return uiType == UiType::Custom ? 42 : 33; }
int ToolBarHeightOf(UiType uiType) { return uiType == UiType::Custom ? 78 : 32; }

}  // namespace

CToolButtons::CToolButtons(CDlgConfceEx& window)
    : m_window(window), m_toolBarTop(ToolBarTopOf(g_nUiType)), m_toolBarHeight(ToolBarHeightOf(g_nUiType))
{
}

CToolButtons::~CToolButtons() = default;

// ------------------------------------------------------------ creation

bool CToolButtons::CreateToolBar()
{
    m_toolBarTop = ToolBarTopOf(g_nUiType);
    m_toolBarHeight = ToolBarHeightOf(g_nUiType);
    m_toolBar.Reset(new CDlgMenuBar(&m_window));
    if (!m_toolBar->CreateBar()) {
        m_toolBar.Reset();
        return false;
    }
    // This also records the slider's present position in m_zoomPos, so the first painting at that
    // position posts no zoom message.
    SetZoomSlider(m_toolBar->GetSlider());
    m_toolBar->ShowWindow(SW_SHOW);
    return true;
}

// Stops at the first button that cannot be made; those made before it stay in m_button until
// DestroyButtons.
bool CToolButtons::CreateButtons(bool conferenceAvailable)
{
    CStringW images[kToolButtonCount];
    for (int i = 0; i < kToolButtonCount; ++i)
        images[i] = m_window.ImagePath(static_cast<UINT>(ToolButton(i).imageString));
    for (int i = 0; i < kToolButtonCount; ++i) {
        if (!ToolButtonExists(static_cast<int>(g_nUiType), i, conferenceAvailable))
            continue;
        const ToolButtonPlace& place = ToolButton(i);
        // In UI type 1 the device check button sits on the window below the
        // user list, where PlaceCaptionButtons puts it.
        const bool onToolBar = place.onToolBar && !(g_nUiType == UiType::SecondSkin && i == kToolDeviceCheck);
        // Positions count from the parent's client area, so the parent decides what x and y mean.
        // The bar must already exist here, since a WS_CHILD window cannot be made without a
        // parent.
        CWnd* parent = onToolBar ? static_cast<CWnd*>(m_toolBar.Get()) : static_cast<CWnd*>(&m_window);
        const POINT position = g_nUiType == UiType::Custom ? POINT{place.x2, place.y2} : POINT{place.x, place.y};
        CBtnSkin* button = new CBtnSkin;
        if (!button->CreateFromFile(WS_CHILD | WS_VISIBLE | WS_TABSTOP, position, images[i], kButtonStates, TRUE,
                                    IDC_CURSOR_HAND, parent, static_cast<UINT>(kFirstToolCommand + i))) {
            // No owner holds the button yet, so it is deleted by hand.
            delete button;
            return false;
        }
        m_button[i].Reset(button);
        const bool shown = g_nUiType == UiType::Custom ? place.shown2 : place.shown;
        button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    return true;
}

void CToolButtons::PutToolBarUnder()
{
    if (m_toolBar)
        m_toolBar->SetWindowPos(HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Runs before DestroyToolBar because Windows destroys child windows with their parent, and the bar
// would take its buttons' windows along while m_button still owned them.
void CToolButtons::DestroyButtons()
{
    for (WindowOwner<CBtnSkin>& button : m_button)
        button.Reset();
}

void CToolButtons::DestroyToolBar()
{
    m_toolBar.Reset();
    // The slider came from the bar; with the handle cleared, SetZoomPos, ResetZoomRange and
    // OnSliderNotify do nothing.
    m_zoomSlider = nullptr;
}

// ------------------------------------------------------------ buttons

CBtnSkin* CToolButtons::GetButton(int index) const
{
    return index >= 0 && index < kToolButtonCount ? m_button[index].Get() : nullptr;
}

void CToolButtons::SetButtonImage(int index, UINT stringId)
{
    CBtnSkin* button = GetButton(index);
    if (button == nullptr)
        return;
    button->SetBitmapFile(m_window.ImagePath(stringId), kButtonStates, TRUE);
    button->Invalidate(TRUE);
}

void CToolButtons::ShowButton(int index, bool shown)
{
    if (CBtnSkin* button = GetButton(index))
        button->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CToolButtons::EnableButton(int index, bool enabled)
{
    if (CBtnSkin* button = GetButton(index))
        button->EnableWindow(enabled ? TRUE : FALSE);
}

// Frame 0 shows the own picture and frame 1 the remote one; a frame that does not exist counts as
// not paused and not in use. makerCamera and loginButtonAllowed keep their defaults until
// UpdateToolButtons sets them.
ToolButtonInput CToolButtons::Input() const
{
    ToolButtonInput in;
    in.uiType = g_nUiType;
    in.loginState = g_nLoginState;
    in.cameraRecording = m_window.m_recording.IsCameraRecording();
    in.windowRecording = m_window.m_recording.IsWindowRecording();
    const CDlgVideoFrame* own = m_window.m_videoFrame[0].Get();
    const CDlgVideoFrame* remote = m_window.m_videoFrame[1].Get();
    in.remoteInUse = remote != nullptr && remote->IsInUse();
    in.ownPaused = own != nullptr && own->GetPane() != nullptr && own->GetPane()->IsPaused();
    in.userListShown = m_window.m_userListPlace.IsShown();
    in.toolBarShown = m_toolBarShown;
    return in;
}

void CToolButtons::UpdateImage(int index)
{
    // The index goes into the array unchecked and must lie in 0 to kToolButtonCount - 1. An image
    // of 0 leaves the button's picture as it is.
    const int image = ToolButtonStatesFor(Input()).button[index].image;
    if (image != 0)
        SetButtonImage(index, static_cast<UINT>(image));
}

void CToolButtons::UpdateToolButtons()
{
    ToolButtonInput in = Input();
    in.makerCamera = CConfCamera::IsQelCamera() || CConfCamera::IsZedCamera();
    // The camera's name is looked up only for this UI type while nothing is recorded; otherwise
    // loginButtonAllowed keeps its default.
    if (g_nUiType == UiType::Custom && !in.cameraRecording && !in.windowRecording) {
        wchar_t name[256] = {};
        g_mngrVideoLib.GetName(g_pAppConfig->GetCameraConfig()->device, name);
        in.loginButtonAllowed = LoginButtonAllowed(name, CConfCamera::IsZedCamera(), g_bCustomFlag != 0);
    }
    const ToolButtonStates states = ToolButtonStatesFor(in);
    for (int i = 0; i < kToolButtonCount; ++i) {
        EnableButton(i, states.button[i].enabled);
        ShowButton(i, states.button[i].shown);
    }
    m_window.SetResizable(states.resizable ? TRUE : FALSE);
}

void CToolButtons::UpdateLoginImage()
{
    UpdateImage(kToolLogin);
    if (CDlgUserList* list = m_window.m_userListPlace.GetUserList())
        list->SetConferenceState(g_nLoginState == LoginState::InConference ? 1 : 0);
}

void CToolButtons::UpdateCaptureImages()
{
    UpdateImage(kToolCapture);
    UpdateImage(kToolSaveCapture);
}

void CToolButtons::UpdatePauseImage()
{
    UpdateImage(kToolPause);
}

void CToolButtons::UpdateCameraRecordImage()
{
    UpdateImage(kToolCameraRecord);
}

void CToolButtons::UpdateWindowRecordImage()
{
    UpdateImage(kToolWindowRecord);
}

void CToolButtons::ToggleToolBar()
{
    // The flag changes first, because UpdateImage reads it through Input to choose the menu
    // button's picture. Buttons on the bar vanish with it as its children.
    m_toolBarShown = !m_toolBarShown;
    if (m_toolBar)
        m_toolBar->ShowWindow(m_toolBarShown ? SW_SHOW : SW_HIDE);
    UpdateImage(kToolMenu);
}

// ------------------------------------------------------------ placement

void CToolButtons::PlaceCaptionButtons()
{
    if (m_window.m_hWnd == nullptr)
        return;
    CBtnSkin* login = GetButton(kToolLogin);
    CBtnSkin* list = GetButton(kToolUserList);
    // The name is qualified because the member function of the same name hides the one in
    // conflayout. A missing button counts as 0 wide; in a client area 800 wide, a login button of
    // 88 goes to 712 in UI type 2.
    const CaptionPlacement place = conflayout::PlaceCaptionButtons(
        m_window.LayoutState(), login != nullptr ? login->GetWidth() : 0, list != nullptr ? list->GetWidth() : 0,
        list != nullptr ? list->GetHeight() : 0);
    // What follows the right edge paints itself anew where it goes: the bits
    // the system would carry over from the old place are what the window's
    // surface held there, which may never have been painted (the window
    // shrank while hidden, and the window manager maximized it again before
    // its children had painted), and would count as painted.
    const UINT move = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
    // Relies on the three caption buttons having successive indices from kToolMinimize on.
    for (int i = 0; i < 3; ++i)
        if (CBtnSkin* button = GetButton(kToolMinimize + i))
            button->SetWindowPos(nullptr, place.captionX[i], place.captionY, 0, 0, move);
    CDlgUserList* userList = m_window.m_userListPlace.GetUserList();
    if (place.userListPlaced && userList != nullptr && userList->m_hWnd != nullptr)
        userList->SetWindowPos(nullptr, place.userList.left, place.userList.top,
                               place.userList.right - place.userList.left,
                               place.userList.bottom - place.userList.top,
                               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    if (place.deviceButtonPlaced)
        if (CBtnSkin* device = GetButton(kToolDeviceCheck))
            device->SetWindowPos(nullptr, place.deviceX, place.deviceY, 0, 0, move);
    if (login != nullptr)
        login->SetWindowPos(nullptr, place.loginX, 0, 0, 0, move);
    if (place.listButtonPlaced && list != nullptr)
        list->SetWindowPos(nullptr, place.listX, place.listY, 0, 0, move);
    if (m_zoomSlider != nullptr)
        ::InvalidateRect(m_zoomSlider, nullptr, TRUE);
}

void CToolButtons::PlaceToolButtons()
{
    // A negative x or shown value means the button keeps its place or visibility, for example x[5]
    // in UI type 2 at login state 0.
    const ToolPlacement place =
        conflayout::PlaceToolButtons(static_cast<int>(g_nUiType), static_cast<int>(g_nLoginState));
    for (int i = 0; i < kToolButtonCount; ++i) {
        CBtnSkin* button = GetButton(i);
        if (button == nullptr)
            continue;
        // A moved button paints itself anew: the bits the system would carry
        // over are whatever the tool bar showed there, and the buttons move
        // onto each other's places one after the other (the draw button's
        // picture went on to the camera recording's place).
        if (place.x[i] >= 0)
            button->SetWindowPos(nullptr, place.x[i], 0, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        if (place.shown[i] >= 0)
            button->ShowWindow(place.shown[i] ? SW_SHOW : SW_HIDE);
    }
    // Covers two places of UI type 0's recording time, 470 to 540 and 560 to 630, so that it is
    // painted anew whichever of them held it.
    const RECT status = {470, 11, 630, 31};
    ::InvalidateRect(m_window.m_hWnd, &status, TRUE);
}

void CToolButtons::SizeToolBar(int width)
{
    if (m_toolBar && m_toolBar->m_hWnd != nullptr)
        m_toolBar->SetWindowPos(nullptr, 0, m_toolBarTop, width, m_toolBarHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ------------------------------------------------------------ zoom slider

void CToolButtons::SetZoomSlider(HWND slider)
{
    m_zoomSlider = slider;
    m_zoomPos = slider != nullptr ? static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0)) : 0;
}

// TBM_SETPOS sends no scroll notification. m_zoomPos stays unchanged here, so the repaint that
// follows lets OnZoomSliderMoved see the difference and post the zoom.
void CToolButtons::SetZoomPos(int position)
{
    if (m_zoomSlider != nullptr)
        ::SendMessageW(m_zoomSlider, TBM_SETPOS, TRUE, position);
}

// The range is set without redrawing because setting the position right after redraws the slider
// once for both. Its upper end is g_nZoomMax + 10.
void CToolButtons::ResetZoomRange()
{
    if (m_zoomSlider == nullptr)
        return;
    ::SendMessageW(m_zoomSlider, TBM_SETRANGE, FALSE, MAKELPARAM(g_nZoomMin, g_nZoomMax + 10));
    ::SendMessageW(m_zoomSlider, TBM_SETPOS, TRUE, g_nZoomMin);
}

bool CToolButtons::OnSliderNotify(LPARAM lParam)
{
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || m_zoomSlider == nullptr || header->hwndFrom != m_zoomSlider)
        return false;
    // Movement is noticed from painting: a moved slider is redrawn, and each painting starts with
    // a CDDS_PREPAINT stage, where the position is read again.
    if (header->code == NM_CUSTOMDRAW && reinterpret_cast<const NMCUSTOMDRAW*>(header)->dwDrawStage == CDDS_PREPAINT)
        OnZoomSliderMoved();
    return true;
}

void CToolButtons::OnZoomSliderMoved()
{
    const int position = m_zoomSlider != nullptr ? static_cast<int>(::SendMessageW(m_zoomSlider, TBM_GETPOS, 0, 0)) : 0;
    if (position < g_nZoomMin) {
        m_zoomPos = g_nZoomMin;
        return;
    }
    // Repaints without movement end here; otherwise each painting would post a zoom message.
    if (position == m_zoomPos)
        return;
    m_zoomPos = position;
    CDlgVideoFrame* own = m_window.m_videoFrame[0].Get();
    // Posted rather than sent, so the slider's painting does not wait for the frame to handle the
    // zoom.
    if (own != nullptr && own->m_hWnd != nullptr)
        own->PostMessage(WM_SET_ZOOM, static_cast<WPARAM>(position), 0);
}
