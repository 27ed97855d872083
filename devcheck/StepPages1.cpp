/*
 * Drives the four pages of one wizard from tables of controls and a page code. Create builds a
 * page's controls from its table; ShowCode then resets the page for each code, places its texts,
 * and sets and shows the controls that code needs. Where codes use different texts in one control,
 * the case sets the text itself. For the passed codes m_next takes the result of ShowPassed, and
 * for other codes it stays 0.
 */
#include "devcheck/StepPages1.h"

#include "devcheck/WizardModule.h"

namespace {

// Each entry gives a control id, its kind and a text number of the sort SetText takes, or 0 where
// no fixed text is given. Code 12 shows controls from three pages at once, so the ids must differ
// between the tables of this wizard.
const PageControlDef kSpeakerControls[] = {
    {4264, PageControlKind::Picture, 0},  {4265, PageControlKind::Picture, 0}, {4266, PageControlKind::Picture, 0},
    {4275, PageControlKind::Heading, 0},  {4276, PageControlKind::Label, 0},   {4277, PageControlKind::TextBox, 0},
    {4278, PageControlKind::TextBox, 117}, {4267, PageControlKind::Button, 118}, {4268, PageControlKind::Button, 119},
    {4269, PageControlKind::Button, 130}, {4270, PageControlKind::Button, 0},   {4271, PageControlKind::Label, 161},
    {4272, PageControlKind::Slider, 0},   {4273, PageControlKind::Label, 116}, {4274, PageControlKind::List, 0},
};

const PageControlDef kMicControls[] = {
    {4279, PageControlKind::Picture, 0},  {4280, PageControlKind::Picture, 0},   {4281, PageControlKind::Picture, 0},
    {4291, PageControlKind::Heading, 0},  {4292, PageControlKind::Label, 0},     {4293, PageControlKind::TextBox, 0},
    {4294, PageControlKind::TextBox, 132}, {4282, PageControlKind::Button, 118}, {4283, PageControlKind::Button, 119},
    {4284, PageControlKind::Button, 130}, {4285, PageControlKind::Button, 0},     {4286, PageControlKind::Meter, 0},
    {4287, PageControlKind::Label, 161},  {4288, PageControlKind::Slider, 0},    {4289, PageControlKind::Label, 116},
    {4290, PageControlKind::List, 0},
};

const PageControlDef kVoiceControls[] = {
    {4295, PageControlKind::Picture, 0},   {4296, PageControlKind::Button, 0},    {4301, PageControlKind::Label, 142},
    {4302, PageControlKind::Label, 141},   {4303, PageControlKind::Heading, 0},   {4304, PageControlKind::TextBox, 144},
    {4305, PageControlKind::Heading, 145}, {4306, PageControlKind::TextBox, 146}, {4297, PageControlKind::Button, 130},
    {4307, PageControlKind::Label, 158},   {4298, PageControlKind::Button, 148},  {4299, PageControlKind::Picture, 0},
    {4300, PageControlKind::Picture, 0},
};

const PageControlDef kVideoControls[] = {
    {4313, PageControlKind::Picture, 0},   {4314, PageControlKind::Picture, 0},   {4320, PageControlKind::Preview, 0},
    {4321, PageControlKind::Heading, 0},   {4322, PageControlKind::TextBox, 0},   {4315, PageControlKind::Button, 118},
    {4316, PageControlKind::Button, 119},  {4317, PageControlKind::Button, 149},  {4318, PageControlKind::Button, 130},
    {4319, PageControlKind::Button, 0},    {4323, PageControlKind::TextBox, 166}, {4324, PageControlKind::Label, 116},
    {4325, PageControlKind::List, 0},
};

}  // namespace

// --- Speaker ------------------------------------------------------------------------

void CStepSpeaker1::Create(HWND dialog)
{
    CreateControls(dialog, kSpeakerControls);
}

