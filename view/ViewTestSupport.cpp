// The program-wide objects a pane needs, as the tests have them (the
// program defines them in brivant/BrivantStatics.cpp), and the tests'
// shared helpers.
#include "view/ViewTestSupport.h"

#include "outside/vcam/TestPattern.h"

#include <gdiplus.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/AppGlobals.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"
#include "media/proxy/RelayPacket.h"
#include "view/DlgVideo.h"

CMngrVideoLib g_mngrVideoLib;
CMngrAudioLib g_mngrAudioLib;

namespace {

// GDI+ runs for the whole test program, as it does for the program.
struct GdiplusSession
{
    // Runs during static initialisation, before main, and the destructor runs at exit; GDI+
    // objects have to be gone by then.
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(token); }
    // The zero is set before the constructor's body runs, so it does not overwrite the token that
    // GdiplusStartup stores.
    ULONG_PTR token = 0;
} g_gdiplus;

}  // namespace

namespace view_test {

// Becomes the conference host once its window exists, and keeps the host it displaced. Nested
// instances must end in reverse order, or the wrong host is put back.
TestConference::TestConference(const RECT& rect, bool waitOnScreen)
{
    // Shown without taking the activation: the window that has it takes
    // two seconds to go under Wine without a window manager.
    window.CreateEx(0, nullptr, L"Conference", WS_POPUP | WS_CLIPCHILDREN, rect, nullptr, 0);
    window.ShowWindow(SW_SHOWNA);
    // Under Wine the display's answers to the new window (its mapping and
    // focus) may be taken after windows shown later, and then stack it above
    // them: a test that looks at the screen waits until the window is there.
    if (waitOnScreen) {
        const COLORREF background = GetSysColor(COLOR_WINDOW);
        // Tolerance 0 asks for the exact background colour at the client's top left corner, read
        // from the screen and not from the window's own DC.
        PumpUntil([&] { return Near(CaptureScreenOver(window.m_hWnd).At(0, 0), background, 0); });
    }
    m_previous = SetConferenceHost(this);
}

TestConference::~TestConference()
{
    // The host is put back first, so code that runs while the window is destroyed no longer finds
    // this object through it.
    SetConferenceHost(m_previous);
    window.DestroyWindow();
}

// Leaves *participant untouched when the id is unknown.
BOOL TestConference::FindParticipant(const wchar_t* userId, CRoomParticipant* participant)
{
    auto found = participants.find(userId);
    if (found == participants.end())
        return FALSE;
    *participant = found->second;
    return TRUE;
}

// Takes the place of the current module starter until destruction, so instances must be nested
// like TestConference.
FakeMedia::FakeMedia()
{
    m_previous = SetModuleStarter(this);
}

FakeMedia::~FakeMedia()
{
    SetModuleStarter(m_previous);
}

// Takes m_lock, which is not recursive: a method that already holds it must append to m_calls
// directly, as ProxySendUDPPacket does.
void FakeMedia::Record(const std::wstring& call)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<std::wstring> FakeMedia::Calls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

void FakeMedia::ClearCalls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
    m_sent.clear();
}

std::vector<std::vector<uint8_t>> FakeMedia::SentRecords()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sent;
}

// Records text such as "StartCapture 0 640x480 15"; the window and rectangle are left out. Tests
// that compare the text depend on its exact spacing.
int FakeMedia::VideoStartCapture(HWND, RECT, int camera, int width, int height, int fps)
{
    Record(L"StartCapture " + std::to_wstring(camera) + L" " + std::to_wstring(width) + L"x" +
           std::to_wstring(height) + L" " + std::to_wstring(fps));
    return 1;
}

int FakeMedia::VideoAddRmtUser(const wchar_t* userId, HWND, int value)
{
    // Held for the whole call, so a thread that holds libraryLock elsewhere makes this call wait,
    // and the record appears after the release. The order is libraryLock first, then m_lock inside
    // Record; taking them the other way round could deadlock.
    std::lock_guard<std::mutex> library(libraryLock);
    Record(std::wstring(L"AddRmtUser ") + userId + L" " + std::to_wstring(value));
    return 1;
}

void FakeMedia::VideoRemoveAtRmtUser(const wchar_t* userId)
{
    std::lock_guard<std::mutex> library(libraryLock);
    Record(std::wstring(L"RemoveAtRmtUser ") + userId);
}

int FakeMedia::VideoGetName(int, wchar_t* name)
{
    // wcsncpy adds no terminator when the name has 255 characters or more, hence the explicit one.
    // The caller's buffer must hold 256 characters.
    wcsncpy(name, cameraName.c_str(), 255);
    name[255] = L'\0';
    return 1;
}

int FakeMedia::AudioStart(unsigned input, unsigned output, bool)
{
    Record(L"AudioStart " + std::to_wstring(input) + L" " + std::to_wstring(output));
    return 1;
}

int FakeMedia::AudioUserAdd(const wchar_t* userId)
{
    Record(std::wstring(L"AudioUserAdd ") + userId);
    return 1;
}

