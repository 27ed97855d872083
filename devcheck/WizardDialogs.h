// The dialog both wizards are: the start panel and the step pages, the sound
// devices and the camera each step switches, the device lists and sliders,
// and the buttons every wizard's pages carry. A wizard names its controls in
// a table and adds what its own steps do.
#pragma once

#include <windows.h>

#include <memory>

#include "classlib/String.h"
#include "devcheck/BaseDlg.h"
#include "devcheck/DialogFramePanel.h"
#include "devcheck/WizardPage.h"

// One wizard's controls that the dialog handles, and how its pages behave.
struct WizardTable
{
    // Speaker page.
    int speakerSlider, speakerList, speakerNext, speakerBack;
    // Microphone page.
    int meter, micSlider, micList, micNext, micBack;
    // Camera page. sizeList, frameSlider, frameLabel 0: the wizard chooses the
    // capture size itself and shows no frame rate.
    int preview, cameraList, sizeList, frameSlider, frameLabel;
    int cameraPassed, cameraFailed, captureProgram, videoNext, videoBack;
    // Every page sees every page code (the pages lend each other controls);
    // otherwise a page sees its own codes and 0 for the others' steps.
    bool codesToEveryPage;
    // The static controls other than sliders take the dialog's background brush.
    bool staticsOnBackground;
    // The camera counts as passed or failed as soon as its preview starts or fails.
    bool cameraPassesOnPreview;
};

class CWizardDlg : public CBaseDlg
{
protected:
    // voice: the total-audio page, or null.
    CWizardDlg(const WizardTable& table, std::unique_ptr<CStepPage> speaker, std::unique_ptr<CStepPage> mic,
               std::unique_ptr<CStepPage> voice, std::unique_ptr<CStepPage> video);

    BOOL OnInitDialog() override;
    void OnCancel() override { EndDialog(IDCANCEL); }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // The devices a step other than the camera's switches on and off.
    virtual void StartStep(int step) = 0;
    // The start panel's test button of a step was pressed.
    virtual void ClearResults(int /*step*/) {}
    // A button of the wizard's own pages (none of the table's).
    virtual void OnPageCommand(int id) = 0;

    void GoToStep(int step);
    // A passed page's next button: the step it leads to, if any.
    void GoToNextStep(const CStepPage& page);
    // A page code on the page, or on every page when the wizard's pages share codes.
    void ShowCode(CStepPage& page, int code);
    void Speaker(bool on);
    void Microphone(bool on);
    void CameraOn(bool on);

    const WizardTable m_table;
    std::unique_ptr<CStepPage> m_speaker, m_mic, m_voice, m_video;

private:
    void CreateWizard();
    void OnCommand(int id);
    void OnListChanged(int id);
    void OnSliderReleased(int id);
    void OnDestroy();

    void ShowStep(int step);
    void BackToStart();
    void EnableCameraChoices(bool enable);
    void OfferCaptureSizes(int camera);
    void ShowFrameRate(int frames);

    DialogFramePanel m_panel;
};

// An entry's text of a drop-down list; empty when there is none.
CStringW ListText(HWND list, int index);
