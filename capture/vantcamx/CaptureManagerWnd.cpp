/*
 * Drives one CaptureGraph from a hidden child window: selecting devices creates the graph, a start
 * builds and runs it, a stop ends the run, and unselecting destroys it. SelectDevices has to come
 * first, because the start, stop and dialog calls return at once without a graph. Both starts go
 * through StoreCallback, which puts the caller's callback in an atomic that ForwardFrame reads on
 * the streaming thread. The previewing and capturing flags tell teardown and the dialogs what to
 * stop.
 */
#include "capture/vantcamx/CaptureManagerWnd.h"

#include <atomic>
#include <string>
#include <vector>

#include "capture/vantcamx/CaptureDevices.h"
#include "capture/vantcamx/CaptureText.h"
#include "capture/vantcamx/CharCode.h"
#include "capture/vantcamx/LibraryMessage.h"

namespace {

// The caller's frame callback, last given to a start; read on the streaming thread.
std::atomic<TVRFrameCallback> g_callerCallback{nullptr};

void ForwardFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    // One load into a local: a null stored by the other thread between the test and the call
    // cannot lead to a call through null.
    if (TVRFrameCallback callback = g_callerCallback.load())
        callback(header, bits);
}

}  // namespace

CaptureManagerWnd& TheCaptureManager()
{
    static CaptureManagerWnd manager;
    return manager;
}

CaptureManagerWnd::~CaptureManagerWnd()
{
    // At unload the window is gone with its thread, or belongs to a thread
    // that may no longer run: the graph goes without calls into it.
    if (m_graph)
        (void)m_graph.release();
}

BOOL CaptureManagerWnd::Initialize(HWND parent, UINT id)
{
    RECT none = {0, 0, 0, 0};
    BOOL created = CreateEx(0, nullptr, L"Tavriner Manager", WS_CHILD, none, parent, id);
    SetMessageHook(&DefaultMessageHook);
    // Balanced by CoUninitialize in OnDestroy, which runs on the thread that owns the window.
    CoInitialize(nullptr);
    return created;
}

BOOL CaptureManagerWnd::Finalize()
{
    if (!IsWindow())
        return TRUE;
    // WM_DESTROY is delivered before DestroyWindow returns, so OnDestroy has already released the
    // graph.
    return DestroyWindow();
}

bool CaptureManagerWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_DESTROY) {
        OnDestroy();
        result = 0;
        return true;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}

void CaptureManagerWnd::OnDestroy()
{
    // The order matters: the graph is stopped and torn down, then deleted with the COM pointers it
    // holds, and only then is COM closed.
    ReleaseDevices();
    UnselectDevices();
    CoUninitialize();
}

// Returns the number of dialog names, or -1 while a device set is still selected. The graph stays
// even if no device could be bound, so the caller must unselect before selecting again.
int CaptureManagerWnd::SelectDevices(int videoIndex, int audioIndex, char* dialogNames)
{
    if (m_graph) {
        ShowLibraryMessage(m_hWnd, L"Coding Error:\nSelectDevices Fail!(Call UnselectDevices at first)", nullptr,
                           MB_OK);
        return -1;
    }
    m_graph = std::make_unique<CaptureGraph>();
    std::vector<std::wstring> names;
    std::vector<std::wstring> inputs;
    int selectedInput = -1;
    m_graph->SelectDevices(videoIndex, audioIndex, &names, &inputs, &selectedInput);
    std::vector<std::string> entries = NameEntries(names);
    // The caller's buffer holds 200 bytes; the count agrees with what was written.
    int count = dialogNames != nullptr ? WriteWholeEntries(entries, dialogNames, kDialogNamesCapacity)
                                       : static_cast<int>(entries.size());
    m_graph->SetPreviewWanted(1);
    m_graph->SetApplyFrameRate(1);
    // m_fps is 15 until a start supplies a rate; StoreCallback then replaces this duration.
    m_graph->SetFrameDuration(FrameDuration(m_fps));
    return count;
}

void CaptureManagerWnd::UnselectDevices()
{
    m_graph.reset();
}

void CaptureManagerWnd::ReleaseDevices()
{
    if (!m_graph)
        return;
    // Capture is tested first: with both flags set, only StopCapture runs.
    if (m_capturing)
        m_graph->StopCapture();
    else if (m_previewing)
        m_graph->StopPreview();
    m_graph->TearDown();
}

