// The device check call against a scripted wizard registered in the prefix,
// and against the real wizard with the test camera and the test PulseAudio
// devices.
#include <windows.h>
#include <objidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/DeviceCheck.h"
#include "foundation/LoadResString.h"
#include "brivant/BrivantApp.h"
#include "conference/WindowTestSupport.h"
#include "devcheck/WizardTestSupport.h"
#include "brivant/devcheckdouble/DeviceCheckDouble.h"
#include "media/camdevice/RuvoCamDevice.h"
#include "resources/resource.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/FreeWatcher.h"

namespace {

// Runs RunDeviceCheck against a double whose answer each test scripts, then looks at what reached
// the configuration. SetUp saves the three configurations it overwrites and TearDown puts them
// back, since theApp outlives the single test.
class DeviceCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // OLE Automation may keep freed strings in a cache of its own, where the malloc spy used
        // further down would not see them freed.
        testsupport::TurnStringCacheOff();
        std::wstring path = testsupport::TestFolder() + L"\\DeviceCheckDouble.dll";
        m_double = LoadLibraryW(path.c_str());
        ASSERT_NE(nullptr, m_double);
        Register(true);
        m_camera = *theApp.m_config.GetCameraConfig();
        m_audio = *theApp.m_config.GetAudioConfig();
        m_option = *theApp.m_config.GetOptionConfig();

        // The stored values differ from those in Script (audio devices 2 and 3 and volumes 100 and
        // 200 here, against 5, 6, 51 and 204 there), so a test can tell a stored answer from an
        // untouched setting.
        CCameraConfig* camera = theApp.m_config.GetCameraConfig();
        lstrcpyW(camera->name, L"Old Camera");
        camera->device = 1;
        camera->width = 640;
        camera->height = 480;
        *theApp.m_config.GetAudioConfig() = CAudioConfig{2, 3, 100, 200};
        theApp.m_config.GetOptionConfig()->general_device_check = 1;
        // The setting says Korean; the program speaks English, as UI type 1
        // does whatever the setting says.
        theApp.m_config.GetOptionConfig()->general_lang_langid = 1042;
        m_locale = GetThreadLocale();
        SetThreadLocale(MAKELCID(1033, SORT_DEFAULT));
    }
    void TearDown() override
    {
        SetThreadLocale(m_locale);
        *theApp.m_config.GetCameraConfig() = m_camera;
        *theApp.m_config.GetAudioConfig() = m_audio;
        *theApp.m_config.GetOptionConfig() = m_option;
        Register(false);
        CoUninitialize();
    }

    // A failed ASSERT in here ends only this helper, not the test that called it. The cast through
    // void* converts the procedure address without a compiler warning about mismatched function
    // types.
    void Register(bool on)
    {
        typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
        RegisterFn fn = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(
            GetProcAddress(m_double, on ? "DllRegisterServer" : "DllUnregisterServer")));
        ASSERT_NE(nullptr, fn);
        ASSERT_EQ(S_OK, fn());
    }

    // The answer the double gives. 5 and 6 are the input and output devices, 51 and 204 the
    // microphone and speaker volumes. The size of 1280 by 720 differs from the stored 640 by 480,
    // which shows whether it is taken over.
    static DeviceCheckScript Script(HRESULT result, LONG camera, const wchar_t* name)
    {
        return DeviceCheckScript{result, camera, name, 1280, 720, 5, 6, 51, 204, 1};
    }
    void SetScript(const DeviceCheckScript& script) { m_setScript(&script); }
    DeviceCheckCall LastCall()
    {
        DeviceCheckCall call = {};
        m_getCall(&call);
        return call;
    }

    // Fills the two function pointers, which are null until then, so a test calls this before
    // SetScript or LastCall.
    void SetUpFunctions()
    {
        m_setScript = reinterpret_cast<decltype(m_setScript)>(
            reinterpret_cast<void*>(GetProcAddress(m_double, "DeviceCheckDouble_SetScript")));
        m_getCall = reinterpret_cast<decltype(m_getCall)>(
            reinterpret_cast<void*>(GetProcAddress(m_double, "DeviceCheckDouble_GetLastCall")));
    }

    HMODULE m_double = nullptr;
    void(__cdecl* m_setScript)(const DeviceCheckScript*) = nullptr;
    void(__cdecl* m_getCall)(DeviceCheckCall*) = nullptr;

