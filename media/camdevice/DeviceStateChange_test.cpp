// What a device list does when it is told of a device change: it rescans and
// tells every registered listener, in registry order, only when the rescan
// found a change. Nothing in the library tells the lists of changes, so the
// test does, with lists and a registry of its own built from their sources.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/camdevice/AudioDevice.h"
#include "media/camdevice/CamDeciveInfo.h"
#include "media/camdevice/Device_Change.h"
#include "media/camdevice/ListenerRegistry.h"
#include "outside/vcam/VcamTestSupport.h"
#include "testsupport/Prerequisite.h"

MULTITHREAD_SYNC_LOCK(CAudioDevice);
MULTITHREAD_SYNC_LOCK(CCamDeciveInfo);
CListenerRegistry g_listeners;

namespace {

std::vector<std::string> g_calls;  // "<listener>: <operation>(<values>)"

class Recorder : public Device_Change
{
public:
    explicit Recorder(const char* name) : m_name(name) {}
    void OnCameraChange(char change) override
    {
        g_calls.push_back(m_name + ": camera(" + std::to_string(change) + ")");
    }
    void OnAudioDeviceChange(bool inputChanged, char inputChange, bool outputChanged, char outputChange) override
    {
        g_calls.push_back(m_name + ": audio(" + std::to_string(inputChanged) + "," + std::to_string(inputChange) +
                          "," + std::to_string(outputChanged) + "," + std::to_string(outputChange) + ")");
    }

private:
    std::string m_name;
};

}  // namespace

TEST(DeviceStateChange, SoundRescanTellsEveryListenerOnlyOnAChange)
{
    SKIP_UNLESS_PRESENT(GetEnvironmentVariableW(L"PULSE_SERVER", nullptr, 0) != 0,
                        "no sound devices: no PulseAudio in this environment");
    CAudioDevice sound;
    Recorder first("first"), second("second");
    g_calls.clear();
    sound.OnDeviceArrival();
    // From no lists to the null sinks' devices: more inputs and more outputs.
    EXPECT_EQ((std::vector<std::string>{"first: audio(1,1,1,1)", "second: audio(1,1,1,1)"}), g_calls);
    g_calls.clear();
    sound.OnDeviceRemoval();
    EXPECT_TRUE(g_calls.empty()) << "the same devices again is no change";
}

TEST(DeviceStateChange, CameraRescanTellsListenersOfAddedCamerasAndNotOfAFailedScan)
{
    CCamDeciveInfo cameras;
    Recorder listener("listener");
    ASSERT_EQ(0, RegisterTestCameras(L"rgb"));
    g_calls.clear();
    cameras.OnDeviceArrival();
    EXPECT_EQ((std::vector<std::string>{"listener: camera(1)"}), g_calls);

    ASSERT_EQ(0, UnregisterTestCameras());
    g_calls.clear();
    cameras.OnDeviceRemoval();
    EXPECT_TRUE(g_calls.empty()) << "a scan that finds no camera changes nothing";
    EXPECT_EQ(1, cameras.GetCount());
}