// Needs a selected graph; both callers check for one first.
void CaptureManagerWnd::StoreCallback(double fps, TVRFrameCallback callback)
{
    m_fps = fps;
    m_graph->SetFrameDuration(FrameDuration(fps));
    // Stored before the hook is installed, so the first forwarded frame already finds the new
    // callback.
    g_callerCallback.store(callback);
    SetFrameHook(callback != nullptr ? &ForwardFrame : nullptr);
}

void CaptureManagerWnd::StartPreview(double fps, TVRFrameCallback callback)
{
    if (!m_graph)
        return;
    StoreCallback(fps, callback);
    // Each step runs whatever the one before returned.
    m_graph->CreateSupportFilters();
    m_graph->AddSupportFilters();
    m_graph->BuildPreviewGraph();
    m_graph->RunWithFrameDelivery(false);
    m_previewing = true;
}

void CaptureManagerWnd::StopPreview()
{
    if (!m_graph)
        return;
    m_graph->StopPreview();
    m_previewing = false;
}

void CaptureManagerWnd::StartCapture(const char* videoCodecName, double fps, TVRFrameCallback callback)
{
    if (!m_graph)
        return;
    StoreCallback(fps, callback);
    m_graph->SetCaptureAudio(1);
    m_graph->SetMasterStreamMode(2);
    if (videoCodecName != nullptr) {
        CCharCode name;
        const wchar_t* wide = name.ToWide(videoCodecName);
        m_graph->CreateSupportFilters(wide != nullptr ? wide : L"");
    } else {
        m_graph->CreateSupportFilters();
    }
    m_graph->AddSupportFilters();
    m_graph->BuildCaptureGraph();
    m_graph->RunWithFrameDelivery(true);
    m_capturing = true;
}

void CaptureManagerWnd::StopCapture()
{
    if (!m_graph)
        return;
    m_graph->StopCapture();
    m_capturing = false;
}

int CaptureManagerWnd::EnumVideoResolution(int videoIndex, char* out)
{
    // Selecting refuses while a device set is selected; the text then
    // describes the camera already selected, and the unselect below ends
    // that selection too.
    char names[kDialogNamesCapacity];
    SelectDevices(videoIndex, -1, names);
    std::vector<std::string> entries = m_graph ? m_graph->CapabilityText() : std::vector<std::string>();
    // With a buffer the count covers only the entries written whole; with null it is the full
    // number.
    int count = out != nullptr ? WriteWholeEntries(entries, out, kListCapacity) : static_cast<int>(entries.size());
    UnselectDevices();
    return count;
}

void CaptureManagerWnd::ShowVideoConfigDialog(int dialogIndex, HWND parent)
{
    if (!m_graph)
        return;
    // This first call only asks whether the dialog needs the preview rebuilt. If so, a running
    // capture refuses it, a running preview is stopped around it, and an idle graph falls through
    // to the plain call at the end.
    if (m_graph->ShowConfigDialog(dialogIndex, parent, true)) {
        if (m_capturing) {
            ShowLibraryMessage(m_hWnd,
                               L"캡쳐 진행중에는 이 기능을 호출할 수 없습니다.\n캡쳐를 먼저 중지하십시오.", nullptr,
                               MB_OK);
            return;
        }
        if (m_previewing) {
            StopPreview();
            m_graph->ShowConfigDialog(dialogIndex, parent, false);
            // Starts again with the stored rate and callback, so the caller's frames resume once
            // the dialog has returned.
            StartPreview(m_fps, g_callerCallback.load());
            return;
        }
    }
    m_graph->ShowConfigDialog(dialogIndex, parent, false);
}

void CaptureManagerWnd::ShowCodecList(int kind)
{
    std::vector<CompressorEntry> list;
    CaptureGraph::CompressorList(kind, list);
    std::wstring text;
    for (const CompressorEntry& entry : list) {
        wchar_t line[32];
        _snwprintf(line, 31, L"%d: %d: ", entry.index, entry.available ? 1 : 0);
        // _snwprintf adds no terminator when the text fills all 31 characters. The prefix stays
        // short, "-1: 1: " for an available entry with index -1, and the name is appended
        // separately, so its length is not limited by this buffer.
        line[31] = L'\0';
        text += line;
        text += entry.name;
        text += L'\n';
    }
    ShowLibraryMessage(m_hWnd, text.c_str(), kind == 0 ? L"Video Codecs" : L"Audio Codecs", MB_OK);
}

int CaptureManagerWnd::DumpGraph()
{
    return ShowLibraryMessage(nullptr, L"_DEBUG 모드에서만 동작합니다.", nullptr, MB_OK);
}
