// The device wizard's choices, one record for the process: the COM methods
// copy the caller's values in and out, the wizards and the device pack read
// and change them while a wizard runs. No Windows header: the conversions
// at the interface are tested on their own.
#pragma once

const int kCamNameChars = 512;  // 511 characters and the terminator

struct WizardSettings
{
    int camIdx = 0;  // the camera's device index; -1: no camera ("Disabled")
    wchar_t camName[kCamNameChars] = {};
    int camWidth = 160;
    int camHeight = 120;
    int camFrame = 5;
    int inputAudio = -1;  // wave-in device; -1: the system's default
    int outputAudio = -1;
    int micVolume = 0;  // the mixer's scale, 0..65535
    int speakerVolume = 0;
    bool autoOption = false;
};

extern WizardSettings g_wizardSettings;

// A caller's volume (0..255, clamped: a value out of range never wraps the
// mixer's scale) on the mixer's scale, and back; truncating, so that
// 0..255 comes back unchanged.
int VolumeToMixer(long value);
long VolumeFromMixer(int volume);

// Copies a name into camName, keeping at most 511 characters; null is empty.
void SetCameraName(WizardSettings& settings, const wchar_t* name);
