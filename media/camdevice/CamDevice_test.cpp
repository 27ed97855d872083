// RuvoCamDevice.dll through its exports under Wine: the lists before and
// after a refresh, the sound devices of the test PulseAudio, and the
// detection window with crafted device broadcasts (Wine never sends any).
#include <windows.h>
#include <dbt.h>
#include <mmsystem.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/camdevice/RuvoCamDevice.h"

#include "media/camdevice/CamDeviceTestSupport.h"
#include "testsupport/Prerequisite.h"

namespace {

using namespace camdevice_test;

// PumpUntilDetected and ExpectQuiet look for exactly this message, and its wParam carries the
// device event. It has to match what the window posts, otherwise the pump runs to its limit and
// returns -1.
const UINT DeviceDetected = WM_USER + 5;
// Must be the id the window gives its timer. KillTimer also returns FALSE for an id it doesn't
// know, so with another number the "no timer" checks would pass without testing anything.
const UINT_PTR DebounceTimer = 10;
const wchar_t UsbInterfaceClass[] = L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";




// Both callbacks feed one counter, because the test asks only whether anything was called at all.
class RecordingListener : public Device_Change
{
public:
    void OnCameraChange(char) override { ++calls; }
    void OnAudioDeviceChange(bool, char, bool, char) override { ++calls; }
    int calls = 0;
};

// What the system's own wave interface lists, device number and name.
std::vector<std::pair<int, std::wstring>> SystemWaveDevices(bool input)
{
    // Devices that report no formats are left out but still use up their number: if device 1 of 0,
    // 1 and 2 has none, the result holds 0 and 2. Callers therefore compare the stored number, not
    // the position.
    std::vector<std::pair<int, std::wstring>> devices;
    UINT count = input ? waveInGetNumDevs() : waveOutGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        if (input) {
            WAVEINCAPSW caps = {};
            if (waveInGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR && caps.dwFormats)
                devices.emplace_back(int(id), caps.szPname);
        } else {
            WAVEOUTCAPSW caps = {};
            if (waveOutGetDevCapsW(id, &caps, sizeof(caps)) == MMSYSERR_NOERROR && caps.dwFormats)
                devices.emplace_back(int(id), caps.szPname);
        }
    }
    return devices;
}

// --- Crafted broadcasts ------------------------------------------------------

// A device interface broadcast as the system sends it: the header, then the
// interface name in the same block.
std::vector<BYTE> InterfaceBroadcast(const std::wstring& name, DWORD deviceType = DBT_DEVTYP_DEVICEINTERFACE)
{
    // The structure ends in a one-character name array, so the size is counted from that array's
    // offset plus the text and its terminator. The name starts at byte 28, so a name of four
    // characters gives 28 + 5 * 2 = 38 bytes.
    size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t);
    // The vector starts zero-filled, which leaves the reserved field and the class GUID, not set
    // below, at zero.
    std::vector<BYTE> block(size);
    DEV_BROADCAST_DEVICEINTERFACE_W* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(block.data());
    broadcast->dbcc_size = DWORD(size);
    // Another type changes this field alone; the block keeps the interface layout, so a test can
    // offer a good name under the wrong type.
    broadcast->dbcc_devicetype = deviceType;
    memcpy(broadcast->dbcc_name, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    return block;
}

// SendMessageW returns only after the window procedure has run, so the block needs to live no
// longer than this call, and the result is the procedure's own answer.
LRESULT Broadcast(HWND window, WPARAM event, std::vector<BYTE>& block)
{
    return SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(block.data()));
}

// The interface name of a device the system lists, in the shape of a USB one.
std::wstring KnownDeviceInterfaceName()
{
    HDEVINFO devices = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return std::wstring();
    std::wstring name;
    SP_DEVINFO_DATA device;
    // SetupAPI rejects the structure unless its size is filled in first.
    device.cbSize = sizeof(device);
    // Stops at the first usable device. One that is passed over with continue still advances the
    // member number, and the name stays empty when the enumeration runs out.
    for (DWORD member = 0; name.empty() && SetupDiEnumDeviceInfo(devices, member, &device); ++member) {
        wchar_t id[261] = {};
        if (!SetupDiGetDeviceInstanceIdW(devices, &device, id, 260, nullptr))
            continue;
        std::wstring text(id);
        if (text.find(L'#') != std::wstring::npos || text.find(L'\\') == std::wstring::npos)
            continue;
        for (wchar_t& c : text) {
            if (c == L'\\')
                c = L'#';
        }
        // The system writes instance identifiers in upper case, the interface name in lower.
        CharLowerW(&text[0]);
        name = L"\\\\?\\" + text + L"#" + UsbInterfaceClass;
    }
    SetupDiDestroyDeviceInfoList(devices);
    return name;
}

