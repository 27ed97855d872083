/*
 * Builds, runs and dismantles a DirectShow graph that previews a camera or records it, with
 * optional sound, to an AVI file. SelectDevices makes the base graph; the support filters are then
 * created and added, one of the two builds connects the pins, and RunWithFrameDelivery starts the
 * graph and installs the callback that hands frames to the frame hook. Stopping goes the other
 * way: callback off, graph stopped, connections torn down, and after a capture the file is judged
 * and kept or deleted. TearDown takes the support filters out of the graph, so they have to be
 * added again before another build. The frame hook and the Sample Grabber are shared by the whole
 * process, not held per graph.
 */
#include "capture/vantcamx/CaptureGraph.h"

#include <stddef.h>

#include <atomic>

#include "capture/vantcamx/CaptureFile.h"
#include "capture/vantcamx/CaptureText.h"
#include "capture/vantcamx/CharCode.h"
#include "capture/vantcamx/LibraryMessage.h"
#include "classlib/File.h"
#include "dshowbase/DeviceList.h"
#include "dshowbase/HResultLog.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"

namespace {

// qedit.h in MinGW lacks the grabber's class identifier.
constexpr CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Set by the manager on the caller's thread, read on the streaming thread.
std::atomic<FrameHook> g_frameHook{nullptr};

// The process's one Sample Grabber: created by the first graph that needs
// it and reused by every later one. It is never released, since releasing
// it at unload would call into another module under the loader lock.
IBaseFilter* g_grabberFilter = nullptr;
// The settings interface of the same object as g_grabberFilter. Both are set together, so a null
// in one means a null in the other.
ISampleGrabber* g_grabber = nullptr;

// Heads every compressor list with index -1; choosing it by name clears the compressor.
const wchar_t* const kCompressorNone = L"No Compression";
// Stands in for the name of a device that has none to show. FindCompressor refuses an entry marked
// this way, even when the text matches.
const wchar_t* const kCompressorUnavailable = L"<Unavailable> ";

// Kind 0 is video; every other value is taken as audio.
const GUID& CompressorCategory(int kind)
{
    return kind == 0 ? CLSID_VideoCompressorCategory : CLSID_AudioCompressorCategory;
}

}  // namespace

// A null hook ends the delivery from the next buffer on. A hook set after the start reaches the
// graph only if the callback was installed by then: RunWithFrameDelivery installs it only when it
// finds a hook.
void SetFrameHook(FrameHook hook)
{
    g_frameHook.store(hook);
}

FrameHook GetFrameHook()
{
    return g_frameHook.load();
}

// ------------------------------------------------------- GrabberCallback

