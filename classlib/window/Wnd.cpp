/*
 * Ties a CWnd object to a window handle and routes the window's messages to the object's virtual
 * functions. CreateEx brackets the system call with BeginCreate and EndCreate; in between, a
 * thread hook catches the new handle and Bind stores the object as a window property and puts
 * WindowProc in front of the window's former procedure. From then on WindowProc finds the object
 * through that property, until WM_NCDESTROY undoes the binding. The text, centring and style
 * functions below work on the bound handle.
 */
#include "classlib/window/Wnd.h"

#include "classlib/window/WinApp.h"

namespace {

const wchar_t kObjectProperty[] = L"ClassLib.CWnd";
const wchar_t kPlainClass[] = L"ClassLib.Window";

// The object waiting for the window its thread is about to create, and the
// hook that binds them; both belong to the creating thread.
thread_local CWnd* t_creating = nullptr;
thread_local HHOOK t_hook = nullptr;

bool RegisterPlainClass()
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // The class itself handles nothing; Bind replaces this procedure window by window, and it
    // becomes the m_superProc that Default calls.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kPlainClass;
    // Another module of the process may have registered it already.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

CWnd::~CWnd()
{
    // When this runs, the derived parts of the object are already gone, so the messages of this
    // destruction reach CWnd's own virtual functions, not the overrides. A class that must see
    // them has to destroy its window earlier.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    if (window == nullptr)
        return nullptr;
    return static_cast<CWnd*>(GetPropW(window, kObjectProperty));
}

void CWnd::BeginCreate()
{
    t_creating = this;
    if (t_hook == nullptr)
        t_hook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
}

void CWnd::EndCreate()
{
    // Cleared even though the hook normally did so: if creation failed before the hook ran, the
    // next window of this thread would otherwise be bound to this object.
    t_creating = nullptr;
    // Null when a handler created another window during this creation, since the inner EndCreate
    // has then removed the shared hook.
    if (t_hook != nullptr) {
        UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
}

LRESULT CALLBACK CWnd::CreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && t_creating != nullptr) {
        CWnd* object = t_creating;
        // Only the first window: a dialog's controls are created after it.
        t_creating = nullptr;
        // HCBT_CREATEWND comes before the window gets its first message, so binding here lets the
        // object see WM_NCCREATE and WM_CREATE.
        object->Bind(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CWnd::Bind(HWND window)
{
    m_hWnd = window;
    // The property must be in place before the procedure is exchanged, because WindowProc finds
    // the object only through it.
    SetPropW(window, kObjectProperty, this);
    m_superProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProc)));
}

LRESULT CALLBACK CWnd::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = FromHandlePermanent(window);
    if (object == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    // The order decides who answers: the object first, then the control the message is about, and
    // the former procedure only when both leave it.
    if (!object->OnMessage(message, wParam, lParam, result) && !ReflectToChild(message, wParam, lParam, result))
        result = object->Default(message, wParam, lParam);
    // Unbinding waits until the handlers have run, since they still need m_hWnd. PostNcDestroy
    // comes last and nothing touches the object after it, so an override may delete the object;
    // with m_hWnd already null, the destructor then does not destroy the window again.
    if (message == WM_NCDESTROY) {
        RemovePropW(window, kObjectProperty);
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(object->m_superProc));
        object->m_hWnd = nullptr;
        object->m_superProc = nullptr;
        object->PostNcDestroy();
    }
    return result;
}

bool CWnd::ReflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    HWND child = nullptr;
    switch (message) {
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu, hwndItem holds a menu handle, which must not be looked up as a window.
        if (item != nullptr && item->CtlType != ODT_MENU)
            child = item->hwndItem;
        break;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        child = reinterpret_cast<HWND>(lParam);
        break;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr)
            child = header->hwndFrom;
        break;
    }
    }
    // Messages not listed above leave child null, which finds no object and so returns false.
    CWnd* control = FromHandlePermanent(child);
    return control != nullptr && control->OnReflectedMessage(message, wParam, lParam, result);
}

bool CWnd::OnMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superProc == nullptr)
        return DefWindowProcW(m_hWnd, message, wParam, lParam);
    return CallWindowProcW(m_superProc, m_hWnd, message, wParam, lParam);
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                    const RECT& rect, HWND parent, UINT_PTR idOrMenu)
{
    // An object holds one window at a time; binding a second would lose the first handle.
    if (m_hWnd != nullptr)
        return FALSE;
    if (className == nullptr) {
        if (!RegisterPlainClass())
            return FALSE;
        className = kPlainClass;
    }
    BeginCreate();
    // The system wants a width and height, not edges: (10, 20, 110, 70) creates a window of 100 by
    // 50.
    HWND window = CreateWindowExW(exStyle, className, title, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(idOrMenu), CWinApp::GetInstanceHandle(), nullptr);
    EndCreate();
    // A window that failed during WM_CREATE was bound and is gone again.
    return window != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::GetWindowText(CStringW& text) const
{
    // The length leaves out the terminating null, while GetWindowTextW counts it: a text of 5
    // characters needs a count of 6.
    int length = ::GetWindowTextLengthW(m_hWnd);
    wchar_t* buffer = text.GetBuffer(length);
    ::GetWindowTextW(m_hWnd, buffer, length + 1);
    text.ReleaseBuffer();
}

void CWnd::GetDlgItemText(int id, CStringW& text) const
{
    HWND item = ::GetDlgItem(m_hWnd, id);
    int length = item != nullptr ? ::GetWindowTextLengthW(item) : 0;
    wchar_t* buffer = text.GetBuffer(length);
    // With no such control nothing else writes to the buffer, and ReleaseBuffer measures up to the
    // first null; this makes the result an empty text.
    buffer[0] = L'\0';
    if (item != nullptr)
        ::GetWindowTextW(item, buffer, length + 1);
    text.ReleaseBuffer();
}

BOOL CWnd::CenterWindow(HWND alternateOwner)
{
    RECT area;
    HWND owner = alternateOwner != nullptr ? alternateOwner : ::GetWindow(m_hWnd, GW_OWNER);
    // A hidden or minimized owner gives no useful position, so the work area of the screen is used
    // instead.
    if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &area);
    else if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        return FALSE;
    RECT own;
    ::GetWindowRect(m_hWnd, &own);
    int width = own.right - own.left, height = own.bottom - own.top;
    // In an area from 0 to 1000 a window 400 wide starts at 300; one 1200 wide starts at -100, as
    // nothing clamps it to the area.
    int x = area.left + ((area.right - area.left) - width) / 2;
    int y = area.top + ((area.bottom - area.top) - height) / 2;
    return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    DWORD style = GetExStyle();
    // Removal comes first, so a bit named in both masks ends up set: style 5, remove 1, add 8
    // gives 12.
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    // Flags such as SWP_FRAMECHANGED make the window take up the new style; the fixed flags keep
    // its size, place and activation unchanged.
    if (swpFlags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}
