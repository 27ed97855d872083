// The names and command lines of an H.264 recording, without files or
// processes: where each recording keeps its temporary files, what each
// segment's AVI files are called, the measured frame rate and the command
// line handed to Reelsmith with its avc2avi pre-command.
// Pure core: no Windows header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

enum
{
    RECORD_PRE_COMMAND_MAX = 1040,
    RECORD_COMMAND_LINE_MAX = 2080,
    // Wave-in device numbers above this are not devices (the wave mapper's
    // -1 among them) and record from device 0.
    RECORD_WAVE_DEVICE_MAX = 100,
    RECORD_SEGMENT_MS = 1200000,  // 20 minutes
};

uint32_t RecordWaveDevice(uint32_t device);

// Each recording keeps its temporary files in a folder of its own under the
// record folder, named by a token unique to the recording, so that a
// recording never reopens, moves onto or hands Reelsmith the files of an
// earlier one that Reelsmith may still be converting.
std::wstring RecordingFolder(const std::wstring& recordFolder, const std::wstring& token);
std::wstring RecordTempH264(const std::wstring& folder);
std::wstring RecordTempWav(const std::wstring& folder);
// The names a closed segment is moved to; segment counts from 1.
std::wstring RecordSegmentH264(const std::wstring& folder, int segment);
std::wstring RecordSegmentWav(const std::wstring& folder, int segment);

// Drive, folder and name of a path without its extension.
std::wstring PathWithoutExtension(const std::wstring& path);
// The name without folder and extension.
std::wstring PathFileName(const std::wstring& path);
// The extension with its dot, or empty.
std::wstring PathExtension(const std::wstring& path);

// The AVI files of one segment. Segment 0 is a recording that was never cut:
// it uses the paths as given. A cut recording's files are name_n with the
// output's extension in a folder named after the output file.
struct RecordSegmentFiles
{
    std::wstring video;         // what avc2avi writes
    std::wstring output;        // what Reelsmith writes
    std::wstring outputFolder;  // to create first; empty for segment 0
};
RecordSegmentFiles RecordSegmentNames(const std::wstring& videoPath, const std::wstring& outputPath, int segment);

// The frame rate of a segment: its frames over its own duration (the
// recording's clock from its first key frame to its cut), at most the
// camera's rate, so that the film lasts as long as the recording did. The
// WAV beside it is no measure: it may start late or break off. False when
// there is nothing to assemble (no frame, no time), so no rate is ever a
// division by zero.
bool RecordFrameRate(int frames, uint32_t durationMs, double cameraRate, double& rate);
// The camera's rate from the frame-rate setting of its extension unit (2);
// a setting outside 1 to 60 frames per second leaves the camera's own 30.
double RecordCameraRate(uint32_t frameRateSetting);

// The pre-command that turns the raw H.264 file into an AVI at the given
// rate. The converter's path is quoted: the program folder may hold spaces.
// False when the command would not fit its 1,040 characters.
bool BuildAvc2AviCommand(const std::wstring& programFolder, double rate, const std::wstring& h264Path,
    const std::wstring& videoPath, std::wstring& command);

// Reelsmith's command line: video|wav|output|0|pre-command|language|.
// False when it would not fit its 2,080 characters.
bool BuildReelsmithCommandLine(const std::wstring& videoPath, const std::wstring& wavPath,
    const std::wstring& outputPath, const std::wstring& preCommand, bool english, std::wstring& line);

std::wstring ReelsmithProgram(const std::wstring& programFolder);
