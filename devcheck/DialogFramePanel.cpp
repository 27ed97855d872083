/*
 * Builds the start panel from a table of controls, then recolours its labels as the wizard moves
 * from step to step. Create comes first: HighlightStep fetches the labels by id and uses them
 * without a null test.
 */
#include "devcheck/DialogFramePanel.h"

#include <commctrl.h>

#include "devcheck/StaticColorEx.h"
#include "devcheck/WizardSteps.h"

namespace {

// The ids run in parallel: kind 0, 1 or 2 has its heading at 4257 + kind, its text at 4260 + kind
// and its button at kPanelTestSpeaker + kind. HighlightStep computes them, so renumber the groups
// together.
const PageControlDef kPanelControls[] = {
    {kPanelCancel, PageControlKind::Picture, 0},
    {kPanelOk, PageControlKind::Button, 121},
    {kPanelTestSpeaker, PageControlKind::Button, 122},
    {kPanelTestMic, PageControlKind::Button, 122},
    {kPanelTestVideo, PageControlKind::Button, 122},
    {4257, PageControlKind::Heading, 108},
    {4258, PageControlKind::Heading, 109},
    {4259, PageControlKind::Heading, 110},
    {4260, PageControlKind::TextBox, 111},
    {4261, PageControlKind::TextBox, 112},
    {4262, PageControlKind::TextBox, 113},
    {4263, PageControlKind::Heading, 114},
};
const PageControlDef kAutoOptionBox = {kPanelAutoOption, PageControlKind::CheckBox, 160};

const COLORREF kKindColour = RGB(26, 76, 175);
const COLORREF kNeedsColour = RGB(87, 87, 95);
const COLORREF kPanelColour = RGB(255, 255, 255);

}  // namespace

void DialogFramePanel::Create(HWND dialog, bool withAutoOption)
{
    CreateControls(dialog, kPanelControls);
    if (withAutoOption)
        CreateControls(dialog, &kAutoOptionBox, 1);
    // The cast is unchecked, so each id in this range has to be a control that is a
    // CStaticColorEx.
    for (int id = 4257; id <= 4263; ++id) {
        auto* label = static_cast<CStaticColorEx*>(Control(id));
        label->SetTextColour(id <= 4259 ? kKindColour : id <= 4262 ? kNeedsColour : GetSysColor(COLOR_WINDOWTEXT));
        label->SetAlignment(0);
    }
    static_cast<CStaticColorEx*>(Control(4263))->SetBackground(CStaticColorEx::ShapeFill, kPanelColour, CLR_NONE);
    for (auto& id : {kPanelCancel, kPanelOk, kPanelTestSpeaker, kPanelTestMic, kPanelTestVideo, 4257, 4258, 4259,
                     4260, 4261, 4262, 4263, kPanelAutoOption})
        ShowItem(id, true);
}

void DialogFramePanel::HighlightStep(int step)
{
    const int steps[3] = {kStepSpeaker, kStepMic, kStepVideo};
    // For the microphone step kind 1 matches: labels 4258 and 4261 are highlighted and button 4246
    // is disabled. A step outside the array highlights nothing and enables all three buttons.
    for (int kind = 0; kind < 3; ++kind) {
        const bool current = step == steps[kind];
        for (int id : {4257 + kind, 4260 + kind}) {
            auto* label = static_cast<CStaticColorEx*>(Control(id));
            label->SetBackground(CStaticColorEx::ShapeFill, current ? kHighlightColour : kPanelColour, CLR_NONE);
            label->Invalidate();
        }
        ::EnableWindow(Item(kPanelTestSpeaker + kind), !current);
    }
    ShowItem(4263, step == kStepStart);
}

bool DialogFramePanel::AutoOption(bool current) const
{
    HWND box = Item(kPanelAutoOption);
    if (box == nullptr)
        return current;
    // The sense is inverted: a checked box gives false.
    return ::SendMessageW(box, BM_GETCHECK, 0, 0) != BST_CHECKED;
}
