/*
 * Shows a picture file in a modal viewer that can fit, zoom, turn, drag, save or fax it. The outer
 * dialog reads the file for its size, lays out the buttons and passes commands and wheel turns on
 * to a child pane. The pane owns the mvImage engine, which loads the same path and does the
 * drawing and scrolling. Saving and faxing go back to the file by its path, so it has to exist for
 * as long as the viewer is open; the viewer deletes it when its window is destroyed.
 */
#include "view/DlgSnapshot.h"

#include <windowsx.h>
#include <gdiplus.h>

#include <memory>

#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "imageview/mvImage.h"
#include "resources/resource.h"

namespace {

const UINT_PTR kFitTimer = 1;
const int kButtonWidth = 90;
const int kButtonHeight = 30;
// The buttons start 35 pixels above the bottom edge and are 30 high, so this strip leaves 5 pixels
// above and below them.
const int kButtonBand = 40;
// Send Fax at the left and the four buttons from 408 pixels before the
// right edge, with a gap between them; a pane of some height above.
const int kMinPictureWidth = 5 + kButtonWidth + 10 + 408;
const int kMinPictureHeight = 120;

// While this is null, Save opens the system's own dialog.
SnapshotSaveChooser g_saveChooser = nullptr;
// While this is null, the fax button only writes a log line.
SnapshotFaxFunction g_fax = nullptr;

HCURSOR ProgramCursor(UINT id)
{
    // Falls back to the system arrow, so a missing resource does not leave the pointer without a
    // shape.
    HCURSOR cursor = LoadCursorW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(id));
    return cursor != nullptr ? cursor : LoadCursorW(nullptr, IDC_ARROW);
}

}  // namespace

// Returns the chooser that was set before, so that a caller can put it back; null restores the
// system dialog.
SnapshotSaveChooser SetSnapshotSaveChooser(SnapshotSaveChooser chooser)
{
    SnapshotSaveChooser previous = g_saveChooser;
    g_saveChooser = chooser;
    return previous;
}

SnapshotFaxFunction SetSnapshotFaxFunction(SnapshotFaxFunction fax)
{
    SnapshotFaxFunction previous = g_fax;
    g_fax = fax;
    return previous;
}

// Returns only after the viewer has closed. By then the file at the path has been deleted, so the
// caller must pass a file it can give up.
void OpenSnapshotViewer(CWnd* parent, const wchar_t* path)
{
    CDlgSnpahot viewer(path, parent);
    viewer.DoModal();
}

// The pane.

CDlgSnapshotSub::CDlgSnapshotSub(const wchar_t* path, CWnd* parent)
    : CDialogEx(IDD_SNAPSHOT_PANE, parent), m_path(path), m_engine(nullptr), m_dragging(0), m_last{0, 0}
{
}

// WM_DESTROY has normally freed the engine and cleared the pointer, and deleting null does
// nothing.
CDlgSnapshotSub::~CDlgSnapshotSub()
{
    delete m_engine;
}

BOOL CDlgSnapshotSub::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The engine is bound to a window handle, so it cannot be made in the constructor.
    if (m_engine == nullptr && IsWindow())
        m_engine = new mvImage(m_hWnd);
    if (m_engine != nullptr)
        m_engine->Load(m_path);
    // The viewer gives the pane its final size only after this method returns. The fit therefore
    // waits for a timer, which the first tick stops.
    SetTimer(kFitTimer, 100);
    return TRUE;
}

bool CDlgSnapshotSub::IsReady() const
{
    return m_engine != nullptr && m_engine->IsReady();
}

void CDlgSnapshotSub::Fit()
{
    ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
    if (IsReady())
        m_engine->FitToWindow();
}

void CDlgSnapshotSub::Zoom(bool in)
{
    if (!IsReady())
        return;
    if (in)
        m_engine->ZoomIn();
    else
        m_engine->ZoomOut();
}

// 1 turns right, any other value left.
void CDlgSnapshotSub::Rotate(int right)
{
    if (!IsReady())
        return;
    if (right == 1)
        m_engine->RotateRight();
    else
        m_engine->RotateLeft();
}

