/*
 * Owns the sound, volume and camera objects behind the wizard pages and keeps them in step with
 * g_wizardSettings. Initialise has to run first, as it creates the wave objects and reads the
 * device lists; the pages then fill their lists and switch devices on and off. Captured buffers
 * come back through OnCapturedData, which feeds the level meter and, in loopback mode, the output.
 * Volume changes and preview frames arrive in static functions that find the object through
 * g_devicePack. ShutDown stops everything and releases the wave objects, after which the wave
 * methods return early.
 */
#include "devcheck/DevicePack.h"

#include <commctrl.h>

#include <cstdlib>

#include <vector>

#include "devcheck/WizardDialogs.h"
#include "devcheck/WizardModule.h"
#include "devcheck/WizardSettings.h"
#include "devcheck/WizardSteps.h"
#include "devcheck/resource.h"
#include "foundation/LoggerBinding.h"
#include "media/camdevice/RuvoCamDevice.h"

// The static callbacks receive no object pointer and reach the pack through this one, so they
// check it for null.
CDevicePack* g_devicePack = nullptr;

namespace {

// Every open: PCM, 8000 samples per second, 16 bits, 20 ms buffers.
const UINT kSampleRate = 8000;
const UINT kBits = 16;
// 8000 * 20 / 1000 = 160 samples in each buffer.
const UINT kBufferSamples = kSampleRate * 20 / 1000;

const DWORD kMicrophoneLine = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;  // 0x1003
const DWORD kUndefinedLine = MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;    // 0x1000

void SetSliderPosition(HWND slider, int position)
{
    if (slider != nullptr)
        ::SendMessageW(slider, TBM_SETPOS, TRUE, position);
}

// Returns the new entry's position, or the combo box's negative error code, in which case no value
// is attached.
int AddListEntry(HWND list, const wchar_t* text, LPARAM value)
{
    const int index = static_cast<int>(::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    if (index >= 0)
        ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
    return index;
}

// Sizes the device fails to report are left out, so the result can be shorter than the count, or
// empty.
std::vector<CaptureSize> OfferedSizes(int camera)
{
    std::vector<CaptureSize> sizes;
    const int count = RuvoCamDevice_GetResCount(camera);
    for (int i = 0; i < count; ++i) {
        int width = 0, height = 0;
        if (RuvoCamDevice_GetRes(camera, i, width, height) != 0)
            sizes.push_back(CaptureSize{width, height});
    }
    return sizes;
}

}  // namespace

CDevicePack::CDevicePack()
    : m_dialog(nullptr), m_meter(nullptr), m_micSlider(nullptr), m_speakerSlider(nullptr), m_mode(kModePlain),
      m_previewTarget(nullptr)
{
}

CDevicePack::~CDevicePack()
{
    // Clears the global only if it still points here, so destroying an older pack does not
    // disconnect a newer one.
    if (g_devicePack == this)
        g_devicePack = nullptr;
}

void CDevicePack::Initialise(HWND dialog)
{
    m_dialog = dialog;
    // The wave lists are filled from this snapshot; a device plugged in later does not appear
    // until the next Refresh.
    m_caps.Refresh();
    m_testSound.Load(IDR_TEST_SOUND, WizardModule());
    m_micVolumeCtl.Close();
    m_speakerVolumeCtl.Close();
    m_waveIn.reset(new CWaveIn());
    m_waveIn->CreateNotifyWindow(dialog);
    // The pack itself receives the captured data and the errors, so it has to outlive the
    // recording.
    m_waveIn->SetSinks(this, this);
    m_waveOut.reset(new CWaveOut());
    m_camera.Create(dialog);
    g_previewFrameHook = &CDevicePack::DrawFrame;
}

void CDevicePack::FillWaveList(HWND list, bool input)
{
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const UINT count = input ? m_caps.InputCount() : m_caps.OutputCount();
    // A reference, so that the fallback at the end writes into g_wizardSettings. With no devices
    // the list stays empty and the setting is kept.
    int& setting = input ? g_wizardSettings.inputAudio : g_wizardSettings.outputAudio;
    if (count == 0)
        return;
    wchar_t name[32] = {};
    if (input)
        AudioDeviceCaps::InputName(-1, name);
    else
        AudioDeviceCaps::OutputName(-1, name);
    AddListEntry(list, name, -1);
    for (UINT i = 0; i < count; ++i) {
        int deviceId = 0, mixerId = 0;
        wchar_t deviceName[32] = {}, mixerName[32] = {};
        const bool found = input ? m_caps.InputEntry(i, deviceId, deviceName, mixerId, mixerName)
                                 : m_caps.OutputEntry(i, deviceId, deviceName, mixerId, mixerName);
        if (found)
            AddListEntry(list, deviceName, deviceId);
    }
    // The saved setting is a device identifier, not a list position, so it is compared with the
    // entry values. If 3 was saved and only devices 0 and 1 exist, nothing matches: the first
    // entry is selected and the setting becomes -1.
    const int entries = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < entries; ++i) {
        if (static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == setting) {
            ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
    ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    setting = -1;
}

void CDevicePack::FillOutputList(HWND list)
{
    FillWaveList(list, false);
}

void CDevicePack::FillInputList(HWND list)
{
    FillWaveList(list, true);
}

void CDevicePack::FillCameraList(HWND list)
{
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // Walk the list's display positions: device indexes can have gaps, and
    // an entry's value is its device index.
    const int count = RuvoCamDevice_GetCount();
    int selected = -1;
    for (int display = 0; display < count; ++display) {
        int deviceIndex = -1;
        const wchar_t* name = RuvoCamDevice_GetDeciveName(display, deviceIndex);
        if (name == nullptr)
            continue;
        const int index = AddListEntry(list, name, deviceIndex);
        if (deviceIndex == g_wizardSettings.camIdx)
            selected = index;
    }
    // Cleared first so that the name of a camera that is gone does not survive; it is filled again
    // below only when a camera ends up selected.
    g_wizardSettings.camName[0] = L'\0';
    if (selected >= 0) {
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        SetCameraName(g_wizardSettings, ListText(list, selected));
    }
    const int disabled = AddListEntry(list, LoadWizardString(IDS_DISABLED), -1);
    if (g_wizardSettings.camIdx == -1 && selected < 0) {
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(disabled), 0);
        selected = disabled;
    }
    // Neither the saved camera nor the disabled choice matched, so the first entry is taken and
    // its value becomes the setting. If that value is -1, the name stays empty.
    if (selected < 0) {
        ::SendMessageW(list, CB_SETCURSEL, 0, 0);
        g_wizardSettings.camIdx = static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, 0, 0));
        if (g_wizardSettings.camIdx >= 0)
            SetCameraName(g_wizardSettings, ListText(list, 0));
    }
}

