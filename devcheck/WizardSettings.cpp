/*
 * Keeps the wizard's one settings record, with helpers that clamp volumes before scaling them and
 * cut an overlong camera name to fit.
 */
#include "devcheck/WizardSettings.h"

#include <wchar.h>

WizardSettings g_wizardSettings;

int VolumeToMixer(long value)
{
    if (value < 0)
        value = 0;
    if (value > 255)
        value = 255;
    return static_cast<int>(value * 65535 / 255);
}

long VolumeFromMixer(int volume)
{
    if (volume < 0)
        volume = 0;
    if (volume > 65535)
        volume = 65535;
    return static_cast<long>(static_cast<long long>(volume) * 255 / 65535);
}

void SetCameraName(WizardSettings& settings, const wchar_t* name)
{
    if (name == nullptr)
        name = L"";
    // wcsncpy adds no terminator when the name fills the count, so the next line sets one.
    wcsncpy(settings.camName, name, kCamNameChars - 1);
    settings.camName[kCamNameChars - 1] = L'\0';
}
