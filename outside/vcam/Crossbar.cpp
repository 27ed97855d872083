/*
 * Models an analog capture card's crossbar: two constant tables describe the connectors, and the
 * pins are created from them in table order. A table index is therefore also the pin number that
 * the IAMCrossbar methods take. Routing only records which input feeds which output and writes the
 * request to the log; no samples move. The routes are the one state that changes after
 * construction, and they have a lock of their own.
 */
#include "outside/vcam/Crossbar.h"

#include <uuids.h>

#include "outside/vcam/CameraPage.h"
#include "outside/vcam/VcamInstances.h"
#include "outside/vcam/VcamLog.h"

namespace {

constexpr long kFirstAudioType = 4096;   // physical connector types from here on are audio

struct CrossbarPinEntry
{
    const wchar_t* name;
    long physicalType;
    // Index of the partner pin in the same table, or -1 for none. Tuner video 0 and tuner audio 3
    // point at each other, as do composite 1 and line audio 4.
    long related;
};

// Inputs: tuner, composite, S-Video; tuner audio and line audio follow the
// video pins and are related to them.
const CrossbarPinEntry kInputs[] = {
    {L"0: Video Tuner In", PhysConn_Video_Tuner, 3},
    {L"1: Video Composite In", PhysConn_Video_Composite, 4},
    {L"2: Video SVideo In", PhysConn_Video_SVideo, -1},
    {L"3: Audio Tuner In", PhysConn_Audio_Tuner, 0},
    {L"4: Audio Line In", PhysConn_Audio_Line, 1},
};
// The two outputs are each other's partner: video 0 names audio 1, and audio 1 names video 0.
const CrossbarPinEntry kOutputs[] = {
    {L"0: Video Decoder Out", PhysConn_Video_VideoDecoder, 1},
    {L"1: Audio Decoder Out", PhysConn_Audio_AudioDecoder, 0},
};
// Taken from the tables, so a new row changes the pins, the counts and the range checks together.
// The related indexes and the starting routes are written by hand and must be adapted.
constexpr long kInputCount = sizeof(kInputs) / sizeof(kInputs[0]);
constexpr long kOutputCount = sizeof(kOutputs) / sizeof(kOutputs[0]);

bool IsAudio(long physicalType)
{
    return physicalType >= kFirstAudioType;
}

}  // namespace

// ------------------------------------------------------------ CAnalogPin

CAnalogPin::CAnalogPin(CBaseFilter* filter, const wchar_t* name, PIN_DIRECTION direction, long physicalType)
    : CBasePin(filter, name, direction), m_physicalType(physicalType)
{
}

HRESULT CAnalogPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    // Only the major type is compared, so analog video and analog audio pins cannot be connected
    // to each other.
    const GUID& wanted = IsAudio(m_physicalType) ? MEDIATYPE_AnalogAudio : MEDIATYPE_AnalogVideo;
    return type.majortype == wanted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAnalogPin::GetMediaType(int index, CMediaType& type)
{
    if (index != 0)
        return VFW_S_NO_MORE_ITEMS;
    type.Clear();
    // The one type offered has the same major type that CheckMediaType asks for.
    type.majortype = IsAudio(m_physicalType) ? MEDIATYPE_AnalogAudio : MEDIATYPE_AnalogVideo;
    type.subtype = MEDIASUBTYPE_None;
    type.formattype = FORMAT_None;
    return S_OK;
}

CAnalogVideoInPin::CAnalogVideoInPin(CBaseFilter* filter)
    : CAnalogPin(filter, L"Analog Video In", PINDIR_INPUT, PhysConn_Video_VideoDecoder)
{
}

HRESULT CAnalogVideoInPin::QueryPinInterface(REFIID iid, void** object)
{
    // The property set is implemented by this class and not by its base, so it has to be answered
    // here before the base is asked.
    if (iid == IID_IKsPropertySet)
        return GiveInterface(static_cast<IKsPropertySet*>(this), object);
    return CAnalogPin::QueryPinInterface(iid, object);
}

// ------------------------------------------------------------- CCrossbar

// {2A1C4B6E-93D0-4F57-8E21-6B0C7D5A3F18}: a private class, never registered.
static const CLSID kCrossbarClass = {0x2a1c4b6e, 0x93d0, 0x4f57, {0x8e, 0x21, 0x6b, 0x0c, 0x7d, 0x5a, 0x3f, 0x18}};