void CDevicePack::ChooseCaptureSize(int camera)
{
    // The leading :: selects the free function; without it the name would resolve to this
    // one-argument method.
    const CaptureSize chosen =
        ::ChooseCaptureSize(OfferedSizes(camera), CaptureSize{g_wizardSettings.camWidth, g_wizardSettings.camHeight});
    g_wizardSettings.camWidth = chosen.width;
    g_wizardSettings.camHeight = chosen.height;
}

void CDevicePack::FillResolutionList(int camera, HWND list)
{
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    const std::vector<CaptureSize> sizes = SortedByArea(OfferedSizes(camera));
    const CaptureSize current = {g_wizardSettings.camWidth, g_wizardSettings.camHeight};
    int selected = -1;
    for (const CaptureSize& size : sizes) {
        wchar_t text[32];
        wsprintfW(text, L"%d x %d", size.width, size.height);
        // Appended in ascending area: the same place as inserting before the first larger entry.
        const int index = static_cast<int>(
            ::SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
        ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(SizeItemValue(size)));
        // The first entry equal to the saved size wins, and the settings then stay unchanged.
        if (selected < 0 && size == current)
            selected = index;
    }
    if (selected >= 0) {
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        return;
    }
    CaptureSize smallest = kLargestDefaultSize;
    const bool found = SmallestBelowLargest(sizes, smallest);
    // Written before found is tested, so the saved size is replaced even when no entry gets
    // selected.
    g_wizardSettings.camWidth = smallest.width;
    g_wizardSettings.camHeight = smallest.height;
    if (!found)
        return;
    // The index into sizes is also the list position, because CB_INSERTSTRING with -1 appends
    // without sorting.
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == smallest) {
            ::SendMessageW(list, CB_SETCURSEL, i, 0);
            return;
        }
    }
}

