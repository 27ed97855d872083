// The mixer's pure parts and one mixing pass at a time (no thread): sums and
// limits, queue trimming, readiness, and which frames take part.
#include "codec/blendor/Mixer.h"
#include "codec/blendor/MixerHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using blendor::CMixer;
using blendor::CMixerHandler;
using blendor::FrameQueue;
using Bytes = std::vector<uint8_t>;

struct SumCase
{
    const char* fault;
    int16_t a;
    int16_t b;
    int16_t sum;
};

// The sums 60000 and -60000 do not fit 16 bits and must stop at 32767 and -32768; the other two
// fit and come out exact.
const SumCase kSums[] = {
    {"plain sum", 8, 8, 16},
    {"overflow wraps instead of limiting at the top", 30000, 30000, 32767},
    {"overflow wraps instead of limiting at the bottom", -30000, -30000, -32768},
    {"opposite signs", 1000, -3000, -2000},
};

TEST(BlendorMixer, AddsLimitedSamplesOverTheShorterLength)
{
    // 21 samples: two runs of eight added together and five one by one.
    for (const SumCase& c : kSums) {
        CMixer first;
        CMixer second;
        for (int i = 0; i < 24; ++i) {
            std::memcpy(first.Data() + 2 * i, &c.a, 2);
            std::memcpy(second.Data() + 2 * i, &c.b, 2);
        }
        first.SetLength(48);
        second.SetLength(42);
        first += second;
        EXPECT_EQ(42, first.Length()) << "the length is not the shorter one";
        // Samples 0 to 20 hold the sum; sample 21 lies past the shorter length and must still hold
        // the value of a.
        for (int i = 0; i < 22; ++i) {
            int16_t got;
            std::memcpy(&got, first.Data() + 2 * i, 2);
            EXPECT_EQ(i < 21 ? c.sum : c.a, got) << c.fault << ", sample " << i;
        }
    }
}

Bytes Frame(uint8_t value, size_t length)
{
    return Bytes(length, value);
}

TEST(BlendorQueue, BacklogIsTrimmedToTheNewestFrames)
{
    struct Case
    {
        const char* fault;
        // Pushes made before the take. Past 16 each push already drops the oldest, so 20 pushes
        // leave frames 5 to 20; the take cuts these to 16 to 20 and hands out 16.
        int waiting;
        int taken;     // 1-based number of the frame handed out
        size_t left;
    };
    const Case cases[] = {
        {"20 waiting: the 16th goes out and the newest 4 stay", 20, 16, 4},
        {"16 waiting: the 12th goes out", 16, 12, 4},
        {"15 waiting are not trimmed", 15, 1, 14},
    };
    for (const Case& c : cases) {
        FrameQueue queue;
        for (int i = 1; i <= c.waiting; ++i)
            queue.Push(Frame(static_cast<uint8_t>(i), 40).data(), 40);
        uint8_t out[blendor::kFrameBytes];
        ASSERT_EQ(40, queue.Take(out)) << c.fault;
        EXPECT_EQ(c.taken, out[0]) << c.fault;
        EXPECT_EQ(c.left, queue.Size()) << c.fault;
    }
    FrameQueue empty;
    uint8_t out[blendor::kFrameBytes];
    EXPECT_EQ(0, empty.Take(out));
}

TEST(BlendorQueue, FramesComeOutInOrderAcrossTheRingsEnd)
{
    FrameQueue queue;
    uint8_t out[blendor::kFrameBytes];
    int next = 1, pushed = 0;
    // Pushes and takes that walk the slots round several times, never past
    // the trimming limit: every frame comes out, oldest first, at its length.
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 9; ++i, ++pushed)
            queue.Push(Frame(static_cast<uint8_t>(pushed + 1), 20 + pushed % 7).data(), size_t(20 + pushed % 7));
        // Leaves 0, 1 or 2 frames behind, so the queue peaks at 9 + 2 = 11, below the limit of 15,
        // while 54 pushes pass through 16 slots.
        while (queue.Size() > static_cast<size_t>(round % 3)) {
            ASSERT_EQ(20 + (next - 1) % 7, queue.Take(out)) << "frame " << next;
            ASSERT_EQ(next, out[0]) << "a frame was lost or came out of turn";
            ++next;
        }
    }
    queue.Clear();
    EXPECT_EQ(0, queue.Take(out));
}

