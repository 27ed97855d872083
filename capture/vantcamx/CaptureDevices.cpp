// The configuration dialogs, the crossbar search and the capability text
// of CaptureGraph, and the device name lists.
#include "capture/vantcamx/CaptureDevices.h"

#include <olectl.h>

#include "capture/vantcamx/CaptureGraph.h"
#include "capture/vantcamx/CaptureText.h"
#include "capture/vantcamx/CharCode.h"
#include "capture/vantcamx/GuidName.h"
#include "dshowbase/DeviceList.h"
#include "dshowbase/HResultLog.h"
#include "dshowbase/MediaType.h"

namespace {

// The dialog names, in the system's language; converted at the ANSI output.
const wchar_t* const kDialogNames[kDialogKinds] = {
    L"비디오 포맷",       L"비디오 소스",   L"비디오 디스플레이", L"비디오 캡쳐 필터",
    L"비디오 크로스바",   L"TV 튜너",       L"오디오 캡쳐 필터",  L"세컨드 크로스바",
    L"TV 오디오",         L"비디오 캡쳐 핀", L"비디오 프리뷰 핀",  L"오디오 캡쳐 핀",
};

// The pin category a pin reports through IKsPropertySet, or GUID_NULL (a pin
// need not report one, so a refusal is an answer, not a failure).
GUID PinCategory(IPin* pin)
{
    GUID category = GUID_NULL;
    ComPtr<IKsPropertySet> properties;
    DWORD returned = 0;
    // The category counts only if the pin filled in a whole GUID. A shorter answer could leave the
    // variable half written, so that path returns a fresh GUID_NULL instead.
    if (SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, properties.AsOut())) &&
        SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category),
                                  &returned)) &&
        returned == sizeof(category))
        return category;
    return GUID_NULL;
}

}  // namespace

// Lists the friendly names in the order ListDevices gives them. Devices without a name are
// skipped, so a position in this list need not be the device's position in that one. Any result
// but S_OK gives an empty list.
std::vector<std::wstring> DeviceNames(REFCLSID category)
{
    std::vector<std::wstring> names;
    std::vector<DeviceEntry> devices;
    if (ListDevices(category, devices) != S_OK)
        return names;
    for (const DeviceEntry& device : devices)
        if (device.hasName)
            names.push_back(device.friendlyName);
    return names;
}

// Gives exactly one entry per name, so positions in both lists agree. A name that cannot be
// converted still gets an entry, made from empty text.
std::vector<std::string> NameEntries(const std::vector<std::wstring>& names)
{
    std::vector<std::string> entries;
    for (const std::wstring& name : names) {
        CCharCode text;
        const char* ansi = text.ToAnsi(name.c_str());
        entries.push_back(NameEntry(ansi != nullptr ? ansi : ""));
    }
    return entries;
}

// Answers false for a null object, so callers can pass the result of a failed interface search
// without testing it first.
bool CaptureGraph::HasPropertyPages(IUnknown* object) const
{
    // An object without pages refuses the interface: an answer, not a failure.
    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages{};
    if (object == nullptr || FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, specify.AsOut())) ||
        FAILED(LogIfFailed(L"CaptureGraph::HasPropertyPages", L"GetPages", specify->GetPages(&pages))))
        return false;
    bool has = pages.cElems > 0;
    // GetPages allocates the array, and the caller has to free it with the COM task allocator.
    CoTaskMemFree(pages.pElems);
    return has;
}

// Shows one object's property pages in a modal frame and returns when the user closes it. A
// refused interface is logged here, unlike in HasPropertyPages, because the caller already means
// to open the pages.
bool CaptureGraph::OpenPropertyFrame(IUnknown* object, const wchar_t* caption, HWND parent)
{
    const wchar_t where[] = L"CaptureGraph::OpenPropertyFrame";
    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages{};
    if (object == nullptr ||
        FAILED(LogIfFailed(where, L"QueryInterface(ISpecifyPropertyPages)",
                           object->QueryInterface(IID_ISpecifyPropertyPages, specify.AsOut()))) ||
        FAILED(LogIfFailed(where, L"GetPages", specify->GetPages(&pages))))
        return false;
    HRESULT hr = LogIfFailed(where, L"OleCreatePropertyFrame",
                             OleCreatePropertyFrame(parent, 30, 30, caption, 1, &object, pages.cElems, pages.pElems,
                                                    0, 0, nullptr));
    // The page array is freed whether or not the frame could be created.
    CoTaskMemFree(pages.pElems);
    return SUCCEEDED(hr);
}

