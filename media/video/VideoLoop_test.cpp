// The send and receive paths of the video library in one process: frames go
// in through RuvoVideo_SendVRVideo, are encoded by the 'X264' codec and cut
// into packets, which the test hands back to the channel 2 callback (in
// order, reordered, duplicated, with losses or forged), and come out of the
// receive thread decoded at the remote frame callback.
#include <windows.h>
#include <vfw.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "media/video/LocVideo.h"
#include "media/video/MngrVideo.h"
#include "media/video/RuvoVideo.h"
#include "media/video/VideoPacket.h"
#include "media/video/VideoSettings.h"
#include "outside/qelcam/TestPattern.h"
#include "outside/x264codec/X264TestSupport.h"

namespace {

// What the sender path handed to the relay.
CCriticalSection g_sentLock;
std::vector<std::vector<BYTE>> g_sent;

bool CapturePacket(const BYTE* packet, int length)
{
    CCriticalSectionLock hold(g_sentLock);
    g_sent.emplace_back(packet, packet + length);
    return true;
}

std::vector<std::vector<BYTE>> TakeSent()
{
    CCriticalSectionLock hold(g_sentLock);
    std::vector<std::vector<BYTE>> sent;
    sent.swap(g_sent);
    return sent;
}

struct Received
{
    std::wstring user;
    int width;
    int height;
    int bitCount;
    int frame;
};
CCriticalSection g_receivedLock;
std::vector<Received> g_received;
int g_localFrames = 0;

void __stdcall OnRemoteFrame(const wchar_t* userId, BITMAPINFOHEADER* header, BYTE* bits)
{
    Received r{userId, header->biWidth, header->biHeight, header->biBitCount,
               ReadTestPatternFrame(bits, header->biWidth, header->biHeight, header->biBitCount)};
    CCriticalSectionLock hold(g_receivedLock);
    g_received.push_back(r);
}

void __stdcall OnLocalFrame(const wchar_t*, BITMAPINFOHEADER*, BYTE*)
{
    ++g_localFrames;
}

// The remote user as the conference client names it, and the sender field
// the relay delivers for it: the first 23 bytes, in other letter case.
const wchar_t RemoteUser[] = L"Sales Team(Alice Wonderland)";
const char RelaySender[] = "SALES TEAM(ALICE WONDER";

class VideoLoopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(InstallX264CodecForTests());
        g_videoPacketSender = CapturePacket;
        ASSERT_EQ(1, RuvoVideo_Init(nullptr, 1, 1042));
        RuvoVideo_SetSelfInfo(L"Bob");
        RuvoVideo_SetVideoDataId(4242);
        RuvoVideo_SetFPS(1000);
        RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnRemoteFrame), 0);
        RuvoVideo_SetCallbakFunc(reinterpret_cast<void*>(OnLocalFrame), 1);
        ASSERT_EQ(1, RuvoVideo_Start());
        ASSERT_EQ(1, RuvoVideo_Start()) << "a second start while running changes nothing";
    }
    static void TearDownTestSuite() { RuvoVideo_Release(); }

    void SetUp() override
    {
        RuvoVideo_SetDataSend(1);
        ASSERT_EQ(1, RuvoVideo_AddRmtUser(RemoteUser, nullptr, 0));
        // The cases look at the stream after a new peer's greeting: its
        // time of key frames is over.
        g_video.keyFramesUntil = GetTickCount();
        TakeSent();
        CCriticalSectionLock hold(g_receivedLock);
        g_received.clear();
    }
    void TearDown() override
    {
        RuvoVideo_RemoveAtRmtUser(RemoteUser);
        // A new compressor (key frame first) for the next test.
        RuvoVideo_StopCapture();
    }

    // Encodes count frames of width x height; returns each frame's packets,
    // and the pattern numbers of the frames encoded in m_encoded. Noise
    // makes frames that need several chunks.
    std::vector<std::vector<std::vector<BYTE>>> Encode(int width, int height, int count, bool noise = false)
    {
        m_encoded.clear();
        std::vector<BYTE> bits(TestPatternStride(width, 24) * height);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(bits.size());
        std::vector<std::vector<std::vector<BYTE>>> frames;
        // Each frame gets two seconds: the pacing clock moves on whatever
        // the machine's load, a count of tries does not.
        const DWORD start = GetTickCount();
        for (int n = 0; frames.size() < static_cast<size_t>(count) &&
                        (n < count * 20 || GetTickCount() - start < static_cast<DWORD>(count) * 2000);
             ++n) {
            uint32_t number = m_next++;
            DrawTestPattern(bits.data(), width, height, number);
            if (noise) {
                uint32_t seed = number * 2654435761u + 1;
                for (size_t i = 0; i < bits.size() / 2; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    bits[i] = static_cast<BYTE>(seed >> 24);
                }
            }
            RuvoVideo_SendVRVideo(&info, reinterpret_cast<char*>(bits.data()));
            std::vector<std::vector<BYTE>> packets = TakeSent();
            if (!packets.empty()) {
                frames.push_back(packets);
                m_encoded.push_back(static_cast<int>(number & 0xFFFF));
            } else
                Sleep(20);  // the pacing clock had not moved on: the frame was shown only
        }
        return frames;
    }

    static void Deliver(const std::vector<BYTE>& packet, const char* sender = RelaySender)
    {
        CMngrVideo::OnVideoPacket(sender, packet.data(), static_cast<unsigned short>(packet.size()));
    }

    static void DeliverFrame(const std::vector<std::vector<BYTE>>& frame)
    {
        for (const std::vector<BYTE>& packet : frame)
            Deliver(packet);
    }

    static std::vector<Received> WaitForFrames(size_t count)
    {
        for (int i = 0; i < 500; ++i) {
            {
                CCriticalSectionLock hold(g_receivedLock);
                if (g_received.size() >= count)
                    break;
            }
            Sleep(10);
        }
        Sleep(100);  // and nothing more arrives after them
        CCriticalSectionLock hold(g_receivedLock);
        return g_received;
    }

    static VideoPacketHeader HeaderOf(const std::vector<BYTE>& packet)
    {
        VideoPacketHeader header;
        memcpy(&header, packet.data(), sizeof(header));
        return header;
    }

    uint32_t m_next = 0;
    std::vector<int> m_encoded;
};

