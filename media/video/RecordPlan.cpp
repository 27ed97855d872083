/*
 * Builds the file names, frame rate and command lines of a recording from its arguments alone,
 * with no state between calls. The path helpers split a path at its last separator and its
 * extension's dot, and the segment names are put together from those parts. The rate from
 * RecordFrameRate is meant for the avc2avi command, whose text in turn becomes one field of
 * Reelsmith's line.
 */
#include "media/video/RecordPlan.h"

#include <stdio.h>
#include <wchar.h>

namespace {

// The colon counts as a separator, so D:talk.avi gives the name talk and not D:talk.
size_t LastSeparator(const std::wstring& path)
{
    return path.find_last_of(L"\\/:");
}

// The position of the extension's dot, or npos when the name has none.
size_t ExtensionDot(const std::wstring& path)
{
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return dot;
    // A dot before the last separator belongs to a folder: in C:\My.Files\talk the dot is at 5 and
    // the separator at 11, so there is no extension.
    size_t separator = LastSeparator(path);
    if (separator != std::wstring::npos && dot < separator)
        return std::wstring::npos;
    return dot;
}

}  // namespace

uint32_t RecordWaveDevice(uint32_t device)
{
    return device > RECORD_WAVE_DEVICE_MAX ? 0 : device;
}

std::wstring RecordingFolder(const std::wstring& recordFolder, const std::wstring& token)
{
    return recordFolder + L"\\" + token;
}

std::wstring RecordTempH264(const std::wstring& folder)
{
    return folder + L"\\RecordTemp.H264";
}

std::wstring RecordTempWav(const std::wstring& folder)
{
    return folder + L"\\RecordTemp.wav";
}

std::wstring RecordSegmentH264(const std::wstring& folder, int segment)
{
    return folder + L"\\RecordTemp" + std::to_wstring(segment) + L".H264";
}

std::wstring RecordSegmentWav(const std::wstring& folder, int segment)
{
    return folder + L"\\RecordTemp" + std::to_wstring(segment) + L".wav";
}

std::wstring PathWithoutExtension(const std::wstring& path)
{
    size_t dot = ExtensionDot(path);
    return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring PathFileName(const std::wstring& path)
{
    std::wstring stem = PathWithoutExtension(path);
    size_t separator = LastSeparator(stem);
    return separator == std::wstring::npos ? stem : stem.substr(separator + 1);
}

// Together with PathWithoutExtension this gives back the whole path, which lets a suffix be put
// between the two.
std::wstring PathExtension(const std::wstring& path)
{
    size_t dot = ExtensionDot(path);
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot);
}

RecordSegmentFiles RecordSegmentNames(const std::wstring& videoPath, const std::wstring& outputPath, int segment)
{
    RecordSegmentFiles files;
    if (segment <= 0) {
        files.video = videoPath;
        files.output = outputPath;
        return files;
    }
    // For segment 3, D:\Out\talk.avi becomes D:\Out\talk\talk_3.avi, while the video C:\Tmp\v.avi
    // stays in its folder as v_3.avi. Creating the output folder is left to the caller.
    std::wstring n = L"_" + std::to_wstring(segment);
    files.video = PathWithoutExtension(videoPath) + n + PathExtension(videoPath);
    files.outputFolder = PathWithoutExtension(outputPath);
    files.output = files.outputFolder + L"\\" + PathFileName(outputPath) + n + PathExtension(outputPath);
    return files;
}

bool RecordFrameRate(int frames, uint32_t durationMs, double cameraRate, double& rate)
{
    rate = 0;
    if (frames <= 0 || durationMs == 0)
        return false;
    // 116 frames in 4,000 ms give 29 a second; 140 would give 35 and are held to a camera rate of
    // 30. A camera rate of zero or less sets no limit.
    rate = frames / (durationMs / 1000.0);
    if (cameraRate > 0 && rate > cameraRate)
        rate = cameraRate;
    return true;
}

double RecordCameraRate(uint32_t frameRateSetting)
{
    return frameRateSetting >= 1 && frameRateSetting <= 60 ? double(frameRateSetting) : 30.0;
}

bool BuildAvc2AviCommand(const std::wstring& programFolder, double rate, const std::wstring& h264Path,
    const std::wstring& videoPath, std::wstring& command)
{
    wchar_t rateText[64];
    swprintf(rateText, sizeof(rateText) / sizeof(rateText[0]), L"%.6f", rate);
    // The program folder must end in a backslash, as the rest is appended directly.
    command = L"\"" + programFolder + L"files\\avc2avi.exe\" -f " + rateText + L" -i \"" + h264Path + L"\" -o \""
        + videoPath + L"\"";
    // The limit itself is refused, so the longest command has 1,039 characters. The text is filled
    // in even when the result is false.
    return command.size() < RECORD_PRE_COMMAND_MAX;
}

bool BuildReelsmithCommandLine(const std::wstring& videoPath, const std::wstring& wavPath,
    const std::wstring& outputPath, const std::wstring& preCommand, bool english, std::wstring& line)
{
    // The paths stand unquoted because the bars separate the fields; Windows allows no bar in a
    // file name.
    line = videoPath + L"|" + wavPath + L"|" + outputPath + L"|0|" + preCommand + L"|" + (english ? L"1" : L"0")
        + L"|";
    return line.size() < RECORD_COMMAND_LINE_MAX;
}

std::wstring ReelsmithProgram(const std::wstring& programFolder)
{
    return programFolder + L"files\\Reelsmith.exe";
}
