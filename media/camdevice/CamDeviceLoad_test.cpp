// RuvoCamDevice.dll loaded and unloaded at run time, as a host that binds it
// late does: loading makes no window and no thread, and unloading after the
// window exists (with a device event pending) leaves nothing behind that
// could call into the unmapped library. The copy loaded here has no
// Logger.dll beside it, so the library also runs without its logging.
#include <windows.h>
#include <dbt.h>
#include <setupapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "media/camdevice/CamDeviceTestSupport.h"
#include "testsupport/TestFolders.h"

namespace {

using namespace camdevice_test;

typedef void (*RefreshFn)();
typedef int (*CountFn)();

// The exports' names in GCC's C++ mangling.
const char RefreshName[] = "_Z21RuvoCamDevice_Refreshv";
const char InputCountName[] = "_Z33RuvoCamDevice_GetInputDeviceCountv";
const char OutputCountName[] = "_Z34RuvoCamDevice_GetOutputDeviceCountv";
const char CameraCountName[] = "_Z22RuvoCamDevice_GetCountv";

// How long the window waits after an arrival before it posts its message.
const DWORD ArrivalQuietMs = 3000;

// A folder of its own holding only the library.
std::wstring LibraryCopy()
{
    static testsupport::ScratchFolder folder(L"camdeviceload");
    std::wstring copy = folder.File(L"RuvoCamDevice.dll");
    CopyFileW((testsupport::TestFolder() + L"\\RuvoCamDevice.dll").c_str(), copy.c_str(), FALSE);
    return copy;
}

int ThreadCount()
{
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid())
        return -1;
    int count = 0;
    THREADENTRY32 thread;
    thread.dwSize = sizeof(thread);
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
        if (thread.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    }
    return count;
}


// An arrival of a device the system lists, so the window starts its timer.
void SendKnownArrival(HWND window)
{
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    ASSERT_NE(INVALID_HANDLE_VALUE, devices);
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof(device);
    wchar_t id[261] = {};
    ASSERT_TRUE(SetupDiEnumDeviceInfo(devices, 0, &device));
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdW(devices, &device, id, 260, nullptr));
    SetupDiDestroyDeviceInfoList(devices);
    std::wstring instance(id);
    for (wchar_t& c : instance) {
        if (c == L'\\')
            c = L'#';
    }
    std::wstring name = L"\\\\?\\" + instance + L"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
    std::vector<BYTE> block(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * 2);
    DEV_BROADCAST_DEVICEINTERFACE_W* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(block.data());
    broadcast->dbcc_size = DWORD(block.size());
    broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    memcpy(broadcast->dbcc_name, name.c_str(), (name.size() + 1) * 2);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(block.data()));
}

// Runs this thread's messages for a while.
void Pump(DWORD ms)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
}

}  // namespace

TEST(CamDeviceLoad, LoadMakesNothingAndUnloadLeavesNothingBehind)
{
    std::wstring path = LibraryCopy();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first load" : "loaded again");
        int threadsBefore = ThreadCount();
        CModule library;
        ASSERT_TRUE(library.Load(path.c_str()));
        EXPECT_EQ(threadsBefore, ThreadCount()) << "a thread started while loading";
        EXPECT_EQ(nullptr, DetectionWindow()) << "a window made while loading";

        RefreshFn refresh = library.GetProc<RefreshFn>(RefreshName);
        CountFn cameras = library.GetProc<CountFn>(CameraCountName);
        CountFn inputs = library.GetProc<CountFn>(InputCountName);
        CountFn outputs = library.GetProc<CountFn>(OutputCountName);
        ASSERT_TRUE(refresh && cameras && inputs && outputs);
        EXPECT_EQ(0, cameras());
        EXPECT_EQ(0, outputs());
        refresh();
        if (GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0)) {
            EXPECT_LT(0, inputs()) << "a refresh fills the lists without the logging library";
            EXPECT_LT(0, outputs());
        }
        HWND window = DetectionWindow();
        ASSERT_NE(nullptr, window);
        SendKnownArrival(window);

        ASSERT_TRUE(library.Free());
        EXPECT_FALSE(IsWindow(window)) << "the window outlived the library";
        // The debounce timer would have fired by now into unmapped code.
        Pump(ArrivalQuietMs + 500);
    }
}