// The name is asked for first and the engine checked afterwards. A cancelled dialog or a picture
// that did not load ends it silently; a failed write is logged.
void CDlgSnapshotSub::Save()
{
    wchar_t file[1000] = L"noname.bmp";
    OPENFILENAMEW request = {};
    request.lStructSize = sizeof(request);
    // Owned by the viewer: it shows in front of it, and the viewer waits.
    request.hwndOwner = ::GetParent(m_hWnd);
    request.lpstrFilter = L"bmp Files (*.bmp)\0*.bmp\0\0";
    request.lpstrFile = file;
    request.nMaxFile = 1000;
    request.lpstrDefExt = L"*.bmp";
    // A save dialog: the file may be new, and an existing one is replaced
    // only when the user agrees.
    request.Flags = OFN_HIDEREADONLY | OFN_NODEREFERENCELINKS | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    BOOL chosen = g_saveChooser != nullptr ? g_saveChooser(&request) : GetSaveFileNameW(&request);
    if (!chosen || !IsReady())
        return;
    file[999] = L'\0';
    if (!SavePicture(file))
        LogWriteln(0, L"CDlgSnapshotSub::Save : the picture could not be saved to %s", file);
}

// Reads m_engine without a check, so the caller must have seen IsReady return true. False means
// that the file could not be read, no BMP encoder was found or the write failed.
bool CDlgSnapshotSub::SavePicture(const wchar_t* file) const
{
    // The picture itself, not the view: the pane is as wide as the viewer's
    // row of buttons and shows white beside a narrower picture, and a zoom
    // would change what the file holds.
    std::unique_ptr<Gdiplus::Bitmap> picture(Gdiplus::Bitmap::FromFile(m_path, FALSE));
    CLSID bmp = {};
    if (picture == nullptr || picture->GetLastStatus() != Gdiplus::Ok || mvImage::FindEncoder(L"image/bmp", &bmp) < 0)
        return false;
    // The file on disk is never turned, so the view's rotation is applied to this fresh copy.
    // Angles other than 0, 90 and 180 are treated as 270.
    const float turn = m_engine->view.rotation;
    if (turn != 0.0f)
        picture->RotateFlip(turn == 90.0f    ? Gdiplus::Rotate90FlipNone
                            : turn == 180.0f ? Gdiplus::Rotate180FlipNone
                                             : Gdiplus::Rotate270FlipNone);
    return picture->Save(file, &bmp, nullptr) == Gdiplus::Ok;
}

// Goes by the window's style bits. A visible bar means that the picture is larger than the pane in
// that direction, which is what makes dragging possible.
bool CDlgSnapshotSub::HasScrollBars(bool* horizontal, bool* vertical) const
{
    DWORD style = GetStyle();
    *horizontal = (style & WS_HSCROLL) != 0;
    *vertical = (style & WS_VSCROLL) != 0;
    return *horizontal || *vertical;
}