void FakeMedia::AudioUserRemoveAt(const wchar_t* userId)
{
    Record(std::wstring(L"AudioUserRemoveAt ") + userId);
}

// Records the arguments in parameter order, separated by spaces, and answers with whatever
// relayAccepts holds.
int FakeMedia::ProxyAddRmtInConf(const wchar_t* userId, const wchar_t* localAddress, unsigned relayPort,
                                 const wchar_t* publicAddress, unsigned publicPort, int sameNetwork, int serverRelay)
{
    Record(std::wstring(L"AddRmtInConf ") + userId + L" " + localAddress + L" " + std::to_wstring(relayPort) + L" " +
           publicAddress + L" " + std::to_wstring(publicPort) + L" " + std::to_wstring(sameNetwork) + L" " +
           std::to_wstring(serverRelay));
    return relayAccepts;
}

void FakeMedia::ProxyRemoveRmtFromConf(const wchar_t* userId)
{
    Record(std::wstring(L"RemoveRmtFromConf ") + userId);
}

int FakeMedia::ProxySendUDPPacket(int channel, char* data, int length)
{
    // One lock covers both lists, so a draw packet's call and its bytes appear together to
    // readers. The bytes are copied because data belongs to the caller; packets on other channels
    // leave just their call text. Returning length reports the whole packet as sent.
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(L"SendUDPPacket " + std::to_wstring(channel) + L" " + std::to_wstring(length));
    if (channel == dfUPROXY_CH_DRAW)
        m_sent.emplace_back(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
    return length;
}

// Returns null when the frame window cannot be created. The frame is given the conference's
// window, so the conference should outlive it. Layout comes last, once the position and the video
// size are both set.
std::unique_ptr<CDlgVideoFrame> OpenFrame(TestConference& conference, int paneIndex, const RECT& where,
                                          int videoWidth, int videoHeight)
{
    std::unique_ptr<CDlgVideoFrame> frame(new CDlgVideoFrame(paneIndex, &conference.window));
    if (!frame->CreateFrame())
        return nullptr;
    frame->MoveWindow(where.left, where.top, where.right - where.left, where.bottom - where.top, TRUE);
    frame->ShowWindow(SW_SHOW);
    frame->GetPane()->SetVideoSize(videoWidth, videoHeight);
    frame->Layout();
    return frame;
}

// Builds a store whose folders lie in the test's own folder and whose registry key is the tests'
// own, then makes it the global configuration. The locations must be filled in before the store is
// constructed from them.
TestConfig::TestConfig() : m_folder(L"viewtest")
{
    CConfigLocations locations;
    locations.productFile = m_folder.File(L"missing.rvo").c_str();
    locations.documentsRoot = m_folder.Path().c_str();
    locations.commonRoot = m_folder.Path().c_str();
    locations.registryKey = L"SOFTWARE\\Tamsell\\ViewTest";
    m_store = new CConfigStore(locations);
    m_previous = g_pAppConfig;
    g_pAppConfig = m_store;
}

TestConfig::~TestConfig()
{
    // Restored before the delete, so g_pAppConfig does not point at a destroyed store.
    g_pAppConfig = m_previous;
    delete m_store;
}

namespace {

// Takes y from the top of the picture whichever way the rows are stored: in a bottom-up frame of
// height 4, y = 0 is row 3 in memory. Bytes go in as blue, green, red; the fourth byte of a 32-bit
// pixel stays as it was. Coordinates are not checked.
void PutPixel(TestFrame& frame, int x, int y, COLORREF colour)
{
    const BITMAPINFOHEADER& h = frame.header;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const size_t stride = ((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const int row = h.biHeight < 0 ? y : height - 1 - y;
    uint8_t* p = frame.bits.data() + stride * size_t(row) + size_t(x) * (h.biBitCount / 8);
    p[0] = GetBValue(colour);
    p[1] = GetGValue(colour);
    p[2] = GetRValue(colour);
}

}  // namespace

// The halves split at width / 2 and height / 2 rounded down, so with odd sizes the right and
// bottom parts are larger: width 5 gives columns 0-1 on the left and 2-4 on the right.
TestFrame QuadrantFrame(int width, int height, int bitCount, COLORREF topLeft, COLORREF topRight,
                        COLORREF bottomLeft, COLORREF bottomRight, bool topDown)
{
    TestFrame frame = {};
    frame.header.biSize = sizeof(BITMAPINFOHEADER);
    frame.header.biWidth = width;
    frame.header.biHeight = topDown ? -height : height;
    frame.header.biPlanes = 1;
    frame.header.biBitCount = static_cast<WORD>(bitCount);
    frame.header.biCompression = BI_RGB;
    // A legal 0: the pane computes the size itself.
    frame.header.biSizeImage = 0;
    const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
    // Zero filling also settles the row padding and the fourth byte of 32-bit pixels, which
    // PutPixel does not write.
    frame.bits.assign(stride * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            PutPixel(frame, x, y,
                     y < height / 2 ? (x < width / 2 ? topLeft : topRight) : (x < width / 2 ? bottomLeft : bottomRight));
    return frame;
}

TestFrame SolidFrame(int width, int height, COLORREF colour)
{
    return QuadrantFrame(width, height, 24, colour, colour, colour, colour);
}

// The black frame supplies the header and a buffer with padded rows, into which the pattern for
// number is drawn.
TestFrame CameraFrame(int width, int height, uint32_t number)
{
    TestFrame frame = SolidFrame(width, height, RGB(0, 0, 0));
    RenderTestPattern(frame.bits.data(), width, height, number);
    return frame;
}

PixelCapture::PixelCapture(HDC source, const RECT& r) : width(r.right - r.left), height(r.bottom - r.top)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first, and 32-bit rows need no padding, so pixel (x, y)
    // is simply at y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(source);
    CBitmap bitmap;
    bitmap.Attach(CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, r.left, r.top, SRCCOPY);
    // GDI may batch its drawing, so the blit has to be finished before the bits are read directly.
    GdiFlush();
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    // Copied out now because the section's memory goes away with the bitmap.
    m_pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    // A bitmap should not be deleted while it is selected into a DC, so the old one goes back
    // first.
    SelectObject(memory, old);
    bitmap.DeleteObject();
    DeleteDC(memory);
}

COLORREF PixelCapture::At(int x, int y) const
{
    // Near refuses CLR_INVALID, so a point outside the picture matches no colour.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return CLR_INVALID;
    uint32_t p = m_pixels[size_t(y) * size_t(width) + size_t(x)];
    // The DIB keeps red in the high byte and COLORREF keeps it in the low one: 0x00FF8000 becomes
    // 0x000080FF.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

int PixelCapture::Count(COLORREF colour) const
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (Near(At(x, y), colour))
                ++count;
    return count;
}

// Reads through the window's own client DC, whose origin is (0, 0); CaptureScreenOver reads the
// screen and so also shows what lies above the window.
PixelCapture CaptureWindow(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    PixelCapture capture(dc, client);
    ReleaseDC(window, dc);
    return capture;
}

PixelCapture CaptureScreenOver(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    // The client rectangle starts at 0, so right and bottom are its size: origin (100, 50) with a
    // 320 x 240 client gives {100, 50, 420, 290}.
    PixelCapture capture(screen, RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
    ReleaseDC(nullptr, screen);
    return capture;
}

// Compares channel by channel, not by the sum: with tolerance 10, red 100 matches 110 but not 111,
// however close green and blue are.
bool Near(COLORREF a, COLORREF b, int tolerance)
{
    if (a == CLR_INVALID || b == CLR_INVALID)
        return false;
    return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
           std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
           std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// Ends the whole process with code 3 unless the object is destroyed in time. The thread keeps the
// pointer what, not a copy, so the text must live as long as the watchdog.
Watchdog::Watchdog(DWORD milliseconds, const char* what)
{
    m_thread = std::thread([this, milliseconds, what]() {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate covers a disarm that comes before the wait starts as well as spurious
        // wake-ups; false means the time ran out while still armed.
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_disarmed; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lu ms: hung\n", what,
                         static_cast<unsigned long>(milliseconds));
            std::fflush(stderr);
            // Ends the process without running destructors or waiting for the hung thread, which
            // is why the message is flushed first.
            TerminateProcess(GetCurrentProcess(), 3);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        // The inner block frees the lock before the join: the thread must take it again to leave
        // its wait, so joining with it held would deadlock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_disarmed = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

long GdiObjectCount()
{
    DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (count != 0)
        return static_cast<long>(count);
    // Wine: a handle of the table index alone names the entry in use there.
    long used = 0;
    // Tries all 65535 nonzero 16-bit indexes; GetObjectType answers 0 for those that name no
    // object.
    for (UINT_PTR index = 1; index < 0x10000; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0)
            ++used;
    return used;
}

// Changes the option, folder and audio settings in place in config's store, so they last as long
// as that store unless changed again.
void SetRecordingOptions(TestConfig& config, const std::wstring& outputFolder, unsigned short languageId)
{
    COptionConfig* option = config.Store().GetOptionConfig();
    option->record_auto_save = 1;
    // Creates just the last folder of the path, so its parent must exist; a folder already there
    // does no harm, as the result is not looked at.
    CreateDirectoryW(outputFolder.c_str(), nullptr);
    // Copies at most MAX_PATH - 1 characters and ends the text with a null, so a longer path is
    // cut.
    lstrcpynW(option->record_path, outputFolder.c_str(), MAX_PATH);
    option->record_quality2 = 2;
    option->record_frame2 = 2;
    // mmioFOURCC puts the first character in the lowest byte, giving 0x34363258.
    option->record_fcchandle = int(mmioFOURCC('X', '2', '6', '4'));
    option->general_lang_langid = languageId;
    lstrcpynW(config.Store().GetFolderConfig()->common, (config.Folder() + L"\\common").c_str(), MAX_PATH);
    config.Store().GetAudioConfig()->input = 0;
}

}  // namespace view_test
