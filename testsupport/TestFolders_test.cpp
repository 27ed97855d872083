#include "testsupport/PeerTestSupport.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::FileExists;
using testsupport::ReadBytes;
using testsupport::ScratchFolder;
using testsupport::WriteBytes;

// Two scratch folders of one name in one process, as two runs that Wine gave
// the same process id: each is its own, empty when made, and the second
// neither empties nor removes the first.
TEST(ScratchFolder, OfTheSameNameKeepApart)
{
    ScratchFolder first(L"scratchtwice");
    ASSERT_TRUE(first.Created());
    ASSERT_TRUE(WriteBytes(first.File(L"alice.cmd"), "start\n"));
    {
        ScratchFolder second(L"scratchtwice");
        ASSERT_TRUE(second.Created());
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_FALSE(FileExists(second.File(L"alice.cmd")));
        ASSERT_TRUE(WriteBytes(second.File(L"alice.cmd"), "quit\n"));
    }
    EXPECT_EQ("start\n", ReadBytes(first.File(L"alice.cmd")));
}

// A peer run opened again, or ended, takes its folder with it; the next run
// starts from an empty folder of its own.
TEST(PeerRun, EachOpeningHasAnEmptyFolderOfItsOwn)
{
    std::wstring earlier;
    {
        peer_test::PeerRun run;
        run.Open(L"peerrunfolder");
        earlier = run.Folder();
        ASSERT_TRUE(WriteBytes(run.File(L"alice", L".cmd"), "start\nquit\n"));
        run.Close(0);
        run.Open(L"peerrunfolder");
        EXPECT_NE(earlier, run.Folder());
        EXPECT_FALSE(FileExists(earlier));
        EXPECT_FALSE(FileExists(run.File(L"alice", L".cmd")));
        earlier = run.Folder();
        run.Close(0);
    }
    EXPECT_FALSE(FileExists(earlier));
}

}  // namespace