// Runs this thread's messages until the window gets WM_USER+5 and returns its
// wParam, or -1 when none came within the limit (a guard against hanging,
// well above the 3 s the window waits).
INT_PTR PumpUntilDetected(HWND window, DWORD limitMs = 20000)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Decided before dispatching, but the message is still dispatched, so the window has
            // handled it by the time the caller gets the wParam. Dispatching is also what lets the
            // window's timer run.
            bool detected = msg.hwnd == window && msg.message == DeviceDetected;
            DispatchMessageW(&msg);
            if (detected)
                return INT_PTR(msg.wParam);
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms.
        if (GetTickCount() - start > limitMs)
            return -1;
        // Sleeps until input arrives, but at most 100 ms, so the limit above is checked even when
        // no message ever comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
}

// After the one message: no timer left to post another, none queued.
void ExpectQuiet(HWND window)
{
    // KillTimer succeeds only if the timer existed, so it serves as the query. It also removes a
    // timer it finds, which keeps a failure here from disturbing the next case.
    EXPECT_FALSE(KillTimer(window, DebounceTimer)) << "the debounce timer is still running";
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, window, DeviceDetected, DeviceDetected, PM_NOREMOVE)) << "a second message";
}

}  // namespace

// First in this file: the library's state is process-wide and nothing has
// refreshed it yet.
TEST(CamDeviceBeforeRefresh, ListsAreEmptyAndNothingWasCreatedAtLoad)
{
    // Checked ahead of the exports below, so that none of them can have made the window first.
    EXPECT_EQ(nullptr, DetectionWindow()) << "the detection window is made on first use, not while loading";
    EXPECT_EQ(0, RuvoCamDevice_GetCount());
    EXPECT_EQ(0, RuvoCamDevice_GetInputDeviceCount());
    EXPECT_EQ(0, RuvoCamDevice_GetOutputDeviceCount());
    // An arbitrary mark: it must still be there after the failed lookups, which shows that they
    // leave the output alone.
    int id = 77;
    EXPECT_EQ(nullptr, RuvoCamDevice_GetInputDeviceCaps(0, id));
    EXPECT_EQ(nullptr, RuvoCamDevice_GetOutputDeviceCaps(0, id));
    EXPECT_EQ(77, id);
    EXPECT_EQ(-1, RuvoCamDevice_GetInputDeviceIndex(L"PulseAudio"));
    EXPECT_EQ(-1, RuvoCamDevice_GetOutputDeviceIndex(L"PulseAudio"));
    EXPECT_EQ(nullptr, RuvoCamDevice_GetDeciveName(0));
    EXPECT_EQ(nullptr, RuvoCamDevice_GetDeciveName(0, id));
    EXPECT_EQ(-1, RuvoCamDevice_GetDeciveIndex(L"Test Camera"));

    // The name queries ask the system and need no refresh.
    std::vector<std::pair<int, std::wstring>> outputs = SystemWaveDevices(false);
    if (!outputs.empty()) {
        wchar_t name[32] = {};
        EXPECT_EQ(1, RuvoCamDevice_GetOutputDeviceNameByID(outputs[0].first, name, 32));
        EXPECT_EQ(outputs[0].second, name);
    }
}