void CDevicePack::OutputDevice(bool on, int device)
{
    if (m_waveOut == nullptr)
        return;
    if (on) {
        // A running output keeps its device: to change to another one, the caller has to switch
        // off first and then on again.
        if (m_waveOut->IsPlaying())
            return;
        m_waveOut->SetDevice(static_cast<UINT>(device));
        // Start reports success with 1. Any other result falls through to the switch-off path
        // below.
        if (m_waveOut->Start(kSampleRate, kBits, kBufferSamples) == 1) {
            if (m_mode == kModeTestSound)
                TestSound(true);
            return;
        }
    }
    if (m_waveOut->IsPlaying())
        m_waveOut->Stop();
    if (m_mode == kModeTestSound)
        TestSound(false);
}

void CDevicePack::TestSound(bool on)
{
    // PlayLoop is reached only while the output runs, so callers start the output before the sound
    // and silence the sound before stopping the output.
    if (m_waveOut == nullptr || !m_waveOut->IsPlaying())
        return;
    if (on)
        m_waveOut->PlayLoop(m_testSound.Data(), static_cast<DWORD>(m_testSound.Length()));
    else
        m_waveOut->PlayLoop(nullptr, 0);
}

int CDevicePack::SpeakerVolumeControl(bool on, HWND slider, int device)
{
    // This resets the slider of the previous call, before the member is replaced below. The result
    // is 1 when the control was opened or closed, and 0 when there is no usable control.
    SetSliderPosition(m_speakerSlider, 0);
    if (!on) {
        m_speakerVolumeCtl.Close();
        return 1;
    }
    if (m_caps.OutputCount() == 0)
        return 0;
    // Stored before the change callback is registered, since the callback moves this slider. The
    // range of 0 to 65535 lets slider positions go to SetVolume without scaling.
    m_speakerSlider = slider;
    ::SendMessageW(slider, TBM_SETRANGEMIN, FALSE, 0);
    ::SendMessageW(slider, TBM_SETRANGEMAX, TRUE, 65535);
    m_speakerVolumeCtl.Open(static_cast<UINT>(device));
    if (!m_speakerVolumeCtl.IsReady())
        return 0;
    m_speakerVolumeCtl.EnableLine();
    m_speakerVolumeCtl.SetChangeCallback(&CDevicePack::MasterSpkChanged, 0);
    const DWORD volume = m_speakerVolumeCtl.GetVolume();
    // kVolumeUnavailable marks a failed reading and must not be used as a position.
    if (volume != kVolumeUnavailable)
        SetSliderPosition(slider, static_cast<int>(volume));
    return 1;
}

bool CDevicePack::EnumInputLineProc(DWORD sourceIndex, const MIXERLINEW& line, DWORD_PTR user)
{
    LogWriteln(0, L"EnumInputLineProc : %d, %d", static_cast<int>(sourceIndex),
               static_cast<int>(line.dwComponentType));
    // Returning false ends the search at the first match. If source 0 is a line input and source 1
    // a microphone, the caller's variable receives 1. The user value has to point to a long that
    // lives until the enumeration ends.
    if (line.dwComponentType == kMicrophoneLine || line.dwComponentType == kUndefinedLine) {
        LogWriteln(0, L"EnumInputLineProc(2) : %d", static_cast<int>(sourceIndex));
        *reinterpret_cast<long*>(user) = static_cast<long>(sourceIndex);
        return false;
    }
    return true;
}

