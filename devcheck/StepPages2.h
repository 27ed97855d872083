// The step pages of the CheckDevice2 wizard: speaker (page codes 2, 5, 6),
// microphone (7, 10, 11) and video (14..16); code 0 hides a page.
#pragma once

#include "devcheck/StepState.h"
#include "devcheck/WizardPage.h"

class CStepSpeaker2 : public CWizardPage
{
public:
    void Create(HWND dialog);
    void ShowCode(int code, const StepState& state);
};

class CStepMic2 : public CWizardPage
{
public:
    void Create(HWND dialog);
    void ShowCode(int code, const StepState& state);
};

class CStepVideo2 : public CWizardPage
{
public:
    void Create(HWND dialog);
    void ShowCode(int code, const StepState& state);
    // The frame-rate label: "%d FPS".
    void ShowFrameRate(int frames);
};
