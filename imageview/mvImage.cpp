#include "imageview/mvImage.h"

#include <gdiplus.h>

#include <memory>
#include <new>

#include "classlib/Handle.h"
#include "classlib/com/ComPtr.h"
#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "classlib/window/WinApp.h"
#include "classlib/window/Wnd.h"
#include "foundation/AppGlobals.h"
#include "foundation/NMemDC.h"

namespace {

const wchar_t kLoadFailed[] = L"Image load failed !";
const COLORREF kWhite = RGB(255, 255, 255);

// GDI+ objects live in GDI+'s own memory, whose allocator answers null
// instead of throwing: the object is built only where memory was given.
template <class Object, class Source>
Object* NewPicture(Source source)
{
    void* memory = Gdiplus::DllExports::GdipAlloc(sizeof(Object));
    return memory != nullptr ? ::new (memory) Object(source, FALSE) : nullptr;
}

// GDI+ reports an unreadable or missing file through the picture's status,
// not by failing here: such a file gives a picture without size. Only
// memory running out leaves nothing.
Gdiplus::Image* OpenPicture(const wchar_t* file)
{
    return NewPicture<Gdiplus::Image>(file);
}

// The frame copy is read into memory: a picture (or a warm-up thread's copy
// of it) opened on the file itself would keep the file open, and the next
// frame change could not delete it. A file that cannot be read is opened by
// name, which gives the same picture without size as any unreadable file.
Gdiplus::Image* OpenFrameCopy(const wchar_t* file)
{
    CHandle handle(CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle.IsValid())
        return OpenPicture(file);
    LARGE_INTEGER size = {};
    HGLOBAL memory = nullptr;
    bool read = false;
    if (GetFileSizeEx(handle, &size) && size.QuadPart > 0 && size.QuadPart < 0x40000000) {
        DWORD length = static_cast<DWORD>(size.QuadPart);
        memory = GlobalAlloc(GMEM_MOVEABLE, length);
        if (memory != nullptr) {
            DWORD got = 0;
            void* bytes = GlobalLock(memory);
            read = bytes != nullptr && ReadFile(handle, bytes, length, &got, nullptr) && got == length;
            GlobalUnlock(memory);
        }
    }
    handle.Close();
    ComPtr<IStream> stream;
    if (!read || FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        if (memory != nullptr)
            GlobalFree(memory);
        return OpenPicture(file);
    }
    // The picture holds its own reference to the stream.
    return NewPicture<Gdiplus::Image>(stream);
}

bool AspectOf(Gdiplus::Image* picture, int32_t* width, int32_t* height)
{
    if (picture == nullptr)
        return false;
    CViewLayout::AspectSize(picture->GetWidth(), picture->GetHeight(), picture->GetHorizontalResolution(),
                            picture->GetVerticalResolution(), width, height);
    return true;
}

// What a warm-up thread owns: its own copy of the picture and the window to
// make its hidden child in. Nothing of the viewer is shared with it, so the
// viewer may load, change frames or go away while it draws.
struct WarmUpJob {
    Gdiplus::Image* picture;
    HWND parent;
};

// Exit code 0 when the picture was drawn, 1 when there was no window to draw in.
DWORD WINAPI WarmUpThreadProc(void* parameter)
{
    std::unique_ptr<WarmUpJob> job(static_cast<WarmUpJob*>(parameter));
    bool drawn = mvImage::WarmUpDraw(job->picture, job->parent);
    delete job->picture;
    return drawn ? 0 : 1;
}

}  // namespace

mvImage::mvImage() : m_host(*this)
{
    Init(nullptr);
}

mvImage::mvImage(HWND window) : m_host(*this)
{
    Init(window);
}

void mvImage::Init(HWND window)
{
    tempFrame = false;
    warmUpThread.Close();
    frameDims.reserve(kMaxFrameDims);
    frameCount = 0;
    currentFrame = 0;
    hScrollInfo = SCROLLINFO();
    vScrollInfo = SCROLLINFO();
    targetWindow = window;
    picture = nullptr;
    loaded = false;
    viewDC = nullptr;
}

