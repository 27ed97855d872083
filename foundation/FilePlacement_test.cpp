// A file put at a path on this volume or on another one: whole, or the
// earlier file there stays as it was and nothing cut is left.
#include "foundation/FilePlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/SmallVolume.h"
#include "testsupport/TestFolders.h"

namespace {

using testsupport::FilesIn;
using testsupport::ReadBytes;

// Bytes that depend on position and seed. Seeds 7 and 3 differ by 4 at each position, so a target
// holding part of one file and part of the other matches neither.
std::string Pattern(size_t bytes, int seed)
{
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        text[i] = char(i * 131 + seed);
    return text;
}

// One move: where it goes, how much it carries and whether it must succeed.
struct PlacementCase
{
    const char* what;
    bool otherVolume;
    size_t newBytes;
    bool fill;    // the volume full before the move
    bool placed;  // else the earlier file stays
};

TEST(PlaceFileWhole, PutsTheFileWholeOrLeavesTheTargetAsItWas)
{
    // On the small volume the copy needs room beside the earlier 30000 bytes, which stay until the
    // final rename: 40000 more fit, 200000 do not.
    const PlacementCase cases[] = {
        {"the same volume", false, 200000, false, true},
        {"another volume with room", true, 40000, false, true},
        {"another volume with room for less", true, 200000, false, false},
        {"another volume, full", true, 40000, true, false},
    };
    const std::string earlier = Pattern(30000, 7), recording = Pattern(200000, 3);
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchFolder scratch(L"placement");
        const std::wstring source = scratch.File(L"recorded.avi");
        const std::string bytes = recording.substr(0, c.newBytes);
        ASSERT_TRUE(testsupport::WriteBytes(source, bytes));
        std::wstring folder = scratch.File(L"out");
        SmallVolume volume(scratch, 128);
        if (c.otherVolume) {
            // The mount matters only to the cases that use the volume.
            ASSERT_TRUE(volume.mounted) << volume.failure;
            folder = volume.Path();
        }
        const std::wstring target = folder + L"\\out.avi";
        ASSERT_TRUE(testsupport::WriteBytes(target, earlier));
        if (c.fill) {
            // Filled after the earlier file is written, which would find no room otherwise.
            ASSERT_TRUE(volume.Fill());
        }
        // The target's name is already in this list, so a successful move leaves the list equal
        // too; a forgotten temporary file would show as an extra name.
        const std::vector<std::wstring> before = FilesIn(folder);

        DWORD error = 0;
        EXPECT_EQ(c.placed, PlaceFileWhole(source.c_str(), target.c_str(), &error));
        EXPECT_EQ(before, FilesIn(folder));
        if (c.placed) {
            EXPECT_TRUE(ReadBytes(target) == bytes);
            EXPECT_FALSE(testsupport::FileExists(source));
        } else {
            // The disk's error must survive the clean-up that follows a failed copy.
            EXPECT_EQ(DWORD(ERROR_DISK_FULL), error);
            EXPECT_TRUE(ReadBytes(target) == earlier);
            EXPECT_TRUE(ReadBytes(source) == bytes);
        }
    }
}

TEST(FolderHasRoomFor, AnswersFromTheVolumeOfThePathsFolder)
{
    testsupport::ScratchFolder scratch(L"placement-room");
    SmallVolume volume(scratch, 128);
    ASSERT_TRUE(volume.mounted) << volume.failure;
    // out.avi does not exist here: only its folder is asked about.
    EXPECT_TRUE(FolderHasRoomFor(volume.File(L"out.avi").c_str(), 64 * 1024));
    EXPECT_FALSE(FolderHasRoomFor(volume.File(L"out.avi").c_str(), 256 * 1024));
    ASSERT_TRUE(volume.Fill());
    // On a full volume even one byte is too much.
    EXPECT_FALSE(FolderHasRoomFor(volume.File(L"out.avi").c_str(), 1));
    // A folder that is not there: nothing is known against the move.
    EXPECT_TRUE(FolderHasRoomFor(volume.File(L"missing\\out.avi").c_str(), 1));
}

}  // namespace
