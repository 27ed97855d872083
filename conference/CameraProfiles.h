// What the own camera runs at for a meeting and for a recording, by the
// camera's kind: the maker's H.264 camera (Qel), which takes its encoder
// settings as extension units, the Zed camera, whose picture is recorded off
// the screen, and any other (plain) camera.
//
// Pure C++: no Windows header.
#pragma once

namespace camprofiles {

enum class CameraKind { Plain, Qel, Zed };

// A camera that reports both kinds is taken for the maker's.
CameraKind KindOf(bool qel, bool zed);

struct CameraSize {
    int width, height;
};

// Whether the own camera restarts, at what width and frame rate.
struct CameraStart {
    bool restart;
    int width;
    int frameRate;
    bool operator==(const CameraStart& o) const
    {
        return restart == o.restart && (!restart || (width == o.width && frameRate == o.frameRate));
    }
};

// The camera of a meeting, from the size configured: the maker's camera
// down to 640 x 480 at most and then its encoder set for the meeting
// (extension units, H.264 capture); the Zed camera at the meeting's width
// and frame rate always (zedWidth, zedFrameRate: the conference size and
// quality); any other down to 160 x 120 at 3 frames per second.
struct MeetingCamera {
    CameraStart start;
    bool encoder;
};
MeetingCamera MeetingCameraOf(CameraKind kind, CameraSize configured, int zedWidth, int zedFrameRate);

// The camera of a recording of its picture: the maker's camera, above
// 320 x 240, at 640 and 25 frames per second, its encoder set for the
// recording; the Zed camera at the recording's width (zedWidth) and 25
// always. Any other camera records nothing (recrules::CameraButtonAction).
struct RecordingCamera {
    CameraStart start;
    bool encoder;
};
RecordingCamera RecordingCameraOf(CameraKind kind, CameraSize configured, int zedWidth);

// The maker's camera after its restart or the end of its H.264 capture needs
// messages to run a while before it takes the next step.
bool SettlesAfterRestart(CameraKind kind);

// The extension units the maker's camera takes, in the order it takes them:
// the resolution code (unit 3), the frame rate (2), the bit rate (1), and
// 1000 (unit 4).
struct ExtensionUnit {
    unsigned unit;
    unsigned value;
};
struct ExtensionUnits {
    ExtensionUnit unit[4];
};
ExtensionUnits ExtensionUnitsOf(unsigned bitRate, unsigned frameRate, unsigned resolutionCode);

}  // namespace camprofiles
