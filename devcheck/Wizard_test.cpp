// Both device wizards driven as a user would, under the display: every page
// of the speaker, microphone, total-audio and camera tests passed, failed
// and skipped, cancelling, the camera list with gaps in its device indexes,
// no camera, a camera without property pages. Each case checks the
// controls shown, their texts, and what the call returns; one screenshot a
// page goes to bin/tests/wizard_screens.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "classlib/window/GdiplusSession.h"
#include "devcheck/DevicePack.h"
#include "devcheck/SkinLayoutTable.h"
#include "devcheck/StepState.h"
#include "devcheck/WizardCall.h"
#include "devcheck/WizardTestSupport.h"
#include "devcheck/WizardModule.h"
#include "devcheck/WizardSettings.h"
#include "devcheck/WizardShell.h"
#include "devcheck/WizardSteps.h"
#include "media/camdevice/RuvoCamDevice.h"
#include "outside/vcam/VcamTestSupport.h"

namespace {

using wizardtest::WizardDriver;

// Gives the expected text by its id, so the cases need not spell out a language.
// SpeaksTheCallersLanguage uses literals instead, because there the language itself is tested.
std::wstring Str(int id)
{
    return std::wstring(LoadWizardString(id));
}

// What the shell was asked to start.
struct ShellStart
{
    std::wstring verb, file, parameters;
};
// Emptied by each fixture's SetUp and read after Run has returned, when the wizard is closed and
// the driver thread has ended.
std::vector<ShellStart> g_shellStarts;

// Takes the place of the real program start, so no case launches anything. Null parameters are
// kept as "(none)" and can be told from empty ones; a null verb or file reads the same as an empty
// one.
void RecordShellStart(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, int)
{
    g_shellStarts.push_back({verb != nullptr ? verb : L"", file != nullptr ? file : L"",
                             parameters != nullptr ? parameters : L"(none)"});
}

// The cameras of the list: rgb, zed and upper; the skip-listed and the
// unbindable camera leave gaps in the device indexes. The colour converter
// stand-in is what the capture library's preview needs under Wine.
const wchar_t kCameras[] = L"rgb,zed,skip,unbindable,upper,colour";
// The section carries the name of the instance it configures. Of the six instances registered,
// three must remain in the list, which the fixture's SetUp checks.
const wchar_t kCameraIni[] = L"[skip]\r\nFriendlyName=ASUS Virtual Camera\r\n";

struct Listed
{
    std::wstring name;
    // What the call takes and returns as its camera. The position in the vector is the display
    // position, and the two differ once a device before this one is left out.
    int deviceIndex;
};

std::vector<Listed> ListedCameras()
{
    std::vector<Listed> cameras;
    for (int display = 0; display < RuvoCamDevice_GetCount(); ++display) {
        int deviceIndex = -1;
        // The display position goes in and the device index comes back through the second
        // argument. A position without a name is left out.
        if (const wchar_t* name = RuvoCamDevice_GetDeciveName(display, deviceIndex))
            cameras.push_back({name, deviceIndex});
    }
    return cameras;
}

// The list is refreshed after the registration so that it follows the new cameras. A failed
// assertion leaves only this function, so the callers or their cases check the camera count
// themselves.
void UseCameras(const wchar_t* instances, const wchar_t* ini)
{
    ASSERT_EQ(0, RegisterTestCameras(instances, ini));
    RuvoCamDevice_Refresh();
}

// Holds what the whole program needs once: SetUp runs before the first case and TearDown after the
// last.
class WizardEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The sliders and progress bars are common controls, whose window classes must be
        // registered before such a control can be created.
        INITCOMMONCONTROLSEX init = {sizeof(init), ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&init);
        // Held by pointer so that the session lives exactly from SetUp to TearDown.
        m_gdiplus = new CGdiplusSession();
        g_wizardShellRun = &RecordShellStart;
    }
    void TearDown() override
    {
        // A fixture replaces the registered cameras but does not remove them, so the last
        // registration is undone here.
        UnregisterTestCameras();
        delete m_gdiplus;
    }

private:
    CGdiplusSession* m_gdiplus = nullptr;
};

// The initializer registers the environment before main runs the tests. GoogleTest takes ownership
// and deletes it, so nothing here does.
const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new WizardEnvironment);

// The arguments of a call with defaults that suit most cases; a case changes only those it is
// about.
struct CallInput
{
    LONG camIdx = 0;
    // No test camera has this name, so a returned camera name shows that the argument was replaced
    // and not merely left alone.
    const wchar_t* name = L"stale name";
    LONG width = 640, height = 480, frame = 5;
    LONG input = -1, output = -1;
    LONG mic = 128, speaker = 200;
    // With 0 the wizard has no check box; with 1 it shows the one that can turn the option off.
    SHORT autoOption = 0;
    LANGID language = 0;  // the caller's language; 0: none given
};

