// What the own camera's hooks do with a key or a mouse event, and how a drag
// of a zoomed picture turns pointer points into movements.
#include <gtest/gtest.h>

#include <vector>

#include "view/PaneInput.h"

namespace {

using namespace pane_input;

// Each case after the first changes one input of the case that acts, so a failure names the
// condition that was lost.
TEST(PaneInput, OnlyEscReleasedLeavesFullScreen)
{
    struct Case
    {
        const char* name;
        uint32_t key;
        // Compared as a whole: 0x80 | 0x10 is 0x90 and 0x80 | 0x01 is 0x81, and neither equals
        // 0x80.
        uint32_t flags;
        bool fullScreen;
        PaneHookAction action;
    } const cases[] = {
        {"Esc released in full screen", kEscapeKey, kKeyUpFlag, true, PaneHookAction::LeaveFullScreen},
        {"Esc released outside full screen", kEscapeKey, kKeyUpFlag, false, PaneHookAction::None},
        {"Esc pressed", kEscapeKey, 0, true, PaneHookAction::None},
        {"Esc released, injected", kEscapeKey, kKeyUpFlag | 0x10, true, PaneHookAction::None},
        {"Esc released, extended", kEscapeKey, kKeyUpFlag | 0x01, true, PaneHookAction::None},
        {"another key released", 0x0D, kKeyUpFlag, true, PaneHookAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action, KeyHookAction(c.key, c.flags, c.fullScreen)) << c.name;
}

// The button decides for a move but not for the wheel, which is tried in both states.
TEST(PaneInput, TheMouseDragsOnlyWithTheButtonHeldAndTheWheelGoesToTheFrame)
{
    struct Case
    {
        const char* name;
        uint32_t message;
        bool buttonHeld;
        PaneHookAction action;
    } const cases[] = {
        {"move with the button held", kMouseMove, true, PaneHookAction::Pan},
        {"move without it", kMouseMove, false, PaneHookAction::None},
        {"wheel", kMouseWheel, false, PaneHookAction::FocusFrame},
        {"wheel while dragging", kMouseWheel, true, PaneHookAction::FocusFrame},
        {"left button down", 0x0201, true, PaneHookAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action, MouseHookAction(c.message, c.buttonHeld)) << c.name;
}

TEST(PaneInput, ADragMovesByTheDistanceFromThePointBefore)
{
    // One step of a drag: Start, or a point and the movement it makes.
    struct Step
    {
        // When set, the other fields are not read; the table fills them with zeros.
        bool start;
        int32_t x, y;
        bool moves;
        int32_t dx, dy;
    };
    // The last case would catch a Start that is ignored: from (20, 30) to (500, 400) the picture
    // would jump by 480, 370.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    } const cases[] = {
        {"the first point marks where the drag begins",
         {{true, 0, 0, false, 0, 0}, {false, 100, 80, false, 0, 0}, {false, 110, 75, true, 10, -5},
          {false, 90, 75, true, -20, 0}}},
        {"a point where the last one was moves nothing",
         {{true, 0, 0, false, 0, 0}, {false, 5, 5, false, 0, 0}, {false, 5, 5, false, 0, 0},
          {false, 6, 5, true, 1, 0}}},
        {"a new drag begins again where its first point is",
         {{true, 0, 0, false, 0, 0}, {false, 10, 10, false, 0, 0}, {false, 20, 30, true, 10, 20},
          {true, 0, 0, false, 0, 0}, {false, 500, 400, false, 0, 0}, {false, 497, 404, true, -3, 4}}},
    };
    for (const Case& c : cases) {
        // A new drag for each case, so that no last point carries over from the case before.
        PanDrag drag;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.start) {
                drag.Start();
                continue;
            }
            int32_t dx = 0, dy = 0;
            // An ASSERT, since the later steps count from this one; a wrong answer ends the whole
            // test, with the cases still to come.
            ASSERT_EQ(step.moves, drag.Follow(step.x, step.y, &dx, &dy)) << c.name << ", step " << i;
            // Follow writes a movement only when it returns true, so there is nothing to compare
            // otherwise.
            if (step.moves) {
                EXPECT_EQ(step.dx, dx) << c.name << ", step " << i;
                EXPECT_EQ(step.dy, dy) << c.name << ", step " << i;
            }
        }
    }
}

}  // namespace
