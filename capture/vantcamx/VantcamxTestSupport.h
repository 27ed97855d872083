// Test support for vantcamx's tests and benchmark: the prefix set-up (test
// cameras with the crossbar and converter stand-ins, the 'X264' codec), a
// parent window, a frame recorder behind the frame callback, and a watcher
// that answers the library's message boxes and property frames from
// another thread while the caller's thread waits inside them.
#pragma once

#include <windows.h>
#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "capture/vantcamx/vantcamx.h"
#include "classlib/Sync.h"
#include "dshowbase/DeviceList.h"
#include "outside/vcam/TestPattern.h"
#include "outside/vcam/VcamTestSupport.h"
#include "outside/x264codec/X264TestSupport.h"
#include "testsupport/MessagePump.h"

// The cameras the tests use: the RGB camera with a crossbar in front of
// its analog input (and the settings given, one "Key=value\r\n" each), a
// camera whose first VIDEOINFOHEADER format is YUY2, and the colour
// converter and file writer stand-ins.
inline long RegisterVantcamxCameras(const std::wstring& rgbSettings = std::wstring())
{
    return RegisterTestCameras(L"rgb,zed,colour,filewriter",
                               L"[rgb]\r\nCrossbar=1\r\n" + rgbSettings +
                                   L"[zed]\r\nCapabilities=VIH2:640x480,YUY2:640x480,RGB24:640x480\r\n");
}

// The '|'-separated names of a TVR_Enum… list.
inline std::vector<std::string> SplitNames(const char* text)
{
    std::vector<std::string> names;
    std::string all(text);
    size_t start = 0;
    for (size_t bar; (bar = all.find('|', start)) != std::string::npos; start = bar + 1)
        names.push_back(all.substr(start, bar - start));
    return names;
}

inline int IndexOf(const std::vector<std::string>& names, const std::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<int>(i);
    return -1;
}

// The video compressor category's name of the 'X264' codec, empty when absent.
inline std::string X264CompressorName()
{
    std::vector<DeviceEntry> devices;
    ListDevices(CLSID_VideoCompressorCategory, devices);
    for (const DeviceEntry& device : devices)
        if (device.hasName && device.friendlyName.find(L"X264") != std::wstring::npos)
            return std::string(device.friendlyName.begin(), device.friendlyName.end());
    return std::string();
}

using testsupport::PumpUntil;

// What reaches the frame callback (one process-wide recorder, as the
// callback is a plain function).
struct FrameRecord
{
    std::atomic<int> frames{0};
    std::atomic<int> badHeaders{0};
    std::atomic<long> width{0};
    std::atomic<long> height{0};
    std::atomic<int> bitCount{0};
    std::atomic<uint32_t> lastCounter{0};
    std::atomic<int> counters{0};   // frames whose pattern counter could be read
    std::atomic<int> skipped{0};    // counters passed over between two frames read
    std::atomic<LONGLONG> firstFrameTicks{0};

    void Reset()
    {
        frames = 0;
        badHeaders = 0;
        width = 0;
        height = 0;
        bitCount = 0;
        lastCounter = 0;
        counters = 0;
        skipped = 0;
        firstFrameTicks = 0;
    }
};

inline FrameRecord& Frames()
{
    static FrameRecord record;
    return record;
}

inline void __stdcall RecordFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    FrameRecord& record = Frames();
    if (record.frames.load() == 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        record.firstFrameTicks = now.QuadPart;
    }
    if (header == nullptr || bits == nullptr || header->biSize != sizeof(BITMAPINFOHEADER)) {
        ++record.badHeaders;
        ++record.frames;
        return;
    }
    record.width = header->biWidth;
    record.height = header->biHeight;
    record.bitCount = header->biBitCount;
    uint32_t counter = 0;
    if (header->biBitCount == 24 && header->biHeight > 0 &&
        ReadTestPatternCounter(bits, header->biWidth, header->biHeight, &counter)) {
        // The camera counts its pictures from 0 at each start.
        if (record.counters.load() > 0 && counter > record.lastCounter.load() + 1)
            record.skipped += int(counter - record.lastCounter.load() - 1);
        record.lastCounter = counter;
        ++record.counters;
    }
    ++record.frames;
}

