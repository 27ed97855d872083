// The wizard that CheckDevice runs: the start page, the speaker, microphone,
// total-audio and camera tests. Every choice goes into g_wizardSettings at
// once; the panel's close button and the total-audio page (after the camera
// passed) end it with IDOK, the cancel button and Escape with IDCANCEL.
#pragma once

#include "devcheck/BaseDlg.h"
#include "devcheck/DialogFramePanel.h"
#include "devcheck/StepPages1.h"

class CDeviceMainDlg : public CBaseDlg
{
protected:
    BOOL OnInitDialog() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void CreateWizard();
    void OnCommand(int id);
    void OnListChanged(int id);
    void OnSliderReleased(int id);
    void OnDestroy();

    void ShowCode(int code);
    void GoToStep(int step);
    void BackToStart();
    void AllOff(int mode);
    void Speaker(bool on);
    void Microphone(bool on);
    void CameraOn(bool on);

    DialogFramePanel m_panel;
    CStepSpeaker1 m_speaker;
    CStepMic1 m_mic;
    CStepVoice1 m_voice;
    CStepVideo1 m_video;
};
