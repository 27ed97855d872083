// Probenix.dll as a COM server: regsvr32 writes the class, its control keys
// and the type library, per machine or per user, and removes them again; the
// wizard answers an early-bound and a late-bound CheckDevice.
#include <windows.h>
#include <objidl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "classlib/Handle.h"
#include "interfaces/ComDlgFactory.h"
#include "devcheck/WizardTestSupport.h"
#include "testsupport/FreeWatcher.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

namespace {

const wchar_t kClassKey[] = L"HKCR\\CLSID\\{7852A8F3-5386-400E-9463-1F829893C407}";
const wchar_t kTypeLibKey[] = L"HKCR\\TypeLib\\{85A04833-4BF7-45F4-9443-35A99035984A}";
const wchar_t kInterfaceKey[] = L"HKCR\\Interface\\{E2CB608B-404E-4642-A839-9D3B72436966}";

std::wstring ServerPath()
{
    return testsupport::ProgramFolder() + L"\\Probenix.dll";
}

// What "reg query <key> /s" prints, and its exit code (1: no such key).
struct RegQuery
{
    // DWORD(-1) when cmd.exe could not be started, which matches neither the 0 nor the 1 the tests
    // expect, so such a run cannot pass for a missing key.
    DWORD code;
    std::string text;
};

// Runs the query through cmd.exe, because the redirection into the temporary file is the shell's
// work, then reads the file back as bytes and deletes it. Each call uses the same file name, so
// calls must follow one another.
RegQuery QueryKey(const std::wstring& key)
{
    const std::wstring output = testsupport::TempPath(L"probenix_reg.txt");
    std::wstring line = L"cmd.exe /c reg query \"" + key + L"\" /s > \"" + output + L"\"";
    CProcess process;
    RegQuery result = {DWORD(-1), std::string()};
    if (!process.Create(nullptr, &line[0], CREATE_NO_WINDOW))
        return result;
    process.Wait(60000);
    process.GetExitCode(&result.code);
    result.text = testsupport::ReadBytes(output);
    DeleteFileW(output.c_str());
    return result;
}

TEST(Probenix, RegistersClassControlKeysAndTypeLibraryAndRemovesThem)
{
    ASSERT_EQ(0, testsupport::RunRegsvr32(ServerPath(), false));
    const RegQuery cls = QueryKey(kClassKey);
    ASSERT_EQ(0u, cls.code) << cls.text;
    for (const char* expected : {"ComDlgFactory Class", "InprocServer32", "Apartment", "\\Control", "\\Programmable",
                                 "ToolboxBitmap32", ", 107", "MiscStatus\\1", "131473",
                                 "{85A04833-4BF7-45F4-9443-35A99035984A}", "\\Version", "1.0"})
        EXPECT_NE(std::string::npos, cls.text.find(expected)) << expected << "\n" << cls.text;
    EXPECT_NE(std::string::npos, cls.text.find("Probenix.dll")) << cls.text;
    EXPECT_EQ(std::string::npos, cls.text.find("ProgID")) << "the class has no programmatic identifier";
    const RegQuery lib = QueryKey(kTypeLibKey);
    EXPECT_EQ(0u, lib.code);
    EXPECT_NE(std::string::npos, lib.text.find("1.0")) << lib.text;
    EXPECT_NE(std::string::npos, lib.text.find("Probenix.dll")) << lib.text;
    EXPECT_EQ(0u, QueryKey(kInterfaceKey).code);

    ASSERT_EQ(0, testsupport::RunRegsvr32(ServerPath(), true));
    EXPECT_EQ(1u, QueryKey(kClassKey).code);
    EXPECT_EQ(1u, QueryKey(kTypeLibKey).code);
}

// HKCR shows the user's and the machine's classes merged, so the two underlying keys are queried
// separately to tell which one was written.
TEST(Probenix, InstallForTheUserWritesTheUsersClassesOnly)
{
    const std::wstring userKey = L"HKCU\\Software\\Classes\\CLSID\\{7852A8F3-5386-400E-9463-1F829893C407}";
    const std::wstring machineKey = L"HKLM\\Software\\Classes\\CLSID\\{7852A8F3-5386-400E-9463-1F829893C407}";
    // With /n and /i regsvr32 calls DllInstall and leaves out DllRegisterServer; the text after
    // the colon reaches the library as its command line.
    ASSERT_EQ(0, testsupport::RunRegsvr32With(L"/n /i:USER", ServerPath()));
    EXPECT_EQ(0u, QueryKey(userKey).code);
    EXPECT_EQ(1u, QueryKey(machineKey).code);
    // The removal spells the word in lower case while the installation used upper case, so both
    // spellings have to select the user's keys.
    ASSERT_EQ(0, testsupport::RunRegsvr32With(L"/u /n /i:user", ServerPath()));
    EXPECT_EQ(1u, QueryKey(userKey).code);
}

// Gives each test a registered server and a fresh object in an initialised COM apartment, and
// takes them down in the opposite order.
class ProbenixCall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // OLE Automation may keep freed strings in a cache of its own; with the cache on, a malloc
        // spy could miss the freeing that the early-bound test looks for.
        testsupport::TurnStringCacheOff();
        ASSERT_EQ(0, testsupport::RunRegsvr32(ServerPath(), false));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ComDlgFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IComDlgFactory,
                                         reinterpret_cast<void**>(&m_wizard)));
    }
    void TearDown() override
    {
        // Null when creation failed, since Google Test runs TearDown after a failed SetUp too, or
        // when the test has released the object itself. The release has to come before
        // CoUninitialize.
        if (m_wizard != nullptr)
            m_wizard->Release();
        testsupport::RunRegsvr32(ServerPath(), true);
        CoUninitialize();
    }

    IComDlgFactory* m_wizard = nullptr;
};

