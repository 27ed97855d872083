// For tests that record or read back the screen: a topmost window painted in
// one colour, and a pump that keeps the thread's windows painted while time
// passes. Register such tests with vistelle_desktop_tests.
//
//   ColourWindow window(RGB(0, 180, 0), 100, 120, 400, 300);
//   ASSERT_TRUE(window.IsOpen());
//   PumpFor(300);
#pragma once

#include <windows.h>

#include "classlib/window/Gdi.h"
#include "testsupport/MessagePump.h"

using testsupport::PumpFor;

class ColourWindow
{
public:
    // A visible popup at (left, top) in screen coordinates, width by height,
    // not activated.
    ColourWindow(COLORREF colour, int left, int top, int width, int height)
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Paint;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TestColourWindow";
        windowClass.cbWndExtra = sizeof(COLORREF);
        RegisterClassW(&windowClass);  // fails harmlessly when a window of the class was made before
        m_window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"", WS_POPUP, left, top, width, height,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
        if (m_window != nullptr) {
            SetWindowLongW(m_window, 0, LONG(colour));
            // Shown without the activation: an activated pop-up becomes a
            // window that the window manager places, frames and stacks; this
            // one stays where it was put, above the others.
            ShowWindow(m_window, SW_SHOWNOACTIVATE);
            UpdateWindow(m_window);
        }
    }
    ~ColourWindow()
    {
        if (m_window != nullptr)
            DestroyWindow(m_window);
    }
    ColourWindow(const ColourWindow&) = delete;
    ColourWindow& operator=(const ColourWindow&) = delete;

    bool IsOpen() const { return m_window != nullptr; }
    HWND Handle() const { return m_window; }

private:
    static LRESULT CALLBACK Paint(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_PAINT)
            return DefWindowProcW(window, message, wParam, lParam);
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, CBrush(COLORREF(GetWindowLongW(window, 0))));
        EndPaint(window, &paint);
        return 0;
    }

    HWND m_window = nullptr;
};
