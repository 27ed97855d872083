// Volume controls of the system mixer for the wizard's sliders: the master
// volume of a wave-out device's speakers line (CVolumeOutMaster) and the
// volume of a recording source line of a wave-in device (CVolumeWaveIn).
//
// Each open control owns a hidden window that receives the mixer's change
// notifications and hands the new volume to a registered callback, on the
// thread that opened the control. One control per class is open at a time:
// the window finds it through the class's process-wide pointer.
//
// Diagnostics go to the Logger library at level 0; their texts are part of
// the wizard's log.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <vector>

// A change notification's new volume and the value given with the callback.
typedef void (*VolumeChangeCallback)(DWORD volume, DWORD userValue);

const DWORD kVolumeUnavailable = 0xFFFFFFFF;

// The nine operations in this slot order; the controls are not deleted
// through the interface, so it adds no destructor slot.
class IVolume
{
public:
    virtual bool IsReady() = 0;
    virtual void EnableLine() = 0;
    virtual void DisableLine() = 0;
    // The control's step count and bounds; kVolumeUnavailable when not ready.
    virtual DWORD GetStepCount() = 0;
    virtual DWORD GetMinimum() = 0;
    virtual DWORD GetMaximum() = 0;
    // The first channel's volume; kVolumeUnavailable on failure or when not ready.
    virtual DWORD GetVolume() = 0;
    // Sets every channel; nothing when not ready or outside the bounds.
    virtual void SetVolume(DWORD value) = 0;
    // A null callback ends the notifications.
    virtual void SetChangeCallback(VolumeChangeCallback callback, DWORD userValue) = 0;

protected:
    ~IVolume() {}
};

// What the two controls share: the mixer of a wave device, its hidden window
// and one volume control.
class CMixerVolume : public IVolume
{
public:
    bool IsReady() override { return m_ready; }
    DWORD GetStepCount() override { return m_ready ? m_steps : kVolumeUnavailable; }
    DWORD GetMinimum() override { return m_ready ? m_minimum : kVolumeUnavailable; }
    DWORD GetMaximum() override { return m_ready ? m_maximum : kVolumeUnavailable; }
    DWORD GetVolume() override;
    void SetVolume(DWORD value) override;
    void SetChangeCallback(VolumeChangeCallback callback, DWORD userValue) override
    {
        m_callback = callback;
        m_userValue = userValue;
    }
    bool IsOpened() const { return m_opened; }
    bool IsInitialised() const { return m_initialised; }
    DWORD ControlId() const { return m_controlId; }
    HWND NotifyWindow() const { return m_window; }

protected:
    // The texts and names that tell the two controls apart.
    struct Kind
    {
        bool input;
        const wchar_t* logPrefix;    // ".MasterOutputVolume" or ".InputXxxVolume"
        const wchar_t* windowClass;
        const wchar_t* windowTitle;
        WNDPROC windowProc;
    };

    explicit CMixerVolume(const Kind& kind);
    ~CMixerVolume() {}

    // Finds the wave device's mixer, makes the hidden window and opens the
    // mixer with it; true when the mixer is open.
    bool OpenMixer(UINT device);
    // Closes the mixer and destroys the window.
    void CloseMixer();
    // Closes the mixer when open; the control is neither set up nor ready then.
    void CloseControl();
    // Takes the line's volume control: ready unless the control is disabled.
    bool AdoptVolumeControl(const MIXERLINEW& line, const wchar_t* failureText, const wchar_t* adoptedText);
    // Calls the callback with the volume when the control is this one's.
    void NotifyChange(DWORD controlId);
    // Channels a value travels in: one for a uniform control.
    DWORD ValueChannels() const { return m_uniform ? 1 : m_channels; }
    // A request for the volume control's values, one a channel, in values.
    MIXERCONTROLDETAILS VolumeDetails(std::vector<MIXERCONTROLDETAILS_UNSIGNED>& values) const;

    const Kind m_kind;
    bool m_opened, m_initialised, m_ready;
    UINT m_deviceId;
    UINT m_mixerId;
    HMIXER m_mixer;
    DWORD m_lineId, m_controlId, m_channels;
    bool m_uniform;
    HWND m_window;
    DWORD m_minimum, m_maximum, m_steps;
    VolumeChangeCallback m_callback;
    DWORD m_userValue;
};

class CVolumeOutMaster final : public CMixerVolume
{
public:
    CVolumeOutMaster();
    ~CVolumeOutMaster();

    // Opens the mixer of the wave-out device and takes the speakers line's
    // volume control (or that of destination 0).
    void Open(UINT device);
    void Close();
    void EnableLine() override { SetLineSwitches(true); }
    void DisableLine() override { SetLineSwitches(false); }

    static void UnregisterWindowClass();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool SetUpLine(DWORD flags);
    void SetLineSwitches(bool enable);

    static CVolumeOutMaster* s_open;
};

class CVolumeWaveIn final : public CMixerVolume
{
public:
    CVolumeWaveIn();
    ~CVolumeWaveIn();

    // Opens the mixer of the wave-in device and takes the volume control of
    // the source line lineIndex of its wave-in destination (or that of the
    // destination itself).
    void Open(UINT device, DWORD lineIndex);
    void Close();
    void OnControlChanged(DWORD controlId);
    void EnableLine() override;
    void DisableLine() override;
    DWORD MicSourceIndex() const { return m_micSourceIndex; }

    static void UnregisterWindowClass();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The volume control of source line lineIndex, or of the destination itself.
    bool SetUpLine(DWORD lineIndex, bool destinationItself);

    DWORD m_lineIndex;
    DWORD m_micSourceIndex;  // 0xFFFFFFFF when the destination has no microphone source

    static CVolumeWaveIn* s_open;
};

// Called for each source line of a wave-in device's wave-in destination with
// its index; false stops the walk.
typedef bool (*SourceLineCallback)(DWORD sourceIndex, const MIXERLINEW& line, DWORD_PTR user);

// Walks the source lines; true when the walk ran (to its end or until the
// callback stopped it).
bool EnumWaveInSourceLines(UINT device, SourceLineCallback callback, DWORD_PTR user);
