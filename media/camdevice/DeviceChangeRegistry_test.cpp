// The listener registry behind Device_Change: which objects are entered, in
// which order, and what leaves it. Built with Device_Change's own source
// and a registry of the test's, since the library offers no way to read it.
#include <gtest/gtest.h>

#include <vector>

#include "media/camdevice/Device_Change.h"
#include "media/camdevice/ListenerRegistry.h"

CListenerRegistry g_listeners;

namespace {

class Listener : public Device_Change
{
public:
    void OnCameraChange(char) override {}
    void OnAudioDeviceChange(bool, char, bool, char) override {}
};

std::vector<Device_Change*> Registered()
{
    return g_listeners.Listeners();
}

}  // namespace

TEST(DeviceChangeRegistry, ListenersAreEnteredInConstructionOrderAndLeaveOnDestruction)
{
    Listener* first = new Listener;
    Listener* second = new Listener;
    Listener* third = new Listener;
    EXPECT_EQ((std::vector<Device_Change*>{first, second, third}), Registered());
    delete second;
    EXPECT_EQ((std::vector<Device_Change*>{first, third}), Registered()) << "the others keep their places";
    delete first;
    delete third;
    EXPECT_TRUE(Registered().empty());
}

TEST(DeviceChangeRegistry, CopyIsNotEnteredAndItsEndChangesNothing)
{
    Listener original;
    {
        Listener copy(original);
        EXPECT_EQ((std::vector<Device_Change*>{&original}), Registered());
    }
    EXPECT_EQ((std::vector<Device_Change*>{&original}), Registered()) << "the original stays registered";

    Listener other;
    other = original;
    EXPECT_EQ((std::vector<Device_Change*>{&original, &other}), Registered()) << "assignment changes nothing";
}
