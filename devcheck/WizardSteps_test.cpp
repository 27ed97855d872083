// The wizards' rules as numbers: what a passed test's page offers next, the
// camera's capture size and the size list's order, and the conversions of
// the component's values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devcheck/WizardSettings.h"
#include "devcheck/WizardSteps.h"

namespace {

// One row calls a page function with two results and lists the whole page it must return. The
// shared two-argument shape lets one loop run functions that take one, two or three results.
struct OfferCase
{
    const char* name;
    PassedPage (*page)(int, int);
    // Uses 0 untested, 1 passed, 2 failed. A function that looks at one result ignores the second,
    // which its rows leave at 0.
    int first, second;  // the other results, in the function's order
    PassedPage expected;
};

// These adapters give the CheckDevice functions the two-argument shape of the table; the
// CheckDevice2 functions already have it and stand in the rows directly.
PassedPage Speaker1(int mic, int) { return SpeakerPassed1(mic); }
PassedPage Mic1(int speaker, int) { return MicPassed1(speaker); }
PassedPage Voice1(int video, int) { return VoicePassed1(video); }
// The third result is fixed by the adapter: with total audio passed, 1 and 1 give the "ready"
// page, while the untested variant below turns the same pair into the offer of total audio.
PassedPage Video1(int speaker, int mic) { return VideoPassed1(speaker, mic, kPassed); }
PassedPage Video1VoiceUntested(int speaker, int mic) { return VideoPassed1(speaker, mic, kUntested); }

// Example: "camera, microphone failed" passes 1 and 2. The speaker is not untested and not both
// passed, so the microphone's offer comes back, text 124. Only an untested first test is
// highlighted, which is why an untested microphone is plain on CheckDevice's camera page but
// highlighted on CheckDevice2's speaker page. A failed first test is offered again only when the
// second one passed.
const OfferCase kOffers[] = {
    // CheckDevice: speaker and microphone lead to the total-audio test once both passed.
    {"speaker, microphone untested", Speaker1, 0, 0, {124, false, 125, kStepMic}},
    {"speaker, microphone failed", Speaker1, 2, 0, {124, false, 125, kStepMic}},
    {"speaker, microphone passed", Speaker1, 1, 0, {156, true, 140, kStepVoice}},
    {"microphone, speaker untested", Mic1, 0, 0, {155, false, 157, kStepSpeaker}},
    {"microphone, speaker passed", Mic1, 1, 0, {156, true, 140, kStepVoice}},
    {"total audio, camera untested", Voice1, 0, 0, {143, true, 147, kStepVideo}},
    {"total audio, camera passed", Voice1, 1, 0, {150, true, 121, kEndWizard}},
    // CheckDevice's camera page: "ready" only when both sound tests and the total-audio test passed.
    {"camera, speaker untested", Video1, 0, 1, {155, true, 157, kStepSpeaker}},
    {"camera, all passed", Video1, 1, 1, {150, false, 0, 0}},
    {"camera, both passed, total audio never ran", Video1VoiceUntested, 1, 1, {156, true, 140, kStepVoice}},
    {"camera, microphone failed", Video1, 1, 2, {124, false, 125, kStepMic}},
    {"camera, microphone untested", Video1, 1, 0, {124, false, 125, kStepMic}},
    {"camera, speaker failed", Video1, 2, 1, {155, false, 157, kStepSpeaker}},
    {"camera, speaker failed, total audio never ran", Video1VoiceUntested, 2, 1, {155, false, 157, kStepSpeaker}},
    // CheckDevice2.
    {"2: speaker, microphone untested", SpeakerPassed2, 0, 1, {124, true, 125, kStepMic}},
    {"2: speaker, both passed", SpeakerPassed2, 1, 1, {150, false, 0, 0}},
    {"2: speaker, camera failed", SpeakerPassed2, 1, 2, {143, false, 147, kStepVideo}},
    {"2: speaker, microphone failed", SpeakerPassed2, 2, 1, {124, false, 125, kStepMic}},
    {"2: microphone, speaker untested", MicPassed2, 0, 1, {155, true, 157, kStepSpeaker}},
    {"2: microphone, camera failed", MicPassed2, 1, 2, {143, false, 147, kStepVideo}},
    {"2: microphone, both passed", MicPassed2, 1, 1, {150, false, 0, 0}},
    {"2: camera, microphone failed", VideoPassed2, 1, 2, {124, false, 125, kStepMic}},
    {"2: camera, both passed", VideoPassed2, 1, 1, {150, false, 0, 0}},
};

TEST(WizardSteps, PassedPagesOfferTheFirstTestThatDidNotPass)
{
    for (const OfferCase& c : kOffers) {
        // The checks below do not stop the loop, so the row's name is needed to tell which one
        // failed.
        SCOPED_TRACE(c.name);
        const PassedPage page = c.page(c.first, c.second);
        EXPECT_EQ(c.expected.text, page.text);
        EXPECT_EQ(c.expected.highlighted, page.highlighted);
        EXPECT_EQ(c.expected.nextText, page.nextText);
        EXPECT_EQ(c.expected.nextStep, page.nextStep);
        // A button that names a test leads to that test's step.
        if (page.nextText == 157) {
            // Checked apart from the expected row, so a row that pairs a text with the wrong step
            // fails too.
            EXPECT_EQ(kStepSpeaker, page.nextStep);
        }
        if (page.nextText == 125) {
            EXPECT_EQ(kStepMic, page.nextStep);
        }
        if (page.nextText == 147) {
            EXPECT_EQ(kStepVideo, page.nextStep);
        }
    }
}

TEST(WizardSteps, TitlesNameTheStep)
{
    EXPECT_EQ(103, StepTitle(kStepStart));
    EXPECT_EQ(106, StepTitle(kStepSpeaker));
    EXPECT_EQ(105, StepTitle(kStepMic));
    EXPECT_EQ(107, StepTitle(kStepVoice));
    EXPECT_EQ(104, StepTitle(kStepVideo));
    // 3 is no step constant. It reaches the default branch, which also serves kStepStart.
    EXPECT_EQ(103, StepTitle(3));
}

struct SizeCase
{
    const char* name;
    std::vector<CaptureSize> offered;
    // The rows with {1, 1} use a size that is not in their lists, so the choice must come from the
    // offered sizes.
    CaptureSize current;
    CaptureSize expected;
};

// Example: 800 x 600 is not offered, and of 307200, 76800 and 921600 the smallest area wins,
// giving 320 x 240. An area equal to the default's 921600 is skipped. 480 x 320 and 320 x 480 both
// have 153600, and the strict comparison keeps the first.
TEST(WizardSteps, CaptureSizeKeepsAnOfferedSizeElseTheSmallestBelowTheLargestDefault)
{
    const SizeCase cases[] = {
        {"offered", {{640, 480}, {320, 240}}, {640, 480}, {640, 480}},
        {"not offered", {{640, 480}, {320, 240}, {1280, 720}}, {800, 600}, {320, 240}},
        {"only larger", {{1920, 1080}}, {800, 600}, {1280, 720}},
        {"none", {}, {160, 120}, {1280, 720}},
        {"equal areas: the first", {{480, 320}, {320, 480}, {640, 480}}, {1, 1}, {480, 320}},
        {"the largest default itself is not below it", {{1280, 720}, {1920, 1080}}, {1, 1}, {1280, 720}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureSize size = ChooseCaptureSize(c.offered, c.current);
        EXPECT_EQ(c.expected.width, size.width);
        EXPECT_EQ(c.expected.height, size.height);
    }
}

TEST(WizardSteps, SizeListIsInAscendingAreaWithHeightInTheHighWord)
{
    // 320 x 240 and 240 x 320 both have area 76800, so their order in the result shows that the
    // sort is stable.
    const std::vector<CaptureSize> sorted =
        SortedByArea({{640, 480}, {320, 240}, {1280, 720}, {240, 320}, {160, 120}});
    const std::vector<CaptureSize> expected = {{160, 120}, {320, 240}, {240, 320}, {640, 480}, {1280, 720}};
    // Must be fatal: the loop indexes both lists by the expected length.
    ASSERT_EQ(expected.size(), sorted.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].width, sorted[i].width) << i;
        EXPECT_EQ(expected[i].height, sorted[i].height) << i;
    }
    EXPECT_EQ(240UL * 65536 + 320, SizeItemValue({320, 240}));
    // Swapping the halves in just one of the two conversions would return 1080 x 1920 here.
    const CaptureSize back = SizeFromItemValue(SizeItemValue({1920, 1080}));
    EXPECT_EQ(1920, back.width);
    EXPECT_EQ(1080, back.height);
}

