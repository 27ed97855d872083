// Hands one closed segment of an H.264 recording to Reelsmith: the frame
// rate measured against the recording's clock, the segment's AVI names and
// the detached start of the assembling program.
#pragma once

#include <windows.h>

#include <string>

#include "media/video/H264RecordSession.h"

// The WAV file's duration from its "fmt " and "data" chunks, counting the
// data chunk's stated size or the bytes the file holds after its start,
// whichever is smaller; false when the file cannot be read as WAVE.
bool GetWavSeconds(const wchar_t* path, double& seconds);

struct H264AssembleJob
{
    std::wstring programFolder;  // drive and folder of the main program, with its trailing backslash
    std::wstring videoPath;      // the AVI avc2avi writes (first argument of the start)
    std::wstring outputPath;     // the final AVI (second argument of the start)
    bool english;
    double cameraRate;           // frames per second the camera gives at most
};

enum H264AssembleResult
{
    H264_ASSEMBLE_NOTHING = 0,  // no frame or no time: nothing to assemble
    H264_ASSEMBLE_STARTED = 1,  // Reelsmith joins the segment
    H264_ASSEMBLE_FAILED = 2,   // the command does not fit or Reelsmith could not start: the files stay
    // Files of the recording could not be written (a full disk): those
    // segments are removed, not assembled.
    H264_ASSEMBLE_WRITE_FAILED = 3,
    // The output's volume has less room than the joined file may take (the
    // segment's files, and the headers and index the join adds): not handed
    // over, the files stay.
    H264_ASSEMBLE_NO_ROOM = 4,
};

// Starts Reelsmith for the segment, detached; nothing waits for it. Each
// failure is logged.
H264AssembleResult CallReelsmith(const H264AssembleJob& job, const H264RecordSegment& segment);
