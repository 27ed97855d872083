// The wizard that CheckDevice runs: the start page, the speaker, microphone,
// total-audio and camera tests. Every choice goes into g_wizardSettings at
// once; the panel's close button and the total-audio page (after the camera
// passed) end it with IDOK, the cancel button and Escape with IDCANCEL.
#pragma once

#include "devcheck/WizardDialogs.h"

class CDeviceMainDlg : public CWizardDlg
{
public:
    CDeviceMainDlg();

protected:
    void StartStep(int step) override;
    void ClearResults(int step) override;
    void OnPageCommand(int id) override;

private:
    void AllOff(int mode);
};