STDMETHODIMP CaptureGraph::GrabberCallback::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // No reference is counted here, so the pointer is good only as long as the callback object
    // itself.
    if (iid == IID_ISampleGrabberCB || iid == IID_IUnknown) {
        *object = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Passes a frame to the hook together with the bitmap header of the grabber's current connection.
// The length argument goes unused, so the hook has to work out the buffer's size from the header.
// The answer is 0 in every case, also when the frame is skipped.
STDMETHODIMP CaptureGraph::GrabberCallback::BufferCB(double, BYTE* buffer, long)
{
    // Read once into a local: the hook may be cleared by another thread between the test and the
    // call, and a second read could then give null.
    FrameHook hook = g_frameHook.load();
    if (hook == nullptr || g_grabber == nullptr)
        return 0;
    AM_MEDIA_TYPE type{};
    const HRESULT connected = g_grabber->GetConnectedMediaType(&type);
    if (FAILED(connected)) {
        // Called for every frame: one line tells it, a line a frame would flood the log.
        static std::atomic<bool> told{false};
        // exchange returns the former value, so just one caller sees false and logs. The flag
        // lasts for the process: a later graph's failure is not logged again.
        if (!told.exchange(true))
            LogIfFailed(L"CaptureGraph::GrabberCallback::BufferCB", L"GetConnectedMediaType", connected);
        return 0;
    }
    BITMAPINFOHEADER header{};
    // The format type and the block's length are separate claims of the media type; both are
    // checked before the header is read out of the block.
    bool known = type.formattype == FORMAT_VideoInfo && type.pbFormat != nullptr &&
                 type.cbFormat >= sizeof(VIDEOINFOHEADER);
    if (known)
        memcpy(&header, type.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof(header));
    // GetConnectedMediaType allocated the format block, and it is freed on every path from here.
    // The hook therefore gets the copy on the stack, which is valid only during the call.
    FreeMediaTypeContent(type);
    if (known)
        hook(&header, buffer);
    return 0;
}

// ---------------------------------------------------------- CaptureGraph

CaptureGraph::CaptureGraph() : m_frameDuration(FrameDuration(15.0))
{
    for (int& index : m_dialogIndex)
        index = -1;
}

// The order matters: the graph is stopped before its pins are disconnected, and TearDown needs
// m_graph and the filters that ReleaseAll then lets go.
CaptureGraph::~CaptureGraph()
{
    if (m_running)
        StopGraph();
    TearDown();
    ReleaseAll();
    const CStringW leftover = GetModuleFolderText() + L"\\render_test.tmp";
    if (GetFileAttributesW(leftover) != INVALID_FILE_ATTRIBUTES)
        DeleteFileW(leftover);
}

// Rebuilds the base graph from nothing for the given device indices; kKeepDevice stands for the
// index in use. A running graph is stopped first, and its compressors are released too. The three
// lists are filled only when all three pointers are given, and also after a failed build.
void CaptureGraph::SelectDevices(int video, int audio, std::vector<std::wstring>* dialogNames,
                                 std::vector<std::wstring>* inputNames, int* selectedInput)
{
    if (video == kKeepDevice)
        video = m_videoIndex;
    if (audio == kKeepDevice)
        audio = m_audioIndex;
    if (m_running)
        StopGraph();
    if (m_captureGraphBuilt || m_previewGraphBuilt)
        TearDown();
    ReleaseAll();
    if (BuildBaseGraph(video, audio)) {
        // Success does not prove that the audio device was bound: BuildBaseGraph goes on without
        // it. That is why BuildCaptureGraph tests m_audioCapture as well as the index.
        m_videoIndex = video;
        m_audioIndex = audio;
    } else {
        // Forgetting both devices makes a later kKeepDevice build a graph without a camera instead
        // of retrying the one that failed.
        m_videoIndex = -1;
        m_audioIndex = -1;
    }
    if (dialogNames != nullptr && inputNames != nullptr && selectedInput != nullptr)
        FillDialogList(*dialogNames, *inputNames, selectedInput);
}

// Creates the builder and the graph, binds the chosen capture filters and looks up their settings
// interfaces. A negative index leaves that device out and is no error. Each failing exit calls
// ReleaseAll, so no half-made graph is left behind.
bool CaptureGraph::BuildBaseGraph(int video, int audio)
{
    const wchar_t where[] = L"CaptureGraph::BuildBaseGraph";
    if (!m_builder && FAILED(LogIfFailed(where, L"CoCreateInstance(CaptureGraphBuilder2)",
                                         CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                                          IID_ICaptureGraphBuilder2, m_builder.AsOut())))) {
        ReleaseAll();
        return false;
    }
    if (!m_graph) {
        // The builder works on the graph it is given here; FindInterface and RenderStream below
        // depend on it.
        if (FAILED(LogIfFailed(where, L"CoCreateInstance(FilterGraph)",
                               CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                                m_graph.AsOut()))) ||
            FAILED(LogIfFailed(where, L"SetFiltergraph", m_builder->SetFiltergraph(m_graph)))) {
            ReleaseAll();
            return false;
        }
    }
    m_audioRelevant = 1;

    if (video >= 0) {
        if (BindCaptureFilter(CLSID_VideoInputDeviceCategory, video, m_videoCapture) != 0 ||
            FAILED(LogIfFailed(where, L"AddFilter(VCapture)", m_graph->AddFilter(m_videoCapture, L"VCapture")))) {
            ReleaseAll();
            return false;
        }
        // The interleaved type is asked for first, then plain video, and the second round looks
        // only for what the first did not find. A camera may lack both interfaces; m_videoConfig
        // is then null, which its users test for.
        for (const GUID* type : {&MEDIATYPE_Interleaved, &MEDIATYPE_Video}) {
            if (!m_videoCompression)
                m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, type, m_videoCapture, IID_IAMVideoCompression,
                                         m_videoCompression.AsOut());
            if (!m_videoConfig)
                m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, type, m_videoCapture, IID_IAMStreamConfig,
                                         m_videoConfig.AsOut());
        }
        AM_MEDIA_TYPE* format = nullptr;
        if (m_videoConfig && SUCCEEDED(LogIfFailed(where, L"GetFormat", m_videoConfig->GetFormat(&format))) &&
            format != nullptr) {
            // An interleaved stream carries its sound along with the picture, so a separate audio
            // device is neither bound nor recorded.
            if (format->majortype != MEDIATYPE_Video) {
                m_audioRelevant = 0;
                m_captureAudio = 0;
            }
            DeleteMediaType(format);
        }
        m_videoCapture.As(m_vfwDialogs, IID_IAMVfwCaptureDialogs);
        FindCrossbar();
    }

    if (audio >= 0 && m_audioRelevant) {
        if (BindCaptureFilter(CLSID_AudioInputDeviceCategory, audio, m_audioCapture) == 0) {
            if (FAILED(LogIfFailed(where, L"AddFilter(ACapture)", m_graph->AddFilter(m_audioCapture, L"ACapture")))) {
                ReleaseAll();
                return false;
            }
            m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, m_audioCapture, IID_IAMStreamConfig,
                                     m_audioConfig.AsOut());
        } else {
            // A sound device that cannot be bound costs only the sound: the base graph still
            // counts as built. One that binds but cannot be added to the graph fails the whole
            // build above.
            m_captureAudio = 0;
        }
    }
    // Only the size flag is cleared. Once SetPreviewRect has been called, the position flag still
    // makes SetUpVideoWindow apply the stored rectangle.
    m_windowSizeGiven = false;
    return true;
}

