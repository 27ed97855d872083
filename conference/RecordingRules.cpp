/*
 * Turns recording state into decisions through free functions that keep no state of their own. The
 * caller passes in what it knows, such as the camera kind, the method or the stop result, and acts
 * on the value it gets back.
 */
#include "conference/RecordingRules.h"

#include <cwchar>

#include "resources/resource.h"
#include "view/RecordMethods.h"

namespace recrules {

using camprofiles::CameraKind;

CameraButton CameraButtonAction(bool recording, CameraKind kind)
{
    // Tested before the kind, so a running recording gets a stop action whatever camera is now
    // chosen.
    if (recording)
        return kind == CameraKind::Plain ? CameraButton::StopTimeOnly : CameraButton::Stop;
    switch (kind) {
    case CameraKind::Qel:
        return CameraButton::StartQel;
    case CameraKind::Zed:
        return CameraButton::StartZed;
    case CameraKind::Plain:
        break;
    }
    return CameraButton::Nothing;
}

bool WindowMayMove(bool recording, int method)
{
    return !recording || method == RECMODE_CAMERA_H264;
}

std::wstring RecordTimeText(long long elapsedMs)
{
    // Whole seconds, fraction dropped: 3661999 ms gives 3661 s, then 1 hour, 61 % 60 = 1 minute
    // and 1 second, "01:01:01". Hours are not wrapped at 24.
    const long long seconds = elapsedMs / 1000;
    wchar_t text[32] = {};
    std::swprintf(text, sizeof text / sizeof text[0], L"%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

StopMessage StopMessageOf(int stopResult)
{
    switch (stopResult) {
    case RECORD_STOP_NOTHING:
        return StopMessage{IDS_RECORD_NOTHING, StopPaths::None};
    case RECORD_STOP_NO_SOUND:
        return StopMessage{IDS_RECORD_NO_SOUND, StopPaths::Output};
    case RECORD_STOP_KEPT:
        return StopMessage{IDS_RECORD_KEPT, StopPaths::OutputAndKept};
    case RECORD_STOP_NOT_JOINED:
        return StopMessage{IDS_RECORD_NOT_JOINED, StopPaths::Kept};
    case RECORD_STOP_WRITE_FAILED:
        return StopMessage{IDS_RECORD_WRITE_FAILED, StopPaths::Output};
    // RECORD_STOP_SAVED and RECORD_STOP_NOT_RECORDING end here, as does a value with no case
    // above.
    default:
        return StopMessage{0, StopPaths::None};
    }
}

}  // namespace recrules
