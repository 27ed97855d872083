/*
 * Shows the logged-in users, lets the user search by name and call one of them, and marks those
 * who are in a room. OnCreate makes the skin and the buttons, OnInitDialog the search box, the
 * list and its images, and OnSize places them by the result of LayoutFor. A row keeps the name in
 * column 0, the user id in column 1 of zero width, and the mark as its image index. The user data
 * comes from g_mngrLoggedInUserList, while inviting and ending a conference are left to the owner.
 */
#include "conference/DlgUserList.h"

#include <windowsx.h>

#include <algorithm>

#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"
#include "resources/resource.h"

namespace {

const int kMarkSize = 13;
const int kMinWidth = 150;
const int kMinHeight = 600;
// The size counts the terminator, so at most 49 characters of an id or a name are read back from
// the list.
const int kIdChars = 50;

// Image string and presence in UI types 0, 1, 2 of each button.
struct ButtonSpec {
    unsigned image;
    bool inType[3];
};
// Row i describes m_buttons[i], so the rows must keep the order of the button indexes. The exit
// button exists in type 1 alone.
const ButtonSpec kButtons[CDlgUserList::ButtonCount] = {
    {IDS_BUTTON_MIN, {true, false, false}},
    {IDS_BUTTON_MAX, {true, false, false}},
    {IDS_BUTTON_QUIT, {true, false, false}},
    {IDS_BUTTON_SEARCH, {true, true, true}},
    {IDS_BUTTON_CALL, {true, true, true}},
    {IDS_BUTTON_EXIT_CONFERENCE, {false, true, false}},
};

// The UI type the list is laid out for: the standard one for a type unknown.
UiType ListUiType()
{
    // The result is used as an index into inType, which has three entries, so an unlisted value
    // must not get through.
    switch (g_nUiType) {
    case UiType::Standard:
    case UiType::SecondSkin:
    case UiType::Custom:
        return g_nUiType;
    }
    return UiType::Standard;
}

CStringW SkinPath(unsigned stringId)
{
    return GetModuleFolderText() + g_strSkinFolder + LoadResString(stringId);
}

}  // namespace

BOOL CEditSearch::Create(CWnd* parent, UINT id)
{
    // Created without a size; OnSize gives the box its place.
    const RECT rect = {0, 0, 0, 0};
    return CreateEx(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, rect,
                    parent->m_hWnd, id);
}

bool CEditSearch::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // A held key repeats WM_KEYDOWN but sends a single WM_KEYUP, so one press of Enter makes one
    // search. The message still goes on to the edit control.
    if (message == WM_KEYUP && wParam == VK_RETURN) {
        CDlgUserList* list = dynamic_cast<CDlgUserList*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
        if (list != nullptr)
            list->Search();
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}

CDlgUserList::CDlgUserList(CWnd* parent, CUserListOwner& owner)
    : CDlgSkin(IDD_DLGUSERLIST, parent),
      m_owner(owner),
      m_place{0, 0, 0, 0},
      m_placeUntil(0),
      m_userMoving(false),
      m_buttons(),
      m_list(nullptr),
      m_images(nullptr),
      m_inConference(0)
{
}

CDlgUserList::~CDlgUserList()
{
    // The window is destroyed while the object is still a CDlgUserList, so WM_DESTROY reaches
    // OnDestroy. The loop below then finds null pointers, or frees buttons that had no window to
    // go with.
    if (m_hWnd != nullptr)
        DestroyWindow();
    for (CBtnSkin*& button : m_buttons) {
        delete button;
        button = nullptr;
    }
}

BOOL CDlgUserList::CreateList(CWnd* conferenceWindow, bool child)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    if (!Create(IDD_DLGUSERLIST, conferenceWindow))
        return FALSE;
    // The style has to change before SetParent, which does not switch between WS_POPUP and
    // WS_CHILD itself.
    if (child) {
        // A child window of the conference window, without the task-bar button.
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (GetStyle() & ~WS_POPUP) | WS_CHILD);
        // OnInitDialog added this style while Create was running, so it is taken away again here.
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        ::SetParent(m_hWnd, conferenceWindow->m_hWnd);
        ::SetWindowLongPtrW(m_hWnd, GWLP_ID, IDD_DLGUSERLIST);
    }
    return TRUE;
}

