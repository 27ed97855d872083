// What the camera view's window tests share: a conference window stand-in
// (the conference host), a media library stand-in (the module starter),
// a configuration store in a scratch folder, message pumping, frames of
// known colours, screen captures and a watchdog. Included by tests only.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "classlib/window/Wnd.h"
#include "foundation/ConfigStore.h"
#include "media/bindings/ModuleStarter.h"
#include "testsupport/MessagePump.h"
#include "testsupport/TestFolders.h"
#include "view/ConferenceHost.h"
#include "view/DlgVideoFrame.h"

namespace view_test {

using testsupport::PumpFor;
// Runs messages until done() or the time limit (5 s unless given).
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeLimit = 5000)
{
    return testsupport::PumpUntil(done, timeLimit);
}

// The conference window as the camera view sees it: a top-level window
// (the frames' parent) and the answers a test sets.
class TestConference : public CConferenceHost
{
public:
    // waitOnScreen: until the window shows on the screen (see the source).
    explicit TestConference(const RECT& rect = RECT{0, 0, 700, 560}, bool waitOnScreen = false);
    ~TestConference() override;

    CWnd* GetWindow() override { return &window; }
    BOOL IsCameraRecording() override { return cameraRecording; }
    BOOL IsWindowRecording() override { return windowRecording; }
    void SetZoomPos(int position) override { zoomPositions.push_back(position); }
    void HideWindows() override { ++hidden; }
    void RestoreWindows() override { ++restored; }
    void ArrangeLayout(int, int) override { ++arranged; }
    void SetUserListTopmost(BOOL on) override { userListTopmost = on; }
    BOOL IsInRoom() override { return inRoom; }
    BOOL FindParticipant(const wchar_t* userId, CRoomParticipant* participant) override;
    CStringW GetDisplayName() override { return L"Me"; }
    CStringW GetPublicIp() override { return L"10.0.0.1"; }

    CWnd window;
    BOOL cameraRecording = FALSE;
    BOOL windowRecording = FALSE;
    BOOL inRoom = FALSE;
    BOOL userListTopmost = FALSE;
    int hidden = 0, restored = 0, arranged = 0;
    std::vector<int> zoomPositions;
    std::map<std::wstring, CRoomParticipant> participants;

private:
    CConferenceHost* m_previous;
};

// The media libraries as the panes call them: every call is recorded, the
// answers are the test's, and the video library's lock is real (a frame
// delivered "by the library" holds it, as the video library does).
class FakeMedia : public CModuleStarter
{
public:
    FakeMedia();
    ~FakeMedia() override;

    int VideoStartCapture(HWND window, RECT rect, int camera, int width, int height, int fps) override;
    void VideoSetFPS(int fps) override { Record(L"SetFPS " + std::to_wstring(fps)); }
    void VideoStopCapture() override { Record(L"StopCapture"); }
    void VideoSetPreviewRect(RECT) override { Record(L"SetPreviewRect"); }
    int VideoAddRmtUser(const wchar_t* userId, HWND window, int value) override;
    void VideoRemoveAtRmtUser(const wchar_t* userId) override;
    void VideoRotateView(int degrees) override { Record(L"RotateView " + std::to_wstring(degrees)); }
    int VideoIsQelCamera(int) override { return qelCamera; }
    int VideoIsZedCamera(int) override { return zedCamera; }
    int VideoGetName(int camera, wchar_t* name) override;
    void AudioSetCallbackDeviceUse(void*) override {}
    int AudioStart(unsigned input, unsigned output, bool) override;
    void AudioStop() override { Record(L"AudioStop"); }
    int AudioUserAdd(const wchar_t* userId) override;
    void AudioUserRemoveAt(const wchar_t* userId) override;
    int ProxyAddRmtInConf(const wchar_t* userId, const wchar_t* localAddress, unsigned relayPort,
                          const wchar_t* publicAddress, unsigned publicPort, int sameNetwork,
                          int serverRelay) override;
    void ProxyRemoveRmtFromConf(const wchar_t* userId) override;
    int ProxySendUDPPacket(int channel, char* data, int length) override;

    std::vector<std::wstring> Calls();
    void ClearCalls();
    // The records sent on the whiteboard channel, whole.
    std::vector<std::vector<uint8_t>> SentRecords();

    // Held by the "library" while it delivers a frame and in its own calls.
    std::mutex libraryLock;
    int qelCamera = 0;
    int zedCamera = 0;
    std::wstring cameraName = L"Test Camera";
    int relayAccepts = 1;

private:
    void Record(const std::wstring& call);
    std::mutex m_lock;  // guards m_calls and m_sent
    std::vector<std::wstring> m_calls;
    std::vector<std::vector<uint8_t>> m_sent;
    CModuleStarter* m_previous;
};

// A video frame in the conference window at the given place, shown, its
// pane laid out for a video of the given size.
std::unique_ptr<CDlgVideoFrame> OpenFrame(TestConference& conference, int paneIndex, const RECT& where,
                                          int videoWidth, int videoHeight);

// A configuration store in a folder of its own, the program's store while it lives.
class TestConfig
{
public:
    TestConfig();
    ~TestConfig();
    CConfigStore& Store() { return *m_store; }
    const std::wstring& Folder() const { return m_folder.Path(); }

private:
    testsupport::ScratchFolder m_folder;  // goes after the store
    CConfigStore* m_store;
    CConfigStore* m_previous;
};

// The recording options the recording tests share: saved without asking
// into outputFolder, quality and frame type 2, the 'X264' codec, the
// temporary folder under the store's folder, wave-in device 0.
void SetRecordingOptions(TestConfig& config, const std::wstring& outputFolder, unsigned short languageId);

// A 24- or 32-bit frame whose quadrants have four colours (COLORREF):
// top-left, top-right, bottom-left, bottom-right as seen on screen.
struct TestFrame
{
    BITMAPINFOHEADER header;
    std::vector<uint8_t> bits;
};
TestFrame QuadrantFrame(int width, int height, int bitCount, COLORREF topLeft, COLORREF topRight,
                        COLORREF bottomLeft, COLORREF bottomRight, bool topDown = false);
TestFrame SolidFrame(int width, int height, COLORREF colour);
// Frame number of the test camera's picture: its moving colour bars and
// counter, 24-bit bottom-up, as the camera sends it.
TestFrame CameraFrame(int width, int height, uint32_t number);

// Pixels of a rectangle as COLORREF values.
class PixelCapture
{
public:
    PixelCapture(HDC source, const RECT& rect);
    COLORREF At(int x, int y) const;  // relative to the rectangle
    int Count(COLORREF colour) const;
    int width, height;

private:
    std::vector<uint32_t> m_pixels;
};
// What a window itself holds in its client area: other windows, and other
// test programs sharing the display, do not show in it.
PixelCapture CaptureWindow(HWND window);
// What the screen shows over a window's client area: windows composed as
// the user sees them.
PixelCapture CaptureScreenOver(HWND window);

// The capture's pixel is near enough the colour (GDI on a 24-bit display).
bool Near(COLORREF a, COLORREF b, int tolerance = 8);

// Ends the process with a failure when not disarmed in time: a hang fails
// the test instead of holding CI until its time-out.
class Watchdog
{
public:
    Watchdog(DWORD milliseconds, const char* what);
    ~Watchdog();

private:
    std::mutex m_lock;  // guards m_disarmed
    std::condition_variable m_changed;
    bool m_disarmed = false;
    std::thread m_thread;
};

// The GDI objects this process holds: the system's count, or under Wine
// (whose count is a stub) the entries in use in the handle table.
long GdiObjectCount();

}  // namespace view_test
