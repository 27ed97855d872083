/*
 * Drives the capture library from a child window. Creating the window initialises the library and
 * lists the cameras, so Create must precede StartPreview, which otherwise finds no device. The
 * library delivers frames to the static OnFrame, which is why the mutex and the running flag are
 * static too. They keep the frame hook from running while a start or stop holds the mutex.
 */
#include "devcheck/MngrCamDX.h"

#include "capture/vantcamx/vantcamx.h"
#include "foundation/LoggerBinding.h"

std::atomic<PreviewFrameHook> g_previewFrameHook{nullptr};
CHandle CMngrCamDX::s_previewMutex;
std::atomic<bool> CMngrCamDX::s_previewRunning{false};

namespace {

const int kDeviceListBytes = 2048;
const int kDialogNamesBytes = 200;
const DWORD kMutexSlice = 500;

}  // namespace

CMngrCamDX::CMngrCamDX() : m_deviceCount(0), m_camIndex(-1), m_width(160), m_height(120)
{
    // Each constructor sets the shared mutex and each destructor closes it, so the class is built
    // for one object at a time.
    s_previewMutex.Attach(CreateMutexW(nullptr, FALSE, nullptr));
    s_previewRunning = false;
}

CMngrCamDX::~CMngrCamDX()
{
    // The window must go here: once this destructor has ended, WM_DESTROY would no longer reach
    // this class's OnMessage and the library would not be finalised.
    if (m_hWnd != nullptr)
        DestroyWindow();
    s_previewMutex.Close();
}

BOOL CMngrCamDX::Create(HWND parent)
{
    return CreateEx(0, nullptr, L"", WS_CHILD, RECT{0, 0, 0, 0}, parent, kCameraManagerId);
}

std::vector<std::wstring> CMngrCamDX::SplitNames(const char* buffer, int count)
{
    std::vector<std::wstring> names;
    const int wide = MultiByteToWideChar(CP_ACP, 0, buffer, -1, nullptr, 0);
    if (wide <= 0)
        return names;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, buffer, -1, &text[0], wide);
    text.resize(wcslen(text.c_str()));
    size_t start = 0;
    while (static_cast<int>(names.size()) < count) {
        const size_t bar = text.find(L'|', start);
        // Only names closed by a bar count: "A|B|" gives A and B, but "A|B" gives A alone.
        if (bar == std::wstring::npos)
            break;
        names.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return names;
}

bool CMngrCamDX::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE: {
        result = Default(message, wParam, lParam);
        // A result of -1 refuses the window, so the library is left untouched.
        if (result == -1)
            return true;
        TVR_Initialize(m_hWnd, kCameraManagerId);
        char buffer[kDeviceListBytes] = {};
        m_deviceCount = TVR_EnumVideoDev(buffer);
        if (m_deviceCount > 0)
            m_deviceNames = SplitNames(buffer, m_deviceCount);
        return true;
    }
    case WM_DESTROY:
        result = Default(message, wParam, lParam);
        TVR_ReleaseDevices();
        TVR_Finalize();
        return true;
    default:
        return CWnd::OnMessage(message, wParam, lParam, result);
    }
}

bool CMngrCamDX::TakeMutex()
{
    if (s_previewMutex.m_handle == nullptr)
        return false;
    for (;;) {
        const DWORD waited = s_previewMutex.Wait(kMutexSlice);
        // An abandoned mutex is owned by the waiter as well. There is no overall time limit; false
        // means no mutex or a failed wait, and the callers then go on without the lock and skip
        // the release.
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            return true;
        if (waited != WAIT_TIMEOUT)
            return false;
    }
}

int CMngrCamDX::StartPreview(int camera, int width, int height, int)
{
    if (m_deviceCount <= 0)
        return 0;
    char names[kDialogNamesBytes] = {};
    const int selected = TVR_SelectDevices(camera, -1, names);
    if (selected <= 0) {
        // The library keeps a failed selection until it is undone, and
        // refuses every later selection before that.
        TVR_UnselectDevices();
        return 0;
    }
    const bool locked = TakeMutex();
    TVR_SetPreviewParent(m_hWnd);
    m_dialogNames = SplitNames(names, selected);
    TVR_StopCapture();
    TVR_SetVideoFormat(width, height);
    TVR_SetPreviewRect(0, 0, 0, 0);
    TVR_StartPreview(0, 15.0, &CMngrCamDX::OnFrame);
    m_camIndex = camera;
    // Set last: frames that arrive earlier are dropped by OnFrame's first test.
    s_previewRunning = true;
    m_width = width;
    m_height = height;
    if (locked)
        ReleaseMutex(s_previewMutex.m_handle);
    return 1;
}

void CMngrCamDX::StopCapture()
{
    LogWriteln(0, L"CMngrCamDX::StopCapture start1");
    const bool locked = TakeMutex();
    LogWriteln(0, L"CMngrCamDX::StopCapture start2");
    // Cleared under the mutex, so a frame waiting in OnFrame finds it false on its second test.
    s_previewRunning = false;
    TVR_StopPreview();
    TVR_UnselectDevices();
    if (locked)
        ReleaseMutex(s_previewMutex.m_handle);
}

void __stdcall CMngrCamDX::OnFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    // Loaded once, so the pointer tested is the one called even if the hook changes meanwhile.
    PreviewFrameHook hook = g_previewFrameHook.load();
    if (!s_previewRunning.load() || hook == nullptr || s_previewMutex.m_handle == nullptr)
        return;
    // One slice only, unlike TakeMutex: the frame is dropped rather than holding up the library's
    // thread.
    const DWORD waited = s_previewMutex.Wait(kMutexSlice);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        return;
    // A stop may have run while this frame waited.
    if (s_previewRunning.load())
        hook(header, bits);
    ReleaseMutex(s_previewMutex.m_handle);
}
