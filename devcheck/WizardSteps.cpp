#include "devcheck/WizardSteps.h"

#include <algorithm>

int StepTitle(int step)
{
    switch (step) {
    case kStepSpeaker:
        return 106;
    case kStepMic:
        return 105;
    case kStepVoice:
        return 107;
    case kStepVideo:
        return 104;
    default:
        return 103;
    }
}

namespace {

// The offers a passed page can make, each naming the test its button leads to.
const PassedPage kOfferSpeaker = {155, false, 157, kStepSpeaker};
const PassedPage kOfferMic = {124, false, 125, kStepMic};
const PassedPage kOfferVoice = {156, true, 140, kStepVoice};
const PassedPage kOfferVideo = {143, false, 147, kStepVideo};
const PassedPage kAllDone = {150, false, 0, 0};

// A page with two other tests: the first one highlighted while it is
// untested, "ready" once both passed, else the second one unless it passed,
// else the first one again.
PassedPage OfferNotPassed(PassedPage first, int firstResult, const PassedPage& second, int secondResult)
{
    if (firstResult == kUntested) {
        first.highlighted = true;
        return first;
    }
    if (firstResult == kPassed && secondResult == kPassed)
        return kAllDone;
    if (secondResult != kPassed)
        return second;
    return first;
}

}  // namespace

PassedPage SpeakerPassed1(int micResult)
{
    return micResult == kPassed ? kOfferVoice : kOfferMic;
}

PassedPage MicPassed1(int speakerResult)
{
    return speakerResult == kPassed ? kOfferVoice : kOfferSpeaker;
}

PassedPage VoicePassed1(int videoResult)
{
    // Every test passed: the button closes the wizard with OK.
    return videoResult == kPassed ? PassedPage{150, true, 121, kEndWizard} : PassedPage{143, true, 147, kStepVideo};
}

PassedPage VideoPassed1(int speakerResult, int micResult, int voiceResult)
{
    // Both sound tests passed lead on to the total-audio test, and only with
    // that one passed too is everything ready.
    if (speakerResult == kPassed && micResult == kPassed)
        return voiceResult == kPassed ? kAllDone : kOfferVoice;
    return OfferNotPassed(kOfferSpeaker, speakerResult, kOfferMic, micResult);
}

PassedPage SpeakerPassed2(int micResult, int videoResult)
{
    return OfferNotPassed(kOfferMic, micResult, kOfferVideo, videoResult);
}

PassedPage MicPassed2(int speakerResult, int videoResult)
{
    return OfferNotPassed(kOfferSpeaker, speakerResult, kOfferVideo, videoResult);
}

PassedPage VideoPassed2(int speakerResult, int micResult)
{
    return OfferNotPassed(kOfferSpeaker, speakerResult, kOfferMic, micResult);
}

bool SmallestBelowLargest(const std::vector<CaptureSize>& offered, CaptureSize& size)
{
    bool found = false;
    for (const CaptureSize& candidate : offered) {
        if (candidate.Area() >= kLargestDefaultSize.Area())
            continue;
        if (!found || candidate.Area() < size.Area()) {
            size = candidate;
            found = true;
        }
    }
    return found;
}

CaptureSize ChooseCaptureSize(const std::vector<CaptureSize>& offered, CaptureSize current)
{
    if (std::find(offered.begin(), offered.end(), current) != offered.end())
        return current;
    CaptureSize size = kLargestDefaultSize;
    SmallestBelowLargest(offered, size);
    return size;
}

std::vector<CaptureSize> SortedByArea(const std::vector<CaptureSize>& offered)
{
    std::vector<CaptureSize> sorted(offered);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CaptureSize& a, const CaptureSize& b) { return a.Area() < b.Area(); });
    return sorted;
}