TEST_F(ProbenixCall, EarlyBoundCancelFreesTheNameItWasGivenAndReturnsANewOne)
{
    LONG camera = -1, width = 320, height = 240, input = -1, output = -1, mic = 0, speaker = 255;
    SHORT autoOption = 1;
    BSTR name = SysAllocString(L"given by the caller");
    // Static because COM may go on holding the spy after the function returns: a revoke is put off
    // while blocks allocated under the spy are still in use. The list is cleared since the object
    // outlives one run.
    static testsupport::FreeWatcher watcher;
    watcher.freed.clear();
    ASSERT_EQ(S_OK, CoRegisterMallocSpy(&watcher));
    // Keeps the address alone; once the method has freed the string it may be compared but not
    // read.
    const BSTR given = name;
    HRESULT hr = E_FAIL;
    wizardtest::DriveWizard(
        "early_bound",
        [](wizardtest::WizardDriver& w) {
            EXPECT_TRUE(w.Visible(4244)) << "run automatically: the check box shows";
            w.Click(4242);
        },
        [&]() {
            hr = m_wizard->CheckDevice(&camera, &name, &width, &height, &input, &output, &mic, &speaker,
                                       &autoOption, 1, 1042);
        });
    CoRevokeMallocSpy();
    // S_FALSE is a success code, so SUCCEEDED would not tell this ending through 4242 from the
    // S_OK that follows a click on 4243 in the late-bound test.
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_TRUE(watcher.Freed(given)) << "an [in, out] string is freed by the method";
    ASSERT_NE(nullptr, name);
    EXPECT_NE(given, name);
    EXPECT_EQ(0, mic);
    EXPECT_EQ(255, speaker);
    EXPECT_EQ(1, autoOption);
    SysFreeString(name);
}