// Builds the list of dialogs the current devices offer and records each one's position in
// m_dialogIndex, which ShowConfigDialog later uses to turn an index back into a dialog. Crossbar
// inputs go into a separate list. selectedInput is written only when there are such inputs, so the
// caller must give it a value beforehand.
void CaptureGraph::FillDialogList(std::vector<std::wstring>& dialogNames, std::vector<std::wstring>& inputNames,
                                  int* selectedInput)
{
    // -1 marks a dialog that is not offered; positions from an earlier fill would otherwise open
    // the wrong one.
    for (int& index : m_dialogIndex)
        index = -1;
    dialogNames.clear();
    inputNames.clear();
    // The position is taken before the name is added, so it equals the name's place in the list:
    // the first dialog offered gets 0, the next 1, whatever their kinds.
    auto offer = [&](DialogKind kind) {
        m_dialogIndex[kind] = static_cast<int>(dialogNames.size());
        dialogNames.push_back(kDialogNames[kind]);
    };

    // HasDialog answers S_FALSE for a missing dialog, which is a success code, so the tests
    // compare with S_OK rather than use SUCCEEDED.
    if (m_vfwDialogs) {
        if (m_vfwDialogs->HasDialog(VfwCaptureDialog_Format) == S_OK)
            offer(kDialogVfwFormat);
        if (m_vfwDialogs->HasDialog(VfwCaptureDialog_Source) == S_OK)
            offer(kDialogVfwSource);
        if (m_vfwDialogs->HasDialog(VfwCaptureDialog_Display) == S_OK)
            offer(kDialogVfwDisplay);
    }
    if (HasPropertyPages(m_audioCapture))
        offer(kDialogAudioFilter);
    // A device with a Video for Windows format dialog is configured through that set of dialogs,
    // so the filter, pin, crossbar and tuner searches below are skipped. The audio filter has
    // already been offered by then.
    if (!m_videoCapture || m_dialogIndex[kDialogVfwFormat] != -1)
        return;
    if (HasPropertyPages(m_videoCapture))
        offer(kDialogVideoFilter);
    // FindInterface answers a failure for an interface the device does not
    // have; that decides what is offered and is logged nowhere.
    for (auto pin : {std::make_pair(&PIN_CATEGORY_CAPTURE, kDialogVideoCapturePin),
                     std::make_pair(&PIN_CATEGORY_PREVIEW, kDialogVideoPreviewPin)}) {
        // Interleaved is tried first because DV devices deliver sound and picture in one stream;
        // other devices answer to plain video. If both searches fail, HasPropertyPages turns the
        // null pointer into no offer.
        ComPtr<IAMStreamConfig> config;
        if (FAILED(m_builder->FindInterface(pin.first, &MEDIATYPE_Interleaved, m_videoCapture, IID_IAMStreamConfig,
                                            config.AsOut())))
            m_builder->FindInterface(pin.first, &MEDIATYPE_Video, m_videoCapture, IID_IAMStreamConfig, config.AsOut());
        if (HasPropertyPages(config))
            offer(pin.second);
    }
    ComPtr<IAMCrossbar> crossbar;
    if (SUCCEEDED(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, m_videoCapture, IID_IAMCrossbar,
                                           crossbar.AsOut()))) {
        if (HasPropertyPages(crossbar))
            offer(kDialogCrossbar);
        // The second search starts at the first crossbar's own filter. Started at the capture
        // filter again, it would find the same first crossbar.
        ComPtr<IBaseFilter> first;
        ComPtr<IAMCrossbar> second;
        if (SUCCEEDED(LogIfFailed(L"CaptureGraph::FillDialogList", L"QueryInterface(IBaseFilter)",
                                  crossbar.As(first, IID_IBaseFilter))) &&
            SUCCEEDED(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, first, IID_IAMCrossbar, second.AsOut())) &&
            HasPropertyPages(second))
            offer(kDialogSecondCrossbar);
    }
    ComPtr<IAMTVTuner> tuner;
    if (SUCCEEDED(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, m_videoCapture, IID_IAMTVTuner,
                                           tuner.AsOut())) &&
        HasPropertyPages(tuner))
        offer(kDialogTvTuner);
    if (m_audioCapture) {
        ComPtr<IAMStreamConfig> config;
        if (SUCCEEDED(m_builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, m_audioCapture,
                                               IID_IAMStreamConfig, config.AsOut())) &&
            HasPropertyPages(config))
            offer(kDialogAudioCapturePin);
        ComPtr<IAMTVAudio> tvAudio;
        if (SUCCEEDED(m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, m_audioCapture, IID_IAMTVAudio,
                                               tvAudio.AsOut())) &&
            HasPropertyPages(tvAudio))
            offer(kDialogTvAudio);
    }
    if (m_crossbar && m_crossbar->InputCount() > 0) {
        // The base is the number of dialogs, fixed here once the last one has been offered.
        // ShowConfigDialog counts crossbar inputs from it.
        m_crossbarBase = static_cast<int>(dialogNames.size());
        int tuner = -1;
        for (int i = 0; i < m_crossbar->InputCount(); ++i) {
            char name[64];
            m_crossbar->InputName(i, name, sizeof(name));
            inputNames.push_back(std::wstring(name, name + strlen(name)));
            if (tuner == -1 && m_crossbar->InputType(i) == 1)
                tuner = i;
        }
        // The first input of type 1 wins, otherwise input 0: types 2, 1, 1 choose input 1. The
        // input is also routed at once, so filling the list switches the hardware and the reported
        // selection matches it.
        int chosen = tuner != -1 ? tuner : 0;
        m_crossbar->Route(chosen);
        *selectedInput = chosen;
    }
}