// The arguments as they stand after the call. The start values, such as E_FAIL and -9, are ones
// that no case expects.
struct CallResult
{
    HRESULT hr = E_FAIL;
    LONG camIdx = -9, width = 0, height = 0, frame = 0, input = -9, output = -9, mic = -9, speaker = -9;
    std::wstring name;
    // Needed because name is empty both for a null string and for an empty one, and
    // DisabledCameraReturnsMinusOneAndNoName must tell them apart.
    bool nameReturned = false;
    SHORT autoOption = -9;
};

class Wizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_shellStarts.clear();
        UseCameras(kCameras, kCameraIni);
        m_cameras = ListedCameras();
        // The cases index m_cameras without a check of their own, so a missing camera has to stop
        // the case here.
        ASSERT_EQ(3u, m_cameras.size());
    }

    // Copies the input into locals, passes their addresses as the call's in and out arguments, and
    // reads them back once the wizard is closed. The wizard runs modally on this thread and the
    // script on the driver's; the driver is joined before this returns, so a script may capture
    // the case's locals by reference. A failed ASSERT inside a script ends only the script, after
    // which DriveWizard cancels the wizard that was left open.
    CallResult Run(WizardKind kind, const CallInput& in, const std::function<void(WizardDriver&)>& script)
    {
        CallResult out;
        LONG camIdx = in.camIdx, width = in.width, height = in.height, frame = in.frame, input = in.input,
             output = in.output, mic = in.mic, speaker = in.speaker;
        SHORT autoOption = in.autoOption;
        // The call may replace this string, so whatever the variable holds afterwards is what gets
        // read and freed.
        BSTR name = SysAllocString(in.name);
        // Prefixes the screenshot files. Their numbering restarts with each Run, so a case that
        // runs the wizard twice must give its shots different page names.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        wizardtest::DriveWizard(test, script, [&]() {
            // CheckDevice gets null for the frame rate, so for that wizard the returned frame is
            // simply the input value.
            const WizardCallValues values = {&camIdx, &name, &width, &height,
                                             kind == WizardKind::CheckDevice2 ? &frame : nullptr,
                                             &input, &output, &mic, &speaker, &autoOption};
            out.hr = RunWizardCall(kind, values, in.language);
        });
        out.camIdx = camIdx;
        out.width = width;
        out.height = height;
        out.frame = frame;
        out.input = input;
        out.output = output;
        out.mic = mic;
        out.speaker = speaker;
        out.autoOption = autoOption;
        // Taken before the string is freed. The free itself accepts null.
        out.nameReturned = name != nullptr;
        out.name = name != nullptr ? name : L"";
        SysFreeString(name);
        return out;
    }

    // Controls of a page that are shown, out of those asked about.
    static std::vector<int> Shown(WizardDriver& w, std::initializer_list<int> ids)
    {
        // Keeps the order in which the ids were asked about, so the expected list must use the
        // same order.
        std::vector<int> shown;
        for (int id : ids)
            if (w.Visible(id))
                shown.push_back(id);
        return shown;
    }

    std::vector<Listed> m_cameras;
};

class WizardNoCamera : public Wizard
{
protected:
    // Does not call the base SetUp, which would register cameras that later scans keep in the
    // list, and which requires three of them.
    void SetUp() override
    {
        g_shellStarts.clear();
        UseCameras(L"colour", L"");  // the converter alone: no video input device
    }
};

// The first case of the program: the device list keeps the cameras it once
// found when a later scan finds none, so "no camera" is the state of a
// process that never saw one.
TEST_F(WizardNoCamera, ListsOnlyDisabled)
{
    ASSERT_EQ(0, RuvoCamDevice_GetCount()) << "runs before any case that lists cameras";
    CallInput in;
    // An index that no camera can match; it has to come back as -1.
    in.camIdx = 2;
    const CallResult out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
        // The entry for a disabled camera is the only one, and the camera page still opens with
        // its frame but without a preview.
        EXPECT_EQ(std::vector<std::wstring>({Str(167)}), w.ListTexts(4325));
        w.Click(4247);
        EXPECT_FALSE(g_devicePack->IsPreviewRunning());
        EXPECT_TRUE(w.Visible(4320));
        w.Shot("no_camera");
        w.Click(4243);
    });
    EXPECT_EQ(-1, out.camIdx);
    EXPECT_EQ(L"", out.name);
}

// --- CheckDevice ---------------------------------------------------------------------

