// The device check call against a scripted wizard registered in the prefix.
#include <windows.h>
#include <objidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/DeviceCheck.h"
#include "foundation/brivant/BrivantApp.h"
#include "foundation/brivant/TestSupport.h"
#include "foundation/brivant/devcheckdouble/DeviceCheckDouble.h"

namespace {

// Sees every block the task allocator frees, so a test can tell whether the
// name string the wizard handed out was freed.
class FreeWatcher : public IMallocSpy
{
public:
    // Addresses are kept only as values. The set's nodes come from the C++ heap, so inserting one
    // inside PreFree does not call the spy again.
    std::set<const char*> freed;

    // PreFree saw the start of the block, while a BSTR points past its length prefix, so the 16
    // addresses below the text are tried one by one. A block freed at 0x1000 whose text began at
    // 0x1004 is found at offset 4.
    bool Freed(BSTR text) const
    {
        // A string's block starts a little before its first character.
        const char* start = reinterpret_cast<const char*>(text);
        for (int offset = 1; offset <= 16; ++offset)
            if (freed.count(start - offset) != 0)
                return true;
        return false;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The watcher is a local object of the test, so the counts are fixed and Release destroys
    // nothing. It must stay in scope for as long as it is registered.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // COM carries on with the size or pointer that a spy returns, so the hooks that do not record
    // must pass their argument through unchanged.
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* block) override { return block; }
    void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override
    {
        // Recorded here because PostFree is not told the pointer.
        freed.insert(static_cast<const char*>(block));
        return block;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** newBlock, BOOL) override
    {
        *newBlock = block;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
    void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

class DeviceCheckTest : public ::testing::Test
{
protected:
    // The order matters: the DLL must be loaded before Register looks up its exports, and the
    // settings must be saved before the known starting values overwrite them.
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // Freed strings must reach the allocator, not the string cache.
        typedef void(WINAPI * NoCacheFn)();
        NoCacheFn noCache = reinterpret_cast<NoCacheFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "SetOaNoCache")));
        if (noCache != nullptr)
            noCache();
        std::wstring path = brivant_test::ProgramFolder() + L"\\tests\\DeviceCheckDouble.dll";
        m_double = LoadLibraryW(path.c_str());
        ASSERT_NE(nullptr, m_double);
        Register(true);
        m_camera = *theApp.m_config.GetCameraConfig();
        m_audio = *theApp.m_config.GetAudioConfig();
        m_option = *theApp.m_config.GetOptionConfig();

        // The starting values differ from the devices, volumes and size in Script, so an assertion
        // can tell a stored value from a kept one: input 2 was kept, input 5 came from the wizard.
        CCameraConfig* camera = theApp.m_config.GetCameraConfig();
        lstrcpyW(camera->name, L"Old Camera");
        camera->device = 1;
        camera->width = 640;
        camera->height = 480;
        *theApp.m_config.GetAudioConfig() = CAudioConfig{2, 3, 100, 200};
        theApp.m_config.GetOptionConfig()->general_device_check = 1;
    }
    void TearDown() override
    {
        *theApp.m_config.GetCameraConfig() = m_camera;
        *theApp.m_config.GetAudioConfig() = m_audio;
        *theApp.m_config.GetOptionConfig() = m_option;
        Register(false);
        CoUninitialize();
    }

    // A failed assertion here returns from Register only; the caller goes on, with the failure on
    // record.
    void Register(bool on)
    {
        typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
        RegisterFn fn = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(
            GetProcAddress(m_double, on ? "DllRegisterServer" : "DllUnregisterServer")));
        ASSERT_NE(nullptr, fn);
        ASSERT_EQ(S_OK, fn());
    }

    // Only the result, the camera index and the name vary. Input 5, output 6 and volumes 51 and
    // 204 are what a confirmed check stores; 1280 by 720 must not be stored.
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

    // Has to run before SetScript or LastCall, which call through pointers that are null until
    // then. It needs m_double, so it can only follow SetUp.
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
    EXPECT_TRUE(call.nameWasNull);
    EXPECT_EQ(640, call.width);
    EXPECT_EQ(480, call.height);
    EXPECT_EQ(2, call.input);
    EXPECT_EQ(3, call.output);
    EXPECT_EQ(100, call.micVolume);
    EXPECT_EQ(200, call.speakerVolume);
    EXPECT_EQ(1, call.autoOption);
    EXPECT_EQ(1, call.vdType);
    EXPECT_EQ(1042, call.languageId);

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

TEST_F(DeviceCheckTest, ManualCheckStartsWithAutoOptionZeroAndKeepsTheStoredOne)
{
    SetUpFunctions();
    DeviceCheckScript script = Script(S_OK, 0, L"Test Camera");
    script.autoOption = 0;
    SetScript(script);
    // The argument reaches the wizard as its autoOption, and 0 also keeps the answer from being
    // stored: the script returns 0, yet the setting stays 1.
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
    // Index -1 leaves the stored camera index and name as they were, but the audio answer of the
    // same confirmed call is still stored.
    SetScript(Script(S_OK, -1, L""));
    RunDeviceCheck(1);
    EXPECT_EQ(1, theApp.m_config.GetCameraConfig()->device);
    EXPECT_STREQ(L"Old Camera", theApp.m_config.GetCameraConfig()->name);
    EXPECT_EQ(5, theApp.m_config.GetAudioConfig()->input);
}

TEST_F(DeviceCheckTest, EmptyNameIsStoredAsEmpty)
{
    SetUpFunctions();
    // With index 2 the empty name replaces Old Camera, so an empty name alone is no reason to keep
    // the previous camera.
    SetScript(Script(S_OK, 2, L""));
    RunDeviceCheck(1);
    EXPECT_EQ(2, theApp.m_config.GetCameraConfig()->device);
    EXPECT_STREQ(L"", theApp.m_config.GetCameraConfig()->name);
}

TEST_F(DeviceCheckTest, UnconfirmedWizardStoresNothing)
{
    SetUpFunctions();
    // S_FALSE passes SUCCEEDED, so this case needs the result compared with S_OK itself. The call
    // count of 1 shows that the wizard did run.
    SetScript(Script(S_FALSE, 0, L"Other"));
    RunDeviceCheck(1);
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
    // Each pass has its own watcher, so a free seen under S_OK cannot satisfy the S_FALSE pass.
    for (HRESULT result : {S_OK, S_FALSE}) {
        SCOPED_TRACE(result);
        FreeWatcher watcher;
        ASSERT_EQ(S_OK, CoRegisterMallocSpy(&watcher));
        SetScript(Script(result, 0, L"Named Camera"));
        RunDeviceCheck(1);
        BSTR handedOut = LastCall().returnedName;
        // Revoked before the assertions: a failing ASSERT_NE leaves the function, and the watcher
        // would go out of scope while still registered.
        CoRevokeMallocSpy();
        ASSERT_NE(nullptr, handedOut);
        EXPECT_TRUE(watcher.Freed(handedOut));
    }
}

TEST_F(DeviceCheckTest, MissingWizardDoesNothing)
{
    SetUpFunctions();
    // Only the registration goes; the DLL stays loaded, so SetScript and LastCall still work and
    // can show that no call arrived.
    Register(false);
    SetScript(Script(S_OK, 0, L"Test Camera"));
    RunDeviceCheck(1);
    EXPECT_EQ(0, LastCall().calls);
    EXPECT_EQ(1, theApp.m_config.GetCameraConfig()->device);
    // TearDown unregisters once more and requires S_OK, so the state it expects is restored.
    Register(true);
}

}  // namespace
