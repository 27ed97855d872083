/*
 * Runs a wizard as one dialog: it builds the device pack, the step state and the pages, then turns
 * window messages into step changes and device calls. OnMessage sorts list changes, slider
 * releases and button clicks to their handlers; the step buttons lead to GoToStep, which updates
 * the panel and pages before it switches devices. The chosen devices are kept in g_wizardSettings,
 * from which SpeakerSwitch, MicrophoneSwitch and CameraOn take them. CreateWizard must run before
 * the handlers, which use g_devicePack and g_stepState, and OnDestroy ends both objects before the
 * pages' controls.
 */
#include "devcheck/WizardDialogs.h"

#include <commctrl.h>

#include "classlib/window/WaitCursor.h"
#include "devcheck/DevicePack.h"
#include "devcheck/SkinLayoutTable.h"
#include "devcheck/StepState.h"
#include "devcheck/WizardSettings.h"
#include "devcheck/WizardShell.h"

// CB_GETLBTEXTLEN answers CB_ERR, which is -1, for an index that is not in the list; the text then
// stays empty.
CStringW ListText(HWND list, int index)
{
    CStringW text;
    const int length = static_cast<int>(::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (length < 0)
        return text;
    wchar_t* buffer = text.GetBuffer(length);
    // Terminated before the call, so that a failing CB_GETLBTEXT leaves an empty string for
    // ReleaseBuffer to measure.
    buffer[0] = L'\0';
    ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    text.ReleaseBuffer();
    return text;
}

namespace {

void CreateWizardObjects(HWND dialog)
{
    // The pictures come first because the pages' controls take their bitmaps from g_skinLayout
    // when they are created.
    g_skinLayout.LoadPictures();
    g_devicePack = new CDevicePack();
    g_devicePack->Initialise(dialog);
    g_stepState = new StepState();
}

void DestroyWizardObjects()
{
    if (g_devicePack != nullptr) {
        g_devicePack->ShutDown();
        CDevicePack* pack = g_devicePack;
        // ShutDown runs while the global still points to the pack. It is cleared before the
        // delete, so code that runs during the destructor finds null and not a half-destroyed
        // object.
        g_devicePack = nullptr;
        delete pack;
    }
    delete g_stepState;
    g_stepState = nullptr;
}

// Gives the id of the list whose selection the user changed, or 0 for any other message, so
// OnMessage can test and use the value in one step.
int ListSelectionChanged(UINT message, WPARAM wParam)
{
    return message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE ? LOWORD(wParam) : 0;
}

// NM_RELEASEDCAPTURE comes when the user lets go of the slider, so a drag counts once, at its end.
// lParam is read as a pointer only after the message is known to be WM_NOTIFY.
int SliderReleased(UINT message, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return 0;
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    return header->code == NM_RELEASEDCAPTURE ? static_cast<int>(header->idFrom) : 0;
}

// A trackbar asks for its background with WM_CTLCOLORSTATIC just as a static control does, so the
// class name tells them apart. Null passes the message on to the base dialog.
HBRUSH StaticBackground(UINT message, LPARAM lParam, HBRUSH brush)
{
    if (message != WM_CTLCOLORSTATIC)
        return nullptr;
    wchar_t name[64] = {};
    GetClassNameW(reinterpret_cast<HWND>(lParam), name, 64);
    return lstrcmpiW(name, L"msctls_trackbar32") != 0 ? brush : nullptr;
}

int SelectedValue(HWND list, int fallback)
{
    const int selected = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
    if (selected < 0)
        return fallback;
    return static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

CStringW SelectedText(HWND list)
{
    const int selected = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
    return selected >= 0 ? ListText(list, selected) : CStringW();
}

// Without a selection the last entry counts: of three cameras, 3 - 1 gives index 2, whose item
// data is returned. An empty list gives 0 - 1 and so the answer -1.
int InitialCamera(HWND cameras)
{
    int selected = static_cast<int>(::SendMessageW(cameras, CB_GETCURSEL, 0, 0));
    if (selected < 0)
        selected = static_cast<int>(::SendMessageW(cameras, CB_GETCOUNT, 0, 0)) - 1;
    return selected >= 0 ? static_cast<int>(::SendMessageW(cameras, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0))
                         : -1;
}

void SpeakerSwitch(bool on, HWND slider)
{
    g_devicePack->OutputDevice(on, g_wizardSettings.outputAudio);
    g_devicePack->SpeakerVolumeControl(on, slider, g_wizardSettings.outputAudio);
}

void MicrophoneSwitch(bool on, HWND meter, HWND slider)
{
    g_devicePack->CheckInput(on, meter, g_wizardSettings.inputAudio);
    g_devicePack->MicVolumeControl(on, slider, g_wizardSettings.inputAudio);
}

void ChangeSoundDevice(bool input, HWND list, HWND meter, HWND slider)
{
    int& setting = input ? g_wizardSettings.inputAudio : g_wizardSettings.outputAudio;
    const int device = SelectedValue(list, setting);
    if (device == setting)
        return;
    // The first pass switches the old device off, because setting still holds it; setting then
    // takes the new one, and the second pass switches that on. Going from 0 to 2: off with 0,
    // setting becomes 2, on with 2. The switch functions see the change because setting refers
    // into g_wizardSettings.
    for (bool on : {false, true}) {
        if (input)
            MicrophoneSwitch(on, meter, slider);
        else
            SpeakerSwitch(on, slider);
        setting = device;
    }
}

}  // namespace

// Only voice may be null, and its uses test for that; CreateWizard uses the other three pages
// without a test.
CWizardDlg::CWizardDlg(const WizardTable& table, std::unique_ptr<CStepPage> speaker, std::unique_ptr<CStepPage> mic,
                       std::unique_ptr<CStepPage> voice, std::unique_ptr<CStepPage> video)
    : m_table(table), m_speaker(std::move(speaker)), m_mic(std::move(mic)), m_voice(std::move(voice)),
      m_video(std::move(video))
{
}

BOOL CWizardDlg::OnInitDialog()
{
    CreateWizard();
    return CBaseDlg::OnInitDialog();
}

void CWizardDlg::CreateWizard()
{
    // Must come before the pages, which read the skin layout, and before the lists, which the
    // device pack fills.
    CreateWizardObjects(m_hWnd);
    SetUpWindow();
    m_panel.Create(m_hWnd, g_wizardSettings.autoOption);
    m_speaker->Create(m_hWnd);
    m_mic->Create(m_hWnd);
    if (m_voice)
        m_voice->Create(m_hWnd);
    m_video->Create(m_hWnd);

    g_devicePack->FillOutputList(m_speaker->Item(m_table.speakerList));
    g_devicePack->FillInputList(m_mic->Item(m_table.micList));
    g_devicePack->SetPreviewTarget(m_video->Item(m_table.preview));
    HWND cameras = m_video->Item(m_table.cameraList);
    g_devicePack->FillCameraList(cameras);
    const int camera = InitialCamera(cameras);
    if (camera < 0) {
        EnableCameraChoices(false);
    } else {
        EnableCameraChoices(true);
        OfferCaptureSizes(camera);
    }
    if (m_table.frameSlider != 0) {
        ::SendMessageW(m_video->Item(m_table.frameSlider), TBM_SETPOS, TRUE, g_wizardSettings.camFrame);
        ShowFrameRate(g_wizardSettings.camFrame);
    }
}

void CWizardDlg::EnableCameraChoices(bool enable)
{
    if (m_table.sizeList != 0)
        ::EnableWindow(m_video->Item(m_table.sizeList), enable);
    if (m_table.frameSlider != 0)
        ::EnableWindow(m_video->Item(m_table.frameSlider), enable);
}

void CWizardDlg::OfferCaptureSizes(int camera)
{
    if (m_table.sizeList != 0)
        g_devicePack->FillResolutionList(camera, m_video->Item(m_table.sizeList));
    else
        g_devicePack->ChooseCaptureSize(camera);
}

void CWizardDlg::ShowFrameRate(int frames)
{
    wchar_t text[32];
    // The longest number, -2147483648, makes 15 characters with its unit, so 32 are enough.
    wsprintfW(text, L"%d FPS", frames);
    m_video->SetText(m_table.frameLabel, text);
}

bool CWizardDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (const int list = ListSelectionChanged(message, wParam)) {
        OnListChanged(list);
        result = 0;
        return true;
    }
    if (const int slider = SliderReleased(message, lParam)) {
        OnSliderReleased(slider);
        result = 0;
        return true;
    }
    if (m_table.staticsOnBackground) {
        if (HBRUSH brush = StaticBackground(message, lParam, m_backgroundBrush)) {
            result = reinterpret_cast<LRESULT>(brush);
            return true;
        }
    }
    switch (message) {
    case WM_COMMAND:
        // Clicks with an id below kPanelCancel go on to the base dialog.
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= kPanelCancel) {
            OnCommand(LOWORD(wParam));
            result = 0;
            return true;
        }
        break;
    case WM_PREVIEW_STARTED:
        // The state exists only between CreateWizard and OnDestroy, hence the null test. The
        // message counts as handled even when its result is not used.
        if (m_table.cameraPassesOnPreview && LOWORD(wParam) == 0 && g_stepState != nullptr) {
            g_stepState->videoResult = lParam != 0 ? kPassed : kFailed;
            Invalidate();
        }
        result = 0;
        return true;
    case WM_DESTROY:
        // Windows destroys the child windows only after this message, so OnDestroy still finds the
        // pages' controls.
        CBaseDlg::OnMessage(message, wParam, lParam, result);
        OnDestroy();
        return true;
    default:
        break;
    }
    return CBaseDlg::OnMessage(message, wParam, lParam, result);
}