TEST_F(Wizard, CancelAtTheStartReturnsEveryValueAndANewName)
{
    CallInput in;
    in.camIdx = m_cameras[1].deviceIndex;
    // The two ends of the range, which must survive the way to the mixer's scale and back without
    // a change.
    in.mic = 255;
    in.speaker = 0;
    const CallResult out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
        // The start panel: three device kinds, their test buttons, the prompt; no check box.
        EXPECT_TRUE(w.Visible(4263));
        EXPECT_EQ(Str(114), w.Text(4263));
        for (int id : {4242, 4243, 4245, 4246, 4247, 4257, 4258, 4259, 4260, 4261, 4262})
            EXPECT_TRUE(w.Visible(id)) << id;
        EXPECT_FALSE(w.Exists(4244)) << "no check box unless the caller runs the wizard automatically";
        EXPECT_EQ(Str(121), w.Text(4243));
        EXPECT_EQ(Str(122), w.Text(4245));
        EXPECT_FALSE(w.Visible(4266)) << "the pages stay hidden";
        EXPECT_EQ(kStepStart, g_stepState->step);
        w.Shot("start");
        // Sends IDOK as the Enter key would. The wizard has to stay open, and only the Escape
        // below ends it, giving S_FALSE.
        w.Enter();  // Enter does nothing
        EXPECT_TRUE(w.IsOpen());
        w.Escape();
    });
    EXPECT_EQ(S_FALSE, out.hr);
    EXPECT_EQ(m_cameras[1].deviceIndex, out.camIdx);
    EXPECT_EQ(m_cameras[1].name, out.name) << "the name comes back whatever was passed in";
    EXPECT_EQ(255, out.mic);
    EXPECT_EQ(0, out.speaker);
    EXPECT_EQ(640, out.width) << "the camera offers 640 x 480";
    EXPECT_EQ(0, out.autoOption);
}

// Follows the next buttons through the whole wizard. With the speaker passed and the microphone
// untested the offer is 124 and 125; with both passed it is total audio, 156 and 140; then the
// camera, 143 and 147; and with everything passed the page says 150 and offers no further test.
TEST_F(Wizard, EveryTestPassedLeadsThroughTotalAudioToOk)
{
    const CallResult out = Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        // Speaker: the icon plays the test sound and asks.
        w.Click(4245);
        EXPECT_EQ(kStepSpeaker, g_stepState->step);
        EXPECT_FALSE(w.Enabled(4245)) << "the running test's button is disabled";
        EXPECT_FALSE(w.Visible(4263));
        EXPECT_EQ(std::vector<int>({4266, 4273, 4274, 4278}), Shown(w, {4264, 4266, 4267, 4268, 4273, 4274, 4278}));
        EXPECT_EQ(Str(115), w.Text(4278));
        EXPECT_TRUE(g_devicePack->IsOutputStarted());
        w.Shot("speaker");
        // The question and its Yes and No buttons, 4267 and 4268, appear only after this click;
        // Click requires a button to be visible, so the order of the steps matters.
        w.Click(4266);
        EXPECT_EQ(Str(117), w.Text(4278));
        EXPECT_TRUE(w.Visible(4267) && w.Visible(4268));
        w.Shot("speaker_question");
        w.Click(4267);
        EXPECT_EQ(1, g_stepState->speakerResult);
        EXPECT_EQ(Str(123), w.Text(4275));
        EXPECT_EQ(Str(124), w.Text(4277));
        EXPECT_EQ(Str(125), w.Text(4270));
        EXPECT_TRUE(w.Visible(4264) && w.Visible(4270));
        w.Shot("speaker_passed");
        // Microphone: "Start testing microphone" leads there.
        w.Click(4270);
        EXPECT_EQ(kStepMic, g_stepState->step);
        EXPECT_EQ(Str(133), w.Text(4291));
        EXPECT_TRUE(w.Visible(4286) && w.Visible(4290));
        EXPECT_TRUE(g_devicePack->IsInputStarted());
        // CheckDevice2 differs here: its microphone step starts the output too, as
        // Check2PlaysTheSoundAtOnceAndHearsTheMicrophone shows.
        EXPECT_FALSE(g_devicePack->IsOutputStarted()) << "the microphone step only meters";
        w.Shot("microphone");
        w.Click(4282);
        EXPECT_EQ(1, g_stepState->micResult);
        EXPECT_EQ(Str(156), w.Text(4293));
        EXPECT_EQ(Str(140), w.Text(4285));
        w.Shot("microphone_passed");
        // Total audio: the microphone heard on the speaker.
        w.Click(4285);
        EXPECT_EQ(kStepVoice, g_stepState->step);
        // In this mode both devices run together, unlike in the speaker and microphone steps
        // before it.
        EXPECT_EQ(kModeLoopback, g_devicePack->TestMode());
        EXPECT_TRUE(g_devicePack->IsInputStarted() && g_devicePack->IsOutputStarted());
        EXPECT_EQ(Str(144), w.Text(4304));
        for (int id : {4272, 4274, 4286, 4288, 4290, 4297, 4298, 4301, 4302})
            EXPECT_TRUE(w.Visible(id)) << id;
        w.Shot("total_audio");
        w.Click(4298);
        w.Click(4297);
        EXPECT_EQ(1, g_stepState->voiceResult);
        // Passing the test has to stop both devices.
        EXPECT_FALSE(g_devicePack->IsInputStarted() || g_devicePack->IsOutputStarted());
        EXPECT_EQ(Str(143), w.Text(4304));
        EXPECT_EQ(Str(147), w.Text(4296));
        w.Shot("total_audio_passed");
        // Camera: the preview shows the test camera.
        w.Click(4296);
        EXPECT_EQ(kStepVideo, g_stepState->step);
        EXPECT_TRUE(g_devicePack->IsPreviewRunning());
        EXPECT_EQ(Str(166), w.Text(4323));
        // Pictures arrive some time after the preview starts, so the frame is polled for up to 10
        // seconds. Two points 5 pixels in from opposite corners must differ in colour, which a
        // blank frame cannot satisfy. The width check keeps a tiny frame from counting.
        EXPECT_TRUE(w.WaitUntil(
            [&]() {
                skintest::CCapture frame(w.Item(4320));
                return frame.Width() > 20 && frame.At(5, 5) != frame.At(frame.Width() - 5, frame.Height() - 5);
            },
            10000))
            << "the preview frame shows the camera's picture";
        w.Shot("video");
        w.Click(4315);
        EXPECT_FALSE(g_devicePack->IsPreviewRunning());
        EXPECT_EQ(Str(150), w.Text(4322)) << "every test passed";
        // The "ready" page has nextText 0, which keeps the next button hidden.
        EXPECT_FALSE(w.Visible(4319));
        w.Shot("video_passed");
        w.Click(4243);
    });
    EXPECT_EQ(S_OK, out.hr);
    EXPECT_EQ(m_cameras[0].deviceIndex, out.camIdx);
    EXPECT_EQ(m_cameras[0].name, out.name);
    // Exactly one start in the whole run, the sound control panel. Its path is expected in full,
    // from the system directory.
    ASSERT_EQ(1u, g_shellStarts.size());
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(std::wstring(system) + L"\\control.exe", g_shellStarts[0].file);
    EXPECT_EQ(L"mmsys.cpl sounds", g_shellStarts[0].parameters);
}

