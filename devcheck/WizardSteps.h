// The wizards' rules as numbers: the title of each step, what a passed
// test's page says and where its next button leads, and the camera's
// capture size. No Windows header; the wizards show what these return.
#pragma once

#include <vector>

// Steps (and the first page code of each).
const int kStepStart = 1;
const int kStepSpeaker = 2;
const int kStepMic = 7;
const int kStepVoice = 12;  // total audio, CheckDevice only
const int kStepVideo = 14;

// Test results.
const int kUntested = 0;
const int kPassed = 1;
const int kFailed = 2;

// The header's title text for a step.
int StepTitle(int step);

// What the page of a passed test shows: its explanation (highlighted or
// not) and its next button's text and step. nextText 0: the button stays
// hidden. nextStep kEndWizard: the button closes the wizard with OK.
struct PassedPage
{
    int text;
    bool highlighted;
    int nextText;
    int nextStep;
};
const int kEndWizard = -1;

// CheckDevice: the speaker, microphone, total-audio and video pages.
PassedPage SpeakerPassed1(int micResult);
PassedPage MicPassed1(int speakerResult);
PassedPage VoicePassed1(int videoResult);
PassedPage VideoPassed1(int speakerResult, int micResult, int voiceResult);
// CheckDevice2: the speaker, microphone and video pages.
PassedPage SpeakerPassed2(int micResult, int videoResult);
PassedPage MicPassed2(int speakerResult, int videoResult);
PassedPage VideoPassed2(int speakerResult, int micResult);

struct CaptureSize
{
    int width, height;
    long long Area() const { return static_cast<long long>(width) * height; }
    bool operator==(const CaptureSize& other) const { return width == other.width && height == other.height; }
};
const CaptureSize kLargestDefaultSize = {1280, 720};

// The current size when offered; else the offered size of smallest area
// when that is below 1280 x 720 (the first of equal areas), else 1280 x 720.
CaptureSize ChooseCaptureSize(const std::vector<CaptureSize>& offered, CaptureSize current);
// The smallest-area offered size below 1280 x 720; false when there is none.
bool SmallestBelowLargest(const std::vector<CaptureSize>& offered, CaptureSize& size);
// The sizes in ascending area, equal areas in arrival order.
std::vector<CaptureSize> SortedByArea(const std::vector<CaptureSize>& offered);
// A size list entry's value: height in the high 16 bits, width in the low.
inline unsigned long SizeItemValue(CaptureSize size)
{
    return static_cast<unsigned long>(size.height) * 65536UL + static_cast<unsigned long>(size.width & 0xFFFF);
}
inline CaptureSize SizeFromItemValue(unsigned long value)
{
    return CaptureSize{static_cast<int>(value & 0xFFFF), static_cast<int>((value >> 16) & 0xFFFF)};
}
