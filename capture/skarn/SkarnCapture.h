// The capture object behind the Skarn exports: what to record (screen,
// window, rectangle or the caller's own memory bitmap), how (frame rate,
// compression, cursor, sound) and the recording itself: a capture thread
// grabs frames at the indexes wall-clock time gives them, the frame pool's
// writer puts them into the AVI file, and the sound input writes the
// microphone beside them.
#pragma once

#include "capture/skarn/AviOutput.h"
#include "capture/skarn/FramePool.h"
#include "capture/skarn/SkarnRules.h"
#include "capture/skarn/SoundInput.h"
#include "classlib/Handle.h"
#include "classlib/window/Gdi.h"

#include <windows.h>
#include <vfw.h>

#include <atomic>

namespace skarn {

class CSkarnCapture
{
public:
    // Null (after telling the user) when the screen has fewer than 16 bits
    // per pixel. With a DC and a bitmap, frames come from that bitmap.
    static CSkarnCapture* Create(HDC dc, HBITMAP bitmap);
    // Deletes the memory DC and bitmap the library made, never the caller's.
    ~CSkarnCapture();
    CSkarnCapture(const CSkarnCapture&) = delete;
    CSkarnCapture& operator=(const CSkarnCapture&) = delete;

    void SetAudioDevice(UINT device) { m_audioDevice = device; }
    void SetVideoDevice(int device) { m_videoDevice = device; }
    bool SetScreenInput(int type, HWND window, const RECT* rect);
    void SetRecordCursor(bool on) { m_recordCursor = on; }
    void SetRecordLogo(bool on) { m_recordLogo = on; }
    void SetCustomCursor(HICON icon) { m_customCursor = icon; }
    bool SetCustomLogo(HBITMAP logo, int position);
    bool SetFileName(const wchar_t* name);
    void SetAviOptions(int fps, int quality, int keyFrameRate);
    void SetAviVideoCodec(int value, BYTE flag);
    void SetAviVideoCodecProperty(DWORD type, DWORD handler, int keyFrameEvery, int quality, DWORD interval,
                                  DWORD flags);
    void SetAviAudioCodec(int type);
    void SetAviAudioCodecs(int type, int a, int b, int c);

    int State() const { return m_state; }
    int FramesCaptured() const { return m_framesCaptured; }
    unsigned Duration() const { return m_duration; }
    int LastError() const { return m_lastError; }

    bool Start(bool withAudio);
    // False when nothing was recording, or when the recording could not be
    // written (LastError says which part; a file not written whole is gone).
    bool Stop();
    bool Pause();
    bool Resume();

    int FramesLost() const { return m_framesLost; }

private:
    CSkarnCapture();

    static DWORD WINAPI CaptureThread(void* capture);
    void CaptureLoop();
    bool Grab(LONG index);
    // The frame the recording stops in, when the capture thread had not grabbed it.
    void GrabFrameAtStop(DWORD recordedMs);
    void DrawCursor();
    bool MakeFrameFormat();
    DWORD RecordedMs() const;
    // Ends the sound (see CSoundInput::Finish), the writer and the file; a
    // file without a picture, or not written whole, is deleted.
    CAviOutput::Closed EndRecording(DWORD recordedMs = 0, bool drainSound = false);

    bool m_callerSurface = false;
    UINT m_audioDevice = WAVE_MAPPER;
    int m_videoDevice = -1;
    int m_inputType = 0;
    HWND m_inputWindow = nullptr;
    wchar_t m_fileName[MAX_PATH];
    CHandle m_captureThread;
    std::atomic<int> m_state{ kStopped };
    BITMAPINFOHEADER m_frameFormat = {};
    int m_fps = 2;
    int m_keyFrameRate = 2;
    int m_quality = 8500;
    RECT m_region = {};
    int m_regionWidth = 0;
    int m_regionHeight = 0;
    bool m_recordCursor = true;
    bool m_recordLogo = false;
    HICON m_customCursor = nullptr;
    int m_cursorOffsetX = 0;
    int m_cursorOffsetY = 0;
    SoundFormat m_audioFormat;
    int m_videoCodecValue = -1;
    BYTE m_videoCodecFlag = BYTE(-1);
    int m_audioCodecType = -1;
    AVICOMPRESSOPTIONS m_compression = {};
    // The recording's time origin (timeGetTime), moved on by pauses; 0 until
    // the capture thread runs.
    std::atomic<DWORD> m_recordStart{ 0 };
    std::atomic<DWORD> m_pausedAtMs{ 0 };  // the recording's clock at the last pause
    std::atomic<int> m_framesCaptured{ 0 };
    // The index of the last frame handed to the writer (-1 before the first):
    // the capture thread's, then the stop's once that thread has ended.
    int64_t m_lastIndex = -1;
    std::atomic<int> m_framesLost{ 0 };
    std::atomic<unsigned> m_duration{ 0 };
    HDC m_memoryDC = nullptr;
    HBITMAP m_bitmap = nullptr;  // the caller's, or m_ownBitmap
    CBitmap m_ownBitmap;
    bool m_ownsSurface = false;  // the memory DC and bitmap are the library's
    HBITMAP m_logo = nullptr;
    int m_logoWidth = 0;
    int m_logoHeight = 0;
    int m_logoX = 0;
    int m_logoY = 0;
    std::atomic<int> m_lastError{ kNoError };
    // A write of this recording failed (frames, sound or the file itself):
    // its stop reports the failure.
    std::atomic<bool> m_writeFailed{ false };

    CAviOutput m_avi;
    CFramePool m_pool;
    CSoundInput m_sound;
};

}  // namespace skarn