// Looks for the first analog video input pin of the capture filter and builds a router on it. The
// old router and count are cleared first, so any early return leaves no crossbar.
void CaptureGraph::FindCrossbar()
{
    m_crossbar.reset();
    m_crossbarInputs = 0;
    const wchar_t where[] = L"CaptureGraph::FindCrossbar";
    ComPtr<IEnumPins> pins;
    if (!m_videoCapture || FAILED(LogIfFailed(where, L"EnumPins", m_videoCapture->EnumPins(&pins))))
        return;
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(LogIfFailed(where, L"QueryDirection", pin->QueryDirection(&direction))) ||
            direction != PINDIR_INPUT ||
            PinCategory(pin) != PIN_CATEGORY_ANALOGVIDEOIN)
            continue;
        auto router = std::make_unique<CrossbarRouter>();
        if (router->Create(pin)) {
            // The count is read while router still owns the object; after the move it is null.
            m_crossbarInputs = router->InputCount();
            m_crossbar = std::move(router);
        }
        // The search ends at the first matching pin even if Create failed; later pins are not
        // tried.
        return;
    }
}

// Opens the dialog at a position given out by FillDialogList; with queryOnly it returns before it
// stops the graph or opens a dialog. The result is true for the format and capture pin dialogs,
// which may change the picture size and leave the graph stopped, and false for the other dialogs.
bool CaptureGraph::ShowConfigDialog(int index, HWND parent, bool queryOnly)
{
    // Dialogs not offered hold -1, so without the index >= 0 test an index of -1 would match every
    // one of them.
    auto is = [&](DialogKind kind) { return index >= 0 && m_dialogIndex[kind] == index; };
    // Reads the current capture size, or 0 by 0 when there is no configuration interface or no
    // video info. GetFormat allocates the media type, so it is released here.
    auto captureSize = [&]() {
        SIZE size{};
        AM_MEDIA_TYPE* format = nullptr;
        if (m_videoConfig &&
            SUCCEEDED(LogIfFailed(L"CaptureGraph::ShowConfigDialog", L"GetFormat", m_videoConfig->GetFormat(&format))) &&
            format != nullptr) {
            CMediaType type(*format);
            if (const VIDEOINFOHEADER* info = type.VideoInfo())
                size = {info->bmiHeader.biWidth, info->bmiHeader.biHeight};
            DeleteMediaType(format);
        }
        return size;
    };
    auto sameSize = [](SIZE a, SIZE b) { return a.cx == b.cx && a.cy == b.cy; };

    if (is(kDialogVfwFormat)) {
        if (queryOnly)
            return true;
        StopGraph();
        // The size is read before and after the dialog. If it went from 640 by 480 to 320 by 240,
        // say, m_windowSizeGiven is cleared; an unchanged size leaves it alone.
        SIZE before = captureSize();
        // This result means the driver's new format no longer fits the connected filters, so the
        // graph is taken apart.
        if (m_vfwDialogs && m_vfwDialogs->ShowDialog(VfwCaptureDialog_Format, parent) == VFW_E_CANNOT_CONNECT)
            TearDown();
        if (!sameSize(before, captureSize()))
            m_windowSizeGiven = false;
        return true;
    }
    if (is(kDialogVfwSource) || is(kDialogVfwDisplay)) {
        if (queryOnly)
            return false;
        StopGraph();
        if (m_vfwDialogs)
            m_vfwDialogs->ShowDialog(is(kDialogVfwSource) ? VfwCaptureDialog_Source : VfwCaptureDialog_Display, parent);
        Run();
        return false;
    }
    // These filter pages open without stopping the graph.
    const struct
    {
        DialogKind kind;
        IUnknown* object;
    } plain[] = {
        {kDialogVideoFilter, m_videoCapture.Get()},
        {kDialogAudioFilter, m_audioCapture.Get()},
    };
    for (const auto& entry : plain) {
        if (!is(entry.kind))
            continue;
        if (!queryOnly)
            OpenPropertyFrame(entry.object, kDialogNames[entry.kind], parent);
        return false;
    }
    if (is(kDialogCrossbar) || is(kDialogSecondCrossbar) || is(kDialogTvTuner) || is(kDialogTvAudio)) {
        if (queryOnly)
            return false;
        // FillDialogList does not keep the interfaces it found, so the search is repeated here
        // from the same starting filter.
        ComPtr<IUnknown> object;
        if (is(kDialogCrossbar) || is(kDialogSecondCrossbar)) {
            ComPtr<IAMCrossbar> crossbar;
            m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, m_videoCapture, IID_IAMCrossbar, crossbar.AsOut());
            ComPtr<IBaseFilter> first;
            if (is(kDialogSecondCrossbar) && crossbar &&
                SUCCEEDED(LogIfFailed(L"CaptureGraph::ShowConfigDialog", L"QueryInterface(IBaseFilter)",
                                      crossbar.As(first, IID_IBaseFilter)))) {
                // The first crossbar is let go before its pointer is used for the second; first
                // still holds the filter the search starts from.
                crossbar.Reset();
                m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, first, IID_IAMCrossbar, crossbar.AsOut());
            }
            if (crossbar)
                crossbar.As(object, IID_IUnknown);
        } else if (is(kDialogTvTuner)) {
            m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, m_videoCapture, IID_IAMTVTuner, object.AsOut());
        } else {
            m_builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, m_audioCapture, IID_IAMTVAudio, object.AsOut());
        }
        // Each offered kind has its own position, so just one kind matches and supplies the
        // caption. If the search found nothing, OpenPropertyFrame refuses the null object.
        for (int kind = 0; kind < kDialogKinds; ++kind)
            if (is(static_cast<DialogKind>(kind)))
                OpenPropertyFrame(object, kDialogNames[kind], parent);
        return false;
    }
    if (is(kDialogVideoCapturePin)) {
        if (queryOnly)
            return true;
        StopGraph();
        // When the preview is taken through a tee, it occupies the capture pin too, and a
        // connected pin may refuse a new format. Taking the graph apart frees the pin.
        if (m_previewThroughTee)
            TearDown();
        SIZE before = captureSize();
        OpenPropertyFrame(m_videoConfig, kDialogNames[kDialogVideoCapturePin], parent);
        if (!sameSize(before, captureSize()))
            m_windowSizeGiven = false;
        return true;
    }
    if (is(kDialogVideoPreviewPin)) {
        if (queryOnly)
            return false;
        StopGraph();
        TearDown();
        ComPtr<IAMStreamConfig> config;
        m_builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_videoCapture, IID_IAMStreamConfig,
                                 config.AsOut());
        OpenPropertyFrame(config, kDialogNames[kDialogVideoPreviewPin], parent);
        // The graph was taken apart above, so it has to be rebuilt before it can run; if the
        // rebuild fails, it stays stopped.
        if (m_previewWanted && RebuildPlainPreview())
            Run();
        return false;
    }
    if (is(kDialogAudioCapturePin)) {
        if (queryOnly)
            return false;
        StopGraph();
        OpenPropertyFrame(m_audioConfig, kDialogNames[kDialogAudioCapturePin], parent);
        Run();
        return false;
    }
    // Input numbers start one past the base. With 4 dialogs and 3 inputs, the base is 4 and the
    // indexes 5 to 7 route inputs 0 to 2; index 4 itself routes nothing.
    if (m_crossbar && m_crossbarBase >= 0 && index > m_crossbarBase && index <= m_crossbarBase + m_crossbarInputs)
        m_crossbar->Route(index - m_crossbarBase - 1);
    return queryOnly;
}