TEST_F(VideoLoopTest, FramesArriveDecodedAtTheSendersSize)
{
    auto frames = Encode(320, 240, 6);
    ASSERT_EQ(6u, frames.size());
    EXPECT_EQ(VIDEO_FRAME_KEY, HeaderOf(frames[0][0]).frameKind);
    EXPECT_EQ(1u, HeaderOf(frames[0][0]).frameSequence) << "the first frame after the compressor opens";
    EXPECT_EQ(4242u, HeaderOf(frames[0][0]).videoDataId);
    EXPECT_EQ(VIDEO_SOURCE_ENCODER, HeaderOf(frames[0][0]).source);
    for (auto& frame : frames)
        for (auto& packet : frame)
            Deliver(packet);
    std::vector<Received> received = WaitForFrames(6);
    ASSERT_EQ(6u, received.size());
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(std::wstring(RemoteUser), received[i].user);
        EXPECT_EQ(320, received[i].width);
        EXPECT_EQ(240, received[i].height);
        EXPECT_EQ(24, received[i].bitCount);
        EXPECT_EQ(m_encoded[i], received[i].frame) << "frame " << i;
    }
}

// A participant who joins shows nothing until a key frame reaches him, and
// the one sent when he was added may arrive before he listens: the first
// picture of a peer (which tells that the peer listens) is answered with a
// key frame, so both sides see each other at once rather than after a whole
// key frame interval.
TEST_F(VideoLoopTest, FirstPictureOfAPeerIsAnsweredWithAKeyFrame)
{
    auto frames = Encode(320, 240, 3);
    ASSERT_EQ(3u, frames.size());
    ASSERT_EQ(VIDEO_FRAME_DELTA, HeaderOf(frames[2][0]).frameKind);
    DeliverFrame(frames[0]);
    ASSERT_EQ(1u, WaitForFrames(1).size());
    auto next = Encode(320, 240, 2);
    ASSERT_EQ(2u, next.size());
    EXPECT_EQ(VIDEO_FRAME_KEY, HeaderOf(next[0][0]).frameKind);
    EXPECT_EQ(VIDEO_FRAME_DELTA, HeaderOf(next[1][0]).frameKind) << "one key frame answers, not every frame";
    // Later pictures of the same peer ask for nothing.
    DeliverFrame(frames[1]);
    ASSERT_EQ(2u, WaitForFrames(2).size());
    auto later = Encode(320, 240, 1);
    ASSERT_EQ(1u, later.size());
    EXPECT_EQ(VIDEO_FRAME_DELTA, HeaderOf(later[0][0]).frameKind);
}