private:
    CCameraConfig m_camera;
    CAudioConfig m_audio;
    COptionConfig m_option;
    LCID m_locale = 0;
};

TEST_F(DeviceCheckTest, ConfirmedWizardStoresDevicesVolumesAndNameButNotTheSize)
{
    SetUpFunctions();
    SetScript(Script(S_OK, 0, L"Test Camera"));
    RunDeviceCheck(1);

    DeviceCheckCall call = LastCall();
    ASSERT_EQ(1, call.calls);
    // What the wizard was given.
    EXPECT_EQ(1, call.cameraIndex);
    // The stored name, Old Camera, is not handed over; of the camera's settings the wizard gets
    // the index and the size.
    EXPECT_TRUE(call.nameWasNull);
    EXPECT_EQ(640, call.width);
    EXPECT_EQ(480, call.height);
    EXPECT_EQ(2, call.input);
    EXPECT_EQ(3, call.output);
    EXPECT_EQ(100, call.micVolume);
    EXPECT_EQ(200, call.speakerVolume);
    // This follows the argument of RunDeviceCheck, not the setting: the manual check passes 0
    // while the setting is 1.
    EXPECT_EQ(1, call.autoOption);
    EXPECT_EQ(1, call.vdType);
    EXPECT_EQ(1033, call.languageId) << "the program's own language, not the setting's";

    const CCameraConfig* camera = theApp.m_config.GetCameraConfig();
    EXPECT_EQ(0, camera->device);
    EXPECT_STREQ(L"Test Camera", camera->name);
    EXPECT_EQ(640, camera->width);
    EXPECT_EQ(480, camera->height);
    const CAudioConfig* audio = theApp.m_config.GetAudioConfig();
    EXPECT_EQ(5, audio->input);
    EXPECT_EQ(6, audio->output);
    EXPECT_EQ(51, audio->inputvolume);
    EXPECT_EQ(204, audio->outputvolume);
    EXPECT_EQ(1, theApp.m_config.GetOptionConfig()->general_device_check);
}

// The same answer, autoOption 0, is given twice. After RunDeviceCheck(0) the setting is still 1;
// after RunDeviceCheck(1) it becomes 0.
TEST_F(DeviceCheckTest, ManualCheckStartsWithAutoOptionZeroAndKeepsTheStoredOne)
{
    SetUpFunctions();
    DeviceCheckScript script = Script(S_OK, 0, L"Test Camera");
    script.autoOption = 0;
    SetScript(script);
    RunDeviceCheck(0);
    EXPECT_EQ(0, LastCall().autoOption);
    EXPECT_EQ(1, theApp.m_config.GetOptionConfig()->general_device_check);

    // The start-up check stores what the user left ticked.
    SetScript(script);
    RunDeviceCheck(1);
    EXPECT_EQ(0, theApp.m_config.GetOptionConfig()->general_device_check);
}

TEST_F(DeviceCheckTest, DisabledCameraKeepsThePreviousCamera)
{
    SetUpFunctions();
    // Index -1 stands for no camera. It must not replace device 1 or its name, while the audio
    // choices of the same answer are still stored.
    SetScript(Script(S_OK, -1, L""));
    RunDeviceCheck(1);
    EXPECT_EQ(1, theApp.m_config.GetCameraConfig()->device);
    EXPECT_STREQ(L"Old Camera", theApp.m_config.GetCameraConfig()->name);
    EXPECT_EQ(5, theApp.m_config.GetAudioConfig()->input);
}

