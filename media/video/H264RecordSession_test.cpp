// One H.264 recording against scripted files: nothing before the first key
// frame, the cut at the first key frame after a rotation request, checked
// moves (a failed move hands nothing to the assembler), failed writes (a
// full disk) and the last segment.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/video/H264RecordSession.h"

namespace {

// Drives H264RecordSession with six-byte units and explicit millisecond times, so results depend
// on no camera, clock or disk. What the session writes, moves and logs lands in FakeFiles, and the
// tests compare that with the segments the session hands back. A cut takes three steps in order:
// RequestRotation, a key frame through OnSample, then TakeClosedSegment; CloseLast ends the
// recording. The fixture is built anew for each test, so no file or refusal flag carries over.
const std::wstring kFolder = L"C:\\Data\\Tamsell\\rec-7";

// Keeps one open video at a time and maps each path to its bytes. The refuse flags and
// blockMovesTo make a chosen call fail at a chosen moment.
class FakeFiles : public H264RecordFiles
{
public:
    std::map<std::wstring, std::vector<uint8_t>> files;
    std::wstring openPath;
    bool open = false;
    bool waveRunning = false;
    std::vector<uint32_t> waveDevices;
    std::vector<uint32_t> waveTimes;  // start, stop, start, stop, ...
    std::set<std::wstring> blockMovesTo;  // targets that "already exist"
    std::vector<std::wstring> log;
    bool refuseWrites = false;  // the disk is full
    bool refuseWave = false;    // the WAV could not be written