TEST(WizardSettingsValues, VolumesOfTheCallerComeBackUnchangedAndOutOfRangeIsClamped)
{
    // The mixer's scale is 257 times the caller's (65535 / 255), so each of the 256 volumes has a
    // mixer value of its own to come back from.
    for (long volume = 0; volume <= 255; ++volume)
        ASSERT_EQ(volume, VolumeFromMixer(VolumeToMixer(volume))) << volume;
    EXPECT_EQ(0, VolumeToMixer(0));
    EXPECT_EQ(65535, VolumeToMixer(255));
    // Out of range: never beyond the mixer's scale, never negative.
    EXPECT_EQ(65535, VolumeToMixer(40000));
    EXPECT_EQ(65535, VolumeToMixer(256));
    EXPECT_EQ(0, VolumeToMixer(-5));
    EXPECT_EQ(255, VolumeFromMixer(65535));
    // 32767 / 257 is about 127.5, and the result expected is 127, not 128.
    EXPECT_EQ(127, VolumeFromMixer(32767));
}

TEST(WizardSettingsValues, CameraNameKeepsAtMost511Characters)
{
    WizardSettings settings;
    EXPECT_EQ(0, settings.camIdx);
    EXPECT_EQ(160, settings.camWidth);
    EXPECT_EQ(-1, settings.inputAudio);
    SetCameraName(settings, std::wstring(600, L'x').c_str());
    // The length is found by looking for the terminating zero, so this also shows that the
    // shortened name was terminated.
    EXPECT_EQ(511u, std::wstring(settings.camName).size());
    // The long name is still stored at this point, so the empty result proves that null clears it.
    SetCameraName(settings, nullptr);
    EXPECT_STREQ(L"", settings.camName);
    SetCameraName(settings, L"Test Camera");
    EXPECT_STREQ(L"Test Camera", settings.camName);
}

}  // namespace