TEST_F(DeviceCheckTest, EmptyNameIsStoredAsEmpty)
{
    SetUpFunctions();
    // The index decides, not the name: with index 2 the empty name is stored too, or Old Camera
    // would stay beside a device it does not belong to.
    SetScript(Script(S_OK, 2, L""));
    RunDeviceCheck(1);
    EXPECT_EQ(2, theApp.m_config.GetCameraConfig()->device);
    EXPECT_STREQ(L"", theApp.m_config.GetCameraConfig()->name);
}

TEST_F(DeviceCheckTest, UnconfirmedWizardStoresNothing)
{
    SetUpFunctions();
    // S_FALSE is a success code, so SUCCEEDED would accept it; the wizard counts as confirmed only
    // with S_OK.
    SetScript(Script(S_FALSE, 0, L"Other"));
    RunDeviceCheck(1);
    // One call shows that the wizard did run, so the unchanged settings come from its answer and
    // not from a failed start.
    EXPECT_EQ(1, LastCall().calls);
    EXPECT_EQ(1, theApp.m_config.GetCameraConfig()->device);
    EXPECT_STREQ(L"Old Camera", theApp.m_config.GetCameraConfig()->name);
    EXPECT_EQ(2, theApp.m_config.GetAudioConfig()->input);
    EXPECT_EQ(100, theApp.m_config.GetAudioConfig()->inputvolume);
    EXPECT_EQ(1, theApp.m_config.GetOptionConfig()->general_device_check);
}

TEST_F(DeviceCheckTest, ReturnedNameIsFreedWhateverTheResult)
{
    SetUpFunctions();
    for (HRESULT result : {S_OK, S_FALSE}) {
        SCOPED_TRACE(result);
        // Static, because COM may put off revoking a spy while blocks allocated under it are still
        // in use, and the object must outlive that. The one object serves both rounds, so its list
        // is cleared first.
        static testsupport::FreeWatcher watcher;
        watcher.freed.clear();
        ASSERT_EQ(S_OK, CoRegisterMallocSpy(&watcher));
        SetScript(Script(result, 0, L"Named Camera"));
        RunDeviceCheck(1);
        // Only the address is used from here on, as the string behind it is expected to be freed
        // already.
        BSTR handedOut = LastCall().returnedName;
        CoRevokeMallocSpy();
        ASSERT_NE(nullptr, handedOut);
        EXPECT_TRUE(watcher.Freed(handedOut));
    }
}

// An installation without the wizard: nothing is stored, and the user is
// told (in the program's language) instead of seeing the button do nothing.
TEST_F(DeviceCheckTest, MissingWizardChangesNothingAndTellsTheUser)
{
    SetUpFunctions();
    Register(false);
    SetScript(Script(S_OK, 0, L"Test Camera"));
    brivant_test::LogCapture log(L"devicecheck-missing.log");
    brivant_test::BoxRecorder boxes;
    RunDeviceCheck(1);
    EXPECT_EQ(0, LastCall().calls);
    EXPECT_EQ(1, theApp.m_config.GetCameraConfig()->device);
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(std::wstring(LoadResString(IDS_DEVICE_CHECK_MISSING)), boxes.texts[0]);
    // Without this, a text missing from the resources could pass as empty on both sides.
    EXPECT_NE(std::wstring(), boxes.texts[0]);
    EXPECT_TRUE(log.Contains(L"RunDeviceCheck : the device check wizard could not be created"));
    Register(true);
}

