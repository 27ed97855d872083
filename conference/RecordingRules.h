// The conference window's recording rules: what each recording button does
// in which state, when the window may be dragged, how the recording time
// reads, and what the user is told about a recording's stop.
//
// Pure C++: no Windows header.
#pragma once

#include <string>

#include "conference/CameraProfiles.h"

namespace recrules {

// The camera recording button. A running recording stops with its time; a
// stop only takes the time away for a camera that records nothing. Stopped,
// it starts the recording the camera's kind has, or nothing.
enum class CameraButton { Nothing, StartQel, StartZed, Stop, StopTimeOnly };
CameraButton CameraButtonAction(bool recording, camprofiles::CameraKind kind);

// The whole window may be dragged by its body while nothing records, or
// while the recording is the camera's own H.264 recording, which takes no
// picture off the screen.
bool WindowMayMove(bool recording, int method);

// "hh:mm:ss" of the milliseconds a recording has run.
std::wstring RecordTimeText(long long elapsedMs);

// What the user is told about a recording's stop (a RecordStopResult): the
// string-table entry, 0 for nothing, and which paths it is given, in order.
enum class StopPaths { None, Output, OutputAndKept, Kept };
struct StopMessage {
    unsigned textId;
    StopPaths paths;
    bool operator==(const StopMessage& o) const { return textId == o.textId && paths == o.paths; }
};
StopMessage StopMessageOf(int stopResult);

}  // namespace recrules