// Without codesToEveryPage, kStepMic reaches the microphone page as its code while the other pages
// get 0.
void CWizardDlg::ShowStep(int step)
{
    const StepState& state = *g_stepState;
    const bool every = m_table.codesToEveryPage;
    m_speaker->ShowCode(every || step == kStepSpeaker ? step : 0, state);
    m_mic->ShowCode(every || step == kStepMic ? step : 0, state);
    if (m_voice)
        m_voice->ShowCode(every || step == kStepVoice ? step : 0, state);
    m_video->ShowCode(every || step == kStepVideo ? step : 0, state);
}

void CWizardDlg::ShowCode(CStepPage& page, int code)
{
    if (!m_table.codesToEveryPage) {
        page.ShowCode(code, *g_stepState);
        return;
    }
    for (CStepPage* each : {m_speaker.get(), m_mic.get(), m_voice.get(), m_video.get()}) {
        if (each != nullptr)
            each->ShowCode(code, *g_stepState);
    }
}

void CWizardDlg::Speaker(bool on)
{
    SpeakerSwitch(on, m_speaker->Item(m_table.speakerSlider));
}

void CWizardDlg::Microphone(bool on)
{
    MicrophoneSwitch(on, m_mic->Item(m_table.meter), m_mic->Item(m_table.micSlider));
}

