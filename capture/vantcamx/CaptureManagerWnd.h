// CaptureManagerWnd: the process-wide object behind every TVR_ export, a
// hidden child window ("Tavriner Manager") of the caller's window. It holds
// at most one CaptureGraph: created when a device set is selected,
// destroyed when it is unselected. Every call comes on the thread that
// called TVR_Initialize; only the frame callback runs on the streaming thread.
#pragma once

#include <windows.h>

#include <memory>

#include "capture/vantcamx/CaptureGraph.h"
#include "capture/vantcamx/vantcamx.h"
#include "classlib/window/Wnd.h"

class CaptureManagerWnd : public CWnd
{
public:
    CaptureManagerWnd() = default;
    ~CaptureManagerWnd() override;

    BOOL Initialize(HWND parent, UINT id);
    BOOL Finalize();

    int SelectDevices(int videoIndex, int audioIndex, char* dialogNames);
    void UnselectDevices();
    void ReleaseDevices();
    void StartPreview(double fps, TVRFrameCallback callback);
    void StopPreview();
    void StartCapture(const char* videoCodecName, double fps, TVRFrameCallback callback);
    void StopCapture();
    int EnumVideoResolution(int videoIndex, char* out);
    void ShowVideoConfigDialog(int dialogIndex, HWND parent);
    void ShowCodecList(int kind);
    int DumpGraph();

    // The graph of the selected device set, or null.
    CaptureGraph* Graph() const { return m_graph.get(); }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnDestroy();
    void StoreCallback(double fps, TVRFrameCallback callback);

    double m_fps = 15.0;
    std::unique_ptr<CaptureGraph> m_graph;
    bool m_previewing = false;
    bool m_capturing = false;
};

// The one manager of the process.
CaptureManagerWnd& TheCaptureManager();
