/*
 * Shows the library's messages. HookMessage calls whatever function the atomic hook holds, at
 * first DefaultMessageHook, which goes through ShowLibraryMessage to the class layer's message box
 * with LibraryName() as caption.
 */
#include "capture/vantcamx/LibraryMessage.h"

#include <atomic>
#include <string>

#include "classlib/com/Unknown.h"
#include "classlib/window/MessageBox.h"

namespace {

// Set on the caller's thread, read by any thread that shows a message.
std::atomic<MessageHook> g_hook{&DefaultMessageHook};

}  // namespace

const wchar_t* LibraryName()
{
    // Computed once, on first use; the static string keeps the returned pointer valid.
    static const std::wstring name = [] {
        wchar_t path[MAX_PATH];
        DWORD length = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
        // A path that fills the buffer may be cut, so it counts as empty.
        std::wstring file(path, length < MAX_PATH ? length : 0);
        // Without a separator, npos + 1 is 0 and the whole text stays.
        file = file.substr(file.find_last_of(L"\\/") + 1);
        return file.substr(0, file.find_last_of(L'.'));
    }();
    return name.c_str();
}

int ShowLibraryMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style)
{
    return ShowMessageBox(owner, text, caption != nullptr ? caption : LibraryName(), style);
}

int DefaultMessageHook(const wchar_t* text, const wchar_t*, UINT style)
{
    return ShowLibraryMessage(nullptr, text, nullptr, style);
}

void SetMessageHook(MessageHook hook)
{
    // Null restores the default, so the hook can be called unchecked.
    g_hook.store(hook != nullptr ? hook : &DefaultMessageHook);
}

int HookMessage(const wchar_t* text, UINT style)
{
    return g_hook.load()(text, L"", style);
}