namespace {

// Posted when a move that was not the user's is to be undone.
const UINT WM_PLACE_AGAIN = WM_APP + 41;
// How long after PlaceAt a window manager's own placing of the new window is undone.
const DWORD kPlaceKeptMs = 3000;

}  // namespace

void CDlgUserList::PlaceAt(const RECT& rect, bool show)
{
    // The place and its deadline are set before SetWindowPos, because that call sends
    // WM_WINDOWPOSCHANGED at once and the handler compares the new position with m_place.
    m_place = rect;
    m_placeUntil = GetTickCount() + kPlaceKeptMs;
    // Zero means that no place is being kept, so a deadline that wraps to exactly 0 is moved on by
    // one millisecond.
    if (m_placeUntil == 0)
        m_placeUntil = 1;
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0));
}

// Works from the given numbers alone and touches no window. The results are client coordinates,
// and OnSize applies them.
CDlgUserList::Placement CDlgUserList::LayoutFor(int uiType, int cx, int cy, int searchWidth, int callWidth)
{
    Placement p = {};
    if (uiType == 1) {
        p.call = {1, 0};
        p.exitConference = {1, 0};
        p.list = {1, 84, cx - 1, cy};
        p.search = {1, 55};
        p.searchBox = {32, 56, 32 + 91, 56 + 25};
        // Zero tells OnSize to leave the name column at the width it has.
        p.nameWidth = 0;
        return p;
    }
    // Centres the call button: in a width of 234 a button of 80 starts at (234 - 80) / 2 = 77. A
    // button wider than the window starts at 0.
    int x = (cx - callWidth) / 2;
    if (x < 0)
        x = 0;
    p.call = {x, uiType == 2 ? cy - 28 : cy - 34};
    p.exitConference = p.call;
    p.list = {1, 66, cx - 1, cy - 36};
    // The list runs from 1 to cx - 1, so the name column fills its width of cx - 2.
    p.nameWidth = cx - 2;
    // With cx 234 and a search button of 60, the button starts at 234 - 60 - 13 = 161 and the box
    // ends at the smaller of 192 and 159. The outer limit of 2 keeps the box from getting a
    // negative width.
    if (uiType == 2) {
        p.search = {cx - searchWidth - 13, 42};
        // Ends before a search button wider than the box leaves room for,
        // which it would cover with its label.
        p.searchBox = {2, 35, std::max(2, std::min(2 + cx - 44, static_cast<int>(p.search.x) - 2)), 35 + 27};
    } else {
        p.search = {cx - searchWidth - 2, 33};
        p.searchBox = {2, 35, 2 + cx - 94, 35 + 27};
    }
    return p;
}

void CDlgUserList::ApplySizingLimits(UINT edge, RECT& rect)
{
    // These flags choose the side that gives way when the window is too small. The opposite side
    // stays put, so the window does not slide along with the mouse.
    const bool rightMoves = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOM ||
                            edge == WMSZ_BOTTOMRIGHT;
    const bool bottomMoves = edge == WMSZ_RIGHT || edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT ||
                             edge == WMSZ_BOTTOMRIGHT;
    // With the right edge at 500, a left edge dragged to 400 is put back to 350. With the left
    // edge at 400, a right edge dragged to 500 is put to 550.
    if (rect.right - rect.left < kMinWidth) {
        if (rightMoves)
            rect.right = rect.left + kMinWidth;
        else
            rect.left = rect.right - kMinWidth;
    }
    // The height works the same way: a bottom edge dragged to 700 under a top edge at 200 goes to
    // 800.
    if (rect.bottom - rect.top < kMinHeight) {
        if (bottomMoves)
            rect.bottom = rect.top + kMinHeight;
        else
            rect.top = rect.bottom - kMinHeight;
    }
}

