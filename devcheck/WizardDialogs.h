// What the two wizards share beyond their frame: the process-wide objects
// they make and remove, and the messages their handlers read.
#pragma once

#include <windows.h>

#include "classlib/window/WaitCursor.h"
#include "devcheck/DialogFramePanel.h"
#include "devcheck/WizardPage.h"

// Makes the device pack and the step state (the skin's pictures load first).
void CreateWizardObjects(HWND dialog);
// Shuts the device pack down and deletes it and the step state.
void DestroyWizardObjects();

// The speaker output with its volume slider, the microphone with its meter
// and volume slider, on or off, for the devices of the settings.
void SpeakerSwitch(bool on, HWND slider);
void MicrophoneSwitch(bool on, HWND meter, HWND slider);
// A device list of the speaker or the microphone changed: the device in use
// is switched off and the chosen one on.
void ChangeSoundDevice(bool input, HWND list, HWND meter, HWND slider);

// A drop-down list's selection change, the slider's release: the control's
// identifier, or 0 for any other message.
int ListSelectionChanged(UINT message, WPARAM wParam);
int SliderReleased(UINT message, LPARAM lParam);
// The background brush for a static control other than a trackbar, or null.
HBRUSH StaticBackground(UINT message, LPARAM lParam, HBRUSH brush);
// The selected entry's value of a list; fallback when nothing is selected.
int SelectedValue(HWND list, int fallback);
// An entry's text, the selected entry's text; empty when there is none.
CStringW ListText(HWND list, int index);
CStringW SelectedText(HWND list);
// The camera a filled camera list starts with: the selected entry's value,
// else the last entry's; -1 for an empty list.
int InitialCamera(HWND cameras);