// Without scroll bars there is nothing to drag, so the arrow is shown. Otherwise the cursor tells
// whether the picture can be dragged or is being dragged, and a drag moves the scroll positions.
void CDlgSnapshotSub::OnMouseMove(POINT point)
{
    bool horizontal = false, vertical = false;
    if (!HasScrollBars(&horizontal, &vertical)) {
        ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    if (!m_dragging) {
        ::SetCursor(ProgramCursor(IDC_CURSOR_DRAGGABLE));
        return;
    }
    ::SetCursor(ProgramCursor(IDC_CURSOR_DRAGGING));
    // The picture follows the pointer, so the scroll position moves the opposite way: from x 100
    // to 90, dx is -10 and a position of 40 becomes 50.
    const int dx = point.x - m_last.x;
    const int dy = point.y - m_last.y;
    if (horizontal) {
        int position = ::GetScrollPos(m_hWnd, SB_HORZ);
        if (position >= 0) {
            ::SetScrollPos(m_hWnd, SB_HORZ, position - dx, TRUE);
            if (IsReady())
                m_engine->OnHScroll(SB_THUMBTRACK, unsigned(position - dx), nullptr);
        }
    }
    if (vertical) {
        int position = ::GetScrollPos(m_hWnd, SB_VERT);
        if (position >= 0) {
            ::SetScrollPos(m_hWnd, SB_VERT, position - dy, TRUE);
            if (IsReady())
                m_engine->OnVScroll(SB_THUMBTRACK, unsigned(position - dy), nullptr);
        }
    }
    // Each move scrolls by the step since the last one, not by the distance from where the button
    // went down.
    m_last = point;
}

bool CDlgSnapshotSub::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == kFitTimer) {
            KillTimer(kFitTimer);
            if (IsReady())
                m_engine->FitToWindow();
        }
        break;
    case WM_PAINT:
        // Makes the engine if there is none yet; this branch loads no picture. In both cases the
        // area is validated below, because without BeginPaint Windows would keep sending WM_PAINT.
        if (m_engine == nullptr && IsWindow()) {
            m_engine = new mvImage(m_hWnd);
        } else if (IsReady()) {
            m_engine->Redraw();
        }
        ::ValidateRect(m_hWnd, nullptr);
        result = 0;
        return true;
    case WM_SIZE:
        result = Default(message, wParam, lParam);
        if (m_engine != nullptr && IsWindow() && IsReady())
            m_engine->OnSize(unsigned(wParam), LOWORD(lParam), HIWORD(lParam));
        return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (IsReady()) {
            if (message == WM_HSCROLL)
                m_engine->OnHScroll(LOWORD(wParam), HIWORD(wParam), nullptr);
            else
                m_engine->OnVScroll(LOWORD(wParam), HIWORD(wParam), nullptr);
        }
        break;
    case WM_LBUTTONDOWN: {
        bool horizontal = false, vertical = false;
        if (HasScrollBars(&horizontal, &vertical)) {
            // The capture keeps the moves and the button's release coming to the pane when the
            // pointer leaves it.
            m_dragging = 1;
            ::SetCapture(m_hWnd);
            ::SetCursor(ProgramCursor(IDC_CURSOR_DRAGGING));
            // The signed macros matter: with the mouse captured, coordinates left of or above the
            // pane are negative.
            m_last = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        } else {
            ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        }
        break;
    }
    case WM_LBUTTONUP: {
        m_dragging = 0;
        ::ReleaseCapture();
        bool horizontal = false, vertical = false;
        ::SetCursor(HasScrollBars(&horizontal, &vertical) ? ProgramCursor(IDC_CURSOR_DRAGGABLE)
                                                          : LoadCursorW(nullptr, IDC_ARROW));
        break;
    }
    case WM_MOUSEMOVE:
        OnMouseMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        // The engine works on this window's handle, so it goes with the window. The null pointer
        // makes IsReady false for later messages.
        delete m_engine;
        m_engine = nullptr;
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}

// The dialog.

CDlgSnpahot::CDlgSnpahot(const wchar_t* path, CWnd* parent)
    : CDialogEx(IDD_SNAPSHOT, parent), m_path(path), m_bitmap(nullptr), m_rotate(0), m_pane(nullptr)
{
}

CDlgSnpahot::~CDlgSnpahot()
{
    delete m_pane;
    delete m_bitmap;
}

BOOL CDlgSnpahot::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    m_bitmap = new Gdiplus::Bitmap(m_path.GetString(), FALSE);
    if (m_bitmap == nullptr) {
        ShowMessageBox(nullptr, LoadResString(IDS_CAPTURE_FAILED), g_strAppTitle,
                       MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // A file GDI+ cannot read gives a picture of size 0 x 0.
    const int width = int(m_bitmap->GetWidth());
    const int height = int(m_bitmap->GetHeight());
    m_pane = new CDlgSnapshotSub(m_path, nullptr);
    m_pane->Create(IDD_SNAPSHOT_PANE, this);
    m_pane->MoveWindow(0, 0, width, height);
    m_pane->ShowWindow(SW_SHOW);
    // A small picture (a meeting's camera is 160 pixels wide) still opens
    // the viewer wide enough for the row of buttons below it.
    RECT frame = {0, 0, width > kMinPictureWidth ? width : kMinPictureWidth,
                  height > kMinPictureHeight ? height : kMinPictureHeight};
    // Turns the wanted client size into a window size; the button band is added below. A 160 x 120
    // picture gives a client area of 513 x 160, with a pane of 513 x 120 above the buttons.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + kButtonBand,
                 SWP_NOZORDER | SWP_NOREDRAW);
    CenterWindow(::GetDesktopWindow());
    ShowWindow(SW_SHOW);
    return TRUE;
}