bool CDlgUserList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        // A result of -1 is returned at once and makes the creation fail. Otherwise the base class
        // handles WM_CREATE as well.
        result = OnCreate();
        if (result == -1)
            return true;
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_SIZING:
        ApplySizingLimits(UINT(wParam), *reinterpret_cast<RECT*>(lParam));
        break;
    case WM_ENTERSIZEMOVE:
        m_userMoving = true;
        break;
    case WM_EXITSIZEMOVE:
        m_userMoving = false;
        // Only a list in its own top-level window reports its place; as a child it belongs to the
        // conference window's layout.
        if ((GetStyle() & WS_CHILD) == 0) {
            RECT rect = {};
            ::GetWindowRect(m_hWnd, &rect);
            // The user has now chosen a place, so the one given to PlaceAt is no longer restored.
            m_placeUntil = 0;
            m_owner.OnUserListMoved(rect);
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // The signed difference stays right when the tick count wraps: at tick 0xFFFFFF00 the
        // deadline is 0x00000AB8, and the difference is still -3000. Moves by the user and mere
        // size changes are left alone.
        if (!m_userMoving && m_placeUntil != 0 && static_cast<LONG>(GetTickCount() - m_placeUntil) < 0 &&
            (pos->flags & SWP_NOMOVE) == 0 && (pos->x != m_place.left || pos->y != m_place.top))
            PostMessage(WM_PLACE_AGAIN);
        break;
    }
    // The message is posted so that the move is over before it is undone. Calling SetWindowPos
    // from within WM_WINDOWPOSCHANGED would nest a second one in the first.
    case WM_PLACE_AGAIN:
        SetWindowPos(nullptr, m_place.left, m_place.top, m_place.right - m_place.left, m_place.bottom - m_place.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        result = 0;
        return true;
    case WM_LBUTTONDOWN:
        if (ListUiType() == UiType::Standard) {
            // A press on a border resizes; anywhere else it moves the window,
            // which has no caption to drag.
            if (CDlgSkin::OnMessage(message, wParam, lParam, result))
                return true;
            // The GET_X and GET_Y macros keep the sign, and the non-client message expects screen
            // coordinates, hence the conversion.
            POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ::ClientToScreen(m_hWnd, &at);
            ::PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
            result = 0;
            return true;
        }
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= FirstButtonId &&
            LOWORD(wParam) < FirstButtonId + ButtonCount) {
            // Button ids are FirstButtonId plus the index, as OnCreate assigned them.
            OnButton(LOWORD(wParam) - FirstButtonId);
            result = 0;
            return true;
        }
        break;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only a change of the selection counts: a new mark leaves the button as it is.
        if (header->hwndFrom == m_list && header->code == LVN_ITEMCHANGED &&
            (reinterpret_cast<const NMLISTVIEW*>(lParam)->uChanged & LVIF_STATE) != 0) {
            UpdateCallButton();
            result = 0;
            return true;
        }
        // A double click takes the same path as the call button but also works while that button
        // is disabled, so CallSelected makes its own checks.
        if (header->hwndFrom == m_list && header->code == NM_DBLCLK) {
            OnButton(Call);
            result = 0;
            return true;
        }
        break;
    }
    }
    return CDlgSkin::OnMessage(message, wParam, lParam, result);
}

int CDlgUserList::OnCreate()
{
    const UiType type = ListUiType();
    // Type 2 is made resizable here too, and OnInitDialog turns that off again at its end.
    if (type != UiType::SecondSkin)
        SetResizable(TRUE);
    // Judging by the coordinates, the pieces are the top, bottom, left and right edges, then the
    // corners top left, top right, bottom left and bottom right. The first set spans 234 by 223
    // pixels, the second 144 by 223.
    static const RECT kPieces[2][8] = {
        {{82, 0, 208, 74}, {82, 182, 208, 223}, {0, 74, 82, 182}, {208, 74, 234, 182}, {0, 0, 82, 74},
         {208, 0, 234, 74}, {0, 182, 82, 223}, {208, 182, 234, 223}},
        {{140, 0, 144, 120}, {140, 190, 144, 223}, {0, 120, 140, 190}, {140, 120, 144, 190}, {0, 0, 140, 120},
         {140, 0, 144, 120}, {0, 190, 140, 223}, {140, 190, 144, 223}},
    };
    const RECT* pieces = kPieces[type == UiType::SecondSkin ? 1 : 0];
    for (int i = 0; i < 8; ++i)
        m_bitmapMap.SetRect(i, pieces[i].left, pieces[i].top, pieces[i].right, pieces[i].bottom);
    SetBackgroundImage(SkinPath(IDS_SKIN_USERLIST), SkinFrame, 0);

    const POINT origin = {0, 0};
    for (int i = 0; i < ButtonCount; ++i) {
        // A button the type does not have stays null, which is why the other methods test the
        // pointer before using it.
        if (!kButtons[i].inType[static_cast<int>(type)])
            continue;
        m_buttons[i] = new CBtnSkin;
        DWORD style = WS_CHILD | WS_TABSTOP;
        // The exit button starts hidden; SetConferenceState shows it in place of the call button.
        if (i != ExitConference)
            style |= WS_VISIBLE;
        if (!m_buttons[i]->CreateFromFile(style, origin, SkinPath(kButtons[i].image), 4, TRUE, IDC_CURSOR_HAND, this,
                                          FirstButtonId + i)) {
            LogWriteln(0, L"CDlgUserList::OnCreate : the image of button %d could not be loaded", i);
            // One missing image makes the whole window fail. The buttons made so far remain in
            // m_buttons, and the destructor frees what is left there.
            return -1;
        }
    }
    return 0;
}

