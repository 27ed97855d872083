/*
 * Chooses a video codec, sets up and starts a Skarn capture from one settings struct, and later
 * stops and frees it. A successful start hands the capture to the caller, who must pass it to
 * EndSkarnRecording; a failed one frees it here.
 */
#include "outside/skarnrec/SkarnRecording.h"

#include <vfw.h>

DWORD X264OrUncompressed()
{
    const DWORD x264 = mmioFOURCC('X', '2', '6', '4');
    HIC codec = ICOpen(ICTYPE_VIDEO, x264, ICMODE_COMPRESS);
    // Opening the compressor is the test for its presence. The handle is closed again, as callers
    // need just the code.
    if (codec == nullptr)
        return mmioFOURCC('D', 'I', 'B', ' ');
    ICClose(codec);
    return x264;
}

HSKARNCAPTURE StartSkarnRecording(const SkarnRecordingSettings& settings, int* skarnError)
{
    *skarnError = 0;
    HSKARNCAPTURE recording = SkarnCreateCapture(0, nullptr, nullptr);
    if (recording == nullptr)
        return nullptr;
    RECT rect = settings.rect;
    // At least 1, because the frame time below divides by it: 30 fps gives 33 ms.
    int fps = settings.fps > 0 ? settings.fps : 1;
    // The chain stops at the first setter that fails, and the capture is then not started.
    bool set = SkarnSetScreenInput(recording, SKARN_INPUT_RECT, nullptr, &rect) &&
        SkarnSetAviVideoCodecProperty(recording, ICTYPE_VIDEO, settings.handler, settings.keyFrameEvery, 10,
                                      DWORD(1000 / fps), AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID) &&
        SkarnSetAviOptions(recording, fps, 10, settings.keyFrameEvery) &&
        SkarnSetRecordCursor(recording, settings.recordCursor) &&
        SkarnSetFileName(recording, settings.path.c_str()) && SkarnSetAudioDevice(recording, settings.soundDevice) &&
        SkarnSetAviAudioCodecs(recording, 2, 1, 16, 22050);
    if (!set || !SkarnStart(recording, settings.sound)) {
        *skarnError = SkarnGetLastError(recording);
        SkarnDestroyCapture(recording);
        return nullptr;
    }
    return recording;
}

void EndSkarnRecording(HSKARNCAPTURE recording)
{
    // Lets callers pass the null of a failed start or of a recording already ended.
    if (recording == nullptr)
        return;
    SkarnStop(recording);
    SkarnDestroyCapture(recording);
}