// Builds a preview with no frame callback and returns true if a preview graph already exists. It
// refuses while the graph runs, without a video device, or when sound is wanted from a chosen
// device whose filter is missing.
bool CaptureGraph::RebuildPlainPreview()
{
    if (m_previewGraphBuilt)
        return true;
    if (m_running || !m_videoCapture || (m_captureAudio && m_audioIndex >= 0 && !m_audioCapture))
        return false;
    if (m_captureGraphBuilt)
        TearDown();
    // The system's default filters render it; no grabber, so no frames reach the caller.
    HRESULT hr = LogIfFailed(L"CaptureGraph::RebuildPlainPreview", L"RenderStream(preview)",
                             m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_videoCapture, nullptr,
                                                     nullptr));
    if (FAILED(hr))
        return false;
    // VFW_S_NOPREVIEWPIN is a success code: the device has no preview pin, so the builder split
    // the capture pin with a tee. ShowConfigDialog needs to know this before it opens the capture
    // pin's pages.
    m_previewThroughTee = hr == VFW_S_NOPREVIEWPIN;
    SetUpVideoWindow();
    ApplyFrameDuration();
    m_previewGraphBuilt = true;
    return true;
}

// Describes the capture formats as text, one entry for each usable VideoInfo capability. Others
// are skipped, so an entry's position need not be its capability index.
std::vector<std::string> CaptureGraph::CapabilityText()
{
    std::vector<std::string> entries;
    int count = 0;
    int size = 0;
    const wchar_t where[] = L"CaptureGraph::CapabilityText";
    if (!m_videoConfig ||
        FAILED(LogIfFailed(where, L"GetNumberOfCapabilities", m_videoConfig->GetNumberOfCapabilities(&count, &size))))
        return entries;
    // GetStreamCaps needs a buffer of the size the device reported, though its contents are not
    // read here. At least one byte is reserved, so the pointer is valid even for a size of 0.
    std::vector<BYTE> caps(static_cast<size_t>(size > 0 ? size : 1));
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        if (FAILED(LogIfFailed(where, L"GetStreamCaps", m_videoConfig->GetStreamCaps(i, &type, caps.data()))) ||
            type == nullptr)
            break;
        // Type, pointer and length are all checked before the cast, since the format block may
        // hold another structure or be too short.
        if (type->formattype == FORMAT_VideoInfo && type->pbFormat != nullptr &&
            type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
            entries.push_back(CapabilityEntry(header.biWidth, header.biHeight, GuidName(type->subtype)));
        }
        DeleteMediaType(type);
    }
    return entries;
}
