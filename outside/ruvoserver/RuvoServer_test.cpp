// The server library stand-in: injected bursts reach the callback in order on
// the library's own thread, and a null callback stops delivery at once, even
// while a callback is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "interfaces/ruvoserver.h"
#include "testsupport/TestFolders.h"

namespace {

struct Received {
    unsigned short command;
    unsigned long sub;
    bool hasText;
    std::wstring text;
    int length;
    DWORD thread;
};

// Guards g_received while the library's thread may still be adding to it. Once
// RuvoServer_TestWaitIdle has returned 1, tests read it without the lock.
CCriticalSection g_lock;
std::vector<Received> g_received;
volatile LONG g_inCallback = 0;
HANDLE g_callbackEntered = nullptr;  // a test's event, while it runs
DWORD g_callbackSleepMs = 0;

int OUTSIDE_CB Record(unsigned short command, unsigned long sub, const wchar_t* text, int length)
{
    // Raised before the event is signalled and lowered only after the record is stored, so a count
    // of 0 means no record is still on its way.
    InterlockedIncrement(&g_inCallback);
    if (g_callbackEntered != nullptr)
        SetEvent(g_callbackEntered);
    // Sleeping before the lock is taken leaves a test free to read g_received meanwhile.
    if (g_callbackSleepMs != 0)
        Sleep(g_callbackSleepMs);
    {
        CCriticalSectionLock hold(g_lock);
        // hasText tells a null text from an empty one, as both are stored as an empty string. The
        // copy runs to the terminator and ignores length, so tests can check one against the
        // other.
        g_received.push_back({command, sub, text != nullptr, text != nullptr ? std::wstring(text) : std::wstring(),
                              length, GetCurrentThreadId()});
    }
    InterlockedDecrement(&g_inCallback);
    return 1;
}

class RuvoServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_received.clear();
        g_callbackSleepMs = 0;
        g_callbackEntered = nullptr;
        ASSERT_EQ(1, RuvoServer_Init());
    }
    void TearDown() override
    {
        // Unregistering first and then draining leftover events keeps a late Record call from
        // adding to g_received after the next SetUp has cleared it.
        RuvoServer_SetCallbackFunc(nullptr);
        RuvoServer_TestWaitIdle(5000);
    }
};

TEST_F(RuvoServerTest, BurstArrivesWholeAndInOrderOnTheLibraryThread)
{
    RuvoServer_SetCallbackFunc(reinterpret_cast<void*>(&Record));
    // Every string is in place before burst takes pointers into it. A growing vector moves its
    // strings, and a short string may hold its characters inside itself, so filling both in one
    // loop could leave dangling pointers.
    std::vector<std::wstring> texts;
    std::vector<RuvoServerTestEvent> burst;
    for (int i = 0; i < 150; ++i)
        texts.push_back(L"event " + std::to_wstring(i));
    // For i = 149 this gives command 249, sub 0x10095 and the text "event 149" of length 9. Each
    // sub needs more than 16 bits, so a cut to 16 would show.
    for (int i = 0; i < 150; ++i)
        burst.push_back({static_cast<unsigned short>(100 + i), 0x10000u + i, texts[i].c_str(),
                         static_cast<int>(texts[i].size())});
    ASSERT_EQ(150, RuvoServer_TestInjectEvents(burst.data(), 150));
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(10000));

    ASSERT_EQ(150u, g_received.size());
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(100 + i, g_received[i].command) << i;
        EXPECT_EQ(0x10000u + i, g_received[i].sub) << i;
        EXPECT_EQ(texts[i], g_received[i].text) << i;
        EXPECT_EQ(static_cast<int>(texts[i].size()), g_received[i].length) << i;
        EXPECT_NE(GetCurrentThreadId(), g_received[i].thread) << i;
    }
}

TEST_F(RuvoServerTest, TextIsTerminatedAndCutToTheLongestEvent)
{
    RuvoServer_SetCallbackFunc(reinterpret_cast<void*>(&Record));
    std::wstring longText(40000, L'x');
    // The caller's text need not be terminated after its length.
    const wchar_t unterminated[] = {L'a', L'b', L'c', L'd'};
    // In order: 1601 characters more than may arrive, three of four unterminated characters, a
    // null text, and an empty text with the largest 16-bit command.
    RuvoServerTestEvent events[] = {
        {1, 0, longText.c_str(), static_cast<int>(longText.size())},
        {2, 0, unterminated, 3},
        {3, 0, nullptr, 0},
        {0xFFFF, 0, L"", 0},
    };
    ASSERT_EQ(4, RuvoServer_TestInjectEvents(events, 4));
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(10000));
    ASSERT_EQ(4u, g_received.size());
    EXPECT_EQ(38399, g_received[0].length);
    EXPECT_EQ(38399u, g_received[0].text.size());
    EXPECT_EQ(L"abc", g_received[1].text);
    EXPECT_FALSE(g_received[2].hasText);
    EXPECT_EQ(0xFFFF, g_received[3].command);
    EXPECT_TRUE(g_received[3].hasText);
}