// The key frame that greets a new peer may come before it listens (its
// program is still setting the meeting up), and what follows cannot be shown
// without one: until the peer's first picture tells that it listens, every
// frame is a key frame; after that the stream goes on as usual.
TEST_F(VideoLoopTest, ANewPeerGetsKeyFramesUntilItsFirstPictureComes)
{
    auto picture = Encode(320, 240, 1);
    ASSERT_EQ(1u, picture.size());
    RuvoVideo_RemoveAtRmtUser(RemoteUser);
    ASSERT_EQ(1, RuvoVideo_AddRmtUser(RemoteUser, nullptr, 0));
    auto greeting = Encode(320, 240, 3);
    ASSERT_EQ(3u, greeting.size());
    for (auto& frame : greeting)
        EXPECT_EQ(VIDEO_FRAME_KEY, HeaderOf(frame[0]).frameKind);
    DeliverFrame(picture[0]);
    ASSERT_EQ(1u, WaitForFrames(1).size());
    // One key frame answers the picture, then deltas.
    auto after = Encode(320, 240, 3);
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ(VIDEO_FRAME_DELTA, HeaderOf(after[2][0]).frameKind);
}

// The key frame may be what was lost: the first picture of the peer to
// reach us is a later one, which cannot be shown. It tells all the same that
// the peer listens, and is answered with a key frame; else each side waits
// for the other's key frame interval.
TEST_F(VideoLoopTest, FirstPictureOfAPeerThatCannotBeShownIsAnsweredWithAKeyFrameToo)
{
    auto frames = Encode(320, 240, 3);
    ASSERT_EQ(3u, frames.size());
    ASSERT_EQ(VIDEO_FRAME_DELTA, HeaderOf(frames[2][0]).frameKind);
    DeliverFrame(frames[2]);
    // The packet is taken in on the receive thread: a few frames may go
    // before it is, far fewer than the key frame interval.
    bool key = false;
    for (int i = 0; i < 10 && !key; ++i) {
        auto next = Encode(320, 240, 1);
        ASSERT_EQ(1u, next.size());
        key = HeaderOf(next[0][0]).frameKind == VIDEO_FRAME_KEY;
    }
    EXPECT_TRUE(key) << "the peer's first picture, not shown, asked for no key frame";
}

TEST_F(VideoLoopTest, ReorderedAndDuplicatedChunksStillMakeTheFrame)
{
    auto frames = Encode(640, 480, 3, true);
    ASSERT_EQ(3u, frames.size());
    ASSERT_GT(frames[0].size(), 1u) << "a key frame of 640x480 takes several chunks";
    for (auto& frame : frames) {
        for (size_t i = frame.size(); i-- > 0;) {
            Deliver(frame[i]);
            Deliver(frame[i]);
        }
    }
    std::vector<Received> received = WaitForFrames(3);
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(640, received[2].width);
}

TEST_F(VideoLoopTest, LostChunkHoldsDeltaFramesBackUntilTheNextKeyFrame)
{
    auto frames = Encode(320, 240, 33);
    ASSERT_EQ(33u, frames.size());
    ASSERT_EQ(VIDEO_FRAME_KEY, HeaderOf(frames[30][0]).frameKind) << "the codec's key frame interval is 30";
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t i = 0; i < frames[f].size(); ++i)
            if (!(f == 4 && i == frames[f].size() - 1))
                Deliver(frames[f][i]);
    // Frames 0..3 are shown, 4 is lost, 5..29 cannot follow it, 30..32 follow the key frame.
    std::vector<Received> received = WaitForFrames(7);
    ASSERT_EQ(7u, received.size());
    EXPECT_EQ(m_encoded[3], received[3].frame);
    EXPECT_EQ(m_encoded[30], received[4].frame);
    EXPECT_EQ(m_encoded[32], received[6].frame);
}

TEST_F(VideoLoopTest, PacketsOfStrangersAndOtherConferencesAreIgnored)
{
    auto frames = Encode(320, 240, 2);
    ASSERT_EQ(2u, frames.size());
    for (auto& packet : frames[0])
        Deliver(packet, "Mallory");
    RuvoVideo_SetVideoDataId(4243);
    for (auto& packet : frames[0])
        Deliver(packet);
    std::vector<Received> received = WaitForFrames(1);
    RuvoVideo_SetVideoDataId(4242);
    EXPECT_EQ(0u, received.size());
}