BOOL CDlgUserList::OnInitDialog()
{
    CDlgSkin::OnInitDialog();
    SetIcon(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME)), TRUE);
    ModifyStyleEx(0, WS_EX_APPWINDOW);

    m_search.Create(this, IDC_USERLIST_SEARCH);
    // Single selection lets GetSelectedRow speak of one row, and LVS_SHOWSELALWAYS keeps that row
    // visible while the search box has the focus.
    m_list = ::CreateWindowExW(0, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL |
                                   LVS_SHOWSELALWAYS,
                               0, 0, 0, 0, m_hWnd, reinterpret_cast<HMENU>(IDC_USERLIST_LIST),
                               ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);

    HDC screen = ::GetDC(nullptr);
    // Windows reports -1 colours for a screen with more than 8 bits per pixel.
    const bool manyColours = ::GetDeviceCaps(screen, NUMCOLORS) == -1;
    ::ReleaseDC(nullptr, screen);
    m_images = ImageList_Create(kMarkSize, kMarkSize, (manyColours ? ILC_COLOR32 : ILC_COLOR4) | ILC_MASK, 2, 0);
    // The image list keeps its own copy of the marks.
    CBitmap marks;
    marks.Attach(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_USERLIST_MARKS), IMAGE_BITMAP, 0, 0,
                              LR_CREATEDIBSECTION));
    // White becomes the transparent colour of the marks. If the bitmap cannot be loaded, the list
    // still works, without pictures.
    if (marks.m_hObject != nullptr)
        ImageList_AddMasked(m_images, marks, RGB(255, 255, 255));
    ::SendMessageW(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_images));

    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = const_cast<wchar_t*>(L"");
    column.cx = 200;
    ::SendMessageW(m_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // The second column has no width: it carries the user id that GetUserId reads, out of the
    // user's sight.
    column.cx = 0;
    ::SendMessageW(m_list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));

    Fill(nullptr);
    UpdateCallButton();
    SetWindowText(LoadResString(IDS_USERLIST_TITLE));
    if (ListUiType() == UiType::Custom)
        SetResizable(FALSE);

    // The layout is run by hand because a WM_SIZE that came before the search box and the list
    // existed could not place them.
    CRect client;
    GetClientRect(&client);
    OnSize(client.Width(), client.Height());
    return TRUE;
}

