// The step pages of the CheckDevice2 wizard: speaker (page codes 2, 5, 6),
// microphone (7, 10, 11) and video (14..16); code 0 hides a page.
#pragma once

#include "devcheck/StepState.h"
#include "devcheck/WizardPage.h"

class CStepSpeaker2 : public CStepPage
{
public:
    void Create(HWND dialog) override;
    void ShowCode(int code, const StepState& state) override;
};

class CStepMic2 : public CStepPage
{
public:
    void Create(HWND dialog) override;
    void ShowCode(int code, const StepState& state) override;
};

class CStepVideo2 : public CStepPage
{
public:
    void Create(HWND dialog) override;
    void ShowCode(int code, const StepState& state) override;
};