// The first No leaves the result at 0 (untested) and offers help; only the second one sets it to 2
// (failed).
TEST_F(Wizard, SpeakerFailsOnTheSecondNoAndBackKeepsTheResult)
{
    const CallResult out = Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        w.Click(4245);
        w.Click(4266);
        w.Click(4268);
        // A second chance: troubleshooting text and the volume slider.
        EXPECT_EQ(Str(126), w.Text(4275));
        EXPECT_EQ(Str(127), w.Text(4276));
        EXPECT_EQ(Str(128), w.Text(4277));
        EXPECT_TRUE(w.Visible(4272) && w.Visible(4271));
        EXPECT_EQ(0, g_stepState->speakerResult);
        w.Shot("speaker_again");
        w.Click(4268);
        EXPECT_EQ(2, g_stepState->speakerResult);
        EXPECT_EQ(Str(129), w.Text(4275));
        EXPECT_EQ(Str(131), w.Text(4277));
        // Both the Yes and No buttons and the play button are gone once the test has failed,
        // leaving the back button, 4269.
        EXPECT_EQ(std::vector<int>({4265, 4269, 4275, 4277}), Shown(w, {4264, 4265, 4266, 4269, 4270, 4275, 4277}));
        w.Shot("speaker_failed");
        w.Click(4269);
        EXPECT_EQ(kStepStart, g_stepState->step);
        EXPECT_TRUE(w.Visible(4263));
        EXPECT_FALSE(w.Visible(4275));
        EXPECT_EQ(2, g_stepState->speakerResult) << "going back clears no result";
        EXPECT_TRUE(w.Enabled(4245));
        // Closes the wizard by its cancel button, with the same S_FALSE as Escape.
        w.Click(4242);
    });
    EXPECT_EQ(S_FALSE, out.hr);
}

// Each No moves the title on, from 134 to 135 to 129, and the result stays 0 until the third.
TEST_F(Wizard, MicrophoneFailsOnlyOnTheThirdNoAndKeepsRunningAfterBack)
{
    Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        w.Click(4246);
        w.Click(4283);
        EXPECT_EQ(Str(134), w.Text(4291));
        EXPECT_EQ(Str(136), w.Text(4292));
        EXPECT_EQ(Str(137), w.Text(4293));
        EXPECT_TRUE(w.Visible(4288));
        w.Shot("microphone_again");
        w.Click(4283);
        EXPECT_EQ(Str(135), w.Text(4291));
        EXPECT_EQ(Str(139), w.Text(4293));
        EXPECT_EQ(0, g_stepState->micResult);
        w.Click(4283);
        EXPECT_EQ(2, g_stepState->micResult);
        EXPECT_EQ(Str(129), w.Text(4291));
        EXPECT_EQ(Str(131), w.Text(4293));
        EXPECT_TRUE(w.Visible(4280) && w.Visible(4284));
        w.Shot("microphone_failed");
        w.Click(4284);
        EXPECT_TRUE(g_devicePack->IsInputStarted()) << "going back switches no device";
        w.Click(4242);
    });
}

// Speaker 1 and microphone 0 are not both passed, so the choice falls to the second test of the
// pair, the microphone, with texts 124 and 125.
TEST_F(Wizard, NextButtonGoesToTheTestItNames)
{
    // Speaker passed, microphone untested: the camera page offers the microphone.
    Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        w.Click(4245);
        w.Click(4266);
        w.Click(4267);
        w.Click(4247);
        w.Click(4315);
        EXPECT_EQ(Str(124), w.Text(4322));
        EXPECT_EQ(Str(125), w.Text(4319));
        w.Click(4319);
        EXPECT_EQ(kStepMic, g_stepState->step);
        EXPECT_EQ(Str(133), w.Text(4291));
        w.Click(4242);
    });
}