// The real wizard (Probenix.dll, registered from the program folder) with the
// test camera, as the program has its camera list after its start-up.
class DeviceCheckWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_EQ(0, RegisterTestCameras(L"rgb,colour"));
        // The camera list is refreshed after the registration, so that it holds the test cameras.
        RuvoCamDevice_Refresh();
        ASSERT_EQ(0, testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\Probenix.dll", false));
        m_camera = *theApp.m_config.GetCameraConfig();
        m_audio = *theApp.m_config.GetAudioConfig();
        CCameraConfig* camera = theApp.m_config.GetCameraConfig();
        lstrcpyW(camera->name, L"Old Camera");
        camera->device = 7;
        *theApp.m_config.GetAudioConfig() = CAudioConfig{-1, -1, 100, 200};
    }
    void TearDown() override
    {
        *theApp.m_config.GetCameraConfig() = m_camera;
        *theApp.m_config.GetAudioConfig() = m_audio;
        // The test has the wizard's choices written to the user file, so restoring the objects in
        // memory alone would leave them there.
        theApp.m_config.SaveUserSettings();
        testsupport::RunRegsvr32(testsupport::ProgramFolder() + L"\\Probenix.dll", true);
        UnregisterTestCameras();
        CoUninitialize();
    }

    static int UserValue(const wchar_t* section, const wchar_t* key)
    {
        // The default of -100 marks a missing key and is no device index or volume. The function
        // returns an unsigned number, and the cast brings the sign back.
        return static_cast<int>(GetPrivateProfileIntW(section, key, -100, theApp.m_config.GetUserFilePath()));
    }

private:
    CCameraConfig m_camera;
    CAudioConfig m_audio;
};

TEST_F(DeviceCheckWizard, RealWizardChoicesReachTheUserFile)
{
    int cameraIndex = -1;
    ASSERT_NE(nullptr, RuvoCamDevice_GetDeciveName(0, cameraIndex));
    int output = -100, input = -100;
    // The volumes the wizard takes from the mixers once they report the
    // sliders' moves, on the mixer's scale.
    int speakerSet = -1, micSet = -1;
    // The first function plays the user, the second opens the wizard as a manual check. An ASSERT
    // that fails inside the first leaves only that function, so values still at -1 or -100 are
    // caught by the checks after the call.
    wizardtest::DriveWizard(
        "devicecheck",
        [&](wizardtest::WizardDriver& w) {
            w.Click(4247);
            w.Choose(4325, cameraIndex);
            w.Click(4245);
            output = w.ListValues(4274).back();
            w.Choose(4274, output);
            w.Release(4272, 13107);
            // The slider position is read only after the mixer's report, because the wizard takes
            // the volume from there and it need not equal the 13107 of the release.
            ASSERT_TRUE(w.ReportMixerChange(false, wizardtest::MixerVolumeControlId(false, UINT(output))));
            speakerSet = w.SliderPosition(4272);
            w.Click(4246);
            input = w.ListValues(4290).back();
            w.Choose(4290, input);
            w.Release(4288, 39321);
            ASSERT_TRUE(w.ReportMixerChange(true, wizardtest::MixerVolumeControlId(true, UINT(input))));
            micSet = w.SliderPosition(4288);
            w.Click(4243);
        },
        []() { RunDeviceCheck(0); });
    ASSERT_GE(output, 0) << "the test PulseAudio has an output device";
    ASSERT_GE(input, 0);
    ASSERT_GE(speakerSet, 0);
    ASSERT_GE(micSet, 0);

    EXPECT_EQ(cameraIndex, UserValue(L"CAMERA", L"device"));
    wchar_t name[64] = {};
    GetPrivateProfileStringW(L"CAMERA", L"name", L"", name, 64, theApp.m_config.GetUserFilePath());
    EXPECT_STREQ(L"Test Camera", name);
    EXPECT_EQ(output, UserValue(L"AUDIO", L"output"));
    EXPECT_EQ(input, UserValue(L"AUDIO", L"input"));
    // The volumes the wizard set, on the program's scale of 0..255; the
    // call began with 100 and 200.
    const int micVolume = micSet * 255 / 65535, speakerVolume = speakerSet * 255 / 65535;
    // The product is formed before the division, which would otherwise give 0 for any position
    // below 65535. A position of 13107 gives 13107 * 255 / 65535 = 51, and 39321 gives 153.
    EXPECT_NE(100, micVolume) << "the wizard should have changed the volumes";
    EXPECT_NE(200, speakerVolume) << "the wizard should have changed the volumes";
    EXPECT_EQ(micVolume, UserValue(L"AUDIO", L"inputvolume"));
    EXPECT_EQ(speakerVolume, UserValue(L"AUDIO", L"outputvolume"));
}

}  // namespace
