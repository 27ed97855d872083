// The one object through which a running wizard uses devices: the device
// lists, the speaker output with the test sound, the microphone with its
// level meter and the loopback of the total-audio test, the volume sliders
// bound to the system mixer, the capture size and the camera preview.
// Choices go into g_wizardSettings at once.
#pragma once

#include <windows.h>

#include <memory>

#include "devcheck/AudioDeviceCaps.h"
#include "devcheck/MngrCamDX.h"
#include "devcheck/RscWaveOut.h"
#include "devcheck/SonexaSinks.h"
#include "devcheck/Volume.h"
#include "devcheck/WaveIn.h"
#include "devcheck/WaveOut.h"
#include "media/camdevice/Device_Change.h"

// Test modes.
const int kModePlain = 0;
const int kModeTestSound = 1;  // the output's start and stop also start and stop the test sound
const int kModeLoopback = 2;   // captured sound is played on the output

// The message that tells the wizard the preview started (lParam: the start's result).
const UINT WM_PREVIEW_STARTED = WM_USER + 5;

class CDevicePack : public Sonexa_transport, public Sonexa_error, public Device_Change
{
public:
    CDevicePack();
    ~CDevicePack() override;

    void Initialise(HWND dialog);
    void FillOutputList(HWND list);
    void FillInputList(HWND list);
    void FillCameraList(HWND list);
    void FillResolutionList(int camera, HWND list);
    void ChooseCaptureSize(int camera);

    void OutputDevice(bool on, int device);
    int SpeakerVolumeControl(bool on, HWND slider, int device);
    void TestSound(bool on);
    void CheckInput(bool start, HWND meter, int device);
    int MicVolumeControl(bool on, HWND slider, int device);
    void SetSpeakerVolume(int position);
    void SetMicVolume(int position);
    void Camera(bool on, int index);
    void SetTestMode(int mode) { m_mode = mode; }
    int TestMode() const { return m_mode; }
    void SetPreviewTarget(HWND target) { m_previewTarget = target; }
    void ShutDown();
    // Unregisters the window classes of the sound devices' notice windows
    // (their procedures are this module's), for when no wizard can run any
    // more before the module unloads; a later wizard registers them again.
    static void UnregisterWindowClasses();

    void OnCapturedData(const char* data, unsigned long length, double level) override;
    void OnError(int code) override;
    void OnCameraChange(char) override {}
    void OnAudioDeviceChange(bool, char, bool, char) override {}

    bool IsOutputStarted() const { return m_waveOut != nullptr && m_waveOut->IsPlaying() != 0; }
    bool IsInputStarted() const { return m_waveIn != nullptr && m_waveIn->IsStarted() != 0; }
    bool IsPreviewRunning() const { return CMngrCamDX::IsPreviewRunning(); }

private:
    void FillWaveList(HWND list, bool input);
    static void MasterMicChanged(DWORD volume, DWORD userValue);
    static void MasterSpkChanged(DWORD volume, DWORD userValue);
    static bool EnumInputLineProc(DWORD sourceIndex, const MIXERLINEW& line, DWORD_PTR user);
    static void DrawFrame(const BITMAPINFOHEADER* header, const BYTE* bits);

    AudioDeviceCaps m_caps;
    CRscWaveOut m_testSound;
    std::unique_ptr<CWaveOut> m_waveOut;
    std::unique_ptr<CWaveIn> m_waveIn;
    HWND m_dialog;
    HWND m_meter;
    HWND m_micSlider;
    HWND m_speakerSlider;
    int m_mode;
    CVolumeWaveIn m_micVolumeCtl;
    CVolumeOutMaster m_speakerVolumeCtl;
    CMngrCamDX m_camera;
    HWND m_previewTarget;
};

// The pack of the running wizard, or null.
extern CDevicePack* g_devicePack;