TEST_F(VideoLoopTest, HostileHeadersAreRefusedWithoutOverrun)
{
    auto frames = Encode(320, 240, 1);
    ASSERT_EQ(1u, frames.size());
    struct Case {
        const char* what;
        int width;
        int height;
        uint32_t recordLength;
        uint16_t chunkLength;
        uint8_t chunkCount;
    } cases[] = {
        {"picture larger than the decode buffers", 4000, 4000, 0, 0, 0},
        {"negative width", -320, 240, 0, 0, 0},
        {"chunk record over 3,100 bytes", 320, 240, 3101, 0, 0},
        {"chunk length over the bytes received", 320, 240, 0, 3096, 0},
        {"frame announcing 255 chunks", 320, 240, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::vector<BYTE> packet : frames[0]) {
            VideoPacketHeader header = HeaderOf(packet);
            header.format.biWidth = c.width;
            header.format.biHeight = c.height;
            header.camera = 9;  // a new stream: the decoder is opened for it
            if (c.recordLength)
                header.chunkRecordLength = c.recordLength;
            memcpy(packet.data(), &header, sizeof(header));
            VideoChunkHeader chunk;
            memcpy(&chunk, packet.data() + VIDEO_PACKET_HEADER_SIZE, sizeof(chunk));
            if (c.chunkLength)
                chunk.length = c.chunkLength;
            if (c.chunkCount)
                chunk.chunkCount = c.chunkCount;
            memcpy(packet.data() + VIDEO_PACKET_HEADER_SIZE, &chunk, sizeof(chunk));
            if (c.chunkLength)
                packet.resize(packet.size() / 2);
            Deliver(packet);
        }
    }
    // A short packet and an empty one.
    Deliver(std::vector<BYTE>(10, 1));
    std::vector<Received> received = WaitForFrames(1);
    EXPECT_EQ(0u, received.size());
    // The stream still works afterwards.
    auto good = Encode(320, 240, 1);
    ASSERT_EQ(1u, good.size());
    RuvoVideo_StopCapture();
    good = Encode(320, 240, 1);
    ASSERT_EQ(1u, good.size());
    ASSERT_EQ(VIDEO_FRAME_KEY, HeaderOf(good[0][0]).frameKind);
    for (auto& packet : good[0])
        Deliver(packet);
    EXPECT_EQ(1u, WaitForFrames(1).size());
}

TEST_F(VideoLoopTest, NoRemoteUserMeansNoPackets)
{
    RuvoVideo_RemoveAtRmtUser(RemoteUser);
    int local = g_localFrames;
    std::vector<BYTE> bits(TestPatternStride(320, 24) * 240);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 320;
    info.bmiHeader.biHeight = 240;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(bits.size());
    for (int i = 0; i < 5; ++i) {
        RuvoVideo_SendVRVideo(&info, reinterpret_cast<char*>(bits.data()));
        Sleep(20);
    }
    EXPECT_EQ(local + 5, g_localFrames) << "the own picture is still shown";
    EXPECT_TRUE(TakeSent().empty());
    ASSERT_EQ(1, RuvoVideo_AddRmtUser(RemoteUser, nullptr, 0));
}

TEST_F(VideoLoopTest, FrameTheCompressorRefusesIsNotSent)
{
    ASSERT_EQ(1u, Encode(320, 240, 1).size());
    // The compressor stays open for 320x240 and refuses other sizes; the
    // previous coded frame must not go out again in their place.
    int local = g_localFrames;
    std::vector<BYTE> bits(TestPatternStride(176, 24) * 144, 0x40);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 176;
    info.bmiHeader.biHeight = 144;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(bits.size());
    for (int i = 0; i < 5; ++i) {
        Sleep(20);
        RuvoVideo_SendVRVideo(&info, reinterpret_cast<char*>(bits.data()));
    }
    EXPECT_EQ(local + 5, g_localFrames);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(VideoLoopTest, ReceivingWorksAgainAfterAStopAndAStart)
{
    RuvoVideo_Stop();
    ASSERT_EQ(1, RuvoVideo_Start());
    RuvoVideo_Stop();
    ASSERT_EQ(1, RuvoVideo_Start());
    ASSERT_EQ(1, RuvoVideo_AddRmtUser(RemoteUser, nullptr, 0)) << "the stop detached the user";
    auto frames = Encode(320, 240, 2);
    ASSERT_EQ(2u, frames.size());
    for (auto& frame : frames)
        for (auto& packet : frame)
            Deliver(packet);
    EXPECT_EQ(2u, WaitForFrames(2).size());
}

TEST_F(VideoLoopTest, DataSendOffSendsNothing)
{
    RuvoVideo_SetDataSend(0);
    EXPECT_TRUE(Encode(320, 240, 1).empty());
    RuvoVideo_SetDataSend(1);
}

}  // namespace

namespace {

// A manager on a system that refuses the receive thread while told to.
class ThreadRefusingManager : public CMngrVideo
{
public:
    bool refuse = true;

protected:
    HANDLE CreateReceiveThread(LPTHREAD_START_ROUTINE routine, void* argument) override
    {
        if (!refuse)
            return CMngrVideo::CreateReceiveThread(routine, argument);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
};

}  // namespace

TEST(VideoEngine, StartWithoutItsReceiveThreadFailsAndCanBeRepeated)
{
    ThreadRefusingManager manager;
    EXPECT_EQ(0, manager.StartVideoEngine()) << "no thread receives";
    manager.refuse = false;
    EXPECT_EQ(1, manager.StartVideoEngine()) << "the failed start left nothing behind";
    manager.StopVideoEngine();
}