// Binds the device at this position of the category. Returns 0 on success, -1 for an index out of
// range or a failed binding, -2 when the devices cannot be listed, and -3 when the listing
// succeeds with another code than S_OK. Only -2 leaves the filter passed in untouched; the others
// have reset it first.
int CaptureGraph::BindCaptureFilter(REFCLSID category, int index, ComPtr<IBaseFilter>& filter)
{
    std::vector<DeviceEntry> devices;
    const wchar_t where[] = L"CaptureGraph::BindCaptureFilter";
    HRESULT hr = LogIfFailed(where, L"ListDevices", ListDevices(category, devices));
    if (FAILED(hr))
        return -2;
    filter.Reset();
    if (hr != S_OK)
        return -3;
    // Every moniker counts, also one whose name cannot be read.
    if (index < 0 || index >= static_cast<int>(devices.size()))
        return -1;
    if (FAILED(LogIfFailed(where, L"BindToObject",
                           devices[static_cast<size_t>(index)].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                                                     filter.AsOut()))))
        return -1;
    return 0;
}

// ------------------------------------------------------- support filters

bool CaptureGraph::CreateSupportFilters()
{
    // False means "nothing made now", which covers filters that already exist as well as a
    // failure; the overload below tells the two apart by m_supportCreated. After a failure the
    // filters already made are kept, and the next call makes just the missing ones.
    if (m_supportCreated)
        return false;
    const wchar_t where[] = L"CaptureGraph::CreateSupportFilters";
    if (!m_converter && FAILED(LogIfFailed(where, L"CoCreateInstance(Colour)",
                                           CoCreateInstance(CLSID_Colour, nullptr, CLSCTX_INPROC_SERVER,
                                                            IID_IBaseFilter, m_converter.AsOut())))) {
        HookMessage(L"Sender : Can't instantiate 'Color Space Converter'", MB_OK);
        return false;
    }
    if (!m_renderer && FAILED(LogIfFailed(where, L"CoCreateInstance(VideoRenderer)",
                                          CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_IBaseFilter, m_renderer.AsOut())))) {
        HookMessage(L"Sender : Can't instantiate Renderer Filter", MB_OK);
        return false;
    }
    // Local pointers hold both interfaces until both are there, so a grabber without
    // ISampleGrabber is released again and the globals stay null.
    if (g_grabberFilter == nullptr) {
        ComPtr<IBaseFilter> filter;
        ComPtr<ISampleGrabber> grabber;
        if (FAILED(LogIfFailed(where, L"CoCreateInstance(SampleGrabber)",
                               CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                filter.AsOut()))) ||
            FAILED(LogIfFailed(where, L"QueryInterface(ISampleGrabber)", filter.As(grabber, IID_ISampleGrabber)))) {
            HookMessage(L"Sender : Can't instantiate 'SampleGrabber'", MB_OK);
            return false;
        }
        // Detach hands the references over to the globals without releasing them, which is what
        // keeps the grabber alive from one graph to the next.
        g_grabberFilter = filter.Detach();
        g_grabber = grabber.Detach();
    }
    m_supportCreated = true;
    return true;
}

// Also selects the video compressor by name. True says only that the filters exist: a name that is
// not found does not fail the call.
bool CaptureGraph::CreateSupportFilters(const wchar_t* videoCompressorName)
{
    // Filters made for an earlier start serve again, but the compressor is
    // the one this start names.
    CreateSupportFilters();
    if (!m_supportCreated)
        return false;
    int index = FindCompressor(0, videoCompressorName);
    // "No Compression" gives -1 and clears the compressor. A null or unknown name gives -3, and
    // whatever was selected before stays.
    if (index != -3)
        SelectCompressor(0, index);
    return true;
}

// Puts the support filters into the graph, once for each build. Filters that are null are passed
// over, so a capture without a compressor simply has no VCodec. False means they were added
// already or there is no graph.
bool CaptureGraph::AddSupportFilters()
{
    if (m_supportAdded || !m_graph)
        return false;
    const struct
    {
        IBaseFilter* filter;
        const wchar_t* name;
    } filters[] = {
        {m_converter, L"ColorSpace"},     {m_renderer, L"VRender"}, {g_grabberFilter, L"VGrabber"},
        {m_videoCompressor, L"VCodec"}, {m_audioCompressor, L"ACodec"},
    };
    for (const auto& entry : filters)
        if (entry.filter != nullptr)
            m_graph->AddFilter(entry.filter, entry.name);
    if (g_grabber != nullptr) {
        // Restricts the grabber's input to RGB24 with a VIDEOINFOHEADER, so the graph has to
        // convert the camera's format before it. BufferCB relies on this format type when it reads
        // the header.
        CMediaType type;
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB24;
        type.formattype = FORMAT_VideoInfo;
        g_grabber->SetMediaType(&type);
        // No callback until RunWithFrameDelivery installs one. The 1 selects BufferCB rather than
        // SampleCB.
        g_grabber->SetCallback(nullptr, 1);
        g_grabber->SetOneShot(FALSE);
        g_grabber->SetBufferSamples(FALSE);
    }
    m_supportAdded = true;
    return true;
}

// ------------------------------------------------------------ the builds

