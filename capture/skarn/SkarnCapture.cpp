#include "capture/skarn/SkarnCapture.h"

#include "classlib/window/Gdi.h"
#include "classlib/window/MessageBox.h"
#include "foundation/LoggerBinding.h"

#include <mmsystem.h>

#include <cwchar>

namespace skarn {

namespace {

constexpr DWORD kStepMs = 10;  // pause and stop are seen within one step
// For the writer to free a buffer at the stop: it does so once it has
// compressed a frame, which for a large picture on a busy machine took over 2 s.
constexpr DWORD kFrameAtStopWaitMs = 10000;

// The owner of the library's message boxes: the foreground window when it is
// one of this process's (a box owned by another process's window may not
// show at all).
HWND BoxOwner()
{
    HWND foreground = GetForegroundWindow();
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    return process == GetCurrentProcessId() ? foreground : nullptr;
}

// What SkarnGetLastError reports for a file that could not be made: a
// refused compressor is "Unsupported", a refused stream a failed write.
int StartError(CAviOutput::Result result)
{
    switch (result) {
    case CAviOutput::kFileFailed:
        return kErrorAviOpen;
    case CAviOutput::kCodecFailed:
        return kErrorUnsupported;
    default:
        return kErrorAviWrite;
    }
}

int ScreenBitsPerPixel()
{
    HDC screen = GetDC(nullptr);
    int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return bits;
}

}  // namespace

CSkarnCapture::CSkarnCapture()
{
    wcscpy(m_fileName, L"C:\\Temp.avi");
}

CSkarnCapture* CSkarnCapture::Create(HDC dc, HBITMAP bitmap)
{
    CSkarnCapture* capture = new CSkarnCapture;
    if (HIWORD(VideoForWindowsVersion()) < 0x010A)
        capture->m_lastError = kErrorVfwVersion;
    if (dc != nullptr && bitmap != nullptr) {
        capture->m_memoryDC = dc;
        capture->m_bitmap = bitmap;
        capture->m_callerSurface = true;
        return capture;
    }
    if (ScreenBitsPerPixel() < 16) {
        ShowMessageBox(BoxOwner(), L"sorry! still not support less than 16bpp screen.", L"Error",
                       MB_OK | MB_ICONERROR);
        capture->m_lastError = kErrorScreenDepth;
        delete capture;
        return nullptr;
    }
    HDC screen = GetDC(nullptr);
    capture->m_memoryDC = CreateCompatibleDC(screen);
    capture->m_ownBitmap.CreateCompatibleBitmap(screen, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    capture->m_bitmap = capture->m_ownBitmap;
    ReleaseDC(nullptr, screen);
    capture->m_ownsSurface = true;
    return capture;
}

CSkarnCapture::~CSkarnCapture()
{
    // Callers stop first; a recording still running must not outlive what it uses.
    Stop();
    if (m_ownsSurface && m_memoryDC != nullptr)
        DeleteDC(m_memoryDC);
}

bool CSkarnCapture::SetScreenInput(int type, HWND window, const RECT* rect)
{
    if (type == 1) {
        RECT bounds = {};
        GetWindowRect(window, &bounds);
        m_inputWindow = window;
        m_region = bounds;
    } else if (type == 0 || type == 2) {
        m_inputWindow = GetDesktopWindow();
        if (rect != nullptr)
            m_region = *rect;
        else
            SetRect(&m_region, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    } else {
        return false;
    }
    m_regionWidth = m_region.right - m_region.left;
    m_regionHeight = m_region.bottom - m_region.top;
    m_cursorOffsetX = m_region.left;
    m_cursorOffsetY = m_region.top;
    m_inputType = type;
    return true;
}

bool CSkarnCapture::SetCustomLogo(HBITMAP logo, int position)
{
    BITMAP info = {};
    if (logo == nullptr || GetObjectW(logo, sizeof(info), &info) == 0)
        return false;
    m_logo = logo;
    m_logoWidth = info.bmWidth;
    m_logoHeight = info.bmHeight;
    Place place = skarn::LogoPlace(position, m_regionWidth, m_regionHeight, m_logoWidth, m_logoHeight);
    m_logoX = place.x;
    m_logoY = place.y;
    return true;
}

bool CSkarnCapture::SetFileName(const wchar_t* name)
{
    if (name == nullptr)
        return false;
    wcsncpy(m_fileName, name, MAX_PATH - 1);
    m_fileName[MAX_PATH - 1] = L'\0';
    return true;
}

void CSkarnCapture::SetAviOptions(int fps, int quality, int keyFrameRate)
{
    m_fps = fps;
    m_quality = quality;
    m_keyFrameRate = keyFrameRate;
}

void CSkarnCapture::SetAviVideoCodec(int value, BYTE flag)
{
    m_videoCodecValue = value;
    m_videoCodecFlag = flag;
    m_compression = AVICOMPRESSOPTIONS();
    m_compression.fccType = streamtypeVIDEO;
    m_compression.fccHandler = mmioFOURCC('M', 'S', 'V', 'C');
    m_compression.dwKeyFrameEvery = DWORD(m_keyFrameRate);
    m_compression.dwQuality = DWORD(m_quality);
    m_compression.dwFlags = AVICOMPRESSF_KEYFRAMES;
}

void CSkarnCapture::SetAviVideoCodecProperty(DWORD type, DWORD handler, int keyFrameEvery, int quality,
                                             DWORD interval, DWORD flags)
{
    m_compression = AVICOMPRESSOPTIONS();
    m_compression.fccType = type;
    m_compression.fccHandler = handler;
    m_compression.dwKeyFrameEvery = DWORD(keyFrameEvery);
    m_compression.dwQuality = DWORD(quality) * 1000;
    m_compression.dwBytesPerSecond = interval;
    m_compression.dwFlags = flags;
    m_keyFrameRate = keyFrameEvery;
    m_quality = quality;
    if (interval != 0)
        m_fps = int(1000 / interval);
}

void CSkarnCapture::SetAviAudioCodec(int type)
{
    m_audioCodecType = type;
    m_audioFormat = SoundFormatOfCodec(type);
}

void CSkarnCapture::SetAviAudioCodecs(int type, int a, int b, int c)
{
    m_audioCodecType = type;
    m_audioFormat = SoundFormatOfCodecs(type, a, b, c);
}

bool CSkarnCapture::Pause()
{
    int recording = kRecording;
    m_pausedAtMs = RecordedMs();
    return m_state.compare_exchange_strong(recording, kPaused);
}

bool CSkarnCapture::Resume()
{
    int state = m_state;
    return CanResume(state) && m_state.compare_exchange_strong(state, kRecording);
}

bool CSkarnCapture::MakeFrameFormat()
{
    HDC screen = GetDC(nullptr);
    CBitmap probe;
    probe.CreateCompatibleBitmap(screen, m_regionWidth, m_regionHeight);
    ReleaseDC(nullptr, screen);
    BITMAP info = {};
    int bits = 0;
    if (probe.m_hObject != nullptr) {
        if (probe.GetBitmap(&info) != 0)
            bits = info.bmBitsPixel;
        probe.DeleteObject();
    }
    if (bits < 16)
        return false;
    m_frameFormat = BITMAPINFOHEADER();
    m_frameFormat.biSize = sizeof(BITMAPINFOHEADER);
    m_frameFormat.biWidth = m_regionWidth;
    m_frameFormat.biHeight = m_regionHeight;
    m_frameFormat.biPlanes = 1;
    m_frameFormat.biBitCount = WORD(bits);
    m_frameFormat.biCompression = BI_RGB;
    m_frameFormat.biSizeImage = FrameImageBytes(m_regionWidth, m_regionHeight, bits);
    return true;
}

bool CSkarnCapture::Start(bool withAudio)
{
    int stopped = kStopped;
    if (!m_state.compare_exchange_strong(stopped, kStarting))
        return false;
    m_recordStart = 0;
    m_lastIndex = -1;
    m_framesCaptured = 0;
    m_framesLost = 0;
    m_writeFailed = false;
    if (m_fps <= 0 || !MakeFrameFormat()) {
        m_state = kStopped;
        return false;
    }

    VideoSettings video = { m_frameFormat, m_fps, m_compression };
    SoundSettings sound = { m_audioCodecType, m_audioFormat };
    CAviOutput::Result created = m_avi.Create(m_fileName, video, withAudio ? &sound : nullptr);
    if (created != CAviOutput::kCreated) {
        m_lastError = StartError(created);
        m_state = kStopped;
        return false;
    }

    if (!m_pool.Make(BufferPairs(m_fps), m_frameFormat.biSizeImage) || !m_pool.StartWriter(&m_avi)) {
        LogWriteln(0, L"CSkarnCapture::Start : no frame buffers or no writer thread");
        EndRecording();
        return false;
    }

    if (withAudio) {
        CSoundInput::Gate gate;
        gate.recording = [this] { return IsUnderWay(m_state); };
        gate.keepGoing = [this] { return m_state != kStopping && m_state != kStopped; };
        gate.writeFailed = [this] {
            m_state = kStopping;
            m_lastError = kErrorAudioWrite;
            m_writeFailed = true;
        };
        gate.recordedMs = [this] { return RecordedMs(); };
        MMRESULT result = m_sound.Open(m_audioDevice, m_audioFormat, &m_avi, gate);
        bool opened = result == MMSYSERR_NOERROR;
        if (opened)
            result = m_sound.Start();
        if (result != MMSYSERR_NOERROR) {
            wchar_t text[MAXERRORLENGTH] = {};
            if (waveInGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR || text[0] == L'\0')
                wcsncpy(text, ErrorText(kErrorAudioOpen), MAXERRORLENGTH - 1);
            LogWriteln(0, L"CSkarnCapture::Start : wave-in device %u: %s (%u)", m_audioDevice, text, result);
            ShowMessageBox(BoxOwner(), text, L"Audio Error", MB_OK | MB_ICONWARNING);
            if (!opened)
                m_lastError = kErrorAudioOpen;
            EndRecording();
            return false;
        }
    }

    m_captureThread.Attach(CreateThread(nullptr, 0, CaptureThread, this, CREATE_SUSPENDED, nullptr));
    if (!m_captureThread.IsValid()) {
        LogWriteln(0, L"CSkarnCapture::Start : CreateThread failed (error %lu)", GetLastError());
        EndRecording();
        return false;
    }
    SetThreadPriority(m_captureThread, THREAD_PRIORITY_LOWEST);
    // The recording's clock starts now, however late the capture thread
    // first runs: its frames and the sound keep to the caller's time.
    DWORD now = timeGetTime();
    m_recordStart = now != 0 ? now : 1;
    ResumeThread(m_captureThread);
    return true;
}

bool CSkarnCapture::Stop()
{
    int state = m_state;
    if (state == kStopped)
        return false;
    // The sound lasts until now, or until the pause that is still on; what
    // the device heard up to a stop while recording goes into the file.
    DWORD recordedMs = state == kPaused ? DWORD(m_pausedAtMs) : RecordedMs();
    m_state = kStopping;
    WaitUntilEnded(m_captureThread, L"capture");
    if (IsUnderWay(state))
        GrabFrameAtStop(recordedMs);
    const CAviOutput::Closed closed = EndRecording(recordedMs, IsUnderWay(state));
    if (closed == CAviOutput::kWriteFailed) {
        m_lastError = kErrorAviWrite;
        m_writeFailed = true;
    } else if (closed == CAviOutput::kNoPicture && !m_writeFailed) {
        LogWriteln(0, L"CSkarnCapture::Stop : no picture was recorded; %s removed", m_fileName);
        m_lastError = kErrorNoPicture;
    }
    return !m_writeFailed;
}

void CSkarnCapture::GrabFrameAtStop(DWORD recordedMs)
{
    // The pictures last until the stop, as the sound does, however far the
    // capture thread (at the lowest priority) had fallen behind the clock.
    // A video opens with a picture at index 0, grabbed first when the
    // capture thread never ran.
    const uint32_t index = FrameAtStop(recordedMs, m_fps);
    while (int64_t(index) > m_lastIndex && m_pool.WaitForFree(kFrameAtStopWaitMs)) {
        const uint32_t next = FrameIndexFor(index, m_lastIndex);
        if (!Grab(LONG(next)))
            return;
        m_lastIndex = next;
        ++m_framesCaptured;
    }
}

CAviOutput::Closed CSkarnCapture::EndRecording(DWORD recordedMs, bool drainSound)
{
    m_sound.Finish(recordedMs, drainSound);
    m_pool.StopWriter();
    if (m_pool.FailedWrites() > 0) {
        LogWriteln(0, L"CSkarnCapture::Stop : %d frames could not be written", m_pool.FailedWrites());
        m_lastError = kErrorVideoWrite;
        m_writeFailed = true;
    }
    m_pool.Free();
    const CAviOutput::Closed closed = m_avi.Close();
    m_state = kStopped;
    return closed;
}

DWORD CSkarnCapture::RecordedMs() const
{
    DWORD start = m_recordStart;
    return start == 0 ? 0 : timeGetTime() - start;
}

DWORD WINAPI CSkarnCapture::CaptureThread(void* capture)
{
    static_cast<CSkarnCapture*>(capture)->CaptureLoop();
    return 0;
}

void CSkarnCapture::CaptureLoop()
{
    const DWORD interval = 1000 / DWORD(m_fps);
    unsigned due = 0;
    // A stop that came before this thread ran stays a stop.
    int starting = kStarting;
    m_state.compare_exchange_strong(starting, kRecording);

    while (m_state != kStopping) {
        if (m_state == kStopped || !m_pool.IsWriterRunning())
            break;
        if (m_state == kPaused) {
            DWORD pausedAt = timeGetTime();
            while (m_state == kPaused)
                Sleep(kStepMs);
            m_recordStart += timeGetTime() - pausedAt;
            continue;
        }
        Sleep(0);
        due = FramesDue(RecordedMs(), m_fps);
        m_duration = due / unsigned(m_fps);
        DWORD wait = interval;
        if (IsFrameDue(due, m_lastIndex)) {
            uint32_t index = FrameIndexFor(due, m_lastIndex);
            if (Grab(LONG(index))) {
                m_lastIndex = index;
                ++m_framesCaptured;
            }
            // The grab's share of the interval counts from when its frame
            // was due: a grab that came late leaves the less time to the
            // next frame, so that the capture keeps to the clock.
            const uint32_t dueMs = WaitUntilDue(0, index, m_fps), nowMs = RecordedMs();
            wait = WaitAfterGrab(interval, nowMs > dueMs ? nowMs - dueMs : 0);
        } else {
            // Woken before the next frame: only until it is due.
            wait = WaitUntilDue(RecordedMs(), uint32_t(m_lastIndex + 1), m_fps);
        }
        for (DWORD slept = 0; slept + kStepMs <= wait && m_state == kRecording; slept += kStepMs)
            Sleep(kStepMs);
        if (m_state == kRecording)
            Sleep(wait % kStepMs);
    }
    m_duration = due / unsigned(m_fps);
}

bool CSkarnCapture::Grab(LONG index)
{
    if (m_regionWidth <= 0 || m_regionHeight <= 0)
        return false;
    if (!m_callerSurface) {
        HDC screen = GetDC(nullptr);
        HGDIOBJ previous = SelectObject(m_memoryDC, m_bitmap);
        BOOL copied = BitBlt(m_memoryDC, 0, 0, m_regionWidth, m_regionHeight, screen, m_region.left, m_region.top,
                             SRCCOPY | CAPTUREBLT);
        ReleaseDC(nullptr, screen);
        if (!copied) {
            SelectObject(m_memoryDC, previous);
            return false;
        }
        if (m_recordCursor)
            DrawCursor();
        SelectObject(m_memoryDC, previous);
    }

    bool grabbed = false;
    FrameBuffer* buffer = m_pool.TakeFree();
    if (buffer == nullptr) {
        ++m_framesLost;
    } else {
        // Room for the header and the one colour entry GetDIBits may write.
        struct
        {
            BITMAPINFOHEADER header;
            RGBQUAD colours[1];
        } format = { m_frameFormat, {} };
        int lines = GetDIBits(m_memoryDC, m_bitmap, 0, UINT(m_regionHeight), buffer->data.data(),
                              reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS);
        if (lines > 0) {
            buffer->position = index;
            m_pool.Queue(buffer);
            grabbed = true;
        } else {
            // Nothing goes to the file at this index, so it may be grabbed again.
            m_pool.PutBackFree(buffer);
        }
    }
    return grabbed;
}

void CSkarnCapture::DrawCursor()
{
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof(cursor);
    if (!GetCursorInfo(&cursor) || (cursor.flags & CURSOR_SHOWING) == 0)
        return;
    HICON icon = m_customCursor != nullptr ? m_customCursor : cursor.hCursor;
    if (icon == nullptr)
        return;
    int hotX = 0, hotY = 0;
    ICONINFO info = {};
    if (GetIconInfo(icon, &info)) {
        hotX = int(info.xHotspot);
        hotY = int(info.yHotspot);
        // The call hands over copies of the icon's pictures.
        CBitmap mask, colour;
        mask.Attach(info.hbmMask);
        colour.Attach(info.hbmColor);
    }
    DrawIcon(m_memoryDC, cursor.ptScreenPos.x - m_cursorOffsetX - hotX, cursor.ptScreenPos.y - m_cursorOffsetY - hotY,
             icon);
}

}  // namespace skarn
