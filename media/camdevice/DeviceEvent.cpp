/*
 * Pure translation without shared state: interface names become instance identifiers, and the
 * lists' change bits become the small signed values listeners receive. Both sound directions go
 * through Delta, each with its own three bits.
 */
#include "media/camdevice/DeviceEvent.h"

#include <wchar.h>
#include <wctype.h>

#include "media/camdevice/AudioDeviceList.h"
#include "media/camdevice/CameraList.h"

namespace {

const size_t DevicePathPrefix = 4;     // "\\?\"
const size_t MaxInstanceText = 1023;

// 0 changed, 1 more, -1 fewer, from one direction's three bits.
int Delta(int change, int changedBit, int addedBit, int removedBit)
{
    // Tested first, so changed together with added gives 0, not 1.
    if (change & changedBit)
        return 0;
    if (change & addedBit)
        return 1;
    if (change & removedBit)
        return -1;
    return 0;
}

}  // namespace

bool DeviceInstanceIdFromInterfaceName(const wchar_t* name, std::wstring& instanceId)
{
    if (!name)
        return false;
    size_t length = wcslen(name);
    // At least one character must follow the prefix; the check also keeps the subtraction from
    // wrapping below zero.
    if (length < DevicePathPrefix + 1 || length - DevicePathPrefix > MaxInstanceText)
        return false;
    std::wstring text(name + DevicePathPrefix, length - DevicePathPrefix);
    // The last part is the interface class.
    size_t classStart = text.rfind(L'#');
    if (classStart == std::wstring::npos)
        return false;
    // Cutting before the conversion drops the class: "USB#A#1#{c}" becomes "USB#A#1", then
    // "USB\A\1".
    text.resize(classStart);
    for (wchar_t& c : text)
        c = c == L'#' ? L'\\' : wchar_t(towupper(c));
    // No separator left means the name held only one '#', as in "USB#{c}".
    if (text.find(L'\\') == std::wstring::npos)
        return false;
    // Written only on success; a rejected name leaves the caller's string alone.
    instanceId = text;
    return true;
}

int CameraChangeDelta(int change)
{
    switch (change) {
    case CameraAdded:
        return 1;
    case CameraRemoved:
        return -1;
    default:
        return 0;
    }
}

AudioChangeDeltas AudioDeviceChangeDeltas(int change)
{
    const int input = AudioInputChanged | AudioInputAdded | AudioInputRemoved;
    const int output = AudioOutputChanged | AudioOutputAdded | AudioOutputRemoved;
    AudioChangeDeltas deltas;
    // Stays true when the delta is 0, which tells another device from no change.
    deltas.inputChanged = (change & input) != 0;
    deltas.inputChange = Delta(change, AudioInputChanged, AudioInputAdded, AudioInputRemoved);
    deltas.outputChanged = (change & output) != 0;
    deltas.outputChange = Delta(change, AudioOutputChanged, AudioOutputAdded, AudioOutputRemoved);
    return deltas;
}