bool CaptureGraph::BuildPreviewGraph()
{
    // Connects the camera's capture stream to the grabber, then its preview stream through the
    // colour converter to the renderer. Only the first is required. The frames for the hook thus
    // come from the capture stream here, while BuildCaptureGraph takes them from the preview
    // stream.
    if (!m_builder || !m_videoCapture)
        return false;
    const wchar_t where[] = L"CaptureGraph::BuildPreviewGraph";
    if (FAILED(LogIfFailed(where, L"RenderStream(capture)",
                           m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, m_videoCapture, nullptr,
                                                   g_grabberFilter)))) {
        TearDown();
        return false;
    }
    // A preview that cannot be rendered still leaves the grabber's frames.
    HRESULT hr = LogIfFailed(where, L"RenderStream(preview)",
                             m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_videoCapture,
                                                     m_converter, m_renderer));
    // A success code: the camera has no preview pin of its own, and the builder split the capture
    // stream with a tee to make a preview.
    m_previewThroughTee = hr == VFW_S_NOPREVIEWPIN;
    SetUpVideoWindow();
    ApplyFrameDuration();
    AskForEventNotices();
    m_previewGraphBuilt = true;
    return true;
}

// Connects the output first, then preview, video and sound, and returns a code that names the
// stage that failed. Every failure past the first test tears the connections down again.
int CaptureGraph::BuildCaptureGraph()
{
    if (!m_builder || !m_graph)
        return kCaptureNoOutput;
    // The AVI multiplexer and the file writer are added by hand: not every
    // capture graph builder makes them (Wine's answers E_NOTIMPL).
    CCharCode text;
    const wchar_t* file = text.ToWide(m_captureFile);
    ComPtr<IBaseFilter> writer;
    const wchar_t where[] = L"CaptureGraph::BuildCaptureGraph";
    // The chain ends at the first failure, so each step can use what the ones before it made.
    // ConnectDirect comes last because both filters must be in the graph before their pins can be
    // joined.
    if (file == nullptr ||
        FAILED(LogIfFailed(where, L"CoCreateInstance(AviDest)",
                           CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            m_mux.AsOut()))) ||
        FAILED(LogIfFailed(where, L"CoCreateInstance(FileWriter)",
                           CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                            writer.AsOut()))) ||
        FAILED(LogIfFailed(where, L"QueryInterface(IFileSinkFilter)", writer.As(m_fileSink, IID_IFileSinkFilter))) ||
        FAILED(LogIfFailed(where, L"SetFileName", m_fileSink->SetFileName(file, nullptr))) ||
        FAILED(LogIfFailed(where, L"AddFilter(Mux)", m_graph->AddFilter(m_mux, L"Mux"))) ||
        FAILED(LogIfFailed(where, L"AddFilter(File Writer)", m_graph->AddFilter(writer, L"File Writer"))) ||
        FAILED(LogIfFailed(where, L"ConnectDirect",
                           m_graph->ConnectDirect(FirstPin(m_mux, PINDIR_OUTPUT), FirstPin(writer, PINDIR_INPUT),
                                                  nullptr)))) {
        TearDown();
        if (m_mux)
            m_graph->RemoveFilter(m_mux);
        // The writer is known only to this method, and no camera is connected yet whose chain
        // would lead TearDown to it, so it is taken out by hand.
        if (writer)
            m_graph->RemoveFilter(writer);
        m_mux.Reset();
        return kCaptureNoOutput;
    }
    // Fully interleaved: the one mode every AVI multiplexer writes (Wine's
    // refuses to start in any other and then never opens the file).
    ComPtr<IConfigInterleaving> interleaving;
    if (m_mux.As(interleaving, IID_IConfigInterleaving) == S_OK)
        interleaving->put_Mode(INTERLEAVE_FULL);
    // Has the multiplexer also write the older AVI index, for players that know no other.
    if (m_mux.As(m_muxConfig, IID_IConfigAviMux) == S_OK)
        m_muxConfig->SetOutputCompatibilityIndex(TRUE);

    // Connecting pins may draw in any filter already in the graph. The compressor is kept out
    // while the preview is rendered, so that it is not used up there, and goes back in before the
    // video stream needs it.
    if (m_videoCompressor)
        m_graph->RemoveFilter(m_videoCompressor);
    // The grabber sits in the middle of the preview chain, so the hook sees preview frames and the
    // recorded stream does not pass through it.
    HRESULT hr = LogIfFailed(where, L"RenderStream(preview)",
                             m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, nullptr, m_videoCapture, g_grabberFilter,
                                                     m_renderer));
    m_previewThroughTee = hr == VFW_S_NOPREVIEWPIN;
    if (FAILED(hr)) {
        TearDown();
        return kCaptureNoPreview;
    }
    if (m_videoCompressor)
        m_graph->AddFilter(m_videoCompressor, L"VCodec");
    // Stricter than FAILED: a partial success counts as a failure too. With no compressor selected
    // the null lets the camera's stream go straight to the multiplexer.
    if (LogIfFailed(where, L"RenderStream(video)",
                    m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, m_videoCapture, m_videoCompressor,
                                            m_mux)) != S_OK) {
        TearDown();
        return kCaptureNoVideo;
    }
    // Sound is recorded only when it is wanted, a device is chosen and that device was bound. If
    // one of these is missing, the capture goes on with pictures alone and reports no error.
    if (m_captureAudio && m_audioIndex >= 0 && m_audioCapture &&
        LogIfFailed(where, L"RenderStream(audio)",
                    m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, m_audioCapture,
                                            m_audioCompressor, m_mux)) != S_OK) {
        TearDown();
        return kCaptureNoAudio;
    }
    // The multiplexer fits the other streams to the master stream, which matters only when there
    // is sound beside the pictures.
    if (m_muxConfig && m_audioCapture && m_captureAudio)
        m_muxConfig->SetMasterStream(MasterStreamIndex(m_masterStreamMode, m_audioIndex >= 0));
    if (m_previewWanted)
        SetUpVideoWindow();
    ApplyFrameDuration();
    AskForEventNotices();
    m_captureGraphBuilt = true;
    return kCaptureBuilt;
}

