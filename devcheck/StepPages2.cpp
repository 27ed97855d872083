/*
 * Drives the three pages of the second wizard from tables of controls and a page code. Create
 * builds the controls, and ShowCode resets the page, places its texts and shows the controls
 * listed for the code; a code without a case shows none. On a passed code each page hands the
 * results of the other two tests to the choice of what follows, and ShowPassed's return value goes
 * into m_next.
 */
#include "devcheck/StepPages2.h"

#include <commctrl.h>

#include "devcheck/StaticColorEx.h"
#include "devcheck/WizardModule.h"

namespace {

// StepPages1.cpp has a table of the same name, and the unnamed namespace keeps the two apart.
// ShowCode does not replace text 117 of control 4339, so the case for code 2 shows it without
// setting it.
const PageControlDef kSpeakerControls[] = {
    {4326, PageControlKind::Picture, 0},   {4327, PageControlKind::Picture, 0},  {4328, PageControlKind::Picture, 0},
    {4337, PageControlKind::Heading, 0},   {4338, PageControlKind::TextBox, 0},  {4339, PageControlKind::TextBox, 117},
    {4329, PageControlKind::Button, 118},  {4330, PageControlKind::Button, 119}, {4331, PageControlKind::Button, 130},
    {4332, PageControlKind::Button, 0},    {4333, PageControlKind::Label, 161},  {4334, PageControlKind::Slider, 0},
    {4335, PageControlKind::Label, 116},   {4336, PageControlKind::List, 0},
};

const PageControlDef kMicControls[] = {
    {4340, PageControlKind::Picture, 0},   {4341, PageControlKind::Picture, 0},   {4342, PageControlKind::Picture, 0},
    {4352, PageControlKind::Heading, 0},   {4353, PageControlKind::TextBox, 0},   {4354, PageControlKind::TextBox, 132},
    {4343, PageControlKind::Button, 118},  {4344, PageControlKind::Button, 119},  {4345, PageControlKind::Button, 130},
    {4346, PageControlKind::Button, 0},    {4347, PageControlKind::Meter, 0},     {4348, PageControlKind::Label, 162},
    {4349, PageControlKind::Slider, 0},    {4350, PageControlKind::Label, 116},   {4351, PageControlKind::List, 0},
};

const PageControlDef kVideoControls[] = {
    {4355, PageControlKind::Picture, 0},   {4356, PageControlKind::Picture, 0},   {4362, PageControlKind::Preview, 0},
    {4363, PageControlKind::Heading, 0},   {4364, PageControlKind::TextBox, 0},   {4357, PageControlKind::Button, 118},
    {4358, PageControlKind::Button, 119},  {4359, PageControlKind::Button, 149},  {4360, PageControlKind::Button, 130},
    {4361, PageControlKind::Button, 0},    {4365, PageControlKind::TextBox, 166}, {4366, PageControlKind::Label, 116},
    {4367, PageControlKind::List, 0},      {4368, PageControlKind::Label, 164},   {4369, PageControlKind::List, 0},
    {4370, PageControlKind::Label, 165},   {4371, PageControlKind::Slider, 0},    {4372, PageControlKind::Label, 0},
};

}  // namespace

void CStepSpeaker2::Create(HWND dialog)
{
    CreateControls(dialog, kSpeakerControls);
}

void CStepSpeaker2::ShowCode(int code, const StepState& state)
{
    Reset(code);
    m_next = 0;
    PlaceTexts(SkinPageSpeaker2, code, {4337, 4338});
    Highlight(4338, false);
    switch (code) {
    case 2:
        Show({4328, 4339, 4329, 4330, 4333, 4334, 4335, 4336});
        break;
    case 5:
        SetText(4337, 123);
        Show({4326, 4337, 4338});
        m_next = ShowPassed(SpeakerPassed2(state.micResult, state.videoResult), 4338, 4332);
        break;
    case 6:
        SetText(4337, 129);
        SetText(4338, 131);
        Show({4327, 4337, 4338, 4331});
        break;
    default:
        break;
    }
}

void CStepMic2::Create(HWND dialog)
{
    CreateControls(dialog, kMicControls);
}

void CStepMic2::ShowCode(int code, const StepState& state)
{
    Reset(code);
    m_next = 0;
    PlaceTexts(SkinPageMic2, code, {4352, 4353});
    Highlight(4353, false);
    switch (code) {
    case 7:
        // Only code 7 switches this highlight on here. Codes 10 and 11 use the same box, which is
        // why the call before the switch takes the highlight off first.
        Highlight(4353, true);
        SetText(4353, 133);
        Show({4342, 4353, 4354, 4347, 4343, 4344, 4348, 4349, 4350, 4351});
        break;
    case 10:
        SetText(4352, 123);
        Show({4340, 4352, 4353});
        m_next = ShowPassed(MicPassed2(state.speakerResult, state.videoResult), 4353, 4346);
        break;
    case 11:
        SetText(4352, 129);
        SetText(4353, 131);
        Show({4341, 4352, 4353, 4345});
        break;
    default:
        break;
    }
}

// The label and the slider are set up after CreateControls, since neither exists earlier. The
// slider runs from 1 to 30; the first range message passes FALSE, so only the second one asks for
// a redraw.
void CStepVideo2::Create(HWND dialog)
{
    CreateControls(dialog, kVideoControls);
    // The cast is unchecked, so 4372 must stay an entry that CreateControls makes as a
    // CStaticColorEx.
    auto* label = static_cast<CStaticColorEx*>(Control(4372));
    label->SetTextColour(RGB(21, 21, 21));
    ::SendMessageW(Item(4371), TBM_SETRANGEMIN, FALSE, 1);
    ::SendMessageW(Item(4371), TBM_SETRANGEMAX, TRUE, 30);
}

void CStepVideo2::ShowCode(int code, const StepState& state)
{
    Reset(code);
    m_next = 0;
    PlaceTexts(SkinPageVideo2, code, {4363, 4364});
    Highlight(4364, false);
    switch (code) {
    case 14:
        // Code 16 replaces this text and code 15 hands the box to ShowPassed, so 163 has to be set
        // on each return to this code.
        SetText(4364, 163);
        Show({4362, 4364, 4365, 4357, 4358, 4366, 4367, 4368, 4369, 4370, 4371, 4372});
        break;
    case 15:
        SetText(4363, 123);
        Show({4355, 4363, 4364});
        m_next = ShowPassed(VideoPassed2(state.speakerResult, state.micResult), 4364, 4361);
        break;
    case 16: {
        SetText(4363, 129);
        SetText(4364, CameraFailedText());
        Show({4356, 4363, 4364, 4359, 4360});
        break;
    }
    default:
        break;
    }
}
