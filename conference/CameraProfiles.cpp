/*
 * Turns a camera's kind and configured size into start settings by fixed rules, without state:
 * KindOf settles the kind, and the other functions choose by it.
 */
#include "conference/CameraProfiles.h"

namespace camprofiles {

namespace {

// Strict on both sides, so a size equal to the limit does not count: against 640 x 480, 640 x 480
// gives false and 641 x 480 true.
bool Above(CameraSize size, int width, int height)
{
    return size.width > width || size.height > height;
}

}  // namespace

CameraKind KindOf(bool qel, bool zed)
{
    return qel ? CameraKind::Qel : zed ? CameraKind::Zed : CameraKind::Plain;
}

MeetingCamera MeetingCameraOf(CameraKind kind, CameraSize configured, int zedWidth, int zedFrameRate)
{
    switch (kind) {
    case CameraKind::Qel:
        return MeetingCamera{CameraStart{Above(configured, 640, 480), 640, 25}, true};
    case CameraKind::Zed:
        return MeetingCamera{CameraStart{true, zedWidth, zedFrameRate}, false};
    case CameraKind::Plain:
        break;
    }
    return MeetingCamera{CameraStart{Above(configured, 160, 120), 160, 3}, false};
}

RecordingCamera RecordingCameraOf(CameraKind kind, CameraSize configured, int zedWidth)
{
    switch (kind) {
    case CameraKind::Qel:
        // The limit is smaller than the target, so 321 x 240 restarts upwards to 640.
        return RecordingCamera{CameraStart{Above(configured, 320, 240), 640, 25}, true};
    case CameraKind::Zed:
        return RecordingCamera{CameraStart{true, zedWidth, 25}, false};
    case CameraKind::Plain:
        break;
    }
    // Without a restart the zeros carry no meaning; CameraStart's comparison ignores them.
    return RecordingCamera{CameraStart{false, 0, 0}, false};
}

bool SettlesAfterRestart(CameraKind kind)
{
    return kind == CameraKind::Qel;
}

ExtensionUnits ExtensionUnitsOf(unsigned bitRate, unsigned frameRate, unsigned resolutionCode)
{
    return ExtensionUnits{{{3, resolutionCode}, {2, frameRate}, {1, bitRate}, {4, 1000}}};
}

}  // namespace camprofiles