// Makes the renderer's window a hidden child of the owner window. It is hidden before its style
// and owner change, so that it does not show as a window of its own; Run shows it later if
// m_windowVisible asks for it.
void CaptureGraph::SetUpVideoWindow()
{
    if (!m_graph || FAILED(LogIfFailed(L"CaptureGraph::SetUpVideoWindow", L"QueryInterface(IVideoWindow)",
                                       m_graph.As(m_videoWindow, IID_IVideoWindow))))
        return;
    m_videoWindow->put_Visible(OAFALSE);
    m_videoWindow->put_WindowStyle(WS_CHILD);
    m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(m_owner));
    m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_drain));
    if (m_windowPositionGiven || m_windowSizeGiven)
        m_videoWindow->SetWindowPosition(m_x, m_y, m_width, m_height);
}

// The graph's events reach the drain window as message 1025 (WM_USER + 1).
void CaptureGraph::AskForEventNotices()
{
    // The notice only says that events are waiting; the drain window's owner has to fetch them.
    // TearDown ends the notices.
    if (m_graph.As(m_events, IID_IMediaEventEx) == S_OK)
        m_events->SetNotifyWindow(reinterpret_cast<OAHWND>(m_drain), WM_USER + 1, 0);
}

// Writes the wanted frame duration into the camera's current format. The unit is 100 ns, so 15
// pictures a second come to about 666,667. Nothing happens when the rate is not to be applied or
// the format has no VIDEOINFOHEADER.
void CaptureGraph::ApplyFrameDuration()
{
    if (!m_applyFrameRate || !m_videoConfig)
        return;
    AM_MEDIA_TYPE* format = nullptr;
    if (FAILED(LogIfFailed(L"CaptureGraph::ApplyFrameDuration", L"GetFormat", m_videoConfig->GetFormat(&format))) ||
        format == nullptr)
        return;
    if (format->formattype == FORMAT_VideoInfo && format->pbFormat != nullptr &&
        format->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // GetFormat gave a copy: the change reaches the camera only through SetFormat, and the
        // copy is freed below whether it was changed or not.
        reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat)->AvgTimePerFrame = m_frameDuration;
        m_videoConfig->SetFormat(format);
    }
    DeleteMediaType(format);
}

// ------------------------------------------------------ run, stop, tear down

bool CaptureGraph::RunWithFrameDelivery(bool captureStart)
{
    // -1 is what a failed SelectDevices leaves. Only a capture reports it with a message; a
    // preview without a camera fails silently in Run.
    if (captureStart && m_videoIndex == -1) {
        HookMessage(L"Coding Error:\nDevice not choosed", MB_OK);
        return false;
    }
    if (!Run())
        return false;
    // Run also succeeds on a graph that is already running, so calling again can install the
    // callback for a hook set since the start. The flag keeps it from being installed twice.
    if (GetFrameHook() != nullptr && !m_deliveryInstalled && g_grabber != nullptr) {
        g_grabber->SetOneShot(FALSE);
        g_grabber->SetBufferSamples(FALSE);
        g_grabber->SetCallback(&m_callback, 1);
        m_deliveryInstalled = true;
    }
    return true;
}

// Starts a built graph. True when it runs, also if it did before; false without a wanted preview,
// a finished build or a camera.
bool CaptureGraph::Run()
{
    if (m_running)
        return true;
    if (!m_previewWanted || (!m_captureGraphBuilt && !m_previewGraphBuilt) || !m_videoCapture)
        return false;
    ComPtr<IMediaControl> control;
    const wchar_t where[] = L"CaptureGraph::Run";
    if (FAILED(LogIfFailed(where, L"QueryInterface(IMediaControl)", m_graph.As(control, IID_IMediaControl))))
        return false;
    // Some filters may have started before one failed, so the graph is stopped again to bring them
    // all back.
    if (FAILED(LogIfFailed(where, L"Run", control->Run()))) {
        control->Stop();
        return false;
    }
    if (m_videoWindow) {
        // StopGraph takes the owner away from a hidden window, so owner and drain are set again
        // before the window may show.
        m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(m_owner));
        m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_drain));
        m_videoWindow->put_Visible(m_windowVisible ? OATRUE : OAFALSE);
    }
    m_running = true;
    return true;
}

// Both stops call this before StopGraph, so that no new frames go to the hook while the graph
// winds down. The grabber is the process's only one: its callback is cleared whichever graph
// installed it.
void CaptureGraph::RemoveFrameDelivery()
{
    if (g_grabber != nullptr) {
        g_grabber->SetCallback(nullptr, 1);
        g_grabber->SetBufferSamples(FALSE);
    }
    m_deliveryInstalled = false;
}