// Both sound tests passed but the total-audio test skipped: the camera page
// leads there instead of saying all is ready.
TEST_F(Wizard, CameraIsNotReadyWhileTotalAudioNeverRan)
{
    Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        w.Click(4245);
        w.Click(4266);
        w.Click(4267);
        w.Click(4246);
        w.Click(4282);
        // The case only means something while total audio is untested: both sound tests at 1 with
        // this at 0 must give the offer 156 and 140.
        ASSERT_EQ(0, g_stepState->voiceResult);
        w.Click(4247);
        w.Click(4315);
        EXPECT_NE(Str(150), w.Text(4322));
        EXPECT_EQ(Str(156), w.Text(4322));
        EXPECT_EQ(Str(140), w.Text(4319));
        w.Click(4319);
        EXPECT_EQ(kStepVoice, g_stepState->step);
        w.Click(4242);
    });
}

TEST_F(Wizard, FailedMicrophoneNeverShowsReady)
{
    Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        w.Click(4245);
        w.Click(4266);
        w.Click(4267);
        w.Click(4246);
        for (int i = 0; i < 3; ++i)
            w.Click(4283);
        // Confirms that three times No really failed the microphone; the camera page must then
        // offer it again and not report everything ready.
        ASSERT_EQ(2, g_stepState->micResult);
        w.Click(4247);
        w.Click(4315);
        EXPECT_NE(Str(150), w.Text(4322));
        EXPECT_EQ(Str(125), w.Text(4319)) << "the failed microphone is offered again";
        EXPECT_TRUE(w.Visible(4319));
        w.Click(4242);
    });
}

TEST_F(Wizard, CameraFailedShowsTroubleshootingAndStartsTheCaptureProgram)
{
    Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        w.Click(4247);
        w.Click(4316);
        EXPECT_EQ(2, g_stepState->videoResult);
        EXPECT_EQ(Str(129), w.Text(4321));
        // The explanation is two texts joined by three line breaks.
        EXPECT_EQ(Str(151) + L"\n\n\n" + Str(153), w.Text(4322));
        EXPECT_TRUE(w.Visible(4317) && w.Visible(4318) && w.Visible(4314));
        w.Shot("video_failed");
        w.Click(4317);
        w.Click(4318);
        // The back button returns to the start page from a failed camera as it does from the sound
        // tests.
        EXPECT_EQ(kStepStart, g_stepState->step);
        w.Click(4242);
    });
    ASSERT_EQ(1u, g_shellStarts.size());
    EXPECT_EQ(testsupport::TestFolder() + L"\\files\\amcap.exe", g_shellStarts[0].file);
    // Empty and not "(none)", so the wizard passed an empty string and not null.
    EXPECT_EQ(L"", g_shellStarts[0].parameters);
    EXPECT_EQ(L"", g_shellStarts[0].verb);
}

// The list's values must be device indexes, not positions. Choosing by value and reading the index
// back from the call shows that the two are never mixed up along the way.
TEST_F(Wizard, CameraListWalksDisplayPositionsAcrossIndexGaps)
{
    const Listed last = m_cameras.back();
    // Without a gap the last camera's index would equal its position, 2, and a mix-up of the two
    // would go unnoticed.
    ASSERT_NE(int(m_cameras.size()) - 1, last.deviceIndex) << "the test needs a gap before the last camera";
    CallInput in;
    in.camIdx = 0;
    const CallResult out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
        w.Click(4247);
        std::vector<std::wstring> texts;
        std::vector<int> values;
        for (const Listed& camera : m_cameras) {
            texts.push_back(camera.name);
            values.push_back(camera.deviceIndex);
        }
        texts.push_back(Str(167));
        // The entry for a disabled camera comes last, after the cameras, with the value -1.
        values.push_back(-1);
        EXPECT_EQ(texts, w.ListTexts(4325));
        EXPECT_EQ(values, w.ListValues(4325));
        w.Choose(4325, last.deviceIndex);
        EXPECT_TRUE(g_devicePack->IsPreviewRunning()) << "the preview restarts with the new camera";
        w.Click(4243);
    });
    EXPECT_EQ(S_OK, out.hr);
    EXPECT_EQ(last.deviceIndex, out.camIdx);
    EXPECT_EQ(last.name, out.name);
}

TEST_F(Wizard, DisabledCameraReturnsMinusOneAndNoName)
{
    const CallResult out = Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) {
        w.Click(4247);
        w.Choose(4325, -1);
        EXPECT_FALSE(g_devicePack->IsPreviewRunning());
        w.Click(4243);
    });
    EXPECT_EQ(-1, out.camIdx);
    // The name comes back as an empty string and not as null.
    EXPECT_TRUE(out.nameReturned);
    EXPECT_EQ(L"", out.name);
}

