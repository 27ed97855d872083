#include "foundation/PacketQueue.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/LogCapture.h"

namespace {

struct Event
{
    unsigned short command = 0;
    unsigned short subValue = 0;
    int length = -1;
    std::wstring text;
};

class PacketQueueTest : public testing::Test
{
protected:
    void Push(int n)
    {
        std::wstring text = std::to_wstring(n);
        queue.PushCommand(static_cast<unsigned short>(n), 7, text.c_str(), static_cast<int>(text.size()));
    }

    bool Pop(Event& e)
    {
        if (!queue.PopCommand(e.command, e.subValue, buffer.get(), e.length))
            return false;
        e.text.assign(buffer.get());
        return true;
    }

    int PopNumber()
    {
        Event e;
        return Pop(e) ? e.command : -1;
    }

    CPacketQueue queue;
    std::unique_ptr<wchar_t[]> buffer{new wchar_t[CPacketNode::TextSize]};
};

TEST_F(PacketQueueTest, HoldsAtMost101EventsAndDropsTheNext)
{
    for (int i = 0; i < 101; ++i)
        Push(i);
    EXPECT_EQ(queue.GetCount(), 101);
    EXPECT_EQ(queue.GetNodeCount(), 101);
    EXPECT_EQ(queue.GetDroppedCount(), 0u);

    Push(101);
    EXPECT_EQ(queue.GetCount(), 101);
    EXPECT_EQ(queue.GetNodeCount(), 101);
    EXPECT_EQ(queue.GetDroppedCount(), 1u);

    for (int i = 0; i < 101; ++i)
        ASSERT_EQ(PopNumber(), i);
    EXPECT_EQ(PopNumber(), -1);
}

TEST_F(PacketQueueTest, OnePopAfterFullMakesRoomForOneWithoutGrowth)
{
    for (int i = 0; i < 102; ++i)
        Push(i);
    ASSERT_EQ(PopNumber(), 0);
    Push(500);
    Push(501);
    EXPECT_EQ(queue.GetNodeCount(), 101);
    EXPECT_EQ(queue.GetDroppedCount(), 2u);
    for (int i = 1; i < 101; ++i)
        ASSERT_EQ(PopNumber(), i);
    EXPECT_EQ(PopNumber(), 500);
    EXPECT_EQ(PopNumber(), -1);
}

TEST_F(PacketQueueTest, AlternatingPushAndPopKeepsOneNode)
{
    for (int i = 0; i < 50; ++i) {
        Push(i);
        ASSERT_EQ(PopNumber(), i);
    }
    EXPECT_EQ(queue.GetNodeCount(), 1);
    EXPECT_EQ(queue.HasData(), 0);
}

// The ring grows while the oldest event sits in the middle of it: the new
// node goes between the newest and the oldest, and the order is kept.
TEST_F(PacketQueueTest, GrowthWithOldestInTheMiddleKeepsOrder)
{
    for (int i = 0; i < 4; ++i)
        Push(i);
    ASSERT_EQ(PopNumber(), 0);
    ASSERT_EQ(PopNumber(), 1);
    for (int i = 4; i < 10; ++i)
        Push(i);
    EXPECT_EQ(queue.GetNodeCount(), 8);
    for (int i = 2; i < 10; ++i)
        ASSERT_EQ(PopNumber(), i);
    EXPECT_EQ(PopNumber(), -1);
}

TEST_F(PacketQueueTest, ClearLeavesOneEmptyNode)
{
    for (int i = 0; i < 30; ++i)
        Push(i);
    queue.Clear();
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(queue.GetNodeCount(), 1);
    EXPECT_EQ(PopNumber(), -1);
    Push(3);
    EXPECT_EQ(PopNumber(), 3);
}

TEST_F(PacketQueueTest, EmptyPopLeavesOutputsUntouched)
{
    unsigned short command = 11, subValue = 12;
    int length = 13;
    buffer[0] = L'q';
    EXPECT_EQ(queue.PopCommand(command, subValue, buffer.get(), length), 0);
    EXPECT_EQ(command, 11);
    EXPECT_EQ(subValue, 12);
    EXPECT_EQ(length, 13);
    EXPECT_EQ(buffer[0], L'q');
}

struct TextCase
{
    const char* name;
    int given;     // characters the producer hands over
    int stated;    // length it states
    int kept;      // characters the event keeps
};

// The producer's length bounds the copy: the text need not be terminated,
// and a text longer than the node is cut, terminated and its length stored.
const TextCase kTextCases[] = {
    {"empty", 0, 0, 0},
    {"longest_that_fits_goes_whole", CPacketQueue::MaxTextLength, CPacketQueue::MaxTextLength, CPacketQueue::MaxTextLength},
    {"one_more_is_cut", CPacketQueue::MaxTextLength + 1, CPacketQueue::MaxTextLength + 1, CPacketQueue::MaxTextLength},
    {"far_longer_is_cut", 3 * CPacketNode::TextSize, 3 * CPacketNode::TextSize, CPacketQueue::MaxTextLength},
    {"unterminated_prefix_only", 40, 25, 25},
    {"negative_length_gives_empty", 10, -4, 0},
};

class PacketQueueText : public PacketQueueTest, public testing::WithParamInterface<TextCase> {};

TEST_P(PacketQueueText, KeepsAtMostTheNodesText)
{
    const TextCase& c = GetParam();
    // No terminator after the given characters: a read past them would show.
    std::vector<wchar_t> text(c.given + 1, L'x');
    text[c.given] = L'!';
    queue.PushCommand(854, 3, text.data(), c.stated);
    Event e;
    ASSERT_TRUE(Pop(e));
    EXPECT_EQ(e.command, 854);
    EXPECT_EQ(e.subValue, 3);
    EXPECT_EQ(e.length, c.kept);
    EXPECT_EQ(e.text, std::wstring(c.kept, L'x'));
}

INSTANTIATE_TEST_SUITE_P(Cases, PacketQueueText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// One node carries texts of changing length: its block grows for a longer
// text and is reused for shorter ones, each text whole and terminated.
TEST_F(PacketQueueTest, OneNodeCarriesTextsOfEveryLength)
{
    const int lengths[] = {30000, 3, 0, 63, 64, 65, CPacketQueue::MaxTextLength, 1, 127, 128};
    for (int i = 0; i < static_cast<int>(sizeof(lengths) / sizeof(lengths[0])); ++i) {
        std::wstring text(lengths[i], static_cast<wchar_t>(L'a' + i));
        queue.PushCommand(static_cast<unsigned short>(i), 1, text.c_str(), static_cast<int>(text.size()));
        Event e;
        ASSERT_TRUE(Pop(e));
        EXPECT_EQ(e.command, i);
        EXPECT_EQ(e.length, lengths[i]);
        EXPECT_EQ(e.text, text) << "length " << lengths[i];
    }
    EXPECT_EQ(queue.GetNodeCount(), 1);
}

// A full ring of texts of many lengths: each event comes out with its own
// text, in order, after the ring grew around them.
TEST_F(PacketQueueTest, FullRingOfMixedLengthsKeepsEachText)
{
    std::vector<std::wstring> texts;
    for (int i = 0; i < 101; ++i) {
        texts.push_back(std::wstring((i * 7919) % 5000, static_cast<wchar_t>(L'A' + i % 50)));
        queue.PushCommand(static_cast<unsigned short>(i), 0, texts.back().c_str(), static_cast<int>(texts.back().size()));
    }
    for (int i = 0; i < 101; ++i) {
        Event e;
        ASSERT_TRUE(Pop(e));
        ASSERT_EQ(e.command, i);
        ASSERT_EQ(e.text, texts[i]);
    }
}

// Short events keep the ring small: a full ring of them holds a few dozen
// characters per node, not the longest text an event may carry; blocks are
// reused, so the same traffic again takes no more.
TEST_F(PacketQueueTest, NodesHoldTheirTextsSizeAndAreReused)
{
    for (int i = 0; i < 101; ++i)
        Push(i * 1000);
    const int held = queue.GetTextCapacity();
    EXPECT_GT(held, 0);
    EXPECT_LE(held, 101 * 64);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 101; ++i)
            ASSERT_EQ(PopNumber() >= 0, true);
        for (int i = 0; i < 101; ++i)
            Push(i * 1000);
    }
    EXPECT_EQ(queue.GetTextCapacity(), held);
}

