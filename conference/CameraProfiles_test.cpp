// The own camera's profiles by its kind: the size and frame rate a meeting
// and a recording give it, at the edges of the sizes that make it restart,
// and the extension units the maker's camera takes.
#include <gtest/gtest.h>

#include <ostream>

#include "conference/CameraProfiles.h"

namespace camprofiles {

std::ostream& operator<<(std::ostream& out, const CameraStart& s)
{
    return s.restart ? out << "restart at " << s.width << " / " << s.frameRate << " fps" : out << "no restart";
}

}  // namespace camprofiles

using namespace camprofiles;

namespace {

const CameraStart none = {false, 0, 0};

// A camera of a kind at the size configured, and what it is set to.
struct ProfileCase {
    const char* what;
    CameraKind kind;
    CameraSize configured;
    CameraStart start;
    bool encoder;
};

TEST(CameraProfiles, KindOfWhatTheLibraryReports)
{
    EXPECT_EQ(CameraKind::Plain, KindOf(false, false));
    EXPECT_EQ(CameraKind::Qel, KindOf(true, false));
    EXPECT_EQ(CameraKind::Zed, KindOf(false, true));
    EXPECT_EQ(CameraKind::Qel, KindOf(true, true)) << "the maker's kind is asked first";
    EXPECT_TRUE(SettlesAfterRestart(CameraKind::Qel));
    EXPECT_FALSE(SettlesAfterRestart(CameraKind::Zed));
    EXPECT_FALSE(SettlesAfterRestart(CameraKind::Plain));
}

TEST(CameraProfiles, MeetingCameraByKindAndConfiguredSize)
{
    const ProfileCase cases[] = {
        {"maker's at 640 x 480 stays", CameraKind::Qel, {640, 480}, none, true},
        {"maker's wider", CameraKind::Qel, {641, 480}, {true, 640, 25}, true},
        {"maker's taller", CameraKind::Qel, {640, 481}, {true, 640, 25}, true},
        {"maker's full HD", CameraKind::Qel, {1920, 1080}, {true, 640, 25}, true},
        {"Zed already small restarts anyway", CameraKind::Zed, {160, 120}, {true, 800, 15}, false},
        {"Zed large", CameraKind::Zed, {1920, 1080}, {true, 800, 15}, false},
        {"plain at 160 x 120 stays", CameraKind::Plain, {160, 120}, none, false},
        {"plain wider", CameraKind::Plain, {161, 120}, {true, 160, 3}, false},
        {"plain taller", CameraKind::Plain, {160, 121}, {true, 160, 3}, false},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const MeetingCamera meeting = MeetingCameraOf(c.kind, c.configured, 800, 15);
        EXPECT_EQ(c.start, meeting.start);
        EXPECT_EQ(c.encoder, meeting.encoder);
    }
}

TEST(CameraProfiles, RecordingCameraByKindAndConfiguredSize)
{
    const ProfileCase cases[] = {
        {"maker's at 320 x 240 stays", CameraKind::Qel, {320, 240}, none, true},
        {"maker's wider goes to 640", CameraKind::Qel, {321, 240}, {true, 640, 25}, true},
        {"maker's taller goes to 640", CameraKind::Qel, {320, 241}, {true, 640, 25}, true},
        {"Zed small", CameraKind::Zed, {160, 120}, {true, 800, 25}, false},
        {"Zed large", CameraKind::Zed, {1920, 1080}, {true, 800, 25}, false},
        {"plain records nothing", CameraKind::Plain, {1920, 1080}, none, false},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingCamera recording = RecordingCameraOf(c.kind, c.configured, 800);
        EXPECT_EQ(c.start, recording.start);
        EXPECT_EQ(c.encoder, recording.encoder);
    }
}

// The camera takes the resolution first and the fixed unit last.
TEST(CameraProfiles, ExtensionUnitsInTheCamerasOrder)
{
    const ExtensionUnits units = ExtensionUnitsOf(2048, 25, 7);
    const ExtensionUnit expected[4] = {{3, 7}, {2, 25}, {1, 2048}, {4, 1000}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].unit, units.unit[i].unit);
        EXPECT_EQ(expected[i].value, units.unit[i].value);
    }
}

}  // namespace
