/*
 * Finds the routes from physical connectors to a camera by following pin connections upstream
 * through crossbar filters, and switches the crossbars along a chosen route. Create must run
 * first: it fills the list of chains, and the input index taken by InputType, InputName and Route
 * is a position in that list. The records hold references to the crossbars, so Route can work
 * without walking the graph again.
 */
#include "capture/vantcamx/CrossbarRouter.h"

#include <string.h>

#include "dshowbase/HResultLog.h"

namespace {

struct ConnectorName
{
    long type;
    const char* name;
};

const ConnectorName kConnectorNames[] = {
    {1, "Video Tuner"},          {2, "Video Composite"},     {3, "Video SVideo"},         {4, "Video RGB"},
    {5, "Video YRYBY"},          {6, "Video SerialDigital"}, {7, "Video ParallelDigital"}, {8, "Video SCSI"},
    {9, "Video AUX"},            {10, "Video 1394"},         {11, "Video USB"},            {12, "Video Decoder"},
    {13, "Video Encoder"},       {4096, "Audio Tuner"},      {4097, "Audio Line"},         {4098, "Audio Mic"},
    {4099, "Audio AESDigital"},  {4100, "Audio SPDIFDigital"}, {4101, "Audio SCSI"},       {4102, "Audio AUX"},
    {4103, "Audio 1394"},        {4104, "Audio USB"},        {4105, "Audio Decoder"},
};

// Connector types from this value up are audio in the table above; Walk uses it to leave audio
// inputs out of the chains.
constexpr long kFirstAudioType = 4096;

// The index of a pin among its filter's pins of the same direction, which
// is how IAMCrossbar numbers them; -1 when not found.
long CrossbarPinIndex(IBaseFilter* filter, IPin* pin)
{
    const wchar_t where[] = L"CrossbarPinIndex";
    PIN_DIRECTION wanted;
    ComPtr<IEnumPins> pins;
    if (FAILED(LogIfFailed(where, L"QueryDirection", pin->QueryDirection(&wanted))) ||
        FAILED(LogIfFailed(where, L"EnumPins", filter->EnumPins(&pins))))
        return -1;
    // Counts pins of the wanted direction only. If the filter lists input, input, output, output,
    // its last pin has index 1, not 3.
    long index = 0;
    ComPtr<IPin> each;
    while (pins->Next(1, &each, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(LogIfFailed(where, L"QueryDirection", each->QueryDirection(&direction))) || direction != wanted)
            continue;
        // Compares interface pointers, so pin has to be the same IPin pointer that the enumerator
        // hands out.
        if (each.Get() == pin)
            return index;
        ++index;
    }
    return -1;
}

// The crossbar's input pins in IAMCrossbar order.
std::vector<ComPtr<IPin>> InputPins(IBaseFilter* filter)
{
    std::vector<ComPtr<IPin>> inputs;
    const wchar_t where[] = L"InputPins";
    ComPtr<IEnumPins> pins;
    if (FAILED(LogIfFailed(where, L"EnumPins", filter->EnumPins(&pins))))
        return inputs;
    ComPtr<IPin> pin;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(LogIfFailed(where, L"QueryDirection", pin->QueryDirection(&direction))) &&
            direction == PINDIR_INPUT)
            inputs.push_back(pin);
    }
    return inputs;
}

}  // namespace

const char* PhysicalConnectorName(long type)
{
    for (const ConnectorName& connector : kConnectorNames)
        if (connector.type == type)
            return connector.name;
    return "Unknown";
}

bool CrossbarRouter::Create(IPin* analogInput)
{
    // Drops the earlier result first, so a repeated or failed Create leaves no chains of another
    // camera and no current input.
    m_chains.clear();
    m_current = -1;
    std::vector<RoutingRecord> path;
    return Walk(analogInput, 0, path);
}