mvImage::~mvImage()
{
    if (viewDC != nullptr) {
        viewDC->DeleteDC();
        delete viewDC;
    }
    // The thread owns everything it uses; only the handle is ours.
    ReleasePicture();
}

void mvImage::ReleasePicture()
{
    delete picture;
    picture = nullptr;
}

void mvImage::ReadFrames()
{
    frameDims.clear();
    UINT count = picture->GetFrameDimensionsCount();
    if (count > kMaxFrameDims)
        count = kMaxFrameDims;
    frameCount = 0;
    if (count > 0) {
        frameDims.resize(count);
        if (picture->GetFrameDimensionsList(frameDims.data(), count) == Gdiplus::Ok)
            frameCount = picture->GetFrameCount(&frameDims[0]);
        else
            frameDims.clear();
    }
    currentFrame = 0;
}

bool mvImage::Load(const CStringW& file)
{
    ReleasePicture();
    if (tempFrame)
        DeleteTempFile();
    picture = OpenPicture(file);
    if (picture == nullptr) {
        loaded = false;
        ShowMessageBox(nullptr, kLoadFailed, g_strAppTitle, MB_OK);
    } else {
        ReadFrames();
        path = file;
        // A picture of several frames shows its first one through the frame copy.
        bool multiFrame = frameCount > 1;
        if (multiFrame)
            FirstFrame();
        StartWarmUp();
        tempFrame = multiFrame;
        loaded = true;
        view.rotation = 0.0f;
        view.zoomPercent = 100.0;
        view.fitMode = 1;
        view.zoomed = false;
        view.panY = 0;
        view.panX = 0;
    }
    return loaded;
}

bool mvImage::IsReady() const
{
    return targetWindow != nullptr && picture != nullptr && loaded;
}

CStringW mvImage::TempFramePath()
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        folder[0] = L'\0';
    CStringW result;
    result.Format(L"%s%s%c%s", folder, L"~DFFS5E_", L'.', L"tmp");
    return result;
}

void mvImage::SelectFrame(unsigned n)
{
    if (frameCount <= 1 || n >= frameCount)
        return;
    currentFrame = n;
    CStringW temp = TempFramePath();
    ReleasePicture();
    if (tempFrame)
        DeleteTempFile();

    Gdiplus::Image* source = OpenPicture(path);
    if (source == nullptr) {
        loaded = false;
        ShowMessageBox(nullptr, kLoadFailed, g_strAppTitle, MB_OK);
        return;
    }
    source->SelectActiveFrame(&frameDims[0], n);
    CLSID bmp = {};
    FindEncoder(L"image/bmp", &bmp);
    if (source->Save(temp, &bmp, nullptr) != Gdiplus::Ok)
        ShowMessageBox(nullptr, L"Saving image error", g_strAppTitle, MB_OK);
    // Only the copy stays: the picture file itself is not held open while a frame is on show.
    delete source;

    picture = OpenFrameCopy(temp);
    if (picture == nullptr) {
        loaded = false;
        ShowMessageBox(nullptr, kLoadFailed, g_strAppTitle, MB_OK);
    }
    StartWarmUp();
    DrawToWindow(true);
}

void mvImage::FirstFrame()
{
    if (frameCount <= 1)
        return;
    currentFrame = 0;
    SelectFrame(currentFrame);
}

void mvImage::LastFrame()
{
    if (frameCount <= 1)
        return;
    currentFrame = frameCount - 1;
    SelectFrame(currentFrame);
}

void mvImage::NextFrame()
{
    if (frameCount <= 1 || currentFrame >= frameCount - 1)
        return;
    SelectFrame(currentFrame + 1);
}

void mvImage::PrevFrame()
{
    if (frameCount <= 1 || currentFrame == 0)
        return;
    SelectFrame(currentFrame - 1);
}

void mvImage::DeleteTempFile()
{
    // The wide call: the temporary folder may lie outside the ANSI code page.
    CStringW temp = TempFramePath();
    if (DeleteFileW(temp))
        return;
    DWORD error = GetLastError();
    // A file that is already gone (a second deletion for the same picture) is no failure.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return;
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
                   nullptr);
    ShowMessageBox(nullptr, text != nullptr ? text : L"", L"Delete temporary file", MB_OK | MB_ICONINFORMATION);
    LocalFree(text);
}

