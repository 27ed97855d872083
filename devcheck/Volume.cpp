/*
 * Controls the master output volume and the recording volume through the Windows mixer API, and
 * lists the sources of a recording device. Open finds the device's mixer, creates a hidden window
 * for change messages, opens the mixer and adopts one volume control, which GetVolume and
 * SetVolume then use. A change message goes from the window procedure through the static s_open to
 * the open object, then to NotifyChange and the callback. Each of the two classes has one such
 * pointer, so the object opened last gets the messages. Close releases the mixer and the window.
 */
#include "devcheck/Volume.h"

#include <new>
#include <vector>

#include "devcheck/WaveMixer.h"
#include "devcheck/WizardModule.h"
#include "foundation/LoggerBinding.h"

namespace {

// Only used to find a device's mixer.
const DWORD kMixerProbeRate = 22050;
// No real source has this index, as valid ones stay below the destination's connection count.
const DWORD kNoSource = 0xFFFFFFFF;

const wchar_t kOutPrefix[] = L".MasterOutputVolume";
const wchar_t kInPrefix[] = L".InputXxxVolume";

HMIXEROBJ MixerObject(HMIXER mixer)
{
    return reinterpret_cast<HMIXEROBJ>(mixer);
}

MMRESULT GetDestination(HMIXER mixer, DWORD componentType, MIXERLINEW& line)
{
    line = {};
    line.cbStruct = sizeof(line);
    line.dwComponentType = componentType;
    return mixerGetLineInfoW(MixerObject(mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
}

MMRESULT GetSource(HMIXER mixer, DWORD destination, DWORD source, MIXERLINEW& line)
{
    line = {};
    line.cbStruct = sizeof(line);
    line.dwDestination = destination;
    line.dwSource = source;
    return mixerGetLineInfoW(MixerObject(mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE);
}

// Fetches all controls of a line in one call. The line must come from a successful query of the
// same mixer, as its cControls sizes the array and MIXER_GETLINECONTROLSF_ALL expects that same
// count. Can throw std::bad_alloc, which the callers catch.
MMRESULT GetAllControls(HMIXER mixer, const MIXERLINEW& line, std::vector<MIXERCONTROLW>& controls)
{
    controls.assign(line.cControls, MIXERCONTROLW());
    for (MIXERCONTROLW& control : controls)
        control.cbStruct = sizeof(control);
    MIXERLINECONTROLSW request = {};
    request.cbStruct = sizeof(request);
    request.dwLineID = line.dwLineID;
    request.cControls = line.cControls;
    request.cbmxctrl = sizeof(MIXERCONTROLW);
    request.pamxctrl = controls.empty() ? nullptr : controls.data();
    return mixerGetLineControlsW(MixerObject(mixer), &request, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL);
}

// The vector must hold channels times items entries, since the mixer reads that many through the
// raw pointer: 2 channels with 3 items need 6.
MMRESULT SetBooleans(HMIXER mixer, const MIXERCONTROLW& control, DWORD channels, DWORD items,
                     std::vector<MIXERCONTROLDETAILS_BOOLEAN>& values)
{
    MIXERCONTROLDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwControlID = control.dwControlID;
    details.cChannels = channels;
    details.cMultipleItems = items > 1 ? items : 0;
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_BOOLEAN);
    details.paDetails = values.data();
    return mixerSetControlDetails(MixerObject(mixer), &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
}

}  // namespace

// --- CMixerVolume ---------------------------------------------------------------

CMixerVolume::CMixerVolume(const Kind& kind)
    : m_kind(kind), m_opened(false), m_initialised(false), m_ready(false), m_deviceId(0), m_mixerId(0),
      m_mixer(nullptr), m_lineId(0), m_controlId(0), m_channels(0), m_uniform(false), m_window(nullptr),
      m_minimum(kVolumeUnavailable), m_maximum(kVolumeUnavailable), m_steps(0), m_callback(nullptr), m_userValue(0)
{
}

// Builds up in order: mixer id, window, mixer handle. A failed mixerOpen removes the window right
// here, because CloseControl skips the release for an object not marked open. Call it on a closed
// object, since the new handles are stored over the old ones.
bool CMixerVolume::OpenMixer(UINT device)
{
    const wchar_t* prefix = m_kind.logPrefix;
    const wchar_t* direction = m_kind.input ? L"WaveIn" : L"WaveOut";
    if (mixerGetNumDevs() == 0)
        return false;
    WaveMixerStep step;
    MMRESULT result = FindWaveDeviceMixer(m_kind.input, device, MonoPcmFormat(kMixerProbeRate), &m_mixerId, &step);
    if (result != MMSYSERR_NOERROR) {
        if (step == WaveMixerOpenDevice)
            LogWriteln(0, L"%s: FAILURE: Could not open %s Mapper. mmResult=%d", prefix, direction, result);
        else
            LogWriteln(0, L"%s: FAILURE: %s Mapper in Mixer is not available. mmResult=%d", prefix, direction, result);
        return false;
    }
    if (m_kind.input)
        LogWriteln(0, L"Mixer ID : %d", m_mixerId);

    // The mixer needs a window to send change messages to. It belongs to the calling thread, so
    // that thread must run a message loop for changes to arrive. The same thread must close the
    // object, as DestroyWindow works only from the creating thread.
    if (RegisterWizardWindowClass(m_kind.windowClass, m_kind.windowProc))
        m_window = CreateWindowExW(0, m_kind.windowClass, m_kind.windowTitle, WS_POPUP | WS_DISABLED, 0, 0, 0, 0,
                                   nullptr, nullptr, WizardModule(), nullptr);
    if (m_window == nullptr) {
        LogWriteln(0, L"%s: FAILURE: Could not create internal window.", prefix);
        return false;
    }
    ShowWindow(m_window, SW_HIDE);

    result = mixerOpen(&m_mixer, m_mixerId, reinterpret_cast<DWORD_PTR>(m_window), 0, CALLBACK_WINDOW);
    if (result != MMSYSERR_NOERROR) {
        LogWriteln(0, L"%s: FAILURE: Could not open Mixer. mmResult=%d", prefix, result);
        DestroyWindow(m_window);
        m_window = nullptr;
        m_mixer = nullptr;
        return false;
    }
    if (m_kind.input)
        LogWriteln(0, L".open Mixer.Handle=%d, %d", static_cast<int>(reinterpret_cast<INT_PTR>(m_mixer)), device);
    m_opened = true;
    return true;
}

// Can be called repeatedly or after a failed Open: without m_opened there is nothing to release
// and only the flags are cleared. The adopted control's id and bounds stay behind, but GetVolume
// and SetVolume check m_ready first.
void CMixerVolume::CloseControl()
{
    if (m_opened)
        CloseMixer();
    m_initialised = false;
    // A closed mixer handle must not be written to (some systems even report success).
    m_ready = false;
}

void CMixerVolume::CloseMixer()
{
    // The mixer closes before its window goes, so it is not left with a window that no longer
    // exists. A failed close is only logged, and the handle is given up all the same.
    if (m_mixer != nullptr && mixerClose(m_mixer) != MMSYSERR_NOERROR)
        LogWriteln(0, L"%s: WARNING: Could not close Mixer.", m_kind.logPrefix);
    m_mixer = nullptr;
    if (m_window != nullptr)
        DestroyWindow(m_window);
    m_window = nullptr;
    m_opened = false;
}

// Asks for one volume control of the line and copies its id, range and channel count into the
// members. They are written only after the query succeeds, so a failed first try changes nothing
// for the second. Both texts are log formats: failureText takes the result code, adoptedText the
// control's name.
bool CMixerVolume::AdoptVolumeControl(const MIXERLINEW& line, const wchar_t* failureText, const wchar_t* adoptedText)
{
    MIXERCONTROLW control = {};
    control.cbStruct = sizeof(control);
    MIXERLINECONTROLSW request = {};
    request.cbStruct = sizeof(request);
    request.dwLineID = line.dwLineID;
    request.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    request.cControls = 1;
    request.cbmxctrl = sizeof(control);
    request.pamxctrl = &control;
    if (m_kind.input)
        LogWriteln(0, L"1==> Control : %d", line.dwLineID);
    MMRESULT result =
        mixerGetLineControlsW(MixerObject(m_mixer), &request, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
    if (result != MMSYSERR_NOERROR) {
        LogWriteln(0, failureText, result);
        return false;
    }
    if (m_kind.input)
        LogWriteln(0, L"2==> Control : %d", control.dwControlID);
    // A disabled control is still adopted and the function returns true, so Open stops searching
    // and keeps the mixer open. The line switches can then run, as they check m_initialised, while
    // m_ready is false and the volume reads as unavailable.
    if ((control.fdwControl & MIXERCONTROL_CONTROLF_DISABLED) != 0) {
        LogWriteln(0, L"%s: WARNING: The Volume Control is disabled.", m_kind.logPrefix);
        m_ready = false;
    } else {
        m_ready = true;
        LogWriteln(0, adoptedText, control.szShortName);
    }
    m_lineId = line.dwLineID;
    m_channels = line.cChannels;
    m_controlId = control.dwControlID;
    m_uniform = (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0;
    m_minimum = control.Bounds.dwMinimum;
    m_maximum = control.Bounds.dwMaximum;
    m_steps = control.Metrics.cSteps;
    m_initialised = true;
    return true;
}

// The returned structure points into values, so the vector must outlive it and must not be resized
// before the mixer call. At least one entry is made even for a channel count of 0, which lets
// GetVolume read values[0].
MIXERCONTROLDETAILS CMixerVolume::VolumeDetails(std::vector<MIXERCONTROLDETAILS_UNSIGNED>& values) const
{
    values.assign(ValueChannels() > 0 ? ValueChannels() : 1, MIXERCONTROLDETAILS_UNSIGNED());
    MIXERCONTROLDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwControlID = m_controlId;
    details.cChannels = DWORD(values.size());
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    details.paDetails = values.data();
    return details;
}

// Returns the first channel's value for the whole line, so a balance between left and right is not
// seen. The number is in the control's own units, between m_minimum and m_maximum.
DWORD CMixerVolume::GetVolume()
{
    if (!m_ready)
        return kVolumeUnavailable;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values;
    MIXERCONTROLDETAILS details = VolumeDetails(values);
    MMRESULT result =
        mixerGetControlDetailsW(MixerObject(m_mixer), &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    if (result != MMSYSERR_NOERROR) {
        LogWriteln(0, L"%s: FAILURE: Could not get volume. mmResult=%d", m_kind.logPrefix, result);
        return kVolumeUnavailable;
    }
    return values[0].dwValue;
}

// Writes one value to each channel, which evens out a balance set elsewhere. A value outside the
// range is dropped, not clamped: with bounds of 0 to 65535, a request for 70000 leaves the volume
// unchanged.
void CMixerVolume::SetVolume(DWORD value)
{
    if (!m_ready || value < m_minimum || value > m_maximum)
        return;
    std::vector<MIXERCONTROLDETAILS_UNSIGNED> values;
    MIXERCONTROLDETAILS details = VolumeDetails(values);
    for (MIXERCONTROLDETAILS_UNSIGNED& channel : values)
        channel.dwValue = value;
    MMRESULT result =
        mixerSetControlDetails(MixerObject(m_mixer), &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
    if (result != MMSYSERR_NOERROR)
        LogWriteln(0, L"%s: FAILURE: Could not set volume(%d) mmResult=%d", m_kind.logPrefix, value, result);
}

// The window hears of changes to other controls of the mixer too, so other ids are dropped. The
// message carries only the id, which is why the level is read again; if that fails, the callback
// is not called.
void CMixerVolume::NotifyChange(DWORD controlId)
{
    if (controlId != m_controlId)
        return;
    const DWORD volume = GetVolume();
    if (m_kind.input)
        LogWriteln(0, L"CVolumeWaveIn::OnControlChanged : m_dwVolumeControlID=%d dwControlID=%d dwVolume=%d",
                   m_controlId, controlId, volume);
    if (volume != kVolumeUnavailable && m_callback != nullptr)
        m_callback(volume, m_userValue);
}

// --- CVolumeOutMaster ------------------------------------------------------------

namespace {

const wchar_t kOutWindowClass[] = L"Master Output Volume Msg Wnd Class";
const wchar_t kInWindowClass[] = L"Input Volume Msg Wnd Class";

}  // namespace

CVolumeOutMaster* CVolumeOutMaster::s_open = nullptr;

CVolumeOutMaster::CVolumeOutMaster()
    : CMixerVolume(Kind{false, kOutPrefix, kOutWindowClass, L"Master Output Volume Msg Wnd",
                        &CVolumeOutMaster::WindowProc})
{
}

CVolumeOutMaster::~CVolumeOutMaster()
{
    Close();
}

// Windows does not unregister a class while one of its windows exists, so close the object before
// this.
void CVolumeOutMaster::UnregisterWindowClass()
{
    UnregisterWizardWindowClass(kOutWindowClass);
}

// Asks first for the destination of speaker type and, if that line or its volume control cannot be
// had, for destination 0. The function reports nothing back; a caller learns from GetVolume
// returning kVolumeUnavailable that there is no usable control.
void CVolumeOutMaster::Open(UINT device)
{
    m_deviceId = device;
    if (!OpenMixer(device))
        return;
    s_open = this;
    if (!SetUpLine(MIXER_GETLINEINFOF_COMPONENTTYPE) && !SetUpLine(MIXER_GETLINEINFOF_DESTINATION))
        Close();
}

bool CVolumeOutMaster::SetUpLine(DWORD flags)
{
    LogWriteln(0, L".MasterOutputVolume: Initializing for Source MasterOut Line ..");
    MIXERLINEW line = {};
    line.cbStruct = sizeof(line);
    // Both search keys are filled in, and flags decides which one the mixer reads: the component
    // type or destination index 0.
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    line.dwDestination = 0;
    MMRESULT result = mixerGetLineInfoW(MixerObject(m_mixer), &line, MIXER_OBJECTF_HMIXER | flags);
    if (result != MMSYSERR_NOERROR) {
        LogWriteln(0,
                   L".MasterOutputVolume: FAILURE: Could not get Speakers Destionation Line for the MasterOut Source "
                   L"Line while initilaizing. mmResult=%d",
                   result);
        return false;
    }
    return AdoptVolumeControl(line,
                              L".MasterOutputVolume: WARNING: Could not get the Speakers Source line Volume Control "
                              L"while initilaizing. mmResult=%d",
                              L".MasterOutputVolume: \"%s\" Volume control for the Speakers Source Line adopted.");
}

void CVolumeOutMaster::Close()
{
    CloseControl();
    // Another object may have been opened since and have taken the pointer, so only the object it
    // names clears it.
    if (s_open == this)
        s_open = nullptr;
}

LRESULT CALLBACK CVolumeOutMaster::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LogWriteln(0, L"OnControlChanged hwnd=%x uMsg=%x wParam=%x lParam=%x", window, message, wParam, lParam);
    if (message == MM_MIXM_CONTROL_CHANGE && s_open != nullptr)
        s_open->NotifyChange(static_cast<DWORD>(lParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

// Switches the adopted line through its mute and selector controls and leaves the volume level
// alone. Each control is written separately, and a failed write does not stop the rest.
void CVolumeOutMaster::SetLineSwitches(bool enable)
{
    if (!m_initialised)
        return;
    const wchar_t* doing = enable ? L"enabling" : L"disabling";
    try {
        MIXERLINEW line = {};
        line.cbStruct = sizeof(line);
        line.dwLineID = m_lineId;
        MMRESULT result =
            mixerGetLineInfoW(MixerObject(m_mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID);
        if (result != MMSYSERR_NOERROR) {
            LogWriteln(0, L".MasterOutputVolume: FAILURE: Could not get the Speakers Destination Line while %s. mmResult=%d",
                       doing, result);
            return;
        }
        std::vector<MIXERCONTROLW> controls;
        result = GetAllControls(m_mixer, line, controls);
        if (result != MMSYSERR_NOERROR) {
            LogWriteln(0, L".MasterOutputVolume: FAILURE: Could not get the line controls while %s. mmResult=%d", doing,
                       result);
            return;
        }
        int written = 0;
        for (const MIXERCONTROLW& control : controls) {
            BOOL value;
            switch (control.dwControlType) {
            // Mute works the other way round from the selectors: enabling writes 0 here and 1 to
            // them, disabling writes 1 here and 0 to them.
            case MIXERCONTROL_CONTROLTYPE_MUTE:
                value = enable ? 0 : 1;
                break;
            case MIXERCONTROL_CONTROLTYPE_SINGLESELECT:
            case MIXERCONTROL_CONTROLTYPE_MUX:
            case MIXERCONTROL_CONTROLTYPE_MIXER:
            case MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT:
                value = enable ? 1 : 0;
                break;
            default:
                continue;
            }
            const DWORD channels = (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0 ? 1 : line.cChannels;
            const DWORD items = (control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) != 0 ? control.cMultipleItems : 1;
            // A uniform control takes one value for all channels. On a stereo line a control with
            // 3 items needs 2 * 3 = 6 values, or 3 if it is uniform; an item count of 0 is sized
            // as 1.
            std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(channels * (items > 0 ? items : 1));
            for (MIXERCONTROLDETAILS_BOOLEAN& item : values)
                item.fValue = value;
            if (SetBooleans(m_mixer, control, channels, items, values) != MMSYSERR_NOERROR)
                continue;
            LogWriteln(0, L".MasterOutputVolume: %s Line: Speakers Line control \"%s\"(0x%X) has been set to %d.",
                       enable ? L"Enabling" : L"Disabling", control.szShortName, control.dwControlType, value);
            ++written;
        }
        if (written == 0)
            LogWriteln(0, L".MasterOutputVolume: WARNING: No controls were found for %s the line.", doing);
    } catch (const std::bad_alloc&) {
        LogWriteln(0, L".MasterOutputVolume: FAILURE: Out of memory while %s the line.", doing);
    }
}

// --- CVolumeWaveIn ----------------------------------------------------------------

CVolumeWaveIn* CVolumeWaveIn::s_open = nullptr;

CVolumeWaveIn::CVolumeWaveIn()
    : CMixerVolume(Kind{true, kInPrefix, kInWindowClass, L"Input Volume Msg Wnd", &CVolumeWaveIn::WindowProc}),
      m_lineIndex(0), m_micSourceIndex(kNoSource)
{
}

CVolumeWaveIn::~CVolumeWaveIn()
{
    Close();
}

void CVolumeWaveIn::UnregisterWindowClass()
{
    UnregisterWizardWindowClass(kInWindowClass);
}

// Tries the volume of source lineIndex first, then that of the recording destination itself, since
// a source need not have a volume control of its own. If neither can be adopted, the object ends
// up closed.
void CVolumeWaveIn::Open(UINT device, DWORD lineIndex)
{
    m_deviceId = device;
    if (!OpenMixer(device))
        return;
    s_open = this;
    if (!SetUpLine(lineIndex, false) && !SetUpLine(lineIndex, true))
        Close();
}

bool CVolumeWaveIn::SetUpLine(DWORD lineIndex, bool destinationItself)
{
    LogWriteln(0, L".InputXxxVolume: Initializing for the Source Line (%d) ..", lineIndex);
    MIXERLINEW destination;
    MMRESULT result = GetDestination(m_mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, destination);
    if (result != MMSYSERR_NOERROR) {
        LogWriteln(0,
                   L".InputXxxVolume: FAILURE: Could not get WaveIn Destionation Line for the requested source while "
                   L"initilaizing. mmResult=%d",
                   result);
        return false;
    }
    LogWriteln(0, L" uLineIndex : %d, MixerLine.cConnections  : %d", lineIndex, destination.cConnections);
    // With 3 connections the indexes 0 to 2 pass. The check also applies when the destination
    // itself is wanted, because EnableLine later uses m_lineIndex to pick an item.
    if (lineIndex >= destination.cConnections) {
        LogWriteln(0, L".InputXxxVolume: FAILURE: Invalid Source Line index passed.");
        return false;
    }
    MIXERLINEW line = destination;
    if (!destinationItself) {
        result = GetSource(m_mixer, destination.dwDestination, lineIndex, line);
        if (result != MMSYSERR_NOERROR) {
            LogWriteln(0, L".InputXxxVolume: FAILURE: Could not get the requested Source Line while initilaizing. "
                          L"mmResult=%d",
                       result);
            return false;
        }
    }
    LogWriteln(0, L".InputXxxVolume: \"%s\" Source Line adopted.", line.szName);
    if (!AdoptVolumeControl(line,
                            L".InputXxxVolume: WARNING: Could not get the requested Source Line Volume Control for the "
                            L"requested line while initilaizing. mmResult=%d",
                            L".InputXxxVolume: \"%s\" Volume control for the Source Line adopted"))
        return false;

    m_micSourceIndex = kNoSource;
    // Looks for the first source of microphone type, whichever line was adopted. A source that
    // cannot be read is passed over, and finding none only logs a warning, so the setup still
    // succeeds.
    for (DWORD index = 0; index < destination.cConnections; ++index) {
        MIXERLINEW source;
        if (GetSource(m_mixer, destination.dwDestination, index, source) == MMSYSERR_NOERROR &&
            source.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
            m_micSourceIndex = index;
            LogWriteln(0, L".InputXxxVolume: Microphone Source Line \"%s\" has been found.", source.szName);
            break;
        }
    }
    if (m_micSourceIndex == kNoSource)
        LogWriteln(0, L".InputXxxVolume: WARNING: Could not retrieve Microphone Source Line.");
    m_lineIndex = lineIndex;
    LogWriteln(0, L"m_dwVolumeControlID : %d", m_controlId);
    return true;
}

void CVolumeWaveIn::Close()
{
    CloseControl();
    if (s_open == this)
        s_open = nullptr;
}

void CVolumeWaveIn::OnControlChanged(DWORD controlId)
{
    NotifyChange(controlId);
}

LRESULT CALLBACK CVolumeWaveIn::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MM_MIXM_CONTROL_CHANGE && s_open != nullptr)
        s_open->OnControlChanged(static_cast<DWORD>(lParam));
    return DefWindowProcW(window, message, wParam, lParam);
}

// Works on the controls of the recording destination, not on those of the adopted source, because
// the choice between sources is made there. Does nothing before a successful Open, and a failed
// query or allocation ends it without a log entry.
void CVolumeWaveIn::EnableLine()
{
    if (!m_initialised)
        return;
    try {
        MIXERLINEW destination;
        if (GetDestination(m_mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, destination) != MMSYSERR_NOERROR)
            return;
        std::vector<MIXERCONTROLW> controls;
        if (GetAllControls(m_mixer, destination, controls) != MMSYSERR_NOERROR)
            return;
        for (const MIXERCONTROLW& control : controls) {
            // Only controls with on/off values fit the BOOLEAN structure that SetBooleans sends;
            // faders and meters are left alone.
            if ((control.dwControlType & MIXERCONTROL_CT_UNITS_MASK) != MIXERCONTROL_CT_UNITS_BOOLEAN)
                continue;
            const bool multiple = (control.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) != 0 && control.cMultipleItems > 0;
            const DWORD channels = multiple || (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) != 0
                ? 1
                : destination.cChannels;
            const DWORD items = multiple ? control.cMultipleItems : 1;
            std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(channels * items);
            // In a control with multiple items, item i is taken for source i: with 4 items and
            // m_lineIndex 2 the values are 0, 0, 1, 0, so the other sources are deselected.
            for (DWORD i = 0; i < values.size(); ++i)
                values[i].fValue = multiple ? (i == m_lineIndex ? 1 : 0) : 1;
            if (SetBooleans(m_mixer, control, channels, items, values) == MMSYSERR_NOERROR && !multiple)
                LogWriteln(0, L".InputXxxVolume: Enabling Line: Line control \"%s\" has been enabled.",
                           control.szShortName);
        }
    } catch (const std::bad_alloc&) {
    }
}

void CVolumeWaveIn::DisableLine()
{
    LogWriteln(0, L".InputXxxVolume: WARNING: Disable line has no sense. The function not implemented.");
}

// --- Source lines -------------------------------------------------------------------

bool EnumWaveInSourceLines(UINT device, SourceLineCallback callback, DWORD_PTR user)
{
    if (callback == nullptr)
        return false;
    UINT mixerId = 0;
    WaveMixerStep step;
    MMRESULT result = FindWaveDeviceMixer(true, device, MonoPcmFormat(kMixerProbeRate), &mixerId, &step);
    if (result != MMSYSERR_NOERROR) {
        if (step == WaveMixerOpenDevice)
            LogWriteln(0, L".InputXxxVolume: FAILURE: Could not open WaveIn Mapper. mmResult=%d", result);
        else
            LogWriteln(0, L".InputXxxVolume: FAILURE: WaveIn Mapper in Mixer is not available. mmResult=%d", result);
        return false;
    }
    HMIXER mixer = nullptr;
    // Opened without a window, as the listing needs no change messages. From here on each way out
    // has to close the handle.
    result = mixerOpen(&mixer, mixerId, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        LogWriteln(0, L".InputXxxVolume: FAILURE: Could not open Mixer. mmResult=%d", result);
        return false;
    }
    MIXERLINEW destination;
    result = GetDestination(mixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, destination);
    if (result != MMSYSERR_NOERROR) {
        LogWriteln(0,
                   L".InputXxxVolume: FAILURE: Could not get WaveIn Destionation Line for the requested source while "
                   L"enumerating. mmResult=%d",
                   result);
        mixerClose(mixer);
        return false;
    }
    // Sources reach the callback in index order, with the index that CVolumeWaveIn::Open takes.
    // One that cannot be read ends the listing with false, though the callback may already have
    // been given earlier ones.
    for (DWORD index = 0; index < destination.cConnections; ++index) {
        MIXERLINEW source;
        result = GetSource(mixer, destination.dwDestination, index, source);
        if (result != MMSYSERR_NOERROR) {
            mixerClose(mixer);
            LogWriteln(0, L".InputXxxVolume: FAILURE: Could not get the interated Source Line while enumerating. "
                          L"mmResult=%d",
                       result);
            return false;
        }
        LogWriteln(0, L"LineIndex====================== : %s, %s", source.szName, source.szShortName);
        // A false return from the callback only ends the listing early; the mixer is still closed
        // and the function returns true.
        if (!callback(index, source, user)) {
            LogWriteln(0, L"LineIndex");
            break;
        }
    }
    mixerClose(mixer);
    return true;
}
