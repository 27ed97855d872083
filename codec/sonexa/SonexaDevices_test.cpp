// Sonexa's capture and playback devices on the PulseAudio null sinks: the
// level, the drop rule with busy buffers, a G.711 loop from an output
// through a sink's monitor into an input, refused oversize blocks, and a
// failed start followed by a stop.
#include "codec/sonexa/CodecSlot.h"
#include "codec/sonexa/Level.h"
#include "codec/sonexa/TwoWayRecorder.h"
#include "codec/sonexa/WaveInDevice.h"
#include "codec/sonexa/WaveOutDevice.h"
#include "testsupport/Prerequisite.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using testsupport::WaitUntil;

using sonexa::CodecSlot;
using sonexa::DropGate;
using sonexa::TwoWayRecorder;
using sonexa::WaveInDevice;
using sonexa::WaveOutDevice;

struct LevelCase
{
    const char* fault;
    unsigned bits;
    int value;  // every sample
    double level;
};

const LevelCase kLevels[] = {
    {"16-bit silence", 16, 0, 0.0},
    {"16-bit full scale", 16, 32767, 100.0},
    {"16-bit negative full scale reads its magnitude", 16, -32767, 100.0},
    {"8-bit midpoint 127 is silence", 8, 127, 0.0},
    {"8-bit zero is full scale", 8, 0, 100.0},
    {"other sample sizes have no level", 24, 1000, 0.0},
};

TEST(SonexaLevel, LevelTable)
{
    for (const LevelCase& c : kLevels) {
        std::vector<uint8_t> buffer(320);
        for (size_t i = 0; i < buffer.size(); i += c.bits / 8) {
            if (c.bits == 8) {
                buffer[i] = static_cast<uint8_t>(c.value);
            } else {
                int16_t s = static_cast<int16_t>(c.value);
                std::memcpy(&buffer[i], &s, 2);
            }
        }
        EXPECT_NEAR(c.level, sonexa::CaptureLevel(buffer.data(), buffer.size(), c.bits), 1e-9) << c.fault;
    }
}

TEST(SonexaDropGate, DropsUntilFewerThanFiveBuffersAreInUse)
{
    struct Step
    {
        const char* what;
        bool overrun;  // a block found the ring buffer busy
        int inUse;
        bool admitted;
    };
    const Step steps[] = {
        {"blocks play while there is room", false, 9, true},
        {"the ring is full", true, 10, false},
        {"still 5 in use: discarded", false, 5, false},
        {"4 in use: discarded, and dropping ends", false, 4, false},
        {"the next blocks play", false, 4, true},
    };
    DropGate gate;
    for (const Step& s : steps) {
        if (s.overrun) {
            gate.Overrun();
            continue;
        }
        EXPECT_EQ(s.admitted, gate.Admit(s.inUse)) << s.what;
    }
}

// ---------------------------------------------------------------- devices

std::vector<uint8_t> AlawTone(size_t bytes)
{
    // A 500 Hz tone at a quarter of full scale, as A-law.
    CodecSlot slot;
    slot.SetCodec(sonexa::kCodecG711ALaw);
    std::vector<int16_t> pcm(bytes);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 500 * static_cast<double>(i) / 8000));
    std::vector<uint8_t> coded(bytes);
    slot.Encode(pcm.data(), static_cast<unsigned long>(bytes * 2), coded.data());
    return coded;
}

class Devices : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_UNLESS_PRESENT(waveOutGetNumDevs() > 0 && waveInGetNumDevs() > 0,
                            "no sound devices (PulseAudio is not running)");
        m_codec.SetCodec(sonexa::kCodecG711ALaw);
    }

    CodecSlot m_codec;
    TwoWayRecorder m_recorder;
};

TEST_F(Devices, ABlockDecodingPastItsBufferIsRefused)
{
    WaveOutDevice out(m_codec, m_recorder);
    ASSERT_TRUE(out.Start(8000, 16, 160));
    // 160 samples a buffer: room for 320 + 32 bytes, so 176 A-law bytes at
    // most; G.711 blocks come in steps of 40.
    std::vector<uint8_t> tone = AlawTone(200);
    out.PutData(tone.data(), 200);
    out.PutData(tone.data(), 160);
    EXPECT_TRUE(WaitUntil([&] { return out.BuffersWritten() >= 1; }, 2000));
    Sleep(50);
    EXPECT_EQ(1u, out.BuffersWritten()) << "a 200-byte block was decoded into a 352-byte buffer";
    out.PutData(tone.data(), 1025);
    Sleep(50);
    EXPECT_EQ(1u, out.BuffersWritten()) << "a block over 1024 bytes was queued";
    out.Stop();
    EXPECT_FALSE(out.IsPlaying());
}

