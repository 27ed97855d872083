// Joining the video stream of a recorded AVI file and the sound stream of a
// WAV file into a new AVI file through the platform's AVIFile functions, and
// putting the joined file in place of the target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "reelsmith/ReelsmithArgs.h"

// Why a merge failed: the step (the number in the message's tag) and the
// AVIFile result where the step has one.
struct MergeFailure
{
    enum Step {
        None = 0,
        OpenVideo = 1,      // (3-1)
        VideoStream = 2,    // (3-2)
        CopyVideo = 3,      // (3-3)
        OpenAudio = 4,      // (3-4)
        CopyAudio = 5,      // (3-5)
        NotVideo = 6,       // (3-6)
        NotAudio = 7,       // (3-7)
        NoVideoFrames = 8,  // (3-8): nothing to show, so nothing to join
        MoveOutput = 9,     // (3-9): the joined file could not take the output's place
        Save = 10,          // (3-10)
        JoinedNotWhole = 11,  // (3-11): the joined file does not hold the inputs whole
        OutputIsInput = 12,   // (3-12): the output path names one of the inputs
    };
    // Why the inputs could not be joined as they are, where the step and its
    // code do not tell it; the message says it and that the inputs stay.
    enum Reason {
        NoReason = 0,
        PicturesNotOfFormat = 1,  // pictures of another size or coding than their format gives
        PicturesUndecoded = 2,    // the system has no decoder of the pictures' code, or it refuses them
        VideoNotOnePart = 3,      // the video goes on past its first RIFF form, or has two picture streams
        SoundLengthUnknown = 4,   // the sound's header does not say how long its samples are
        OutputNamesInput = 5,     // the joined file would take the place of an input, and go with it
    };
    int step = None;
    long code = 0;
    int reason = NoReason;
    // MoveOutput: where the joined file stays, in the output's folder; empty
    // when nothing was joined.
    std::string keptPath;
};

// The log letter ('A' ...) of the failed step, whether the log line names the
// sound input (else the video input), and the suffix after the message head.
char MergeFailureLetter(const MergeFailure& failure);
bool MergeFailureNamesAudio(const MergeFailure& failure);
std::string MergeFailureSuffix(const MergeFailure& failure);

// The percentage of the save so far; false stops the save.
typedef std::function<bool(int percent)> MergeProgress;

// What a merge joined.
struct MergeResult
{
    bool soundJoined = false;  // the WAV file's sound, all of it
    bool videoWhole = false;   // every stream of the video file with data: its pictures and its own sound
};

// Saves the video stream (it must have frames) into target, then, when the
// WAV file has samples, all its sound, and the video file's own sound when
// it has any of a format the join can check (OwnSoundToCarry); a sound that
// the library would not read whole from its file goes through a copy beside
// target. result, when given, tells what was joined. On failure target is
// not left behind.
bool MergeAviStreams(const std::string& videoPath, const std::string& audioPath, const std::string& target,
                     const MergeProgress& progress, MergeFailure& failure, MergeResult* result = nullptr);

// A seam for tests: called with the joined file's path once the save has
// written it, before it is mended and checked (a test damages it there, as a
// full disk or a failing save would). Null: none. Returns the previous one.
typedef void (*SavedFileHook)(const std::string& path);
SavedFileHook SetSavedFileHook(SavedFileHook hook);

// A seam for tests: the number the temporary files' names count from (the
// tick count unless set). Null: the tick count. Returns the previous one.
typedef uint32_t (*TemporaryNameNumber)();
TemporaryNameNumber SetTemporaryNameNumber(TemporaryNameNumber number);

// Refuses an output path that names one of the inputs (the same file, by
// whatever spelling); otherwise joins into a file of a new name that it
// creates in the output's folder (a file already there is never replaced),
// puts the joined file at the output path whole (PlaceFileWhole) and only
// then deletes the H.264 input, the video input when all its data was
// joined, and the sound input when its sound was. On failure nothing of the
// inputs or of an earlier output is touched.
bool MakeRecordedAvi(const ReelsmithArgs& args, const MergeProgress& progress, MergeFailure& failure);
