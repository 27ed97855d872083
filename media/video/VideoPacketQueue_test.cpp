// The receive queue: order, senders, and its two bounds (packets and bytes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/video/VideoPacketQueue.h"

namespace {

TEST(VideoPacketQueue, PacketsComeOutInOrderWithTheirSenders)
{
    CVideoPacketQueue queue(10, 1 << 20);
    unsigned char a[3] = {1, 2, 3}, b[1] = {9};
    ASSERT_TRUE(queue.Push("alice", a, sizeof(a)));
    ASSERT_TRUE(queue.Push(nullptr, b, sizeof(b)));
    EXPECT_EQ(2, queue.GetCount());
    // Only packet data counts: 3 + 1 bytes, without the five characters of "alice".
    EXPECT_EQ(4u, queue.GetBytes());

    std::vector<unsigned char> data;
    std::string sender;
    ASSERT_TRUE(queue.Pop(data, sender));
    EXPECT_EQ("alice", sender);
    EXPECT_EQ(std::vector<unsigned char>(a, a + 3), data);
    // The string still holds "alice" from the first Pop, so the empty result shows that a null
    // sender overwrites it.
    ASSERT_TRUE(queue.Pop(data, sender));
    EXPECT_EQ("", sender);
    EXPECT_EQ(1u, data.size());
    EXPECT_FALSE(queue.Pop(data, sender));
    EXPECT_EQ(0u, queue.GetBytes());
}

// An overlong sender costs only its tail: the push still succeeds and the packet is kept.
TEST(VideoPacketQueue, LongSenderIsCutTo39Bytes)
{
    CVideoPacketQueue queue(10, 1 << 20);
    std::string longSender(60, 'x');
    unsigned char a = 0;
    ASSERT_TRUE(queue.Push(longSender.c_str(), &a, 1));
    std::vector<unsigned char> data;
    std::string sender;
    ASSERT_TRUE(queue.Pop(data, sender));
    EXPECT_EQ(std::string(39, 'x'), sender);
}

TEST(VideoPacketQueue, BoundsDropPacketsInsteadOfGrowing)
{
    // Each row lets one bound decide. Four packets of 100 bytes stay far below 1 << 20; three of
    // 300 make 900, and a fourth would make 1200 against 1000; 220001 is one above PacketMaxBytes,
    // though the budget would hold it.
    struct Case {
        const char* what;
        int capacity;
        size_t budget;
        size_t packet;
        int accepted;
    } cases[] = {
        {"count: capacity plus one wait", 3, 1 << 20, 100, 4},
        {"bytes: what fits in the budget", 1000, 1000, 300, 3},
        {"a packet larger than a frame never fits", 1000, 1 << 20, 220001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVideoPacketQueue queue(c.capacity, c.budget);
        std::vector<unsigned char> packet(c.packet, 7);
        int accepted = 0;
        // Ten tries exceed the largest expected count, 4, so refusals are exercised in every row.
        for (int i = 0; i < 10; ++i)
            if (queue.Push("s", packet.data(), packet.size()))
                ++accepted;
        EXPECT_EQ(c.accepted, accepted);
        EXPECT_LE(queue.GetBytes(), c.budget);
        // Taking one out makes room again.
        std::vector<unsigned char> data;
        std::string sender;
        // The oversized row queues nothing, so its Pop would fail.
        if (accepted > 0) {
            ASSERT_TRUE(queue.Pop(data, sender));
            EXPECT_TRUE(queue.Push("s", packet.data(), packet.size()));
        }
        // The first two rows are full again here, so Clear has both packets and bytes to reset.
        queue.Clear();
        EXPECT_EQ(0, queue.GetCount());
        EXPECT_EQ(0u, queue.GetBytes());
    }
}

}  // namespace