TEST_F(Wizard, CameraWithoutPropertyPagesDoesNotBlockTheNextCamera)
{
    // Replaces the cameras the fixture registered, so m_cameras no longer describes the list and
    // the case reads its own.
    UseCameras(L"rgb,zed,colour", L"[zed]\r\nPages=0\r\n");
    const std::vector<Listed> cameras = ListedCameras();
    ASSERT_EQ(2u, cameras.size());
    // Told apart by name, so the case does not depend on the order in which the two are listed.
    const Listed& plain = cameras[0].name == L"Test Zed Camera" ? cameras[0] : cameras[1];
    const Listed& paged = cameras[0].name == L"Test Zed Camera" ? cameras[1] : cameras[0];
    CallInput in;
    // The call starts with the camera that has no property pages, so its selection fails as soon
    // as the camera page opens.
    in.camIdx = plain.deviceIndex;
    const CallResult out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
        w.Click(4247);
        EXPECT_FALSE(g_devicePack->IsPreviewRunning()) << "a camera without dialogs fails at selection";
        w.Choose(4325, paged.deviceIndex);
        EXPECT_TRUE(g_devicePack->IsPreviewRunning()) << "the failed selection was undone";
        w.Click(4315);
        w.Click(4243);
    });
    EXPECT_EQ(S_OK, out.hr);
    EXPECT_EQ(paged.deviceIndex, out.camIdx);
}

// The box works in reverse: checked returns 0, turning the automatic start off, and unchecked
// returns the 1 that was passed in.
TEST_F(Wizard, AutoStartBoxStaysVisibleAndTurnsTheOptionOff)
{
    CallInput in;
    in.autoOption = 1;
    CallResult out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
        ASSERT_TRUE(w.Visible(4244));
        EXPECT_EQ(Str(160), w.Text(4244));
        EXPECT_EQ(BST_UNCHECKED, SendMessageW(w.Item(4244), BM_GETCHECK, 0, 0));
        // Check sets the mark first and then sends the click's command, because a command sent on
        // its own does not change the mark.
        w.Check(4244, true);
        w.Click(4246);
        EXPECT_TRUE(w.Visible(4244));
        w.Click(4247);
        EXPECT_TRUE(w.Visible(4244));
        w.Shot("auto_option");
        w.Click(4242);
    });
    // This run was cancelled, so the choice in the box counts even without OK.
    EXPECT_EQ(0, out.autoOption);
    out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
        w.Check(4244, true);
        w.Check(4244, false);
        w.Click(4243);
    });
    EXPECT_EQ(1, out.autoOption);
}

TEST_F(Wizard, VolumesOutOfRangeAreClampedAndTheLocaleIsRestored)
{
    // Sets a known locale, so that the comparison at the end has a fixed value. The setting
    // belongs to the whole process.
    setlocale(LC_ALL, "C");
    CallInput in;
    in.mic = 40000;
    in.speaker = -7;
    const CallResult out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) { w.Escape(); });
    // 40000 is held at the top of the scale and comes back as 255, and -7 as 0, even though the
    // wizard was cancelled.
    EXPECT_EQ(255, out.mic);
    EXPECT_EQ(0, out.speaker);
    EXPECT_STREQ("C", setlocale(LC_ALL, nullptr));
}

// The wizard speaks the caller's language whatever the thread's, its texts
// drawn with glyphs, and the thread's language comes back after the call.
TEST_F(Wizard, SpeaksTheCallersLanguage)
{
    const struct
    {
        const char* name;
        // The two languages differ in each row, so a wizard that followed its thread would show
        // the wrong texts.
        LANGID caller, thread;
        const wchar_t* close;   // text 121
        const wchar_t* prompt;  // text 114
    } cases[] = {
        {"korean", 1042, 1033, L"종료", L"점검할 장치를 선택하십시요."},
        {"english", 1033, 1042, L"Close", L"Please select your device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LCID saved = GetThreadLocale();
        // Sets both the locale and the UI language, so that neither of them happens to match the
        // caller's language.
        SetThreadLocale(MAKELCID(c.thread, SORT_DEFAULT));
        SetThreadUILanguage(c.thread);
        CallInput in;
        in.language = c.caller;
        const CallResult out = Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
            EXPECT_EQ(c.close, w.Text(4243));
            EXPECT_EQ(c.prompt, w.Text(4263));
            // The glyph check reports a fault as text, so an empty string is the good result. It
            // covers a button, two device labels or explanations, and the prompt in the normal
            // font; the line below does the same for the bold one.
            for (int id : {4243, 4257, 4260, 4263})
                EXPECT_EQ("", skintest::GlyphFault(g_skinLayout.Font(kSkinNormalFont).font, w.Text(id))) << id;
            EXPECT_EQ("", skintest::GlyphFault(g_skinLayout.Font(kSkinBoldFont).font, w.Text(4257)));
            w.Shot(std::string("language_") + c.name);
            w.Escape();
        });
        EXPECT_EQ(S_FALSE, out.hr);
        EXPECT_EQ(MAKELCID(c.thread, SORT_DEFAULT), GetThreadLocale()) << "the thread's language is put back";
        // Restores the thread for the cases that follow, taking the UI language from the saved
        // locale.
        SetThreadLocale(saved);
        SetThreadUILanguage(LANGIDFROMLCID(saved));
    }
}