TEST(CamDeviceSound, RefreshListsTheWaveDevicesOfTheNullSinks)
{
    // With no buffer the call returns the size needed, terminator included, so 0 means the
    // variable is not set.
    SKIP_UNLESS_PRESENT(GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0) != 0,
                        "no sound devices: no PulseAudio in this environment");
    RuvoCamDevice_Refresh();

    // One row per direction, holding the exports as function pointers, so that input and output go
    // through the same checks.
    struct Direction {
        const char* what;
        bool input;
        int (*count)();
        const wchar_t* (*caps)(int, int&);
        int (*index)(const wchar_t*);
        int (*nameById)(int, wchar_t*, unsigned);
        const wchar_t* sinkName;  // what a null sink shows in this direction
    } directions[] = {
        {"wave-in", true, RuvoCamDevice_GetInputDeviceCount, RuvoCamDevice_GetInputDeviceCaps,
         RuvoCamDevice_GetInputDeviceIndex, RuvoCamDevice_GetInputDeviceNameByID, L"Monitor of Null Output"},
        {"wave-out", false, RuvoCamDevice_GetOutputDeviceCount, RuvoCamDevice_GetOutputDeviceCaps,
         RuvoCamDevice_GetOutputDeviceIndex, RuvoCamDevice_GetOutputDeviceNameByID, L"Null Output"},
    };
    for (const Direction& d : directions) {
        SCOPED_TRACE(d.what);
        std::vector<std::pair<int, std::wstring>> system = SystemWaveDevices(d.input);
        // Fatal on purpose: the loop below uses the library's positions to index the system's
        // list, which is valid only when both have the same length.
        ASSERT_EQ(int(system.size()), d.count());
        int sinks = 0;
        for (int position = 0; position < d.count(); ++position) {
            // No device number is negative, so a match below proves that the call wrote the value.
            int id = -5;
            const wchar_t* name = d.caps(position, id);
            ASSERT_NE(nullptr, name);
            EXPECT_EQ(system[size_t(position)].first, id);
            EXPECT_EQ(system[size_t(position)].second, name);
            if (std::wstring(name) == d.sinkName)
                ++sinks;
        }
        // NullSpeaker and micsink, each as its own device beside the default one.
        EXPECT_EQ(2, sinks);
        // The lookup by name returns the device number, not the position in the list.
        EXPECT_EQ(system[0].first, d.index(L"PULSEAUDIO")) << "names are matched ignoring case";
        EXPECT_EQ(-1, d.index(L"No such device"));

        int id = 99;
        EXPECT_EQ(nullptr, d.caps(-1, id)) << "a negative position is out of range";
        EXPECT_EQ(nullptr, d.caps(d.count(), id));
        EXPECT_EQ(99, id);

        wchar_t buffer[32];
        wcscpy(buffer, L"untouched");
        EXPECT_EQ(0, d.nameById(49, buffer, 32)) << "a device number that does not exist";
        EXPECT_STREQ(L"untouched", buffer);
        EXPECT_EQ(1, d.nameById(system.back().first, buffer, 32));
        EXPECT_EQ(system.back().second, buffer);
        // Room for four characters and the terminator: a device called "Null Output" comes back as
        // "Null".
        wchar_t small[5];
        EXPECT_EQ(1, d.nameById(system.back().first, small, 5));
        EXPECT_EQ(system.back().second.substr(0, 4), small) << "a short buffer gets the name cut, terminated";
    }
}

