// The step pages of the CheckDevice wizard: speaker (page codes 2..6),
// microphone (7..11), total audio (12..13) and video (14..16). Every page
// gets every code and shows controls only for its own; code 12 also moves
// the speaker's and the microphone's controls onto the total-audio page.
#pragma once

#include "devcheck/StepState.h"
#include "devcheck/WizardPage.h"
#include "devcheck/WizardSteps.h"

class CStepSpeaker1 : public CStepPage
{
public:
    void Create(HWND dialog) override;
    void ShowCode(int code, const StepState& state) override;
};

class CStepMic1 : public CStepPage
{
public:
    void Create(HWND dialog) override;
    void ShowCode(int code, const StepState& state) override;
};

class CStepVoice1 : public CStepPage
{
public:
    void Create(HWND dialog) override;
    void ShowCode(int code, const StepState& state) override;
};

class CStepVideo1 : public CStepPage
{
public:
    void Create(HWND dialog) override;
    void ShowCode(int code, const StepState& state) override;
};