CCrossbar::CCrossbar() : CBaseFilter(L"Test Crossbar", kCrossbarClass), m_routes(kOutputCount, -1)
{
    for (const CrossbarPinEntry& pin : kInputs)
        m_inputs.push_back(std::make_unique<CAnalogPin>(this, pin.name, PINDIR_INPUT, pin.physicalType));
    for (const CrossbarPinEntry& pin : kOutputs)
        m_outputs.push_back(std::make_unique<CAnalogPin>(this, pin.name, PINDIR_OUTPUT, pin.physicalType));
    // As a card starts: composite video with line audio.
    m_routes[0] = 1;
    // Input 4 is the related pin of input 1, so video and audio start as a matching pair.
    m_routes[1] = 4;
}

HRESULT CCrossbar::QueryOwnInterface(REFIID iid, void** object)
{
    if (iid == IID_IAMCrossbar)
        return GiveInterface(static_cast<IAMCrossbar*>(this), object);
    if (iid == IID_ISpecifyPropertyPages)
        return GiveInterface(static_cast<ISpecifyPropertyPages*>(this), object);
    return CBaseFilter::QueryOwnInterface(iid, object);
}

int CCrossbar::GetPinCount()
{
    return static_cast<int>(m_inputs.size() + m_outputs.size());
}

// Inputs come first, then outputs: with five inputs and two outputs, index 1 is the composite
// input, 5 the video output and 6 the audio output. This numbering differs from IAMCrossbar's,
// where outputs count from 0 again.
CBasePin* CCrossbar::GetPin(int index)
{
    if (index < 0 || index >= GetPinCount())
        return nullptr;
    size_t i = static_cast<size_t>(index);
    return i < m_inputs.size() ? m_inputs[i].get() : m_outputs[i - m_inputs.size()].get();
}

// No reference is added here; the crossbar goes on owning the pin.
IPin* CCrossbar::VideoOutput()
{
    return m_outputs[0].get();
}

STDMETHODIMP CCrossbar::get_PinCounts(long* outputs, long* inputs)
{
    if (outputs == nullptr || inputs == nullptr)
        return E_POINTER;
    *outputs = kOutputCount;
    *inputs = kInputCount;
    return S_OK;
}

STDMETHODIMP CCrossbar::CanRoute(long output, long input)
{
    if (output < 0 || output >= kOutputCount || input < 0 || input >= kInputCount)
        return E_INVALIDARG;
    // Video goes to video and audio to audio: output 0 with input 2 gives S_OK, output 0 with
    // input 3 gives S_FALSE. S_FALSE also passes SUCCEEDED, so callers have to compare with S_OK.
    return IsAudio(kOutputs[output].physicalType) == IsAudio(kInputs[input].physicalType) ? S_OK : S_FALSE;
}

// Sets one output only; the related audio does not follow the video and needs a call of its own.
STDMETHODIMP CCrossbar::Route(long output, long input)
{
    HRESULT hr = CanRoute(output, input);
    if (hr == S_OK) {
        CCriticalSectionLock hold(m_routeLock);
        // CanRoute has checked both indexes by now, so the element exists and -1 is never stored
        // here.
        m_routes[static_cast<size_t>(output)] = input;
    }
    // A mismatch (S_FALSE) and a bad index (E_INVALIDARG) both become E_FAIL. Refused requests are
    // logged too, with that result.
    hr = hr == S_OK ? S_OK : E_FAIL;
    VcamLog("crossbar route %ld <- %ld: 0x%08lx", output, input, static_cast<unsigned long>(hr));
    return hr;
}

STDMETHODIMP CCrossbar::get_IsRoutedTo(long output, long* input)
{
    if (input == nullptr)
        return E_POINTER;
    if (output < 0 || output >= kOutputCount)
        return E_INVALIDARG;
    // The lock keeps this read from meeting a write by Route on another thread.
    CCriticalSectionLock hold(m_routeLock);
    *input = m_routes[static_cast<size_t>(output)];
    return S_OK;
}

STDMETHODIMP CCrossbar::get_CrossbarPinInfo(BOOL isInput, long index, long* related, long* physicalType)
{
    if (related == nullptr || physicalType == nullptr)
        return E_POINTER;
    // The index counts within the chosen side, so the same number names different pins for inputs
    // and outputs.
    const CrossbarPinEntry* pins = isInput ? kInputs : kOutputs;
    long count = isInput ? kInputCount : kOutputCount;
    if (index < 0 || index >= count)
        return E_INVALIDARG;
    *related = pins[index].related;
    *physicalType = pins[index].physicalType;
    return S_OK;
}

STDMETHODIMP CCrossbar::GetPages(CAUUID* pages)
{
    return CameraPageList(pages);
}