TEST(CamDeviceNoCamera, RefreshWithoutCamerasKeepsTheListAndSaysSo)
{
    int before = RuvoCamDevice_GetCount();
    std::string text = LoggedWhile(L"camdevice_test.log", RuvoCamDevice_Refresh);
    // Can be decided only after the refresh, since a camera may first show up in it. The count
    // taken before rules out one listed by an earlier test.
    SKIP_UNLESS_PRESENT(before == 0 && RuvoCamDevice_GetCount() == 0, "a prefix without a registered camera");
    EXPECT_NE(std::string::npos, text.find("CCamDeciveInfo::GetSupportedSize")) << text;
    EXPECT_NE(std::string::npos, text.find("no camera found, 0 listed camera(s) kept")) << text;
    // Start values other than zero, so the zeros expected below must have been written by the
    // call.
    int width = 5, height = 5;
    EXPECT_EQ(0, RuvoCamDevice_GetRes(0, 0, width, height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
}

// --- Detection window --------------------------------------------------------

class CamDeviceDetection : public ::testing::Test
{
protected:
    // Each test gets the window and a name the system knows. A failed ASSERT here keeps the test
    // body from running, so the bodies use both members without checking them.
    void SetUp() override
    {
        RuvoCamDevice_Refresh();
        m_window = DetectionWindow();
        ASSERT_NE(nullptr, m_window);
        m_known = KnownDeviceInterfaceName();
        ASSERT_FALSE(m_known.empty()) << "the system lists no device";
    }

    HWND m_window = nullptr;
    std::wstring m_known;
};

// The ownership matters to the other tests as well: PumpUntilDetected serves only the calling
// thread's messages, so a window of another thread would never be seen to get its message.
TEST_F(CamDeviceDetection, WindowBelongsToTheThreadOfTheFirstRefresh)
{
    EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(m_window, nullptr));
    EXPECT_FALSE(IsWindowVisible(m_window));
}

TEST_F(CamDeviceDetection, BroadcastsThatAreNotAcceptedSetNoTimer)
{
    // Well formed in every part, so that only the system's not knowing the device can cause the
    // refusal.
    std::wstring unknown = L"\\\\?\\USB#VID_0BAD&PID_0BAD#NOT&PRESENT#" + std::wstring(UsbInterfaceClass);
    struct Case {
        const char* fault;
        WPARAM event;
        std::wstring name;
        DWORD deviceType;
    } cases[] = {
        {"another event", DBT_DEVICEQUERYREMOVE, m_known, DBT_DEVTYP_DEVICEINTERFACE},
        {"removal pending", DBT_DEVICEREMOVEPENDING, m_known, DBT_DEVTYP_DEVICEINTERFACE},
        {"a volume, not an interface", DBT_DEVICEARRIVAL, m_known, DBT_DEVTYP_VOLUME},
        {"a port", DBT_DEVICEREMOVECOMPLETE, m_known, DBT_DEVTYP_PORT},
        {"a name of four characters", DBT_DEVICEARRIVAL, L"\\\\?\\", DBT_DEVTYP_DEVICEINTERFACE},
        {"a name without a second '#'", DBT_DEVICEARRIVAL, L"\\\\?\\USB#" + std::wstring(UsbInterfaceClass),
         DBT_DEVTYP_DEVICEINTERFACE},
        {"arrival of a device the system does not list", DBT_DEVICEARRIVAL, unknown, DBT_DEVTYP_DEVICEINTERFACE},
        {"removal of a device the system no longer knows", DBT_DEVICEREMOVECOMPLETE, unknown,
         DBT_DEVTYP_DEVICEINTERFACE},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<BYTE> block = InterfaceBroadcast(c.name, c.deviceType);
        EXPECT_EQ(0, Broadcast(m_window, c.event, block));
        // FALSE means the broadcast started no timer. Had there been one, this call would have
        // stopped it, so each case begins without a leftover.
        EXPECT_FALSE(KillTimer(m_window, DebounceTimer));
    }
    EXPECT_EQ(0, SendMessageW(m_window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0)) << "a broadcast without data";
    EXPECT_EQ(0, SendMessageW(m_window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0)) << "an arrival without data";
    EXPECT_FALSE(KillTimer(m_window, DebounceTimer));
}

// The events of a case are sent without running messages in between, so the timer cannot be
// dispatched before the last of them. An arrival followed by a removal must therefore give one
// message, with the removal in its wParam.
TEST_F(CamDeviceDetection, BurstOfEventsEndsInOneMessageForTheLast)
{
    struct Case {
        const char* fault;
        std::vector<WPARAM> events;
        WPARAM reported;
    } cases[] = {
        {"one arrival", {DBT_DEVICEARRIVAL}, DBT_DEVICEARRIVAL},
        {"two arrivals", {DBT_DEVICEARRIVAL, DBT_DEVICEARRIVAL}, DBT_DEVICEARRIVAL},
        {"an arrival, then a removal", {DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}, DBT_DEVICEREMOVECOMPLETE},
    };
    // Lives through all cases and the refresh at the end, so its counter covers every message and
    // the explicit refresh together.
    RecordingListener listener;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        for (WPARAM event : c.events) {
            std::vector<BYTE> block = InterfaceBroadcast(m_known);
            EXPECT_EQ(0, Broadcast(m_window, event, block));
        }
        EXPECT_EQ(INT_PTR(c.reported), PumpUntilDetected(m_window));
        // Run after each case, so a late timer or message is charged to the case that caused it
        // and not taken for the next one's result.
        ExpectQuiet(m_window);
    }
    EXPECT_EQ(0, listener.calls) << "the message calls no listener";
    RuvoCamDevice_Refresh();
    EXPECT_EQ(0, listener.calls) << "an explicit refresh calls no listener";
}