TEST_F(PacketQueueTest, SenderIdentifierForm)
{
    const std::wstring longId(80, L'u');
    queue.PushFromUser(L"group(kim)", L"hello", 5);
    queue.PushFromUser(longId.c_str(), L"x", 1);
    wchar_t id[CPacketNode::IdSize];
    int length = 0;
    ASSERT_EQ(queue.PopFromUser(id, buffer.get(), length), 1);
    EXPECT_STREQ(id, L"group(kim)");
    EXPECT_STREQ(buffer.get(), L"hello");
    EXPECT_EQ(length, 5);
    ASSERT_EQ(queue.PopFromUser(id, buffer.get(), length), 1);
    EXPECT_EQ(std::wstring(id), std::wstring(CPacketNode::IdSize - 1, L'u'));
}

// One producer thread and one consumer thread, the producer staying below
// the cap: every event arrives, in order.
TEST_F(PacketQueueTest, ProducerAndConsumerThreadsLoseNothingBelowTheCap)
{
    const int kEvents = 100000;
    std::thread producer([this] {
        for (int i = 0; i < kEvents; ++i) {
            while (queue.GetCount() >= 100)
                std::this_thread::yield();
            std::wstring text = std::to_wstring(i);
            queue.PushCommand(static_cast<unsigned short>(i), static_cast<unsigned short>(i >> 16),
                              text.c_str(), static_cast<int>(text.size()));
        }
    });
    int expected = 0;
    int outOfOrder = 0;
    std::unique_ptr<wchar_t[]> text(new wchar_t[CPacketNode::TextSize]);
    while (expected < kEvents) {
        unsigned short command, subValue;
        int length;
        if (!queue.PopCommand(command, subValue, text.get(), length)) {
            std::this_thread::yield();
            continue;
        }
        int number = command | (subValue << 16);
        if (number != expected || std::to_wstring(expected) != text.get())
            ++outOfOrder;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(queue.GetDroppedCount(), 0u);
    EXPECT_EQ(queue.GetCount(), 0);
}

// A dropped event leaves a log line, so a lost room or invitation event shows.
TEST_F(PacketQueueTest, DroppedEventIsLogged)
{
    std::string log;
    {
        testsupport::LogCapture capture(L"packetqueue_drop.log");
        ASSERT_TRUE(capture.Loaded()) << "Logger.dll is built into the program folder";
        for (int i = 0; i < 103; ++i)
            Push(i);
        log = capture.Bytes();
    }
    EXPECT_NE(log.find("event dropped (command 101, sub-value 7), 101 waiting, 1 dropped in all"), std::string::npos) << log;
    EXPECT_NE(log.find("event dropped (command 102, sub-value 7), 101 waiting, 2 dropped in all"), std::string::npos) << log;
}

} // namespace
