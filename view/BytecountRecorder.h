// Records the area of a window on the screen, with the microphone, to a
// video file through the outside COM screen-capture component. Every start
// creates a new instance of the component; every stop releases it.
#pragma once

#include <windows.h>

struct IScreenCapturer;

class CBytecountRecorder
{
public:
    CBytecountRecorder() : m_capturer(nullptr), m_running(0) {}
    virtual ~CBytecountRecorder();
    CBytecountRecorder(const CBytecountRecorder&) = delete;
    CBytecountRecorder& operator=(const CBytecountRecorder&) = delete;

    // The window's screen rectangle (each side trimmed to an even size) at
    // fps frames a second into path; audioCodec null records no sound.
    BOOL Start(const wchar_t* path, HWND owner, const wchar_t* videoCodec, const wchar_t* audioCodec, int fps);
    // TRUE when a running capture was stopped and its file closed.
    BOOL Stop();
    BOOL IsRunning() const { return m_running != 0; }

    BOOL CreateComponent();
    void ReleaseComponent();

private:
    IScreenCapturer* m_capturer;
    int m_running;
};
