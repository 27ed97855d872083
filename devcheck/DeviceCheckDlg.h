// The wizard that CheckDevice2 runs: the start page, the speaker test with
// the test sound playing at once, the microphone heard on the speaker, and
// the camera with its capture size and frame rate. There is no total-audio
// step; the camera counts as passed as soon as its preview starts.
#pragma once

#include "devcheck/BaseDlg.h"
#include "devcheck/DialogFramePanel.h"
#include "devcheck/StepPages2.h"

class CDeviceCheckDlg : public CBaseDlg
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

    void ShowCodes(int speaker, int mic, int video);
    void GoToStep(int step);
    void BackToStart();
    void Speaker(bool on);
    void StopSpeaker();
    void Microphone(bool on);
    void CameraOn(bool on);
    void EnableVideoChoices(bool enable);

    DialogFramePanel m_panel;
    CStepSpeaker2 m_speaker;
    CStepMic2 m_mic;
    CStepVideo2 m_video;
};