    bool OpenVideo(const std::wstring& path) override
    {
        // An existing file loses its bytes here, so a session that reopens a name still in use is
        // caught by the content checks.
        files[path].clear();
        openPath = path;
        open = true;
        return true;
    }
    bool WriteVideo(const void* data, size_t length) override
    {
        // Reports a write without an open video and lets the test run on.
        EXPECT_TRUE(open);
        if (refuseWrites)
            return false;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        files[openPath].insert(files[openPath].end(), bytes, bytes + length);
        return true;
    }
    void CloseVideo() override { open = false; }
    bool MoveFile(const std::wstring& from, const std::wstring& to) override
    {
        // A target already in the map refuses too, so the rule against replacing files holds
        // without blockMovesTo.
        if (blockMovesTo.count(to) || files.count(to))
            return false;
        auto it = files.find(from);
        if (it == files.end())
            return false;
        files[to] = it->second;
        files.erase(from);
        return true;
    }
    void StartWave(const std::wstring& path, uint32_t device, uint32_t startMs) override
    {
        // Naming the path creates an empty entry; without it a later MoveFile of the WAV would
        // find no source and fail.
        files[path];
        waveRunning = true;
        waveDevices.push_back(device);
        waveTimes.push_back(startMs);
    }
    bool StopWave(uint32_t stopMs) override
    {
        waveRunning = false;
        // The stop time is kept even when the WAV is refused, so starts and stops stay paired.
        waveTimes.push_back(stopMs);
        return !refuseWave;
    }
    void Log(const std::wstring& line) override { log.push_back(line); }
};

// A four-byte start code, a header byte and a tag that tells units apart. The header's low five
// bits are the unit type: 0x67 gives 7, a sequence parameter set, and 0x41 gives 1, a slice of a
// non-key picture.
std::vector<uint8_t> Unit(bool key, uint8_t tag)
{
    return {0, 0, 0, 1, static_cast<uint8_t>(key ? 0x67 : 0x41), tag};
}

class H264RecordSessionTest : public testing::Test
{
protected:
    FakeFiles files;
    void Feed(H264RecordSession& session, bool key, uint8_t tag, uint32_t now)
    {
        std::vector<uint8_t> unit = Unit(key, tag);
        session.OnSample(unit.data(), unit.size(), now);
    }
    std::wstring Temp() const { return kFolder + L"\\RecordTemp.H264"; }
};

TEST_F(H264RecordSessionTest, StartsAtTheFirstKeyFrame)
{
    H264RecordSession session(files, kFolder, 101);
    Feed(session, false, 1, 10);
    // Too short to hold a header byte after the start code, so there is no type to read.
    std::vector<uint8_t> tiny = {0, 0, 0};
    session.OnSample(tiny.data(), tiny.size(), 15);
    EXPECT_FALSE(session.Started());
    // Looks with count, since operator[] would create the very entry that must be missing.
    EXPECT_EQ(0u, files.files.count(Temp())) << "nothing is created before a key frame";
    Feed(session, true, 2, 20);
    Feed(session, false, 3, 30);
    EXPECT_TRUE(session.Started());
    std::vector<uint8_t> expected = Unit(true, 2);
    std::vector<uint8_t> delta = Unit(false, 3);
    expected.insert(expected.end(), delta.begin(), delta.end());
    EXPECT_EQ(expected, files.files[Temp()]);
    ASSERT_EQ(1u, files.waveDevices.size());
    EXPECT_EQ(0u, files.waveDevices[0]) << "device 101 records from device 0";
    ASSERT_FALSE(files.log.empty());
    // 103 is 0x67 in decimal.
    EXPECT_EQ(L"------------  Video Record Start 1 : 103", files.log[0]) << "the key frame's byte opens the file";
}

TEST_F(H264RecordSessionTest, UncutRecordingKeepsTheTemporaryNames)
{
    H264RecordSession session(files, kFolder, 2);
    H264RecordSegment segment;
    // The same session is fed afterwards, so a refused close must leave it able to record.
    EXPECT_FALSE(session.CloseLast(100, segment)) << "nothing recorded, nothing to assemble";
    Feed(session, true, 1, 1000);
    Feed(session, false, 2, 1040);
    ASSERT_TRUE(session.CloseLast(5000, segment));
    EXPECT_EQ(0, segment.number);
    // 5000 - 1000: the segment runs to the stop, not to its last frame at 1040.
    EXPECT_EQ(4000u, segment.durationMs);
    EXPECT_EQ(2, segment.frames);
    EXPECT_EQ(Temp(), segment.h264Path);
    EXPECT_EQ(kFolder + L"\\RecordTemp.wav", segment.wavPath);
    EXPECT_FALSE(files.open);
    EXPECT_FALSE(files.waveRunning);
}

TEST_F(H264RecordSessionTest, CutAtTheNextKeyFrameKeepsBothSegments)
{
    H264RecordSession session(files, kFolder, 2);
    Feed(session, true, 1, 1000);
    Feed(session, false, 2, 1100);
    // 999 ms after the start is too early for a 1000 ms segment; exactly 1000 is due.
    EXPECT_FALSE(session.SegmentDue(1999, 1000));
    EXPECT_TRUE(session.SegmentDue(2000, 1000));
    session.RequestRotation();
    H264RecordSegment segment;
    Feed(session, false, 3, 2100);
    EXPECT_FALSE(session.TakeClosedSegment(segment)) << "a delta frame does not cut";
    Feed(session, true, 4, 2200);
    ASSERT_TRUE(session.TakeClosedSegment(segment));
    EXPECT_EQ(1, segment.number);
    // 2200 - 1000. The key frame at 2200 makes the cut and belongs to the next segment, leaving
    // the frames of 1000, 1100 and 2100 in this one.
    EXPECT_EQ(1200u, segment.durationMs);
    EXPECT_EQ(3, segment.frames);
    EXPECT_EQ(kFolder + L"\\RecordTemp1.H264", segment.h264Path);
    EXPECT_EQ(kFolder + L"\\RecordTemp1.wav", segment.wavPath);
    // Three units of six bytes.
    EXPECT_EQ(18u, files.files[segment.h264Path].size());
    EXPECT_FALSE(session.TakeClosedSegment(segment)) << "a segment is handed over once";

    Feed(session, false, 5, 2300);
    H264RecordSegment last;
    ASSERT_TRUE(session.CloseLast(3200, last));
    EXPECT_EQ(2, last.number) << "the last segment takes the next number";
    // Each segment's WAV spans the segment's time, from key frame to cut.
    EXPECT_EQ((std::vector<uint32_t>{1000, 2200, 2200, 3200}), files.waveTimes);
    EXPECT_EQ(1000u, last.durationMs);
    EXPECT_EQ(2, last.frames);
    EXPECT_EQ(Temp(), last.h264Path);
    // Units 4 and 5 only: the cut moved the first segment away before this name was used again.
    EXPECT_EQ(12u, files.files[Temp()].size());
    EXPECT_EQ(18u, files.files[kFolder + L"\\RecordTemp1.H264"].size()) << "the first segment is kept";
}

// A write the disk refuses fails its segment, which is then not assembled:
// no later frame goes into that video, and a WAV that could not be written
// does the same. The segment after a cut starts afresh.
TEST_F(H264RecordSessionTest, AFailedWriteFailsItsSegment)
{
    H264RecordSession session(files, kFolder, 2);
    Feed(session, true, 1, 1000);
    files.refuseWrites = true;
    Feed(session, false, 2, 1100);
    // The disk accepts writes again, so only the session itself can keep the next frame out.
    files.refuseWrites = false;
    Feed(session, false, 3, 1200);
    EXPECT_EQ(6u, files.files[Temp()].size()) << "a frame after the failed one went in";
    session.RequestRotation();
    Feed(session, true, 4, 2200);
    H264RecordSegment segment;
    // A failed segment is still handed over, marked by writeFailed, unlike one whose move failed.
    ASSERT_TRUE(session.TakeClosedSegment(segment));
    EXPECT_TRUE(segment.writeFailed);
    // Only the key frame that was written counts.
    EXPECT_EQ(1, segment.frames);

    Feed(session, false, 5, 2300);
    session.RequestRotation();
    Feed(session, true, 6, 3200);
    ASSERT_TRUE(session.TakeClosedSegment(segment));
    EXPECT_FALSE(segment.writeFailed) << "the next segment starts afresh";
    EXPECT_EQ(2, segment.frames);

    files.refuseWave = true;
    H264RecordSegment last;
    ASSERT_TRUE(session.CloseLast(4200, last));
    EXPECT_TRUE(last.writeFailed) << "its WAV could not be written";
}

TEST_F(H264RecordSessionTest, FailedMoveHandsNothingToTheAssembler)
{
    // Each case blocks one of the two moves; either failure must withhold the whole segment.
    struct Case {
        const char* what;
        std::wstring blocked;
    } cases[] = {
        {"video segment name taken", kFolder + L"\\RecordTemp1.H264"},
        {"audio segment name taken", kFolder + L"\\RecordTemp1.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh files for each case, so the first case's leftovers cannot block the second's
        // moves.
        FakeFiles local;
        local.blockMovesTo.insert(c.blocked);
        H264RecordSession session(local, kFolder, 0);
        std::vector<uint8_t> key = Unit(true, 1);
        session.OnSample(key.data(), key.size(), 100);
        session.RequestRotation();
        session.OnSample(key.data(), key.size(), 500);
        H264RecordSegment segment;
        EXPECT_FALSE(session.TakeClosedSegment(segment));
        EXPECT_FALSE(session.RotationRequested()) << "the record thread must not wait forever";
        EXPECT_FALSE(local.log.empty());
        // The next segment must not empty the file the failed move left behind.
        std::vector<uint8_t> delta = Unit(false, 9);
        session.OnSample(delta.data(), delta.size(), 600);
        // Checked only where the video's own move was blocked, which pins its bytes under the old
        // name.
        if (c.blocked == kFolder + L"\\RecordTemp1.H264") {
            EXPECT_EQ(key, local.files[kFolder + L"\\RecordTemp.H264"]);
        }
        H264RecordSegment last;
        ASSERT_TRUE(session.CloseLast(900, last));
        // Both names must change, even though only one move was blocked.
        EXPECT_NE(kFolder + L"\\RecordTemp.H264", last.h264Path);
        EXPECT_NE(kFolder + L"\\RecordTemp.wav", last.wavPath);
        // The key frame at 500 and the delta at 600, six bytes each.
        EXPECT_EQ(2u * key.size(), local.files[last.h264Path].size());
    }
}

}  // namespace
