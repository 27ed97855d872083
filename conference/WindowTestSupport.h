// What the main program's window tests share: the log oracle (the Logger
// stand-in's file, testsupport/LogCapture.h), a message-box recorder, a box
// finder, a recording module starter and what the screen shows of a
// rectangle. Included by the tests only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "conference/DlgConfceEx.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoggerBinding.h"
#include "media/bindings/ModuleStarter.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TestFolders.h"
#include "brivant/BrivantApp.h"

namespace brivant_test {

using testsupport::LogCapture;
using testsupport::LogLine;
using testsupport::ProgramFolder;

// Every message box of the process is answered here while an object lives.
class BoxRecorder
{
public:
    explicit BoxRecorder(int answer = IDOK)
    {
        Instance() = this;
        m_answer = answer;
        m_previous = SetMessageBoxHandler(&BoxRecorder::Record);
    }
    ~BoxRecorder()
    {
        SetMessageBoxHandler(m_previous);
        Instance() = nullptr;
    }
    std::vector<std::wstring> texts;
    std::vector<UINT> types;

private:
    static BoxRecorder*& Instance()
    {
        static BoxRecorder* instance = nullptr;
        return instance;
    }
    static int Record(HWND, const wchar_t* text, const wchar_t*, UINT type)
    {
        BoxRecorder* self = Instance();
        if (self == nullptr)
            return IDCANCEL;
        self->texts.push_back(text);
        self->types.push_back(type);
        return self->m_answer;
    }
    int m_answer;
    MessageBoxHandler m_previous;
};

// The module starter while an object lives: what the conference window and
// its panes start of the camera and the sound runs nothing.
class StillMedia : public CModuleStarter
{
public:
    StillMedia() { m_previous = SetModuleStarter(this); }
    ~StillMedia() override { SetModuleStarter(m_previous); }

    int VideoStart() override { return 1; }
    void VideoStop() override {}
    int VideoGetCount() override { return 0; }
    int VideoIsQelCamera(int) override { return 0; }
    int VideoIsZedCamera(int) override { return 0; }
    int VideoStartCapture(HWND, RECT, int, int, int, int) override { return 1; }
    void VideoStopCapture() override {}
    void VideoSetFPS(int) override {}
    void VideoSetPreviewRect(RECT) override {}
    int VideoAddRmtUser(const wchar_t*, HWND, int) override { return 1; }
    void VideoRemoveAtRmtUser(const wchar_t*) override {}
    void AudioSetCallbackDeviceUse(void*) override {}
    int AudioStart(unsigned, unsigned, bool) override { return 1; }
    void AudioStop() override {}
    int AudioUserAdd(const wchar_t*) override { return 1; }
    void AudioUserRemoveAt(const wchar_t*) override {}

private:
    CModuleStarter* m_previous;
};

// Records the module calls in order (also into the log, so they can be
// ordered against other log lines), and whether the conference window still
// existed at the first release.
class RecordingStarter : public StillMedia
{
public:

    std::vector<std::wstring> calls;
    bool conferenceWindowAtRelease = false;
    HWND videoWindow = nullptr;

    int ProxyInit(unsigned short port, int socketType) override
    {
        Note(L"ProxyInit " + std::to_wstring(port) + L" " + std::to_wstring(socketType));
        return 1;
    }
    void ProxyRelease() override { Note(L"ProxyRelease"); }
    int VideoInit(HWND window, int mode, int langId) override
    {
        videoWindow = window;
        Note(L"VideoInit " + std::to_wstring(mode));
        return 1;
    }
    void VideoRelease() override
    {
        conferenceWindowAtRelease = g_pConfceDlg != nullptr;
        Note(L"VideoRelease");
    }
    int AudioInit() override
    {
        Note(L"AudioInit");
        return 1;
    }
    void AudioRelease() override { Note(L"AudioRelease"); }
    // The relay's meeting calls do nothing either.
    int ProxyAddRmtInConf(const wchar_t*, const wchar_t*, unsigned, const wchar_t*, unsigned, int, int) override
    {
        return 1;
    }
    void ProxyRemoveRmtFromConf(const wchar_t*) override {}
    int ProxyConfExit() override { return 1; }

private:
    void Note(const std::wstring& call)
    {
        calls.push_back(call);
        LogWriteln(0, L"module %s", call.c_str());
    }
};

// The settings a conference window test changes, kept while it lives and
// put back when it goes: UI type, skin folder, camera and product settings
// and the thread's locale. The window's texts are read in English and the
// login box asks for the user's name (login method 1).
class KeptWindowSettings
{
public:
    KeptWindowSettings()
        : m_uiType(g_nUiType),
          m_skins(g_strSkinFolder),
          m_camera(*theApp.m_config.GetCameraConfig()),
          m_product(*theApp.m_config.GetProductConfig()),
          m_locale(GetThreadLocale())
    {
        SetThreadLocale(MAKELCID(1033, SORT_DEFAULT));
        theApp.m_config.GetProductConfig()->login_login_method = 1;
    }
    ~KeptWindowSettings()
    {
        g_nUiType = m_uiType;
        g_strSkinFolder = m_skins;
        *theApp.m_config.GetCameraConfig() = m_camera;
        *theApp.m_config.GetProductConfig() = m_product;
        SetThreadLocale(m_locale);
    }
    KeptWindowSettings(const KeptWindowSettings&) = delete;
    KeptWindowSettings& operator=(const KeptWindowSettings&) = delete;

private:
    UiType m_uiType;
    CStringW m_skins;
    CCameraConfig m_camera;
    CProductConfig m_product;
    LCID m_locale;
};

struct BoxSearch {
    const wchar_t* title;
    HWND found;
};

inline BOOL CALLBACK MatchBoxTitle(HWND window, LPARAM data)
{
    BoxSearch* search = reinterpret_cast<BoxSearch*>(data);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (IsWindowVisible(window) && lstrcmpW(text, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible window of this thread with that title (a box), or null.
inline HWND FindBoxByTitle(const wchar_t* title)
{
    BoxSearch search = {title, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &MatchBoxTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the display shows in a rectangle of the screen, read from the
// screen's device context: the windows as they lie over each other.
class CScreenShot
{
public:
    explicit CScreenShot(const RECT& rect) : m_rect(rect)
    {
        const int width = rect.right - rect.left, height = rect.bottom - rect.top;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        CBitmap bitmap;
        bitmap.Attach(CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        if (bits != nullptr)
            m_pixels.assign(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + width * height);
        SelectObject(memory, old);
        bitmap.DeleteObject();
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    // The pixel at the screen point as a COLORREF.
    COLORREF At(int x, int y) const
    {
        const int width = m_rect.right - m_rect.left;
        const DWORD p = m_pixels[static_cast<size_t>(y - m_rect.top) * width + (x - m_rect.left)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // The share of pixels that differ from the other shot of the same rectangle.
    double Differs(const CScreenShot& other) const
    {
        size_t changed = 0;
        for (size_t i = 0; i < m_pixels.size() && i < other.m_pixels.size(); ++i)
            changed += (m_pixels[i] & 0xFFFFFF) != (other.m_pixels[i] & 0xFFFFFF) ? 1 : 0;
        return m_pixels.empty() ? 1.0 : static_cast<double>(changed) / static_cast<double>(m_pixels.size());
    }

private:
    RECT m_rect;
    std::vector<DWORD> m_pixels;
};

inline RECT ScreenRectOf(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

}  // namespace brivant_test
