// The TVR_ exports: each forwards to the process's one manager window.
#include "capture/vantcamx/vantcamx.h"

#include <string>
#include <vector>

#include "capture/vantcamx/CaptureDevices.h"
#include "capture/vantcamx/CaptureManagerWnd.h"
#include "capture/vantcamx/CaptureText.h"

namespace {

// Names followed by '|', whole names only, into the caller's 2,048 bytes.
int WriteNameList(const std::vector<std::wstring>& names, char* out)
{
    // A null buffer makes this a count query: the result is the number of all names. With a buffer
    // it is the number written, which is smaller when the list does not fit, so comparing the two
    // shows whether names were left out.
    std::vector<std::string> entries = NameEntries(names);
    if (out == nullptr)
        return static_cast<int>(entries.size());
    return WriteWholeEntries(entries, out, kListCapacity);
}

// The graph the manager holds at this moment, or null. The exports below ask for it on each call
// instead of keeping the pointer, and do nothing when it is null, so settings made without a graph
// are dropped and not kept for later.
CaptureGraph* SelectedGraph()
{
    return TheCaptureManager().Graph();
}

}  // namespace

BOOL __stdcall TVR_Initialize(HWND parent, UINT id)
{
    return TheCaptureManager().Initialize(parent, id);
}

BOOL __stdcall TVR_Finalize()
{
    return TheCaptureManager().Finalize();
}

int __stdcall TVR_SelectDevices(int videoIndex, int audioIndex, char* dialogNames)
{
    return TheCaptureManager().SelectDevices(videoIndex, audioIndex, dialogNames);
}

void __stdcall TVR_UnselectDevices()
{
    TheCaptureManager().UnselectDevices();
}

void __stdcall TVR_ReleaseDevices()
{
    TheCaptureManager().ReleaseDevices();
}

void __stdcall TVR_SetCapFile(const char* path)
{
    if (CaptureGraph* graph = SelectedGraph())
        graph->SetCaptureFile(path);
}

void __stdcall TVR_SetPreviewParent(HWND window)
{
    // The same window is passed for both arguments of SetOwnerWindow.
    if (CaptureGraph* graph = SelectedGraph())
        graph->SetOwnerWindow(window, window);
}

void __stdcall TVR_ShowPreviewWindow(BOOL show)
{
    if (CaptureGraph* graph = SelectedGraph())
        graph->ShowWindow(show);
}

void __stdcall TVR_SetPreviewRect(int x, int y, int width, int height)
{
    if (CaptureGraph* graph = SelectedGraph())
        graph->SetPreviewRect(x, y, width, height);
}

void __stdcall TVR_GetPreviewRect(int* x, int* y, int* width, int* height)
{
    // Without a graph the four values are not written, so callers should set them before the call.
    if (CaptureGraph* graph = SelectedGraph())
        graph->GetPreviewRect(x, y, width, height);
}

void __stdcall TVR_SetVideoFormat(int width, int height)
{
    if (CaptureGraph* graph = SelectedGraph())
        graph->SetVideoFormat(width, height);
}

// The first argument is not used; it stays in the signature that callers are built against. Unlike
// the settings above, starting and stopping go through the manager, not directly to the graph.
void __stdcall TVR_StartPreview(int, double fps, TVRFrameCallback callback)
{
    TheCaptureManager().StartPreview(fps, callback);
}

void __stdcall TVR_StopPreview()
{
    TheCaptureManager().StopPreview();
}

void __stdcall TVR_StartCapture(double fps, TVRFrameCallback callback)
{
    // Null stands for a call that names no codec. TVR_StartCaptureEx never passes null, so the
    // manager can tell the two exports apart.
    TheCaptureManager().StartCapture(nullptr, fps, callback);
}

void __stdcall TVR_StartCaptureEx(const char* videoCodecName, int, double fps, TVRFrameCallback callback)
{
    // A null name becomes an empty text here, because null already marks the plain
    // TVR_StartCapture. The unnamed int argument is not used.
    TheCaptureManager().StartCapture(videoCodecName != nullptr ? videoCodecName : "", fps, callback);
}

void __stdcall TVR_StopCapture()
{
    TheCaptureManager().StopCapture();
}

int __stdcall TVR_EnumVideoDev(char* out)
{
    // The devices are listed anew on each call, so a count query followed by a call with a buffer
    // can see different lists if a device is plugged in between.
    return WriteNameList(DeviceNames(CLSID_VideoInputDeviceCategory), out);
}

int __stdcall TVR_EnumAudioDev(char* out)
{
    return WriteNameList(DeviceNames(CLSID_AudioInputDeviceCategory), out);
}

int __stdcall TVR_EnumVideoResolution(int videoIndex, char* out)
{
    // The manager fills the buffer itself; this list does not pass through WriteNameList.
    return TheCaptureManager().EnumVideoResolution(videoIndex, out);
}

void __stdcall TVR_ShowVideoConfigDialog(int dialogIndex, HWND parent)
{
    TheCaptureManager().ShowVideoConfigDialog(dialogIndex, parent);
}

BOOL __stdcall TVR_VCodecExistence()
{
    // The result is tested with >= 0 because 0 counts as found. The first argument selects the
    // kind of compressor: 0 here for video and 1 below for audio, the same numbers that
    // ShowCodecList gets.
    return CaptureGraph::FindCompressor(0, L"DivX ;-) MPEG-4 Low-Motion") >= 0;
}

BOOL __stdcall TVR_ACodecExistence()
{
    return CaptureGraph::FindCompressor(1, L"GSM 6.10") >= 0;
}

void __stdcall TVR_ShowVideoCodecList()
{
    TheCaptureManager().ShowCodecList(0);
}

void __stdcall TVR_ShowAudioCodecList()
{
    TheCaptureManager().ShowCodecList(1);
}

int __stdcall TVR_DumpGraph()
{
    return TheCaptureManager().DumpGraph();
}
