// The wizards' start panel: the three device kinds with a test button each,
// the closing buttons and, when the caller runs the wizard automatically,
// the "do not start automatically" check box.
#pragma once

#include "devcheck/WizardPage.h"

// The panel's commands.
const int kPanelCancel = 4242;
const int kPanelOk = 4243;
const int kPanelAutoOption = 4244;
const int kPanelTestSpeaker = 4245;
const int kPanelTestMic = 4246;
const int kPanelTestVideo = 4247;

class DialogFramePanel : public CWizardPage
{
public:
    // The check box only when withAutoOption.
    void Create(HWND dialog, bool withAutoOption);
    // Marks step n's device kind and disables its test button.
    void HighlightStep(int step);
    // The auto option the check box stands for; unchanged without the box.
    bool AutoOption(bool current) const;
};