// A hidden top-level window to own the manager and the video window; hidden,
// so that it takes no pointer input from tests that share the display.
class ParentWindow
{
public:
    ParentWindow()
    {
        m_window = CreateWindowExW(0, L"STATIC", L"vantcamx test", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    }
    ~ParentWindow()
    {
        if (m_window != nullptr)
            DestroyWindow(m_window);
    }
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    HWND Get() const { return m_window; }

private:
    HWND m_window;
};

// Answers every dialog box of this process that another thread waits in:
// a message box with OK, a property frame with Cancel, after recording its
// caption and the texts of all its controls.
class DialogWatcher
{
public:
    struct Seen
    {
        std::wstring caption;
        std::wstring text;   // the message box text, or every control's text joined by '\n'
        bool messageBox;
    };

    DialogWatcher() : m_thread([this] { Watch(); }) {}
    ~DialogWatcher()
    {
        m_stop = true;
        m_thread.join();
    }
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    std::vector<Seen> Take()
    {
        CCriticalSectionLock hold(m_lock);
        std::vector<Seen> seen;
        seen.swap(m_seen);
        return seen;
    }

private:
    static BOOL CALLBACK CollectDialog(HWND window, LPARAM context)
    {
        auto* found = reinterpret_cast<std::vector<HWND>*>(context);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        if (process == GetCurrentProcessId() && wcscmp(className, L"#32770") == 0 && IsWindowVisible(window))
            found->push_back(window);
        return TRUE;
    }

    static BOOL CALLBACK CollectText(HWND window, LPARAM context)
    {
        wchar_t text[512] = {};
        if (GetWindowTextW(window, text, 512) > 0) {
            *reinterpret_cast<std::wstring*>(context) += text;
            *reinterpret_cast<std::wstring*>(context) += L'\n';
        }
        return TRUE;
    }

    void Watch()
    {
        // The dialogs answered and not yet gone: a loaded machine can take
        // seconds to close one, and it must not be seen a second time; it is
        // only answered again.
        struct Answered
        {
            HWND dialog;
            WPARAM command;
            DWORD at;
        };
        std::vector<Answered> answered;
        while (!m_stop) {
            answered.erase(std::remove_if(answered.begin(), answered.end(),
                                          [](const Answered& a) { return !IsWindow(a.dialog); }),
                           answered.end());
            std::vector<HWND> dialogs;
            EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
            for (HWND dialog : dialogs) {
                auto known = std::find_if(answered.begin(), answered.end(),
                                          [dialog](const Answered& a) { return a.dialog == dialog; });
                if (known != answered.end()) {
                    if (GetTickCount() - known->at >= 2000) {
                        PostMessageW(dialog, WM_COMMAND, known->command, 0);
                        known->at = GetTickCount();
                    }
                    continue;
                }
                // Let a property page show its values before reading them.
                Sleep(300);
                if (!IsWindow(dialog))
                    continue;
                Seen seen;
                wchar_t caption[256] = {};
                GetWindowTextW(dialog, caption, 256);
                seen.caption = caption;
                HWND boxText = GetDlgItem(dialog, 0xFFFF);
                seen.messageBox = boxText != nullptr;
                if (seen.messageBox) {
                    wchar_t text[1024] = {};
                    GetWindowTextW(boxText, text, 1024);
                    seen.text = text;
                } else {
                    EnumChildWindows(dialog, CollectText, reinterpret_cast<LPARAM>(&seen.text));
                }
                {
                    CCriticalSectionLock hold(m_lock);
                    m_seen.push_back(seen);
                }
                WPARAM command = seen.messageBox ? IDOK : IDCANCEL;
                PostMessageW(dialog, WM_COMMAND, command, 0);
                answered.push_back(Answered{ dialog, command, GetTickCount() });
            }
            Sleep(50);
        }
    }

    std::atomic<bool> m_stop{false};
    CCriticalSection m_lock;   // guards m_seen
    std::vector<Seen> m_seen;
    std::thread m_thread;
};