// Keeps a copy of each mixed frame, since the handler codes every mix into the same buffer. With
// reenter set it also adds a voice from inside the callback.
class Collector : public CBlendor_transport
{
public:
    void OnMixedData(char* data, int length) override
    {
        frames.push_back(Bytes(data, data + length));
        if (reenter != nullptr)
            reenter->AddVoice(L"added from the callback");
    }
    std::vector<Bytes> frames;
    CMixerHandler* reenter = nullptr;
};

// The handler is not started here, so each MixOnce call runs on the test's own thread and the 20
// ms period plays no part.
class OnePass : public testing::Test
{
protected:
    void Put(const wchar_t* id, const Bytes& frame)
    {
        m_handler.PutData(id, reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()));
    }

    // Declared before m_handler, which takes it by reference in its constructor and is destroyed
    // first.
    Collector m_out;
    CMixerHandler m_handler{L"test", m_out, 20};
};

// Code D5 decodes to 8, and the sum 16 codes as D4. The first pass takes both frames, so the
// second finds fed voices with empty queues and returns false.
TEST_F(OnePass, TwoVoicesOfCodeD5MixToD4)
{
    m_handler.AddVoice(L"a");
    m_handler.AddVoice(L"b");
    Put(L"a", Frame(0xD5, 160));
    Put(L"b", Frame(0xD5, 160));
    ASSERT_TRUE(m_handler.MixOnce());
    ASSERT_EQ(1u, m_out.frames.size());
    EXPECT_EQ(Frame(0xD4, 160), m_out.frames[0]) << "8 + 8 must code as 16";
    EXPECT_FALSE(m_handler.MixOnce()) << "a tick without frames handed something out";
}

TEST_F(OnePass, AVoiceNeverFedDoesNotHoldBackButAFedOneDoes)
{
    m_handler.AddVoice(L"a");
    m_handler.AddVoice(L"silent");
    m_handler.AddVoice(L"b");
    Put(L"a", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce()) << "an unfed voice held back the tick";
    EXPECT_EQ(Frame(0xD5, 80), m_out.frames.back());

    Put(L"b", Frame(0xD5, 80));
    Put(L"a", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce());
    Put(L"a", Frame(0xD5, 80));
    // Readiness fails before any frame is taken, so the frame of a stays queued and mixes with the
    // next one of b.
    EXPECT_FALSE(m_handler.MixOnce()) << "a fed voice without a frame did not hold back the tick";
    Put(L"b", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce()) << "the waiting frame of a was lost";
    EXPECT_EQ(Frame(0xD4, 80), m_out.frames.back());
}

TEST_F(OnePass, ShortFramesAreTakenAndIgnored)
{
    m_handler.AddVoice(L"a");
    m_handler.AddVoice(L"b");
    // Only frames longer than 16 bytes are mixed, yet the 16-byte one is still taken off its
    // queue; the 40 bytes of b then make up the whole mix.
    Put(L"a", Frame(0xD5, 16));
    Put(L"b", Frame(0xD5, 40));
    ASSERT_TRUE(m_handler.MixOnce());
    EXPECT_EQ(Frame(0xD5, 40), m_out.frames.back()) << "a 16-byte frame took part, or a 40-byte one did not";

    // A frame whose length is no multiple of 40 decodes to nothing: no output.
    Put(L"a", Frame(0xD5, 50));
    // The sum takes the shorter length, so the empty decode of a also cuts the 40 bytes of b to
    // nothing.
    Put(L"b", Frame(0xD5, 40));
    EXPECT_FALSE(m_handler.MixOnce());
    EXPECT_FALSE(m_handler.MixOnce()) << "the frames of the empty tick were not consumed";
}