void CWizardDlg::CameraOn(bool on)
{
    g_devicePack->Camera(on, g_wizardSettings.camIdx);
}

void CWizardDlg::GoToStep(int step)
{
    m_panel.HighlightStep(step);
    ShowStep(step);
    // Stored after ShowStep, so while the pages take their code state.step still holds the step
    // being left.
    g_stepState->step = step;
    Invalidate();
    if (step != kStepVideo) {
        StartStep(step);
        return;
    }
    // The camera step switches the sound off itself, before the camera comes on; for the other
    // steps StartStep decides what runs.
    g_devicePack->SetTestMode(kModePlain);
    g_devicePack->TestSound(false);
    Speaker(false);
    Microphone(false);
    if (::SendMessageW(m_video->Item(m_table.cameraList), CB_GETCOUNT, 0, 0) < 0) {
        CameraOn(false);
        m_video->ShowCode(16, *g_stepState);
        g_stepState->videoResult = kFailed;
    } else {
        CameraOn(true);
    }
}

void CWizardDlg::GoToNextStep(const CStepPage& page)
{
    if (page.NextStep() > 0)
        GoToStep(page.NextStep());
}

void CWizardDlg::BackToStart()
{
    m_panel.HighlightStep(kStepStart);
    ShowStep(kStepStart);
    g_stepState->step = kStepStart;
    Invalidate();
}

