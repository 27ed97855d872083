// The socket owner closes what it owns exactly once: when it goes, when it is
// given another, or never when it handed the socket over.
#include "classlib/Socket.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Any open socket can tell its type, bound or not, so a failing getsockopt means the value no
// longer names a socket.
bool IsOpenSocket(SOCKET socket)
{
    int type = 0;
    int length = sizeof(type);
    return getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0;
}

SOCKET NewSocket()
{
    return socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
}

class CSocketTest : public testing::Test
{
protected:
    // Winsock calls fail before WSAStartup. Each test starts it here and balances it with
    // WSACleanup in TearDown.
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    }
    void TearDown() override { WSACleanup(); }
};

TEST_F(CSocketTest, ClosesWhatItOwnsOnceAndNothingItHandedOver)
{
    const SOCKET kept = NewSocket();
    const SOCKET closed = NewSocket();
    const SOCKET moved = NewSocket();
    const SOCKET replaced = NewSocket();
    ASSERT_TRUE(IsOpenSocket(kept) && IsOpenSocket(closed) && IsOpenSocket(moved) && IsOpenSocket(replaced));
    {
        CSocket detaching(kept);
        CSocket owning(closed);
        CSocket from(moved);
        CSocket to(std::move(from));
        EXPECT_FALSE(from.IsValid());
        CSocket attaching(replaced);
        // The new socket exists before Attach closes the old one, so it cannot be given the value
        // of "replaced" and spoil the next check.
        attaching.Attach(NewSocket());
        EXPECT_FALSE(IsOpenSocket(replaced)) << "Attach closes the socket held before";
        const SOCKET again = attaching.m_socket;
        // Attach compares the two values first. Without that it would close the socket and then go
        // on holding a dead value.
        attaching.Attach(again);
        EXPECT_TRUE(IsOpenSocket(again)) << "attaching the socket it holds keeps it open";
        EXPECT_EQ(kept, detaching.Detach());
    }
    EXPECT_TRUE(IsOpenSocket(kept));
    EXPECT_FALSE(IsOpenSocket(closed));
    EXPECT_FALSE(IsOpenSocket(moved));
    EXPECT_TRUE(CSocket(kept).Close());
    EXPECT_FALSE(IsOpenSocket(kept));
}

// The stand-ins move a new listener or connection into an owner that may
// hold one already.
TEST_F(CSocketTest, MoveAssignmentClosesWhatWasHeldAndEmptiesTheSource)
{
    const SOCKET old = NewSocket();
    const SOCKET incoming = NewSocket();
    CSocket into(old);
    CSocket from(incoming);
    into = std::move(from);
    EXPECT_FALSE(IsOpenSocket(old)) << "the socket held before is closed";
    EXPECT_EQ(incoming, into.m_socket);
    EXPECT_FALSE(from.IsValid());
    EXPECT_TRUE(IsOpenSocket(incoming));
    CSocket& same = into;
    // Detach empties the owner before Attach runs, so Attach finds nothing to close and stores the
    // same socket back.
    into = std::move(same);
    EXPECT_TRUE(IsOpenSocket(incoming)) << "moving an owner into itself keeps its socket";
    EXPECT_EQ(incoming, into.m_socket);
}

TEST_F(CSocketTest, AFailedSocketOwnsNothing)
{
    // No address family has the number -1, so the call returns INVALID_SOCKET, which the owner
    // treats as holding nothing.
    CSocket none(socket(-1, SOCK_STREAM, 0));
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.Close());
    EXPECT_EQ(INVALID_SOCKET, none.m_socket);
}

}  // namespace
