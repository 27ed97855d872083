// What the screen-capture stand-ins share: a recording of a rectangle of the
// screen to an AVI file through Skarn, the suite's own recorder, with the
// microphone as 16-bit mono PCM at 22,050 Hz when sound is asked for.
#pragma once

#include "capture/skarn/Skarn.h"

#include <windows.h>

#include <string>

struct SkarnRecordingSettings
{
    RECT rect = {};           // screen coordinates
    int fps = 0;
    DWORD handler = 0;        // the compressor's FourCC; 'DIB ' records uncompressed frames
    int keyFrameEvery = 1;
    bool recordCursor = true;
    std::wstring path;
    bool sound = false;
    UINT soundDevice = WAVE_MAPPER;
};

// 'X264' when the system has that codec, else uncompressed frames ('DIB ').
DWORD X264OrUncompressed();

// Starts the recording; null when it could not start, with Skarn's last
// error in *skarnError.
HSKARNCAPTURE StartSkarnRecording(const SkarnRecordingSettings& settings, int* skarnError);

// Stops the recording, which closes the file, and frees it.
void EndSkarnRecording(HSKARNCAPTURE recording);