void CWizardDlg::OnCommand(int id)
{
    StepState& state = *g_stepState;
    const WizardTable& t = m_table;
    switch (id) {
    case kPanelCancel:
        EndDialog(IDCANCEL);
        return;
    case kPanelOk:
        EndDialog(IDOK);
        return;
    case kPanelAutoOption:
        g_wizardSettings.autoOption = m_panel.AutoOption(g_wizardSettings.autoOption);
        return;
    case kPanelTestSpeaker:
    case kPanelTestMic:
    case kPanelTestVideo: {
        CWaitCursor wait;
        const int step = id == kPanelTestSpeaker ? kStepSpeaker : id == kPanelTestMic ? kStepMic : kStepVideo;
        // Must precede GoToStep, whose ShowStep hands the state with its results to the pages.
        ClearResults(step);
        GoToStep(step);
        return;
    }
    default:
        break;
    }
    if (id == t.speakerBack || id == t.micBack || id == t.videoBack) {
        BackToStart();
    } else if (id == t.speakerNext) {
        GoToNextStep(*m_speaker);
    } else if (id == t.micNext) {
        GoToNextStep(*m_mic);
    } else if (id == t.videoNext) {
        GoToNextStep(*m_video);
    } else if (id == t.cameraPassed || id == t.cameraFailed) {
        // The user's answer ends the preview before the result is stored. Page code 15 goes with
        // passed, 16 with failed.
        CameraOn(false);
        state.videoResult = id == t.cameraPassed ? kPassed : kFailed;
        ShowCode(*m_video, id == t.cameraPassed ? 15 : 16);
        Invalidate();
    } else if (id == t.captureProgram) {
        RunCaptureProgram();
    } else {
        OnPageCommand(id);
    }
}

void CWizardDlg::OnListChanged(int id)
{
    const WizardTable& t = m_table;
    if (id == t.speakerList || id == t.micList) {
        const bool input = id == t.micList;
        ChangeSoundDevice(input, input ? m_mic->Item(t.micList) : m_speaker->Item(t.speakerList),
                          m_mic->Item(t.meter), input ? m_mic->Item(t.micSlider) : m_speaker->Item(t.speakerSlider));
        return;
    }
    if (id == t.cameraList) {
        HWND list = m_video->Item(t.cameraList);
        const int camera = SelectedValue(list, g_wizardSettings.camIdx);
        // Item data of -1 means no camera. With nothing selected, SelectedValue returns the
        // current camIdx, so this branch is also taken when that is already -1.
        if (camera == -1) {
            g_wizardSettings.camName[0] = L'\0';
            g_wizardSettings.camIdx = -1;
            EnableCameraChoices(false);
            CameraOn(false);
            Invalidate();
            return;
        }
        EnableCameraChoices(true);
        // Choosing the current camera again does not restart the preview. For another one the
        // order matters: CameraOn reads camIdx, so the old camera goes off before the index
        // changes and the new one comes on after it.
        if (camera != g_wizardSettings.camIdx) {
            CameraOn(false);
            g_wizardSettings.camIdx = camera;
            SetCameraName(g_wizardSettings, SelectedText(list));
            OfferCaptureSizes(camera);
            CameraOn(true);
        }
        return;
    }
    if (t.sizeList != 0 && id == t.sizeList) {
        HWND list = m_video->Item(t.sizeList);
        // Without a selection SelectedValue would return its fallback 0, which would then be
        // unpacked as a capture size.
        if (::SendMessageW(list, CB_GETCURSEL, 0, 0) < 0)
            return;
        const CaptureSize size = SizeFromItemValue(static_cast<unsigned long>(SelectedValue(list, 0)));
        CameraOn(false);
        g_wizardSettings.camWidth = size.width;
        g_wizardSettings.camHeight = size.height;
        CameraOn(true);
    }
}

void CWizardDlg::OnSliderReleased(int id)
{
    const auto position = [](HWND slider) { return static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0)); };
    if (id == m_table.speakerSlider) {
        g_devicePack->SetSpeakerVolume(position(m_speaker->Item(id)));
    } else if (id == m_table.micSlider) {
        g_devicePack->SetMicVolume(position(m_mic->Item(id)));
    } else if (m_table.frameSlider != 0 && id == m_table.frameSlider) {
        // Unlike the volumes, which go straight to the device pack, the frame rate is only stored
        // and shown here.
        g_wizardSettings.camFrame = position(m_video->Item(id));
        ShowFrameRate(g_wizardSettings.camFrame);
    }
}

void CWizardDlg::OnDestroy()
{
    // The pack goes first, as it was given windows of the pages, such as the preview frame, that
    // DestroyControls takes away.
    DestroyWizardObjects();
    m_panel.DestroyControls();
    for (CStepPage* page : {m_speaker.get(), m_mic.get(), m_voice.get(), m_video.get()}) {
        if (page != nullptr)
            page->DestroyControls();
    }
}
