// The scoped lock keeps other threads out until its scope ends; an event
// resets after a wait only when it is an auto-reset event.
#include "classlib/Sync.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The attempt runs on a second thread because a critical section lets its owner in again: tried on
// the owning thread, TryEnter would succeed even while the section is held.
bool OtherThreadCanEnter(CCriticalSection& section)
{
    bool entered = false;
    std::thread other([&] {
        entered = section.TryEnter();
        if (entered)
            section.Leave();
    });
    // The join comes before the result is read, so the write to entered has finished.
    other.join();
    return entered;
}

TEST(CCriticalSectionLock, HoldsTheSectionForItsScope)
{
    CCriticalSection section;
    {
        CCriticalSectionLock lock(section);
        EXPECT_FALSE(OtherThreadCanEnter(section));
    }
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

struct EventCase {
    const char* name;
    bool manualReset;
    bool signalledAfterWait;
};

class EventTest : public ::testing::TestWithParam<EventCase>
{
};

TEST_P(EventTest, SetWaitAndReset)
{
    CEvent event;
    ASSERT_TRUE(event.Create(GetParam().manualReset, false));
    EXPECT_FALSE(event.IsSignalled());
    ASSERT_TRUE(event.Set());
    EXPECT_EQ(WAIT_OBJECT_0, event.Wait(0));
    // The wait above took the signal of an auto-reset event, while a manual-reset event keeps it
    // until Reset.
    EXPECT_EQ(GetParam().signalledAfterWait, event.IsSignalled());
    // Signalled again so that Reset has something to clear in the auto-reset case too.
    ASSERT_TRUE(event.Set());
    ASSERT_TRUE(event.Reset());
    EXPECT_EQ(DWORD(WAIT_TIMEOUT), event.Wait(0));
}

const EventCase kEvents[] = {
    {"ManualResetStaysSignalled", true, true},
    {"AutoResetLetsOneWaiterThrough", false, false},
};

INSTANTIATE_TEST_SUITE_P(Events, EventTest, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

TEST(CEvent, SignalsAWaitingThread)
{
    CAutoResetEvent ready;
    ASSERT_NE(nullptr, ready.m_handle);
    std::thread setter([&] { ready.Set(); });
    // The wait succeeds whether Set runs before or after it begins; the limit of ten seconds turns
    // a lost signal into a failure instead of a hang.
    EXPECT_EQ(WAIT_OBJECT_0, ready.Wait(10000));
    setter.join();
}

}  // namespace
