// The four ways the camera view records and what became of a recording at
// its stop, as the recording functions (view/RecordUtils.h) and the
// conference window's recording rules name them.
//
// Pure C++: no Windows header.
#pragma once

enum RecordMethod {
    RECMODE_SCREEN_LIB = 0,     // VantRecoder, loaded at run time
    RECMODE_SCREEN_AVI = 1,     // Skarn on a screen rectangle, straight to the output
    RECMODE_CAMERA_H264 = 2,    // the video library's H.264 recording
    RECMODE_COM_CAPTURE = 3,    // the capture component and the voice library, joined by Reelsmith
};

// What became of a recording at its stop.
enum RecordStopResult {
    RECORD_STOP_SAVED = 0,       // at the output path, or being joined there by Reelsmith
    RECORD_STOP_NO_SOUND,        // at the output path, but without sound
    RECORD_STOP_NOTHING,         // no picture was recorded: no file is left
    RECORD_STOP_KEPT,            // could not be put at the output path: it stays at keptPath
    RECORD_STOP_NOT_JOINED,      // Reelsmith could not be started: the recording stays in keptPath
    RECORD_STOP_NOT_RECORDING,   // nothing was recording
    RECORD_STOP_WRITE_FAILED,    // could not be written (a full disk): no cut file is left
};
