// CaptureGraph: the DirectShow filter graph of vantcamx. It binds one video
// capture device and optionally one audio capture device and builds either a
// preview graph (camera to the video window, every frame also handed to the
// frame hook) or a capture graph (camera and microphone to an AVI file, with
// the preview and the frame delivery alongside), runs and stops it, and
// tears it down. The device side (binding by index, configuration dialogs,
// crossbar, capability text) is in CaptureDevices.cpp.
//
// Everything runs on the caller's thread except BufferCB, which runs on the
// grabber's streaming thread and reads only the grabber and the frame hook.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/vantcamx/CrossbarRouter.h"
#include "classlib/com/ComPtr.h"

// What the graph calls for every frame: the 24-bit RGB frame's header and
// bits, valid during the call only.
typedef void (*FrameHook)(const BITMAPINFOHEADER* header, const BYTE* bits);
void SetFrameHook(FrameHook hook);
FrameHook GetFrameHook();

// The number of configuration dialog kinds a device set can offer.
enum DialogKind
{
    kDialogVfwFormat,
    kDialogVfwSource,
    kDialogVfwDisplay,
    kDialogVideoFilter,
    kDialogCrossbar,
    kDialogTvTuner,
    kDialogAudioFilter,
    kDialogSecondCrossbar,
    kDialogTvAudio,
    kDialogVideoCapturePin,
    kDialogVideoPreviewPin,
    kDialogAudioCapturePin,
    kDialogKinds
};

struct CompressorEntry
{
    int index;              // -1 for "No Compression"
    bool available;
    std::wstring name;
};

// Results of the capture graph build.
enum
{
    kCaptureBuilt = 0,
    kCaptureNoOutput = -6,
    kCaptureNoPreview = -7,
    kCaptureNoVideo = -8,
    kCaptureNoAudio = -9,
};

// Kept for the interface: -33 as a device index keeps the current device.
constexpr int kKeepDevice = -33;

class CaptureGraph
{
public:
    CaptureGraph();
    virtual ~CaptureGraph();
    CaptureGraph(const CaptureGraph&) = delete;
    CaptureGraph& operator=(const CaptureGraph&) = delete;

    // Builds the base graph for the devices (-1 none); with all three out
    // arguments, fills the configuration dialog names and crossbar inputs.
    virtual void SelectDevices(int video, int audio, std::vector<std::wstring>* dialogNames,
                               std::vector<std::wstring>* inputNames, int* selectedInput);
    // In query mode, whether dialog `index` needs the preview rebuilt;
    // otherwise shows it (owned by parent).
    virtual bool ShowConfigDialog(int index, HWND parent, bool queryOnly);

    bool CreateSupportFilters();
    bool CreateSupportFilters(const wchar_t* videoCompressorName);
    bool AddSupportFilters();
    bool BuildPreviewGraph();
    int BuildCaptureGraph();
    bool RunWithFrameDelivery(bool captureStart);
    void StopPreview();
    // Stops and ends the capture; a capture file without a picture is
    // removed. A file the multiplexer could not write whole (a full disk)
    // is removed too, the user is told, and the thread's last error is
    // ERROR_WRITE_FAULT; otherwise it is 0.
    void StopCapture();
    void TearDown();
    void ReleaseAll();

    void SetOwnerWindow(HWND owner, HWND drain);
    void SetPreviewRect(int x, int y, int width, int height);
    void GetPreviewRect(int* x, int* y, int* width, int* height) const;
    void ShowWindow(BOOL show);
    void SetCaptureFile(const char* path);
    void SetVideoFormat(int width, int height);
    int SetMasterStreamMode(int mode);

    void SetPreviewWanted(int wanted) { m_previewWanted = wanted; }
    void SetApplyFrameRate(int apply) { m_applyFrameRate = apply; }
    void SetFrameDuration(int64_t duration) { m_frameDuration = duration; }
    void SetCaptureAudio(int capture) { m_captureAudio = capture; }

    // The compressors of a kind (0 video, 1 audio), "No Compression" first;
    // the number of compressors, or -1 when the category cannot be listed.
    static int CompressorList(int kind, std::vector<CompressorEntry>& list);
    // The index of the available compressor of that name (any case), or -3.
    static int FindCompressor(int kind, const wchar_t* name);
    void SelectCompressor(int kind, int index);