int CDevicePack::MicVolumeControl(bool on, HWND slider, int device)
{
    SetSliderPosition(m_micSlider, 0);
    if (!on) {
        m_micVolumeCtl.Close();
        return 1;
    }
    m_micSlider = slider;
    ::SendMessageW(slider, TBM_SETRANGEMIN, FALSE, 0);
    ::SendMessageW(slider, TBM_SETRANGEMAX, TRUE, 65535);
    // The microphone starts at the volume the program saved, the user's last
    // choice, also where the device has no volume control: Wine's capture
    // mixer keeps no level of its own and reports 0, where the slider
    // started at its minimum.
    const DWORD saved = static_cast<DWORD>(g_wizardSettings.micVolume);
    SetSliderPosition(slider, static_cast<int>(saved));
    // Stays -1 when the enumeration finishes without a suitable line, which is why the test below
    // checks it besides the return value. The slider already shows the saved volume in that case.
    long source = -1;
    if (!EnumWaveInSourceLines(static_cast<UINT>(device), &CDevicePack::EnumInputLineProc,
                               reinterpret_cast<DWORD_PTR>(&source)) ||
        source < 0)
        return 0;
    m_micVolumeCtl.Open(static_cast<UINT>(device), static_cast<DWORD>(source));
    if (!m_micVolumeCtl.IsReady())
        return 0;
    m_micVolumeCtl.SetChangeCallback(&CDevicePack::MasterMicChanged, 0);
    // The comparison avoids writing a level the device already has. saved is a local copy, so a
    // change callback that overwrites g_wizardSettings.micVolume does not alter the value set
    // here.
    if (m_micVolumeCtl.GetVolume() != saved)
        m_micVolumeCtl.SetVolume(saved);
    return 1;
}

// Windows refuses to unregister a class while one of its windows exists, so the capture and volume
// objects have to give up their windows first.
void CDevicePack::UnregisterWindowClasses()
{
    CWaveIn::UnregisterWindowClass();
    CVolumeOutMaster::UnregisterWindowClass();
    CVolumeWaveIn::UnregisterWindowClass();
}

// Takes a slider position and ignores it while no control is open. The setting is not stored here
// but in MasterSpkChanged, when the change is reported.
void CDevicePack::SetSpeakerVolume(int position)
{
    if (m_speakerVolumeCtl.IsReady())
        m_speakerVolumeCtl.SetVolume(static_cast<DWORD>(position));
}

void CDevicePack::SetMicVolume(int position)
{
    if (m_micVolumeCtl.IsReady())
        m_micVolumeCtl.SetVolume(static_cast<DWORD>(position));
}

void CDevicePack::MasterMicChanged(DWORD volume, DWORD userValue)
{
    LogWriteln(0, L"MasterMicChanged : dwCurrentVolume=%d dwUserValue=%d", static_cast<int>(volume),
               static_cast<int>(userValue));
    // A notification that arrives when no pack exists is dropped, and the saved volume stays as it
    // was.
    if (g_devicePack == nullptr)
        return;
    g_wizardSettings.micVolume = static_cast<int>(volume);
    SetSliderPosition(g_devicePack->m_micSlider, static_cast<int>(volume));
}

void CDevicePack::MasterSpkChanged(DWORD volume, DWORD userValue)
{
    LogWriteln(0, L"MasterSpkChanged : dwCurrentVolume=%d dwUserValue=%d", static_cast<int>(volume),
               static_cast<int>(userValue));
    if (g_devicePack == nullptr)
        return;
    g_wizardSettings.speakerVolume = static_cast<int>(volume);
    SetSliderPosition(g_devicePack->m_speakerSlider, static_cast<int>(volume));
}

