// The camera preview of the video step: a hidden child window of the wizard
// that drives the capture library (TVR_ functions). The library's own video
// window gets no area; each previewed frame goes to the process-wide preview
// frame hook, which the device pack sets to draw into the preview frame.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/window/Wnd.h"

// Called with each previewed 24-bit frame on the capture library's thread.
typedef void (*PreviewFrameHook)(const BITMAPINFOHEADER* header, const BYTE* bits);
extern std::atomic<PreviewFrameHook> g_previewFrameHook;

const UINT kCameraManagerId = 4101;

class CMngrCamDX : public CWnd
{
public:
    CMngrCamDX();
    ~CMngrCamDX() override;

    BOOL Create(HWND parent);
    // 1 when the preview started, 0 when there is no camera or it cannot be
    // selected (the selection is then undone, so that a later start can
    // select again). The fourth argument is not read.
    int StartPreview(int camera, int width, int height, int unused = 10);
    void StopCapture();
    static bool IsPreviewRunning() { return s_previewRunning.load(); }

    int DeviceCount() const { return m_deviceCount; }
    const std::vector<std::wstring>& DeviceNames() const { return m_deviceNames; }
    int CameraIndex() const { return m_camIndex; }

    // Splits a '|'-terminated ANSI list into at most count names.
    static std::vector<std::wstring> SplitNames(const char* buffer, int count);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    static void __stdcall OnFrame(const BITMAPINFOHEADER* header, const BYTE* bits);
    bool TakeMutex();

    std::vector<std::wstring> m_deviceNames;
    int m_deviceCount;
    std::vector<std::wstring> m_dialogNames;
    int m_camIndex;
    int m_width, m_height;

    static CHandle s_previewMutex;
    static std::atomic<bool> s_previewRunning;
};