    // The camera's FORMAT_VideoInfo capabilities, one entry each.
    std::vector<std::string> CapabilityText();

    int VideoIndex() const { return m_videoIndex; }
    int AudioIndex() const { return m_audioIndex; }
    bool IsRunning() const { return m_running; }

private:
    // False when the file was not written whole and is removed.
    bool KeepOnlyAPlayableFile();

    class GrabberCallback : public ISampleGrabberCB
    {
    public:
        STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
        STDMETHODIMP_(ULONG) AddRef() override { return 2; }
        STDMETHODIMP_(ULONG) Release() override { return 1; }
        STDMETHODIMP SampleCB(double, IMediaSample*) override { return E_NOTIMPL; }
        STDMETHODIMP BufferCB(double sampleTime, BYTE* buffer, long length) override;
    };

    bool BuildBaseGraph(int video, int audio);
    void FillDialogList(std::vector<std::wstring>& dialogNames, std::vector<std::wstring>& inputNames,
                        int* selectedInput);
    void FindCrossbar();
    bool RebuildPlainPreview();
    void SetUpVideoWindow();
    void ApplyFrameDuration();
    void AskForEventNotices();
    bool Run();
    void StopGraph();
    void RemoveFrameDelivery();
    void RemoveDownstream(IBaseFilter* filter);
    // Binds device `index` of a category; 0, or -1 (no such device), -2 (no
    // system device enumerator), -3 (no device of that kind).
    int BindCaptureFilter(REFCLSID category, int index, ComPtr<IBaseFilter>& filter);
    bool OpenPropertyFrame(IUnknown* object, const wchar_t* caption, HWND parent);
    bool HasPropertyPages(IUnknown* object) const;

    // Owner and message-drain window of the video window.
    HWND m_owner = nullptr;
    HWND m_drain = nullptr;
    char m_captureFile[MAX_PATH] = {};
    int m_masterStreamMode = 0;
    int64_t m_frameDuration;

    // Configuration dialogs and crossbar (CaptureDevices.cpp).
    int m_dialogIndex[kDialogKinds];
    std::unique_ptr<CrossbarRouter> m_crossbar;
    int m_crossbarBase = -1;   // crossbar input i is dialog index m_crossbarBase + 1 + i
    int m_crossbarInputs = 0;

    bool m_windowSizeGiven = false;
    bool m_windowPositionGiven = false;
    int m_x = -1, m_y = -1, m_width = -1, m_height = -1;
    int m_windowVisible = 1;

    bool m_captureGraphBuilt = false;
    bool m_previewGraphBuilt = false;
    int m_previewWanted = 0;
    bool m_running = false;
    bool m_previewThroughTee = false;
    int m_captureAudio = 0;
    int m_audioRelevant = 1;
    int m_applyFrameRate = 0;

    int m_videoIndex = -1;
    int m_audioIndex = -1;
    int m_videoCompressorIndex = -1;
    int m_audioCompressorIndex = -1;

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<ICaptureGraphBuilder2> m_builder;
    ComPtr<IAMVfwCaptureDialogs> m_vfwDialogs;
    ComPtr<IBaseFilter> m_videoCapture;
    ComPtr<IBaseFilter> m_videoCompressor;
    ComPtr<IAMVideoCompression> m_videoCompression;
    ComPtr<IAMStreamConfig> m_videoConfig;
    ComPtr<IVideoWindow> m_videoWindow;
    ComPtr<IBaseFilter> m_audioCapture;
    ComPtr<IBaseFilter> m_audioCompressor;
    ComPtr<IAMStreamConfig> m_audioConfig;
    ComPtr<IBaseFilter> m_mux;
    ComPtr<IConfigAviMux> m_muxConfig;
    ComPtr<IFileSinkFilter> m_fileSink;
    ComPtr<IMediaEventEx> m_events;
    ComPtr<IBaseFilter> m_renderer;
    ComPtr<IBaseFilter> m_converter;

    GrabberCallback m_callback;
    bool m_deliveryInstalled = false;
    bool m_supportCreated = false;
    bool m_supportAdded = false;

    friend struct CaptureGraphDevices;
};