// AddVoice leaves an existing index entry alone, so the first twin gets the data; removing it
// makes RemoveVoice enter the second one in the index.
TEST_F(OnePass, DuplicateIdentifiersFeedTheFirstOnly)
{
    m_handler.AddVoice(L"twin");
    m_handler.AddVoice(L"twin");
    Put(L"twin", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce()) << "the second twin, never fed, held back the tick";
    m_handler.RemoveVoice(L"twin");
    Put(L"twin", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce()) << "removing the first twin did not leave the second";
}

TEST_F(OnePass, HandInsFindTheirVoiceAfterAddsAndRemoves)
{
    m_handler.AddVoice(L"a");
    m_handler.AddVoice(L"twin");
    m_handler.AddVoice(L"b");
    m_handler.AddVoice(L"twin");
    m_handler.RemoveVoice(L"b");
    m_handler.RemoveVoice(L"twin");
    Put(L"b", Frame(0xD5, 80));
    // The frame for b finds no voice, and a and the remaining twin are still unfed, so there is
    // nothing to mix.
    EXPECT_FALSE(m_handler.MixOnce()) << "a removed voice still took frames";
    // The twin left is the one a walk finds now; both it and a take part.
    Put(L"twin", Frame(0xD5, 80));
    Put(L"a", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce());
    EXPECT_EQ(Frame(0xD4, 80), m_out.frames.back());

    m_handler.RemoveAllVoices();
    Put(L"a", Frame(0xD5, 80));
    EXPECT_FALSE(m_handler.MixOnce()) << "a voice outlived the removal of all";
    m_handler.AddVoice(L"a");
    Put(L"a", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce()) << "a voice added again was not found";
}

// The 80 characters are cut to 63 both when stored and when looked up, so adding, feeding and
// removing meet the same voice.
TEST_F(OnePass, LongIdentifiersAreCutTheSameWayEverywhere)
{
    std::wstring longId(80, L'x');
    m_handler.AddVoice(longId.c_str());
    Put(longId.c_str(), Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce()) << "a long identifier could not be fed";
    m_handler.RemoveVoice(longId.c_str());
    Put(longId.c_str(), Frame(0xD5, 80));
    EXPECT_FALSE(m_handler.MixOnce()) << "a long identifier could not be removed";
}

// Each A-law byte decodes to two bytes of PCM: 520 would need 1040, past the 1000 of a mixer
// frame, while 480 need 960. The refused frame also leaves the voice unfed.
TEST_F(OnePass, FramesLongerThanTheMixerTakesAreRefused)
{
    m_handler.AddVoice(L"a");
    Put(L"a", Frame(0xD5, 520));
    EXPECT_FALSE(m_handler.MixOnce()) << "a frame decoding past 1000 bytes was queued";
    Put(L"a", Frame(0xD5, 480));
    ASSERT_TRUE(m_handler.MixOnce());
    EXPECT_EQ(480u, m_out.frames.back().size());
}

// MixOnce calls the transport while it holds the mixer's recursive lock, so AddVoice on the same
// thread can take it again. The call comes after the loop over the voices, so growing the list
// disturbs no iteration.
TEST_F(OnePass, TheTransportMayCallBackIntoTheHandle)
{
    m_out.reenter = &m_handler;
    m_handler.AddVoice(L"a");
    Put(L"a", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce());
    m_out.reenter = nullptr;
    Put(L"added from the callback", Frame(0xD5, 80));
    Put(L"a", Frame(0xD5, 80));
    ASSERT_TRUE(m_handler.MixOnce());
    EXPECT_EQ(Frame(0xD4, 80), m_out.frames.back()) << "the voice added from the callback is missing";
}

}  // namespace