// The sound steps register window classes whose procedures are the
// library's; once the last object is gone (and the library may unload) none
// of them is left registered.
TEST_F(ProbenixCall, LastObjectTakesTheWizardsWindowClassesAway)
{
    const wchar_t* const classes[] = {L"Master Output Volume Msg Wnd Class", L"Input Volume Msg Wnd Class",
                                      L"WaveIn_Window"};
    HMODULE server = GetModuleHandleW(L"Probenix.dll");
    ASSERT_NE(nullptr, server);
    // A window class belongs to the module handle it was registered with, so the lookup passes the
    // library's handle. cbSize has to be filled in before the call.
    auto registered = [&](const wchar_t* name) {
        WNDCLASSEXW info = {};
        info.cbSize = sizeof(info);
        return GetClassInfoExW(server, name, &info) != FALSE;
    };
    // Records which classes were seen while the wizard was open; without it the final check would
    // also pass if none had ever been registered.
    std::set<std::wstring> used;
    LONG camera = -1, width = 320, height = 240, input = -1, output = -1, mic = 100, speaker = 100;
    SHORT autoOption = 0;
    BSTR name = nullptr;
    wizardtest::DriveWizard(
        "window_classes",
        [&](wizardtest::WizardDriver& w) {
            // The devices of the test PulseAudio, whose mixers answer.
            w.Click(4245);
            w.Choose(4274, w.ListValues(4274).back());
            w.Click(4246);
            w.Choose(4290, w.ListValues(4290).back());
            for (const wchar_t* windowClass : classes)
                if (registered(windowClass))
                    used.insert(windowClass);
            w.Click(4242);
        },
        [&]() {
            m_wizard->CheckDevice(&camera, &name, &width, &height, &input, &output, &mic, &speaker, &autoOption, 1,
                                  1033);
        });
    SysFreeString(name);
    EXPECT_EQ(1u, used.count(L"Master Output Volume Msg Wnd Class")) << "the speaker step opens its mixer";
    EXPECT_EQ(1u, used.count(L"WaveIn_Window")) << "the microphone step records";
    // Drops the fixture's reference early; the null keeps TearDown from releasing it a second
    // time.
    m_wizard->Release();
    m_wizard = nullptr;
    // If the library had been unloaded, its classes would be gone for that reason alone and the
    // loop below would prove nothing.
    ASSERT_EQ(server, GetModuleHandleW(L"Probenix.dll")) << "still loaded until COM frees it";
    for (const wchar_t* windowClass : classes)
        EXPECT_FALSE(registered(windowClass)) << std::string(windowClass, windowClass + wcslen(windowClass));
}

TEST_F(ProbenixCall, LateBoundCheckDeviceByNameWithReferences)
{
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(S_OK, m_wizard->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    OLECHAR* names[2] = {const_cast<OLECHAR*>(L"CheckDevice"), const_cast<OLECHAR*>(L"CheckDevice2")};
    DISPID ids[2] = {};
    // One call per name: in a single GetIDsOfNames call the entries after the first are taken as
    // parameter names of the first, not as further methods.
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &names[0], 1, LOCALE_USER_DEFAULT, &ids[0]));
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &names[1], 1, LOCALE_USER_DEFAULT, &ids[1]));
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(2, ids[1]);

    LONG camera = -1, width = 160, height = 120, input = -1, output = -1, mic = 100, speaker = 7;
    SHORT autoOption = 0;
    BSTR name = SysAllocString(L"old");
    // Arguments go in reverse order.
    VARIANT args[11];
    for (VARIANT& arg : args)
        VariantInit(&arg);
    // Of the 11 parameters the first, camera, sits at index 10 and the last, 1042, at index 0.
    // VT_BYREF hands over the addresses of the locals, so the method writes its results straight
    // into them.
    args[10].vt = VT_I4 | VT_BYREF, args[10].plVal = &camera;
    args[9].vt = VT_BSTR | VT_BYREF, args[9].pbstrVal = &name;
    args[8].vt = VT_I4 | VT_BYREF, args[8].plVal = &width;
    args[7].vt = VT_I4 | VT_BYREF, args[7].plVal = &height;
    args[6].vt = VT_I4 | VT_BYREF, args[6].plVal = &input;
    args[5].vt = VT_I4 | VT_BYREF, args[5].plVal = &output;
    args[4].vt = VT_I4 | VT_BYREF, args[4].plVal = &mic;
    args[3].vt = VT_I4 | VT_BYREF, args[3].plVal = &speaker;
    args[2].vt = VT_I2 | VT_BYREF, args[2].piVal = &autoOption;
    args[1].vt = VT_I2, args[1].iVal = 1;
    args[0].vt = VT_I2, args[0].iVal = 1042;
    DISPPARAMS params = {args, nullptr, 11, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = E_FAIL;
    wizardtest::DriveWizard(
        "late_bound",
        [](wizardtest::WizardDriver& w) {
            EXPECT_FALSE(w.Exists(4244));
            w.Click(4243);
        },
        [&]() {
            hr = dispatch->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                  nullptr);
        });
    EXPECT_EQ(S_OK, hr);
    ASSERT_NE(nullptr, name);
    EXPECT_NE(std::wstring(L"old"), std::wstring(name));
    EXPECT_EQ(100, mic);
    EXPECT_EQ(7, speaker);
    EXPECT_EQ(0, autoOption);
    // The variants own nothing, being references or plain integers, so only the string behind name
    // has to be freed here.
    SysFreeString(name);
    dispatch->Release();
}

}  // namespace