int mvImage::FindEncoder(const wchar_t* mimeType, CLSID* clsid)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0)
        return -1;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
    if (!buffer)
        return -1;
    Gdiplus::ImageCodecInfo* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
    if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok)
        return -1;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType != nullptr && wcscmp(codecs[i].MimeType, mimeType) == 0) {
            *clsid = codecs[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void mvImage::StartWarmUp()
{
    // A picture GDI+ could not read has nothing to draw and cannot be copied.
    Gdiplus::Image* copy = picture != nullptr ? picture->Clone() : nullptr;
    if (copy == nullptr)
        return;
    CWnd* mainWindow = CWinApp::GetMainWnd();
    WarmUpJob* job = new WarmUpJob{copy, mainWindow != nullptr ? mainWindow->m_hWnd : nullptr};
    HANDLE thread = CreateThread(nullptr, 0, WarmUpThreadProc, job, 0, nullptr);
    if (thread == nullptr) {
        delete copy;
        delete job;
        ShowMessageBox(nullptr, L"Thread not created", L"Fatal error", MB_OK);
        return;
    }
    // The previous thread runs on by itself; its handle is of no further use.
    warmUpThread.Attach(thread);
}

bool mvImage::WarmUpDraw(Gdiplus::Image* copy, HWND parent)
{
    // Making a child of the main window sends that window messages, which
    // its thread answers as long as nobody there waits for this thread.
    HWND window = CreateWindowExW(0, L"BUTTON", L"window", WS_CHILD, 0, 0, 1000, 1000, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000)), GetModuleHandleW(nullptr),
                                  nullptr);
    if (window == nullptr)
        return false;
    ShowWindow(window, SW_HIDE);
    {
        Gdiplus::Graphics graphics(window);
        int32_t w = 0, h = 0;
        AspectOf(copy, &w, &h);
        graphics.RotateTransform(90.0f);
        graphics.DrawImage(copy, 0, -h, w, h);
    }
    DestroyWindow(window);
    return true;
}

CStringW mvImage::GetNameWithoutExt(CStringW file)
{
    int slash = file.ReverseFind(L'\\');
    int dot = file.ReverseFind(L'.');
    if (dot <= slash)
        return CStringW();
    return file.Mid(slash + 1, dot - slash - 1);
}

CStringW mvImage::GetExtension(CStringW file)
{
    int dot = file.ReverseFind(L'.');
    if (dot < 0)
        return file;
    return file.Mid(dot + 1);
}

bool mvImage::GetAspectSize(int* width, int* height)
{
    return AspectOf(picture, width, height);
}

void mvImage::Layout()
{
    view.Layout(m_host, CViewLayout::Run::TurnOrResize);
}

bool mvImage::FitToWindow()
{
    view.FitToWindow(m_host);
    DrawToWindow(true);
    return true;
}

bool mvImage::ShowActualSize()
{
    view.FitToMode(m_host, 0);
    DrawToWindow(true);
    return true;
}

bool mvImage::FitToHeight()
{
    view.FitToMode(m_host, 2);
    DrawToWindow(true);
    return true;
}

bool mvImage::FitToWidth()
{
    view.FitToMode(m_host, 3);
    DrawToWindow(true);
    return true;
}

bool mvImage::ZoomIn()
{
    view.Zoom(m_host, true);
    DrawToWindow(true);
    return true;
}

bool mvImage::ZoomOut()
{
    view.Zoom(m_host, false);
    DrawToWindow(true);
    return true;
}

void mvImage::RotateLeft()
{
    view.Rotate(m_host, false);
    DrawToWindow(true);
}

void mvImage::RotateRight()
{
    view.Rotate(m_host, true);
    DrawToWindow(true);
}

void mvImage::OnHScroll(unsigned code, unsigned position, CScrollBar*)
{
    if (view.Scroll(m_host, ViewBar::Horizontal, code, position))
        DrawToWindow(false);
}

void mvImage::OnVScroll(unsigned code, unsigned position, CScrollBar*)
{
    if (view.Scroll(m_host, ViewBar::Vertical, code, position))
        DrawToWindow(false);
}

