// The wizard that CheckDevice2 runs: the start page, the speaker test with
// the test sound playing at once, the microphone heard on the speaker, and
// the camera with its capture size and frame rate. There is no total-audio
// step; the camera counts as passed as soon as its preview starts.
#pragma once

#include "devcheck/WizardDialogs.h"

class CDeviceCheckDlg : public CWizardDlg
{
public:
    CDeviceCheckDlg();

protected:
    void StartStep(int step) override;
    void OnPageCommand(int id) override;

private:
    void StopSpeaker();
};