// Every label beside a list shows its whole text, in both languages (the
// face that stands in for the skin's is wider than it): the label takes the
// room from its list, which keeps its right edge. The three tests'
// explanations show all their lines.
TEST_F(Wizard, LabelsAndExplanationsShowTheirWholeText)
{
    for (LANGID language : {LANGID(1042), LANGID(1033)}) {
        SCOPED_TRACE(language);
        CallInput in;
        in.language = language;
        Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
            for (int id : {4260, 4261, 4262}) {
                HWND box = w.Item(id);
                RECT rect = {};
                GetClientRect(box, &rect);
                const std::wstring text = w.Text(id);
                HDC dc = GetDC(box);
                // A fresh device context has the default font, so the control's own must be
                // selected or the measurement is wrong. The old one goes back before the context
                // is released.
                HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
                RECT needed = {0, 0, rect.right - 8, 0};  // the box's margins: 4 each side
                // DT_CALCRECT draws nothing: it wraps the text at the given width and sets the
                // bottom to the height needed.
                DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
                          DT_WORDBREAK | DT_EXTERNALLEADING | DT_EDITCONTROL | DT_CALCRECT);
                SelectObject(dc, old);
                ReleaseDC(box, dc);
                // Adds the margins above and below: a box 100 high has room for text up to 92
                // high.
                EXPECT_LE(needed.bottom + 8, rect.bottom) << "explanation " << id << " is cut";
            }
            const struct {
                int step, label, list;
            } rows[] = {{4245, 4273, 4274}, {4246, 4289, 4290}, {4247, 4324, 4325}};
            // Each row opens one test's page and compares the label with the list beside it, which
            // are visible only on that page.
            for (const auto& row : rows) {
                w.Click(row.step);
                ASSERT_TRUE(w.Visible(row.label) && w.Visible(row.list)) << row.label;
                HWND label = w.Item(row.label);
                // Window rectangles are in screen coordinates, so the label's edge and the list's
                // can be compared directly.
                RECT labelRect = {}, listRect = {};
                GetWindowRect(label, &labelRect);
                GetWindowRect(w.Item(row.list), &listRect);
                HDC dc = GetDC(label);
                HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
                const std::wstring text = w.Text(row.label);
                SIZE size = {};
                GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
                SelectObject(dc, old);
                ReleaseDC(label, dc);
                EXPECT_LE(size.cx, labelRect.right - labelRect.left) << "label " << row.label << " is cut";
                EXPECT_LE(labelRect.right, listRect.left) << "label " << row.label << " runs under its list";
                // The room a label gains is taken from its list, which must still keep a usable
                // width of 100 pixels.
                EXPECT_GE(listRect.right - listRect.left, 100) << "list " << row.list;
            }
            w.Shot(std::string("labels_") + std::to_string(language));
            w.Escape();
        });
    }
}

// The microphone starts at the volume the program saved (the call's 0..255,
// held as 0..65535): Wine's capture mixer keeps no level and reported 0.
TEST_F(Wizard, MicrophoneSliderStartsAtTheSavedVolume)
{
    CallInput in;
    in.mic = 128;
    Run(WizardKind::CheckDevice, in, [&](WizardDriver& w) {
        w.Click(4246);
        // 128 * 257 is 32896, and the tolerance is 655, one percent of the scale, so a slider that
        // starts at 0 fails.
        EXPECT_NEAR(128 * 65535 / 255, w.SliderPosition(4288), 65535 / 100);
        w.Escape();
    });
}

// --- CheckDevice2 --------------------------------------------------------------------

TEST_F(Wizard, Check2PlaysTheSoundAtOnceAndHearsTheMicrophone)
{
    const CallResult out = Run(WizardKind::CheckDevice2, CallInput(), [&](WizardDriver& w) {
        w.Click(4245);
        // One click is enough here, while CheckDevice waits for its play button before the
        // question.
        EXPECT_TRUE(g_devicePack->IsOutputStarted()) << "the test sound plays without a click";
        EXPECT_EQ(std::vector<int>({4328, 4329, 4330, 4334, 4336, 4339}),
                  Shown(w, {4326, 4328, 4329, 4330, 4334, 4336, 4339}));
        w.Shot("speaker2");
        w.Click(4328);
        w.Click(4329);
        EXPECT_EQ(1, g_stepState->speakerResult);
        // With the microphone untested it is offered first, before the camera, whose test has not
        // run either.
        EXPECT_EQ(Str(124), w.Text(4338));
        EXPECT_EQ(Str(125), w.Text(4332));
        w.Shot("speaker2_passed");
        w.Click(4332);
        EXPECT_EQ(kStepMic, g_stepState->step);
        EXPECT_EQ(kModeLoopback, g_devicePack->TestMode());
        EXPECT_TRUE(g_devicePack->IsInputStarted() && g_devicePack->IsOutputStarted());
        EXPECT_EQ(Str(133), w.Text(4353));
        w.Shot("microphone2");
        w.Click(4344);
        EXPECT_EQ(2, g_stepState->micResult) << "one No fails";
        EXPECT_EQ(Str(131), w.Text(4353));
        EXPECT_TRUE(w.Visible(4345));
        w.Shot("microphone2_failed");
        w.Click(4345);
        w.Click(4243);
    });
    // A failed test does not change the result of the call: closing with 4243 returns S_OK.
    EXPECT_EQ(S_OK, out.hr);
}