// Also runs while the dialog is being set up, when the pane may not exist yet.
void CDlgSnpahot::OnSize(int width, int height)
{
    if (m_pane != nullptr && m_pane->IsWindow())
        m_pane->MoveWindow(0, 0, width, height - kButtonBand);
    // Four buttons keep their distance from the right edge, 102 pixels apart with gaps of 12; the
    // fax button stays at the left. At the least width of 513, it ends at 95 and the next begins
    // at 105.
    const int y = height - 35;
    const struct {
        int id;
        int x;
    } buttons[] = {
        {IDC_SNAPSHOT_FIT, width - 408}, {IDC_SNAPSHOT_ROTATE, width - 306}, {IDC_SNAPSHOT_SAVE, width - 204},
        {IDCANCEL, width - 102},         {IDC_SNAPSHOT_FAX, 5},
    };
    for (const auto& button : buttons) {
        HWND control = GetDlgItem(button.id);
        if (control != nullptr)
            ::MoveWindow(control, button.x, y, kButtonWidth, kButtonHeight, TRUE);
    }
    RECT band = {0, height - kButtonBand, width, height};
    ::InvalidateRect(m_hWnd, &band, TRUE);
}

void CDlgSnpahot::OnCommand(UINT id)
{
    switch (id) {
    case IDCANCEL:
        EndDialog(IDCANCEL);
        break;
    case IDC_SNAPSHOT_SAVE:
        if (m_pane != nullptr)
            m_pane->Save();
        break;
    case IDC_SNAPSHOT_FAX:
        if (g_fax != nullptr)
            g_fax(m_path, this);
        else
            LogWriteln(0, L"CDlgSnpahot : no fax dialog for %s", m_path.GetString());
        break;
    case IDC_SNAPSHOT_ROTATE:
        m_rotate = !m_rotate;
        if (m_pane != nullptr)
            m_pane->Rotate(m_rotate);
        break;
    case IDC_SNAPSHOT_FIT:
        if (m_pane != nullptr)
            m_pane->Fit();
        break;
    }
}

bool CDlgSnpahot::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        result = 0;
        return true;
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        // A GDI+ bitmap made from a file keeps that file locked while it lives, so it is deleted
        // before the file. The pane's window is destroyed before its object, so that its own
        // WM_DESTROY can still free the engine.
        delete m_bitmap;
        m_bitmap = nullptr;
        if (m_pane != nullptr) {
            m_pane->DestroyWindow();
            delete m_pane;
            m_pane = nullptr;
        }
        ::DeleteFileW(m_path);
        return true;
    case WM_COMMAND:
        // Takes button clicks as well as menu and accelerator commands, whose lParam is 0. IDOK is
        // left to the base class and does not reach OnCommand.
        if (LOWORD(wParam) != IDOK && (HIWORD(wParam) == BN_CLICKED || lParam == 0)) {
            OnCommand(LOWORD(wParam));
            result = 0;
            return true;
        }
        break;
    case WM_MOUSEWHEEL:
        // Turning the wheel away from the user gives a positive delta and zooms in.
        if (m_pane != nullptr)
            m_pane->Zoom(GET_WHEEL_DELTA_WPARAM(wParam) >= 0);
        break;
    // The dialog draws nothing itself; the pane and the buttons are windows that paint themselves.
    case WM_PAINT:
        ::ValidateRect(m_hWnd, nullptr);
        result = 0;
        return true;
    }
    return CDialogEx::OnMessage(message, wParam, lParam, result);
}