TEST_F(RuvoServerTest, NullCallbackWaitsForTheRunningCallbackAndStopsDelivery)
{
    // Keeps the first callback running long enough for the unregistering below to meet it.
    g_callbackSleepMs = 300;
    CAutoResetEvent entered;
    g_callbackEntered = entered;
    RuvoServer_SetCallbackFunc(reinterpret_cast<void*>(&Record));
    RuvoServerTestEvent events[5];
    for (int i = 0; i < 5; ++i)
        events[i] = {static_cast<unsigned short>(i + 1), 0, L"t", 1};
    ASSERT_EQ(5, RuvoServer_TestInjectEvents(events, 5));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_callbackEntered, 5000));

    RuvoServer_SetCallbackFunc(nullptr);
    // Nothing may still be inside the callback once unregistering returned.
    EXPECT_EQ(0, g_inCallback);
    size_t atUnregister = 0;
    {
        CCriticalSectionLock hold(g_lock);
        atUnregister = g_received.size();
    }

    // Lets the other four events pass through. If one still reached Record, the count would rise
    // above the one taken at unregistering.
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(10000));
    EXPECT_EQ(atUnregister, g_received.size());
    EXPECT_EQ(1u, atUnregister);
    // Cleared before entered goes out of scope, so Record cannot signal an event that is gone.
    g_callbackEntered = nullptr;
}

TEST_F(RuvoServerTest, EventsWithoutCallbackAreDiscarded)
{
    RuvoServerTestEvent event = {5, 0, L"x", 1};
    // Compared as a difference, since earlier tests may already have raised the count.
    unsigned before = RuvoServer_TestDeliveredCount();
    ASSERT_EQ(1, RuvoServer_TestInjectEvents(&event, 1));
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(5000));
    EXPECT_EQ(before, RuvoServer_TestDeliveredCount());
    EXPECT_TRUE(g_received.empty());
}

TEST_F(RuvoServerTest, RequestsWithoutConnectionFailAtOnce)
{
    unsigned port = 7000;
    EXPECT_EQ(0, RuvoServer_ConnectToServer(L"127.0.0.1", port));
    unsigned short extra = 9, status = 9;
    int replyLength = 9;
    std::vector<wchar_t> reply(38400);
    EXPECT_EQ(0, VantServer_SendPacket(175, 1, L"", 0, extra, status, reply.data(), replyLength, 1, 20000));
    // Disconnecting without a connection, twice, is harmless.
    RuvoServer_DisconnectFromServer();
    RuvoServer_DisconnectFromServer();
}

TEST_F(RuvoServerTest, TranscriptHasOneLinePerCallAndEvent)
{
    std::wstring path = testsupport::TempPath(L"ruvoserver_transcript.log");
    DeleteFileW(path.c_str());
    SetEnvironmentVariableW(L"OUTSIDE_RUVOSERVER_LOG", path.c_str());
    RuvoServer_Init();
    RuvoServer_SetCallbackFunc(reinterpret_cast<void*>(&Record));
    // 0x20001 is 2 * 65536 + 1 = 131073, the decimal form searched for below. The escape is one
    // character, so the length is 4 + 1 = 5.
    RuvoServerTestEvent event = {854, 0x20001u, L"peer\x0001", 5};
    ASSERT_EQ(1, RuvoServer_TestInjectEvents(&event, 1));
    ASSERT_EQ(1, RuvoServer_TestWaitIdle(5000));
    SetEnvironmentVariableW(L"OUTSIDE_RUVOSERVER_LOG", nullptr);

    ASSERT_TRUE(testsupport::FileExists(path));
    std::string text = testsupport::ReadBytes(path);
    DeleteFileW(path.c_str());
    EXPECT_NE(std::string::npos, text.find("Init\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("SetCallbackFunc set\r\n")) << text;
    // The line end in the search pins the last number: length 50 would not match.
    EXPECT_NE(std::string::npos, text.find("event 854 sub 131073 length 5\r\n")) << text;
}

}  // namespace