void CDevicePack::CheckInput(bool start, HWND meter, int device)
{
    LogWriteln(0, L"CheckInput : start=%d hWndPrgs=%x uDevice=%d", start ? 1 : 0,
               static_cast<unsigned>(reinterpret_cast<UINT_PTR>(meter)), device);
    // Empties the old meter before another one can replace it, so that no page is left showing a
    // stale level.
    if (m_meter != nullptr)
        ::SendMessageW(m_meter, PBM_SETPOS, 0, 0);
    if (m_waveIn == nullptr)
        return;
    if (!start) {
        if (m_waveIn->IsStarted())
            m_waveIn->Stop();
        return;
    }
    // Replaced even while recording runs: a new page's meter then takes over the levels, but the
    // recording goes on with the device it was started with.
    m_meter = meter;
    if (m_waveIn->IsStarted())
        return;
    m_waveIn->SetDevice(static_cast<UINT>(device));
    // A failed start goes through the stop branch, which also sets the new meter back to zero.
    if (m_waveIn->Start(kSampleRate, kBits, kBufferSamples) != 1)
        CheckInput(false, nullptr, -1);
}

void CDevicePack::OnCapturedData(const char* data, unsigned long length, double level)
{
    // Posted, so the capture path does not wait for the meter's window. The fraction is cut off,
    // 42.9 becoming 42, and levels up to 1.0 leave the bar where it is.
    if (m_meter != nullptr && level > 1.0)
        ::PostMessageW(m_meter, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(level)), 0);
    // In the other modes captured sound goes no further than the meter, so the user does not hear
    // the microphone.
    if (m_waveOut != nullptr && m_mode == kModeLoopback && m_waveOut->IsPlaying())
        m_waveOut->QueueData(data, length);
}

void CDevicePack::OnError(int code)
{
    LogWriteln(0, L"error_handler : %d", code);
}

void CDevicePack::Camera(bool on, int index)
{
    if (!on) {
        if (CMngrCamDX::IsPreviewRunning())
            m_camera.StopCapture();
        return;
    }
    // -1 is the value of the list's disabled entry. A running preview is left alone, so changing
    // the camera or its size takes a stop first.
    if (index == -1 || CMngrCamDX::IsPreviewRunning())
        return;
    const int started = m_camera.StartPreview(index, g_wizardSettings.camWidth, g_wizardSettings.camHeight, 10);
    // Sent rather than posted, so the dialog has handled the start before Camera returns.
    if (started != 0)
        ::SendMessageW(m_dialog, WM_PREVIEW_STARTED, 0, started);
    else
        m_camera.StopCapture();
}

void CDevicePack::DrawFrame(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    CDevicePack* pack = g_devicePack;
    // Until a target window is set, frames are discarded.
    if (pack == nullptr || pack->m_previewTarget == nullptr || header == nullptr || bits == nullptr)
        return;
    HDC dc = ::GetDC(pack->m_previewTarget);
    if (dc == nullptr)
        return;
    RECT client = {};
    ::GetClientRect(pack->m_previewTarget, &client);
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    // A top-down bitmap has a negative biHeight, so -480 has to count as 480 rows. The picture
    // fills the whole client area, whatever its proportions.
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, header->biWidth, std::abs(header->biHeight), bits,
                  reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    ::ReleaseDC(pack->m_previewTarget, dc);
}

void CDevicePack::ShutDown()
{
    // Leaving loopback mode first keeps further captured buffers from being queued while the
    // devices are stopped one after another.
    m_mode = kModePlain;
    TestSound(false);
    CheckInput(false, nullptr, -1);
    if (m_waveOut != nullptr && m_waveOut->IsPlaying())
        m_waveOut->Stop();
    if (CMngrCamDX::IsPreviewRunning())
        m_camera.StopCapture();
    SetSliderPosition(m_speakerSlider, 0);
    m_speakerVolumeCtl.Close();
    SetSliderPosition(m_micSlider, 0);
    m_micVolumeCtl.Close();
    // Freed only after the output has stopped, because PlayLoop was given a pointer to this data.
    m_testSound.Free();
    // The hook is removed after the preview has stopped and before the camera window goes.
    g_previewFrameHook = nullptr;
    m_camera.DestroyWindow();
    if (m_waveIn != nullptr)
        m_waveIn->DestroyNotifyWindow();
    // The notification window is destroyed while its object still exists. From here on the null
    // pointers make the wave methods return early, until Initialise creates new objects.
    m_waveIn.reset();
    m_waveOut.reset();
}