void CStepSpeaker1::ShowCode(int code, const StepState& state)
{
    Reset(code);
    // Cleared for every code, so that a value from an earlier passed page does not outlive it;
    // only case 5 sets it again.
    m_next = 0;
    PlaceTexts(SkinPageSpeaker1, code, {4275, 4276, 4277, 4278});
    Highlight(4277, false);
    switch (code) {
    case 2:
        SetText(4278, 115);
        Show({4266, 4278, 4273, 4274});
        break;
    case 3:
        // Code 2 puts text 115 into this control, so 117 is set again here although the table
        // already names it.
        SetText(4278, 117);
        Show({4266, 4278, 4267, 4268, 4273, 4274});
        break;
    case 4:
        SetText(4275, 126);
        SetText(4276, 127);
        SetText(4277, 128);
        SetText(4278, 117);
        Show({4266, 4275, 4276, 4277, 4278, 4267, 4268, 4271, 4272, 4273, 4274});
        break;
    case 5:
        SetText(4275, 123);
        Show({4264, 4275, 4277});
        // The choice of what follows is given the microphone's result. Button 4270 is missing from
        // the Show list because it is handed to ShowPassed instead.
        m_next = ShowPassed(SpeakerPassed1(state.micResult), 4277, 4270);
        break;
    case 6:
        SetText(4275, 129);
        SetText(4277, 131);
        Show({4265, 4275, 4277, 4269});
        break;
    case 12:
        // On the total-audio page the slider and the list take the places of ids 4312 and 4309,
        // which no table here creates. The microphone page uses 4310, 4311 and 4308 in the same
        // way for the same code.
        PlaceAt(4272, 4312);
        PlaceAt(4274, 4309);
        Show({4272, 4274});
        break;
    default:
        break;
    }
}

// --- Microphone ---------------------------------------------------------------------

void CStepMic1::Create(HWND dialog)
{
    CreateControls(dialog, kMicControls);
}

void CStepMic1::ShowCode(int code, const StepState& state)
{
    Reset(code);
    m_next = 0;
    PlaceTexts(SkinPageMic1, code, {4291, 4292, 4293, 4294});
    Highlight(4293, false);
    switch (code) {
    case 7:
        SetText(4291, 133);
        Show({4281, 4291, 4294, 4286, 4282, 4283, 4289, 4290});
        break;
    case 8:
    case 9:
        // Codes 8 and 9 share one layout and differ only in three texts: code 8 gives 134, 136 and
        // 137, code 9 gives 135, 138 and 139.
        SetText(4291, code == 8 ? 134 : 135);
        SetText(4292, code == 8 ? 136 : 138);
        SetText(4293, code == 8 ? 137 : 139);
        SetText(4294, 132);
        Show({4281, 4291, 4292, 4293, 4294, 4286, 4282, 4283, 4287, 4288, 4289, 4290});
        break;
    case 10:
        SetText(4291, 123);
        Show({4279, 4291, 4293});
        m_next = ShowPassed(MicPassed1(state.speakerResult), 4293, 4285);
        break;
    case 11:
        SetText(4291, 129);
        SetText(4293, 131);
        Show({4280, 4291, 4293, 4284});
        break;
    case 12:
        PlaceAt(4286, 4310);
        PlaceAt(4288, 4311);
        PlaceAt(4290, 4308);
        Show({4286, 4288, 4290});
        break;
    default:
        break;
    }
}

// --- Total audio --------------------------------------------------------------------

void CStepVoice1::Create(HWND dialog)
{
    CreateControls(dialog, kVoiceControls);
}

void CStepVoice1::ShowCode(int code, const StepState& state)
{
    Reset(code);
    m_next = 0;
    PlaceTexts(SkinPageVoice1, code, {4303, 4304});
    switch (code) {
    case 12:
        // Control 4304 also serves code 13, where ShowPassed gets it, so its highlight and text
        // are put back before it is shown here.
        Highlight(4304, false);
        SetText(4304, 144);
        Show({4301, 4302, 4304, 4305, 4306, 4307, 4297, 4298, 4299, 4300});
        break;
    case 13:
        SetText(4303, 123);
        Show({4295, 4303, 4304});
        // The choice is given only the video result, unlike the video page, which hands over the
        // results of all three other tests.
        m_next = ShowPassed(VoicePassed1(state.videoResult), 4304, 4296);
        break;
    default:
        break;
    }
}

// --- Video --------------------------------------------------------------------------

void CStepVideo1::Create(HWND dialog)
{
    CreateControls(dialog, kVideoControls);
}

void CStepVideo1::ShowCode(int code, const StepState& state)
{
    Reset(code);
    m_next = 0;
    PlaceTexts(SkinPageVideo1, code, {4321, 4322});
    Highlight(4322, false);
    switch (code) {
    case 14:
        Show({4320, 4323, 4315, 4316, 4324, 4325});
        break;
    case 15:
        SetText(4321, 123);
        Show({4313, 4321, 4322});
        m_next = ShowPassed(VideoPassed1(state.speakerResult, state.micResult, state.voiceResult), 4322, 4319);
        break;
    case 16: {
        SetText(4321, 129);
        // The text comes from a function each time the page is shown, not from a fixed number like
        // 131 on the speaker's and microphone's failed pages.
        SetText(4322, CameraFailedText());
        Show({4314, 4321, 4322, 4317, 4318});
        break;
    }
    default:
        break;
    }
}