TEST_F(Devices, FloodedOutputDropsUntilItsBuffersDrain)
{
    WaveOutDevice out(m_codec, m_recorder);
    ASSERT_TRUE(out.Start(8000, 16, 800));
    // 100 ms buffers: a flood fills the ring long before any comes back.
    std::vector<uint8_t> tone = AlawTone(800);
    for (int i = 0; i < 40; ++i)
        out.PutData(tone.data(), 800);
    ASSERT_TRUE(WaitUntil([&] { return out.BuffersWritten() + out.BlocksDropped() >= 40; }, 3000));
    EXPECT_EQ(10u, out.BuffersWritten()) << "more blocks were written than the ring holds";
    EXPECT_EQ(30u, out.BlocksDropped());

    // While 5 or more are in use arriving blocks are discarded; the block
    // that finds fewer than 5 in use is discarded too, the next one plays.
    ASSERT_GE(out.BuffersInUse(), 5);
    out.PutData(tone.data(), 800);
    ASSERT_TRUE(WaitUntil([&] { return out.BlocksDropped() == 31; }, 1000));
    ASSERT_TRUE(WaitUntil([&] { return out.BuffersInUse() < 5; }, 10000));
    out.PutData(tone.data(), 800);
    ASSERT_TRUE(WaitUntil([&] { return out.BlocksDropped() == 32; }, 1000)) << "the resuming block was played";
    out.PutData(tone.data(), 800);
    EXPECT_TRUE(WaitUntil([&] { return out.BuffersWritten() == 11; }, 1000)) << "playing did not resume";
    out.Stop();
}

class CountingTransport : public Sonexa_transport
{
public:
    void OnCapturedData(const char* data, unsigned long length, double level) override
    {
        ++frames;
        // 320 samples a buffer: 320 A-law bytes.
        if (length == 320 && level > 5.0)
            ++loud;
    }
    std::atomic<int> frames{0};
    std::atomic<int> loud{0};
};

class CountingErrors : public Sonexa_error
{
public:
    void OnError(int code) override { last = code; }
    std::atomic<int> last{0};
};

TEST_F(Devices, AG711LoopFromAnOutputThroughTheMonitorDeliversFrames)
{
    // Input 0 is the default source, the monitor of one of the null sinks
    // that outputs 1 and 2 stand for: playing on both reaches it.
    SKIP_UNLESS_PRESENT(waveOutGetNumDevs() >= 3, "the null sinks are missing");
    CountingTransport transport;
    CountingErrors errors;
    WaveInDevice in(&transport, &errors, m_codec, m_recorder);
    std::vector<std::unique_ptr<WaveOutDevice>> outs;
    for (UINT id = 1; id <= 2; ++id) {
        outs.push_back(std::make_unique<WaveOutDevice>(m_codec, m_recorder));
        outs.back()->SetDeviceId(id);
        ASSERT_TRUE(outs.back()->Start(8000, 16, 1600));
    }
    ASSERT_TRUE(in.Start(8000, 16, 320));
    EXPECT_EQ(1, in.IsStarted());
    std::vector<uint8_t> tone = AlawTone(1000);
    // 125 ms a block, kept ahead of the device, until loud frames come back.
    bool heard = WaitUntil([&] {
        for (auto& out : outs)
            if (out->BuffersInUse() < 4)
                out->PutData(tone.data(), 1000);
        return transport.loud >= 10;
    }, 20000);
    in.Stop();
    for (auto& out : outs)
        out->Stop();
    EXPECT_TRUE(heard) << transport.frames << " frames captured, " << transport.loud << " of them loud";
    EXPECT_FALSE(in.IsStarted());
    EXPECT_EQ(0, errors.last.load());
}

TEST_F(Devices, AStartThatFailsAfterOpeningLeavesTheDeviceToStop)
{
    CountingTransport transport;
    CountingErrors errors;
    WaveInDevice in(&transport, &errors, m_codec, m_recorder);
    EXPECT_FALSE(in.Start(8000, 16, 0)) << "buffers of no size were queued";
    EXPECT_TRUE(in.IsStarted()) << "the opened device was not kept";
    EXPECT_FALSE(in.Start(8000, 16, 160)) << "an open device was opened again";
    in.Stop();
    EXPECT_FALSE(in.IsStarted());
    ASSERT_TRUE(in.Start(8000, 16, 160)) << "the device did not start again after the stop";
    in.Stop();
}

TEST_F(Devices, DeviceNamesAreCutToTheBuffer)
{
    CountingTransport transport;
    CountingErrors errors;
    WaveInDevice in(&transport, &errors, m_codec, m_recorder);
    char name[64] = {};
    unsigned full = in.DeviceName(name, sizeof name);
    ASSERT_GT(full, 3u);
    EXPECT_EQ(full, std::strlen(name));
    char cut[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(3u, in.DeviceName(cut, sizeof cut));
    EXPECT_EQ('\0', cut[3]);
    in.SetDeviceId(77);
    EXPECT_EQ(0u, in.DeviceName(name, sizeof name)) << "a missing device answered";
}

}  // namespace