void mvImage::OnSize(unsigned, int, int)
{
    if (!loaded || targetWindow == nullptr || picture == nullptr)
        return;
    if (view.Resize(m_host))
        DrawToWindow(true);
}

bool mvImage::DrawToWindow(bool clear)
{
    // A window-less object has no view; its client DC would be the screen's.
    if (targetWindow == nullptr)
        return true;
    CClientDC windowDC(targetWindow);
    CRect client;
    ::GetClientRect(targetWindow, &client);
    if (viewDC != nullptr) {
        viewDC->DeleteDC();
        delete viewDC;
    }
    viewDC = new CNMemDC(&windowDC, &client, false, false);
    viewDC->FillSolidRect(client, kWhite);
    {
        Gdiplus::Graphics graphics(viewDC->m_hDC);
        if (view.rotation != 0.0f)
            graphics.RotateTransform(view.rotation, Gdiplus::MatrixOrderPrepend);
        if (clear) {
            Gdiplus::Region clip;
            graphics.GetClip(&clip);
            Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
            graphics.FillRegion(&white, &clip);
        }
        if (picture != nullptr)
            graphics.DrawImage(picture, Gdiplus::Rect(view.originX + view.panX, view.originY + view.panY,
                                                      view.shownWidth, view.shownHeight));
        graphics.Flush(Gdiplus::FlushIntentionFlush);
    }
    ::BitBlt(windowDC.m_hDC, 0, 0, client.Width(), client.Height(), viewDC->m_hDC, 0, 0, SRCCOPY);
    return true;
}

void mvImage::Redraw()
{
    if (!loaded || targetWindow == nullptr || picture == nullptr)
        return;
    if (view.busy)
        return;
    view.busy = true;
    DrawToWindow(true);
    view.busy = false;
}

CNMemDC* mvImage::CreateViewDC()
{
    CClientDC windowDC(targetWindow);
    CRect client;
    ::GetClientRect(targetWindow, &client);
    CNMemDC* copy = new CNMemDC(&windowDC, &client, false, false);
    if (viewDC != nullptr)
        ::BitBlt(copy->m_hDC, 0, 0, client.Width(), client.Height(), viewDC->m_hDC, 0, 0, SRCCOPY);
    else
        copy->FillSolidRect(client, kWhite);  // nothing drawn yet
    return copy;
}

HBITMAP mvImage::CreateDib24(CDC* dc, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(dc != nullptr ? dc->m_hDC : nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

void mvImage::WindowHost::GetClientSize(int32_t* width, int32_t* height)
{
    RECT client = {};
    ::GetClientRect(m_owner.targetWindow, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

bool mvImage::WindowHost::GetAspectSize(int32_t* width, int32_t* height)
{
    return m_owner.GetAspectSize(width, height);
}

void mvImage::WindowHost::ShowBar(ViewBar bar, int32_t maximum, int32_t page, int32_t position)
{
    bool horizontal = bar == ViewBar::Horizontal;
    int kind = horizontal ? SB_HORZ : SB_VERT;
    SCROLLINFO& info = horizontal ? m_owner.hScrollInfo : m_owner.vScrollInfo;
    info = SCROLLINFO();
    info.cbSize = sizeof(SCROLLINFO);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = maximum;
    info.nPage = static_cast<UINT>(page);
    info.nPos = position;
    HWND window = m_owner.targetWindow;
    ::SetScrollInfo(window, kind, &info, TRUE);
    ::SetScrollRange(window, kind, 0, maximum, TRUE);
    ::SetScrollPos(window, kind, position, TRUE);
    ::ShowScrollBar(window, kind, TRUE);
}

void mvImage::WindowHost::HideBar(ViewBar bar)
{
    ::ShowScrollBar(m_owner.targetWindow, bar == ViewBar::Horizontal ? SB_HORZ : SB_VERT, FALSE);
}

void mvImage::WindowHost::SetBarPosition(ViewBar bar, int32_t position)
{
    ::SetScrollPos(m_owner.targetWindow, bar == ViewBar::Horizontal ? SB_HORZ : SB_VERT, position, TRUE);
}