// Goes depth first: path holds the steps from the camera's crossbar to the current one, and each
// recursion goes one crossbar further upstream. The return value tells the caller whether a
// crossbar was found behind the pin, which decides if the caller's own step is the end of a chain.
bool CrossbarRouter::Walk(IPin* input, int depth, std::vector<RoutingRecord>& path)
{
    // A chain ends at an input pin that is not connected or at a filter that
    // is no crossbar: those refusals are answers, not failures.
    const wchar_t where[] = L"CrossbarRouter::Walk";
    ComPtr<IPin> output;
    if (FAILED(input->ConnectedTo(&output)) || !output)
        return false;
    PIN_INFO info{};
    if (FAILED(LogIfFailed(where, L"QueryPinInfo", output->QueryPinInfo(&info))) || info.pFilter == nullptr)
        return false;
    ComPtr<IBaseFilter> filter;
    // QueryPinInfo returns the filter with a reference that the caller has to release. Attach
    // gives that reference to the ComPtr, so the early returns below release it too.
    filter.Attach(info.pFilter);
    ComPtr<IAMCrossbar> crossbar;
    if (FAILED(filter.As(crossbar, IID_IAMCrossbar)))
        return false;

    RoutingRecord record;
    record.crossbar = crossbar;
    record.depth = depth;
    // Everything on this filter is routed to the output pin that feeds the pin we came from, so
    // its index is the same for all inputs tried below.
    record.outputIndex = CrossbarPinIndex(filter, output);
    if (record.outputIndex < 0 ||
        FAILED(LogIfFailed(where, L"get_CrossbarPinInfo(output)",
                           crossbar->get_CrossbarPinInfo(FALSE, record.outputIndex, &record.relatedOutput,
                                                         &record.outputPhysicalType))))
        return false;

    std::vector<ComPtr<IPin>> inputs = InputPins(filter);
    for (long i = 0; i < static_cast<long>(inputs.size()); ++i) {
        // A fresh copy for each input, so the related pin and type read for one input do not carry
        // over to the next.
        RoutingRecord step = record;
        step.inputIndex = i;
        if (FAILED(LogIfFailed(where, L"get_CrossbarPinInfo(input)",
                               crossbar->get_CrossbarPinInfo(TRUE, i, &step.relatedInput, &step.inputPhysicalType))))
            continue;
        // Compared with S_OK because CanRoute answers S_FALSE for a route that is not possible,
        // and SUCCEEDED would accept that.
        if (step.inputPhysicalType >= kFirstAudioType || crossbar->CanRoute(step.outputIndex, i) != S_OK)
            continue;
        path.push_back(step);
        // If the camera's crossbar A has an input fed by crossbar B, path is A, B when nothing
        // lies behind B's input, and the stored chain is B, A. When a further crossbar is found,
        // the deeper call stores the chains and nothing is added here.
        if (!Walk(inputs[static_cast<size_t>(i)], depth + 1, path)) {
            // The end of a chain: from the farthest crossbar back to the camera's.
            m_chains.emplace_back(path.rbegin(), path.rend());
        }
        // Takes this step off again, so path is as the caller left it before the next input is
        // tried.
        path.pop_back();
    }
    // True means that a crossbar was found, not that a chain was stored: with no routable video
    // input the result is still true and InputCount() can be 0.
    return true;
}

long CrossbarRouter::InputType(int index) const
{
    // An index out of range gives type 0, which is not in the name table, so InputName writes
    // "Unknown" for it.
    if (index < 0 || index >= InputCount() || m_chains[static_cast<size_t>(index)].empty())
        return 0;
    // The chain was stored in reverse, so its front is the farthest crossbar, whose input is the
    // connector itself.
    return m_chains[static_cast<size_t>(index)].front().inputPhysicalType;
}

void CrossbarRouter::InputName(int index, char* buffer, int length) const
{
    if (buffer == nullptr || length <= 0)
        return;
    // strncpy leaves no terminator when the name fills the buffer, so the last byte is set below.
    // Length 6 turns "Video Tuner" into "Video".
    strncpy(buffer, PhysicalConnectorName(InputType(index)), static_cast<size_t>(length));
    buffer[length - 1] = '\0';
}

bool CrossbarRouter::Route(int index)
{
    if (index < 0 || index >= InputCount())
        return false;
    bool routed = true;
    for (const RoutingRecord& record : m_chains[static_cast<size_t>(index)]) {
        // A failure is remembered but does not end the loop: the remaining crossbars and the
        // related audio pins are still switched.
        if (FAILED(LogIfFailed(L"CrossbarRouter::Route", L"Route",
                               record.crossbar->Route(record.outputIndex, record.inputIndex))))
            routed = false;
        if (record.relatedInput != -1 && record.relatedOutput != -1 &&
            FAILED(LogIfFailed(L"CrossbarRouter::Route", L"Route(related)",
                               record.crossbar->Route(record.relatedOutput, record.relatedInput))))
            routed = false;
    }
    // Set even when a route failed, so CurrentInput() tells which chain was last requested. An
    // index out of range leaves it as it was.
    m_current = index;
    return routed;
}