void CDlgUserList::OnDestroy()
{
    for (CBtnSkin*& button : m_buttons) {
        if (button != nullptr && button->m_hWnd != nullptr)
            button->DestroyWindow();
        delete button;
        // Clearing the pointer keeps the destructor from deleting the same button again.
        button = nullptr;
    }
    // The list view is still alive here, as a parent gets WM_DESTROY before its children. The
    // image list is detached because a list view without LVS_SHAREIMAGELISTS destroys its own, and
    // the call below would free it twice.
    if (m_list != nullptr) {
        ::SendMessageW(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        m_list = nullptr;
    }
    if (m_images != nullptr) {
        ImageList_Destroy(m_images);
        m_images = nullptr;
    }
}

void CDlgUserList::OnSize(int cx, int cy)
{
    // A minimised window reports a size of zero; the old layout is then kept.
    if (cx <= 0 || cy <= 0)
        return;
    const int searchWidth = m_buttons[SearchButton] ? m_buttons[SearchButton]->GetWidth() : 0;
    const int callWidth = m_buttons[Call] ? m_buttons[Call]->GetWidth() : 0;
    const Placement p = LayoutFor(static_cast<int>(ListUiType()), cx, cy, searchWidth, callWidth);
    const UINT keep = SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE;
    const int size = (int)(sizeof(kButtons) / sizeof(kButtons[0]));
    for (int i = 0; i < size; ++i) {
        CBtnSkin* button = m_buttons[i];
        if (button == nullptr || button->m_hWnd == nullptr)
            continue;
        POINT at = {0, 0};
        switch (i) {
        case Minimise: at = {cx - 50, 8}; break;
        case Maximise: at = {cx - 35, 8}; break;
        case Close: at = {cx - 20, 8}; break;
        case SearchButton: at = p.search; break;
        case Call: at = p.call; break;
        case ExitConference: at = p.exitConference; break;
        }
        button->SetWindowPos(nullptr, at.x, at.y, 0, 0, keep);
    }
    if (m_list != nullptr) {
        ::MoveWindow(m_list, p.list.left, p.list.top, p.list.right - p.list.left, p.list.bottom - p.list.top, TRUE);
        if (p.nameWidth > 0)
            ::SendMessageW(m_list, LVM_SETCOLUMNWIDTH, 0, p.nameWidth);
    }
    if (m_search.m_hWnd != nullptr)
        m_search.MoveWindow(p.searchBox.left, p.searchBox.top, p.searchBox.right - p.searchBox.left,
                            p.searchBox.bottom - p.searchBox.top);
}

void CDlgUserList::OnButton(int index)
{
    switch (index) {
    case Minimise:
        ShowWindow(SW_MINIMIZE);
        break;
    case Maximise:
        // The same button restores a window that is already maximised.
        ShowWindow(::IsZoomed(m_hWnd) ? SW_RESTORE : SW_MAXIMIZE);
        break;
    case Close:
        // The list has no end of its own: closing hides it until the
        // conference window shows it again.
        ShowWindow(SW_HIDE);
        break;
    case SearchButton:
        Search();
        break;
    case Call:
        // The list enters the conference state only when the owner reports a call; a refused or
        // failed one leaves the button usable.
        if (CallSelected() != 0)
            SetConferenceState(1);
        break;
    case ExitConference:
        m_owner.EndConference();
        SetConferenceState(0);
        break;
    }
}

void CDlgUserList::AppendRow(const wchar_t* name, const wchar_t* userId, int mark)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = GetCount();
    item.pszText = const_cast<wchar_t*>(name);
    item.iImage = mark;
    // The id goes into the row the control returns, not the one asked for. After a failed insert
    // there is no row to give it to.
    const int row = int(::SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0)
        return;
    LVITEMW id = {};
    id.iSubItem = 1;
    id.pszText = const_cast<wchar_t*>(userId);
    ::SendMessageW(m_list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&id));
}

void CDlgUserList::Fill(const wchar_t* filter)
{
    if (m_list == nullptr)
        return;
    ::SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < g_mngrLoggedInUserList.GetCount(); ++i) {
        const CLoggedInUserInfo* user = g_mngrLoggedInUserList.GetAt(i);
        // The user's own entry is left out, compared without regard to case.
        if (user == nullptr || ::lstrcmpiW(user->userId, g_strConfUserId) == 0)
            continue;
        // The filter matches any part of the name and respects case: "lab" finds "Collab" but not
        // "LAB2".
        if (filter != nullptr && wcsstr(user->name, filter) == nullptr)
            continue;
        AppendRow(user->name, user->userId, user->room != 0 ? 1 : 0);
    }
}

void CDlgUserList::Clear()
{
    if (m_list != nullptr)
        ::SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
}

void CDlgUserList::AddUser(const wchar_t* userId)
{
    // A user already listed is not added twice.
    if (m_list == nullptr || userId == nullptr || FindRow(userId) >= 0)
        return;
    // The name comes from the logged-in list, so the user must have been entered there before this
    // call.
    const CLoggedInUserInfo* user = g_mngrLoggedInUserList.FindById(userId);
    if (user == nullptr)
        return;
    AppendRow(user->name, user->userId, 0);
}

void CDlgUserList::RemoveUser(const wchar_t* userId)
{
    const int row = FindRow(userId);
    if (row >= 0)
        ::SendMessageW(m_list, LVM_DELETEITEM, row, 0);
}