// Follows the size and frame rate from the call into the controls, through the user's changes, and
// back out of the call.
TEST_F(Wizard, Check2CameraSizeFrameRateAndDisabled)
{
    CallInput in;
    in.camIdx = m_cameras[0].deviceIndex;
    in.name = L"";
    const CallResult out = Run(WizardKind::CheckDevice2, in, [&](WizardDriver& w) {
        EXPECT_EQ(5, w.SliderPosition(4371));
        EXPECT_EQ(L"5 FPS", w.Text(4372));
        w.Click(4247);
        // Passed as soon as the preview runs.
        EXPECT_TRUE(w.WaitUntil([]() { return g_stepState->videoResult == 1; }, 5000));
        EXPECT_EQ(Str(163), w.Text(4364));
        // The sizes in ascending area, the one passed in selected.
        const std::vector<int> sizes = w.ListValues(4369);
        ASSERT_GE(sizes.size(), 2u);
        for (size_t i = 1; i < sizes.size(); ++i) {
            // A list value packs a size into one number, so it is unpacked here before the areas
            // are compared.
            const CaptureSize a = SizeFromItemValue(unsigned(sizes[i - 1])), b = SizeFromItemValue(unsigned(sizes[i]));
            EXPECT_LE(a.Area(), b.Area());
        }
        // Height in the high word: 480 * 65536 + 640 is 31457920, the 640 x 480 that the call
        // passed in.
        EXPECT_EQ(480 * 65536 + 640, w.SelectedValue(4369));
        w.Choose(4369, 240 * 65536 + 320);
        EXPECT_TRUE(g_devicePack->IsPreviewRunning());
        // Moves the slider and reports its release; the text beside it must follow.
        w.Release(4371, 30);
        EXPECT_EQ(L"30 FPS", w.Text(4372));
        w.Shot("video2");
        w.Click(4357);
        EXPECT_EQ(Str(155), w.Text(4364)) << "the speaker is still untested";
        EXPECT_EQ(Str(157), w.Text(4361));
        w.Click(4361);
        EXPECT_EQ(kStepSpeaker, g_stepState->step);
        w.Click(4247);
        // Disabling the camera also disables its size list and frame rate slider.
        w.Choose(4367, -1);
        EXPECT_FALSE(w.Enabled(4369));
        EXPECT_FALSE(w.Enabled(4371));
        w.Click(4243);
    });
    EXPECT_EQ(S_OK, out.hr);
    // The size and frame rate chosen earlier come back although the camera ended up disabled; only
    // its index and name are cleared.
    EXPECT_EQ(320, out.width);
    EXPECT_EQ(240, out.height);
    EXPECT_EQ(30, out.frame);
    EXPECT_EQ(-1, out.camIdx);
    EXPECT_EQ(L"", out.name);
}

TEST_F(Wizard, Check2AllPassedShowsReadyWithoutNextButton)
{
    Run(WizardKind::CheckDevice2, CallInput(), [&](WizardDriver& w) {
        w.Click(4245);
        // The sound is already playing, so Yes can be answered at once.
        w.Click(4329);
        w.Click(4246);
        w.Click(4343);
        // With the speaker passed and the camera untested, the microphone page offers the second
        // of its two tests, the camera.
        EXPECT_EQ(Str(143), w.Text(4353)) << "the camera is offered";
        EXPECT_EQ(Str(147), w.Text(4346));
        w.Click(4247);
        w.Click(4357);
        EXPECT_EQ(Str(150), w.Text(4364));
        // All three tests are passed, and CheckDevice2 has no total-audio test to hold back the
        // "ready" page.
        EXPECT_FALSE(w.Visible(4361));
        w.Shot("video2_passed");
        w.Click(4242);
    });
}

TEST_F(Wizard, Check2KeepsTheFrameRateForALaterCheckDevice)
{
    CallInput in;
    in.frame = 12;
    Run(WizardKind::CheckDevice2, in, [&](WizardDriver& w) { w.Escape(); });
    // The frame rate stays in the shared settings even though the wizard was cancelled.
    EXPECT_EQ(12, g_wizardSettings.camFrame);
    Run(WizardKind::CheckDevice, CallInput(), [&](WizardDriver& w) { w.Escape(); });
    // Run passes CheckDevice no frame rate, so the default input's 5 never reaches the wizard and
    // the 12 has to stay.
    EXPECT_EQ(12, g_wizardSettings.camFrame);
}

}  // namespace