void CaptureGraph::StopGraph()
{
    ComPtr<IMediaControl> control;
    if (m_graph && SUCCEEDED(LogIfFailed(L"CaptureGraph::StopGraph", L"QueryInterface(IMediaControl)",
                                         m_graph.As(control, IID_IMediaControl)))) {
        // A run that is still on its way (the graph completes it on a
        // thread of its own while a renderer waits for its first sample) is
        // let finish first: a stop that overtakes it reaches the multiplexer
        // before it has its output, and Wine's multiplexer then seeks
        // through a null stream.
        OAFilterState state;
        // Waits at most 3000 ms. The answer is not looked at: the stop goes ahead even if the
        // graph has not settled by then.
        control->GetState(3000, &state);
        // Paused first, the camera sends nothing more while the filters
        // after it stop: a multiplexer that is stopped while samples still
        // arrive may write them to a closed file.
        control->Pause();
        // A picture the camera was already sending when the graph paused is
        // still on its way: the cameras stop before the filters after them
        // (the graph stops the last filters first), so that it reaches a
        // paused multiplexer, which writes it, and not a stopped one, which
        // loses it (Wine's seeks through the stream it has let go). The
        // preview's renderer stops first, as the graph would stop it: while
        // it runs, a camera handing it a picture does not end, and the
        // camera's stop waits for that.
        if (m_renderer)
            m_renderer->Stop();
        // Either camera or sound device may be missing, hence the null test.
        for (IBaseFilter* camera : {m_videoCapture.Get(), m_audioCapture.Get()})
            if (camera != nullptr)
                camera->Stop();
        control->Stop();
        // Waits again, so that the caller's TearDown finds the filters at rest.
        control->GetState(3000, &state);
    }
    if (m_videoWindow) {
        // A hidden window is separated from its owner at once; a visible one keeps it until
        // TearDown.
        m_videoWindow->put_Visible(m_windowVisible ? OATRUE : OAFALSE);
        if (!m_windowVisible)
            m_videoWindow->put_Owner(0);
    }
    m_running = false;
}

void CaptureGraph::StopPreview()
{
    RemoveFrameDelivery();
    StopGraph();
    TearDown();
}

// Ends a capture and decides what becomes of its file. The method returns nothing: the thread's
// last error carries the result, ERROR_SUCCESS or ERROR_WRITE_FAULT.
void CaptureGraph::StopCapture()
{
    RemoveFrameDelivery();
    StopGraph();
    TearDown();
    // The file is judged only after the stop, when the multiplexer has written its headers and
    // index, and after TearDown has taken the writer out of the graph.
    if (KeepOnlyAPlayableFile()) {
        SetLastError(ERROR_SUCCESS);
        return;
    }
    HookMessage(L"Capture : Can't write the capture file (is the disk full?)", MB_OK | MB_ICONERROR);
    // Set after the message, since showing it may change the last error.
    SetLastError(ERROR_WRITE_FAULT);
}

// False only for a capture whose data was lost. A file without a picture is deleted too, yet gives
// true, because nothing failed; so does an empty path, where there is no file to judge.
bool CaptureGraph::KeepOnlyAPlayableFile()
{
    CCharCode text;
    const wchar_t* path = text.ToWide(m_captureFile);
    if (path == nullptr || path[0] == L'\0')
        return true;
    CaptureFileVerdict verdict = CaptureFileVerdict::Keep;
    {
        // The block closes the file before DeleteFileW below; a handle still open could hold up
        // the delete.
        CFile file;
        // A file that was never made is no write the capture lost.
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
            return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
        // Adapts CFile to the reader JudgeCaptureFile expects, which knows only true or false. An
        // exception therefore becomes false.
        verdict = JudgeCaptureFile(file.GetLength(), [&file](uint64_t at, uint8_t* out, size_t length) {
            try {
                file.Seek(LONGLONG(at), CFile::begin);
                size_t done = 0;
                // A read may return fewer bytes than asked, so it is repeated until the request is
                // met. Zero bytes mean the end of the file: the request cannot be met, and part of
                // it does not count.
                while (done < length) {
                    const unsigned got = file.Read(out + done, unsigned(length - done));
                    if (got == 0)
                        return false;
                    done += got;
                }
                return true;
            } catch (const CFileException&) {
                return false;
            }
        });
    }
    switch (verdict) {
    case CaptureFileVerdict::Keep:
        return true;
    case CaptureFileVerdict::NoPicture:
        // Headers alone: no player opens such a file.
        LogWriteln(0, L"CaptureGraph::StopCapture : no picture was captured; %s removed", path);
        DeleteFileW(path);
        return true;
    case CaptureFileVerdict::NotWritten:
        break;
    }
    LogWriteln(0, L"CaptureGraph::StopCapture : %s was not written whole; it is removed", path);
    DeleteFileW(path);
    return false;
}