void CDlgUserList::SetMark(int row, int mark)
{
    // FindRow gives -1 for an unknown user, so SetInRoom and SetOutOfRoom have no effect on one.
    if (row < 0)
        return;
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = mark;
    ::SendMessageW(m_list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void CDlgUserList::SetInRoom(const wchar_t* userId, int)
{
    SetMark(FindRow(userId), 1);
}

void CDlgUserList::SetOutOfRoom(const wchar_t* userId, int)
{
    SetMark(FindRow(userId), 0);
}

int CDlgUserList::GetCount() const
{
    // Without a list control the count is 0, so FindRow makes no pass through its loop.
    return m_list != nullptr ? int(::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

CStringW CDlgUserList::GetUserId(int row) const
{
    wchar_t text[kIdChars] = L"";
    LVITEMW item = {};
    item.iSubItem = 1;
    item.pszText = text;
    item.cchTextMax = kIdChars;
    // Without a list the buffer keeps its initial empty text, which becomes the result.
    if (m_list != nullptr)
        ::SendMessageW(m_list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return CStringW(text);
}

CStringW CDlgUserList::GetUserName(int row) const
{
    wchar_t text[kIdChars] = L"";
    LVITEMW item = {};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = kIdChars;
    if (m_list != nullptr)
        ::SendMessageW(m_list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return CStringW(text);
}

int CDlgUserList::GetMark(int row) const
{
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    // The -1 differs from both marks, so a row that cannot be read does not pass the test for 0 in
    // UpdateCallButton.
    if (m_list == nullptr || !::SendMessageW(m_list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return -1;
    return item.iImage;
}

int CDlgUserList::FindRow(const wchar_t* userId) const
{
    if (userId == nullptr)
        return -1;
    const int count = GetCount();
    for (int row = 0; row < count; ++row) {
        if (::lstrcmpiW(GetUserId(row), userId) == 0)
            return row;
    }
    return -1;
}

int CDlgUserList::GetSelectedRow() const
{
    // Starting from -1 makes the search begin at the first row; the answer is -1 when nothing is
    // selected.
    return m_list != nullptr ? int(::SendMessageW(m_list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)) : -1;
}

void CDlgUserList::SelectRow(int row)
{
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // An index of -1 addresses all rows, so a negative row clears the selection. The change comes
    // back as LVN_ITEMCHANGED and updates the call button.
    item.state = row >= 0 ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, row >= 0 ? WPARAM(row) : WPARAM(-1), reinterpret_cast<LPARAM>(&item));
}

void CDlgUserList::UpdateCallButton()
{
    CBtnSkin* call = m_buttons[Call];
    if (call == nullptr || call->m_hWnd == nullptr)
        return;
    const int row = GetSelectedRow();
    // Calling needs three things: no conference running, a selected row, and a mark of 0 on it.
    call->EnableWindow(m_inConference == 0 && row >= 0 && GetMark(row) == 0);
}

int CDlgUserList::CallSelected()
{
    const int row = GetSelectedRow();
    if (m_inConference != 0 || row < 0) {
        LogWriteln(0, L"CDlgUserList::CallSelected : no call (%s)",
                   m_inConference != 0 ? L"in a meeting" : L"no user selected");
        return 0;
    }
    // The mark may have changed to 1 after the row was selected, which does not update the button,
    // so it is checked again here.
    if (GetMark(row) == 1) {
        ShowMessageBox(m_hWnd, LoadResString(IDS_INVITE_IMPOSSIBLE), g_strAppTitle, MB_OK);
        return 0;
    }
    return m_owner.InviteUser(GetUserId(row));
}

void CDlgUserList::SetConferenceState(int inConference)
{
    // Set before the buttons are touched, since UpdateCallButton reads it.
    m_inConference = inConference;
    CBtnSkin* call = m_buttons[Call];
    CBtnSkin* exit = m_buttons[ExitConference];
    // Type 1 puts both buttons in the same place, so exactly one of them is shown at a time. The
    // other types have no exit button and just disable the call button.
    if (ListUiType() == UiType::SecondSkin) {
        if (inConference != 0) {
            if (call != nullptr)
                call->ShowWindow(SW_HIDE);
            if (exit != nullptr)
                exit->ShowWindow(SW_SHOW);
        } else {
            if (call != nullptr)
                call->ShowWindow(SW_SHOW);
            UpdateCallButton();
            if (exit != nullptr)
                exit->ShowWindow(SW_HIDE);
        }
        return;
    }
    if (inConference != 0) {
        if (call != nullptr)
            call->EnableWindow(FALSE);
    } else {
        UpdateCallButton();
    }
}

void CDlgUserList::Search()
{
    CStringW text;
    if (m_search.m_hWnd != nullptr)
        m_search.GetWindowText(text);
    text.Trim();
    // An empty or blank search text passes null, which lists everyone again.
    Fill(text.IsEmpty() ? nullptr : text.GetString());
}
