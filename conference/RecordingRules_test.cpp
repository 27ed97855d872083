// The conference window's recording rules: what the camera button does for
// each state and camera kind, when the window may be dragged while it
// records, the recording time as it reads, and what a stop tells the user.
#include <gtest/gtest.h>

#include "conference/RecordingRules.h"
#include "resources/resource.h"
#include "view/RecordMethods.h"

using camprofiles::CameraKind;
using namespace recrules;

namespace {

// Crosses both recording states with the Qel, Zed and Plain kinds, so a change to either switch or
// stop branch shows up in its own row.
TEST(RecordingRules, CameraButtonByStateAndKind)
{
    struct Case {
        bool recording;
        CameraKind kind;
        CameraButton action;
    } const cases[] = {
        {false, CameraKind::Qel, CameraButton::StartQel},
        {false, CameraKind::Zed, CameraButton::StartZed},
        {false, CameraKind::Plain, CameraButton::Nothing},
        {true, CameraKind::Qel, CameraButton::Stop},
        {true, CameraKind::Zed, CameraButton::Stop},
        // The camera was changed for a plain one while it recorded.
        {true, CameraKind::Plain, CameraButton::StopTimeOnly},
    };
    for (const Case& c : cases) {
        // The kind is cast because a scoped enum does not convert to a number by itself when
        // streamed.
        SCOPED_TRACE(testing::Message() << "recording " << c.recording << ", kind " << static_cast<int>(c.kind));
        EXPECT_EQ(c.action, CameraButtonAction(c.recording, c.kind));
    }
}

TEST(RecordingRules, WindowMovesOnlyWhenNoScreenIsRecorded)
{
    for (int method : {RECMODE_SCREEN_LIB, RECMODE_SCREEN_AVI, RECMODE_CAMERA_H264, RECMODE_COM_CAPTURE}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(WindowMayMove(false, method));
        // The expected value is itself a comparison: while recording, just RECMODE_CAMERA_H264 in
        // this list may move the window. A new method is not covered until it is added to the
        // list.
        EXPECT_EQ(method == RECMODE_CAMERA_H264, WindowMayMove(true, method));
    }
}

TEST(RecordingRules, RecordTimeReadsHoursMinutesSeconds)
{
    // The rows sit on both sides of each rollover: 999 and 1000 for the second, 59999 and 60000
    // for the minute, 3599999 and 3600000 for the hour. The last is 360000 s, or 100 hours, and
    // shows that two digits are a minimum width, not a limit.
    struct Case {
        long long ms;
        const wchar_t* text;
    } const cases[] = {
        {0, L"00:00:00"},
        {999, L"00:00:00"},
        {1000, L"00:00:01"},
        {59999, L"00:00:59"},
        {60000, L"00:01:00"},
        {3599999, L"00:59:59"},
        {3600000, L"01:00:00"},
        {360000000, L"100:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(std::wstring(c.text), RecordTimeText(c.ms));
    }
}

TEST(RecordingRules, StopTellsWhatBecameOfTheRecording)
{
    // The first two results have no case of their own in StopMessageOf and check its default
    // branch; the other five each check one case.
    struct Case {
        int result;
        StopMessage message;
    } const cases[] = {
        {RECORD_STOP_SAVED, {0, StopPaths::None}},
        {RECORD_STOP_NOT_RECORDING, {0, StopPaths::None}},
        {RECORD_STOP_NOTHING, {IDS_RECORD_NOTHING, StopPaths::None}},
        {RECORD_STOP_NO_SOUND, {IDS_RECORD_NO_SOUND, StopPaths::Output}},
        {RECORD_STOP_KEPT, {IDS_RECORD_KEPT, StopPaths::OutputAndKept}},
        {RECORD_STOP_NOT_JOINED, {IDS_RECORD_NOT_JOINED, StopPaths::Kept}},
        {RECORD_STOP_WRITE_FAILED, {IDS_RECORD_WRITE_FAILED, StopPaths::Output}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The fields are compared one by one, not through operator==, so a failure tells whether
        // the text or the paths differ.
        const StopMessage message = StopMessageOf(c.result);
        EXPECT_EQ(c.message.textId, message.textId);
        EXPECT_EQ(c.message.paths, message.paths);
    }
}

}  // namespace