// Undoes a build but keeps the devices and the support filters, so that another build can follow
// without SelectDevices. It may also be called when nothing is built, as each pointer is tested
// first.
void CaptureGraph::TearDown()
{
    m_fileSink.Reset();
    m_muxConfig.Reset();
    m_mux.Reset();
    if (m_videoWindow) {
        m_videoWindow->put_Visible(OAFALSE);
        // The renderer's window has to leave its owner before the interface goes, or it would
        // remain a child of a window that may be closed.
        m_videoWindow->put_Owner(0);
        m_videoWindow.Reset();
    }
    if (m_events) {
        m_events->SetNotifyWindow(0, 0, 0);
        m_events.Reset();
    }
    if (m_graph) {
        // Removes whatever hangs behind each of these filters. The cameras themselves stay in the
        // graph, since SelectDevices adds them just once.
        for (IBaseFilter* filter : {m_renderer.Get(), m_converter.Get(), g_grabberFilter, m_videoCompressor.Get(),
                                    m_audioCompressor.Get(), m_videoCapture.Get(), m_audioCapture.Get()})
            if (filter != nullptr)
                RemoveDownstream(filter);
        // The support filters leave the graph, also those no chain reached,
        // so that the next start adds them again and builds.
        for (IBaseFilter* filter : {m_converter.Get(), m_renderer.Get(), g_grabberFilter, m_videoCompressor.Get(),
                                    m_audioCompressor.Get()})
            if (filter != nullptr)
                m_graph->RemoveFilter(filter);
    }
    m_supportAdded = false;
    m_captureGraphBuilt = false;
    m_previewGraphBuilt = false;
    m_previewThroughTee = false;
}

// Removes all filters behind this one, the farthest first, and leaves the filter itself. With
// camera, multiplexer and writer in a row, the call for the camera goes on to the multiplexer,
// which removes the writer; then the multiplexer is removed.
void CaptureGraph::RemoveDownstream(IBaseFilter* filter)
{
    const wchar_t where[] = L"CaptureGraph::RemoveDownstream";
    ComPtr<IEnumPins> pins;
    if (FAILED(LogIfFailed(where, L"EnumPins", filter->EnumPins(&pins))))
        return;
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        // An unconnected pin answers VFW_E_NOT_CONNECTED: not a failure.
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(&peer) != S_OK || !peer)
            continue;
        PIN_INFO info{};
        if (FAILED(LogIfFailed(where, L"QueryPinInfo", peer->QueryPinInfo(&info))))
            continue;
        ComPtr<IBaseFilter> downstream;
        // QueryPinInfo counted a reference on the filter; Attach takes it over, so it is released
        // on every path.
        downstream.Attach(info.pFilter);
        // A peer that is an output pin lies upstream. Following it would lead back to where the
        // walk came from.
        if (info.dir != PINDIR_INPUT || !downstream)
            continue;
        RemoveDownstream(downstream);
        m_graph->Disconnect(peer);
        m_graph->Disconnect(pin);
        m_graph->RemoveFilter(downstream);
    }
}

// Lets go of the devices, compressors, graph and builder. The converter, the renderer and the
// process's grabber are kept for the next graph. Connections are not undone here, so TearDown
// comes first.
void CaptureGraph::ReleaseAll()
{
    m_videoConfig.Reset();
    m_audioConfig.Reset();
    m_videoCompression.Reset();
    m_vfwDialogs.Reset();
    m_videoCapture.Reset();
    m_audioCapture.Reset();
    m_videoCompressor.Reset();
    // Reset along with the filter: SelectCompressor does nothing for an index equal to the current
    // one, and would otherwise not bind the compressor again.
    m_videoCompressorIndex = -1;
    m_audioCompressor.Reset();
    m_audioCompressorIndex = -1;
    m_crossbar.reset();
    m_crossbarInputs = 0;
    m_graph.Reset();
    m_builder.Reset();
    // The next graph is a new one and holds none of the support filters yet.
    m_supportAdded = false;
}

// ------------------------------------------------------ window and settings

void CaptureGraph::SetOwnerWindow(HWND owner, HWND drain)
{
    // Kept for the next build and applied at once to a window that exists. The event notices still
    // go to the drain window given at the build.
    m_owner = owner;
    m_drain = drain;
    if (m_videoWindow) {
        m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(owner));
        m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(drain));
    }
}

// The rectangle is remembered, so it may be set before a window exists; SetUpVideoWindow then
// applies it.
void CaptureGraph::SetPreviewRect(int x, int y, int width, int height)
{
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_windowPositionGiven = true;
    m_windowSizeGiven = true;
    if (m_videoWindow)
        m_videoWindow->SetWindowPosition(x, y, width, height);
}

// Gives the stored rectangle, not the window's real place. Each pointer may be null.
void CaptureGraph::GetPreviewRect(int* x, int* y, int* width, int* height) const
{
    if (x != nullptr)
        *x = m_x;
    if (y != nullptr)
        *y = m_y;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
}

void CaptureGraph::ShowWindow(BOOL show)
{
    // Run and StopGraph set the window's visibility from this value, so the choice outlasts a stop
    // and a new start.
    m_windowVisible = show ? 1 : 0;
    if (m_videoWindow)
        m_videoWindow->put_Visible(show ? OATRUE : OAFALSE);
}

void CaptureGraph::SetCaptureFile(const char* path)
{
    // A null or overlong path is ignored and the former one stays. MAX_PATH is 260, so at most 259
    // bytes and the terminator are copied.
    if (path == nullptr || strlen(path) >= MAX_PATH)
        return;
    strcpy(m_captureFile, path);
}

