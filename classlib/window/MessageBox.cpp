#include "classlib/window/MessageBox.h"

#include <atomic>

namespace {

// Read by any thread that shows a box; written by tests before and after.
std::atomic<MessageBoxHandler> g_handler{nullptr};

}  // namespace

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (MessageBoxHandler handler = g_handler.load())
        return handler(owner, text ? text : L"", caption ? caption : L"", type);
    return MessageBoxW(owner, text ? text : L"", caption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return g_handler.exchange(handler);
}