// Takes the camera's first capability that has a VIDEOINFOHEADER, puts the wanted size in it and
// sets it as the format. Later capabilities are not tried.
void CaptureGraph::SetVideoFormat(int width, int height)
{
    if (!m_videoConfig)
        return;
    int count = 0;
    int size = 0;
    const wchar_t where[] = L"CaptureGraph::SetVideoFormat";
    if (FAILED(LogIfFailed(where, L"GetNumberOfCapabilities", m_videoConfig->GetNumberOfCapabilities(&count, &size)))) {
        HookMessage(L"GetNumberOfCapabilities error", MB_OK);
        return;
    }
    // GetStreamCaps fills a block of the size the driver named. Its content is not used here, but
    // the call needs the room.
    std::vector<BYTE> caps(static_cast<size_t>(size > 0 ? size : 1));
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        if (LogIfFailed(where, L"GetStreamCaps", m_videoConfig->GetStreamCaps(i, &type, caps.data())) != S_OK ||
            type == nullptr) {
            DeleteMediaType(type);
            continue;
        }
        if (type->formattype != FORMAT_VideoInfo || type->pbFormat == nullptr ||
            type->cbFormat < sizeof(VIDEOINFOHEADER)) {
            DeleteMediaType(type);
            continue;
        }
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        // In units of 100 ns, so about 30 pictures a second. ApplyFrameDuration replaces it at the
        // build when a frame rate is to be applied.
        info->AvgTimePerFrame = 333333;
        info->bmiHeader.biWidth = width;
        info->bmiHeader.biHeight = height;
        // Sized from the capability's own bit count: YUY2 or MJPG frames are not RGB24.
        info->bmiHeader.biSizeImage = FrameImageSize(width, height, info->bmiHeader.biBitCount);
        type->lSampleSize = info->bmiHeader.biSizeImage;
        m_videoConfig->SetFormat(type);
        DeleteMediaType(type);
        return;
    }
}

// Returns 0 and changes nothing while a capture graph is built, because the multiplexer was given
// its master stream during that build; otherwise 1.
int CaptureGraph::SetMasterStreamMode(int mode)
{
    if (m_captureGraphBuilt)
        return 0;
    m_masterStreamMode = mode;
    return 1;
}

// ----------------------------------------------------------- compressors

int CaptureGraph::CompressorList(int kind, std::vector<CompressorEntry>& list)
{
    // Lists "No Compression" first, then every device of the category. Returns the number of
    // devices without that first entry, or -1 when they cannot be listed; the list then holds the
    // first entry alone.
    list.clear();
    list.push_back({-1, true, kCompressorNone});
    std::vector<DeviceEntry> devices;
    if (FAILED(LogIfFailed(L"CaptureGraph::CompressorList", L"ListDevices",
                           ListDevices(CompressorCategory(kind), devices))))
        return -1;
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceEntry& device = devices[i];
        // The index is the place among the devices, not in the list: device 0 is the list's second
        // entry. Devices without a name stay in, so that the indices agree with those
        // SelectCompressor uses.
        list.push_back({static_cast<int>(i), device.hasName, device.hasName ? device.friendlyName : kCompressorUnavailable});
    }
    return static_cast<int>(devices.size());
}

// Compares without regard to case, and the first match decides. The failure value is -3 because -1
// is a valid answer, the index of "No Compression".
int CaptureGraph::FindCompressor(int kind, const wchar_t* name)
{
    if (name == nullptr)
        return -3;
    std::vector<CompressorEntry> list;
    CompressorList(kind, list);
    for (const CompressorEntry& entry : list) {
        if (_wcsicmp(entry.name.c_str(), name) != 0)
            continue;
        if (entry.available)
            return entry.index;
        HookMessage(L"Specified Codec is found, but unavailable", MB_ICONEXCLAMATION);
        return -3;
    }
    return -3;
}

// Replaces the compressor of this kind. A negative index, one out of range or a failed binding
// leaves none selected.
void CaptureGraph::SelectCompressor(int kind, int index)
{
    ComPtr<IBaseFilter>& current = kind == 0 ? m_videoCompressor : m_audioCompressor;
    int& currentIndex = kind == 0 ? m_videoCompressorIndex : m_audioCompressorIndex;
    if (index == currentIndex)
        return;
    ComPtr<IBaseFilter> chosen;
    std::vector<DeviceEntry> devices;
    const wchar_t where[] = L"CaptureGraph::SelectCompressor";
    if (index >= 0 && SUCCEEDED(LogIfFailed(where, L"ListDevices", ListDevices(CompressorCategory(kind), devices))) &&
        index < static_cast<int>(devices.size()))
        LogIfFailed(where, L"BindToObject",
                    devices[static_cast<size_t>(index)].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                                                              chosen.AsOut()));
    // The old compressor leaves the graph here, but the new one is not put in: AddSupportFilters
    // does that, so the choice has to come before it.
    if (current && m_graph)
        m_graph->RemoveFilter(current);
    current = chosen;
    // After a failed binding the index is -1, not the one asked for, so that asking for it again
    // makes a new attempt.
    currentIndex = chosen ? index : -1;
}
