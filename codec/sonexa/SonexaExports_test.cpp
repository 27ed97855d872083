// Sonexa.dll as an outside caller uses it: the wave-out handle list (-1, and
// handles dropped by Wave_Release), a codec switched while capture and
// playback run, and a two-way recording of running handles with a tone in
// each direction.
#include "codec/g711/G711.h"
#include "codec/sonexa/Sonexa.h"
#include "outside/gipsvoice/ToneAnalysis.h"
#include "testsupport/HostTone.h"
#include "testsupport/Prerequisite.h"
#include "testsupport/WaitUntil.h"
#include "testsupport/TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

void* const kAll = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));

// Counts what capture delivers: frames with data, and of the A-law frames of
// 160 samples the loud ones and the quiet ones since the last loud one.
class Transport : public Sonexa_transport
{
public:
    void OnCapturedData(const char* data, unsigned long length, double level) override
    {
        frames += length > 0;
        if (length != 160)
            return;
        if (level > 5.0) {
            ++loud;
            quietRun = 0;
        } else {
            ++quietRun;
        }
    }
    std::atomic<int> frames{0};
    std::atomic<int> loud{0};
    std::atomic<int> quietRun{0};
};

using testsupport::WaitUntil;

class Errors : public Sonexa_error
{
public:
    void OnError(int code) override { last = code; }
    std::atomic<int> last{0};
};

class Exports : public testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_UNLESS_PRESENT(waveOutGetNumDevs() > 0 && waveInGetNumDevs() > 0,
                            "no sound devices (PulseAudio is not running)");
        Wave_Initial();
        Wave_SetCodec(0);
    }
    void TearDown() override { Wave_Release(); }
};

TEST_F(Exports, StopWithMinusOneStopsAndReleasesEveryHandle)
{
    void* handles[3];
    for (void*& h : handles) {
        h = WaveOut_CreateHandle();
        ASSERT_NE(nullptr, h);
        ASSERT_EQ(1, WaveOut_Start(h, 8000, 16, 160));
    }
    EXPECT_EQ(1, WaveOut_IsStarted(kAll));
    WaveOut_Stop(kAll);
    EXPECT_EQ(0, WaveOut_IsStarted(kAll));
    for (void* h : handles) {
        EXPECT_EQ(0, WaveOut_Start(h, 8000, 16, 160)) << "a released handle is still in the list";
        EXPECT_EQ(0u, WaveOut_GetDeviceID(h));
    }
}

TEST_F(Exports, ReleaseStopsThePlayingHandlesItDrops)
{
    void* h = WaveOut_CreateHandle();
    ASSERT_EQ(1, WaveOut_Start(h, 8000, 16, 160));
    std::vector<char> block(160, static_cast<char>(0xD5));
    WaveOut_PutData(h, block.data(), 160);
    Wave_Release();
    EXPECT_EQ(0, WaveOut_IsStarted(kAll));
    // Every wave-out function ignores the dropped handle.
    EXPECT_EQ(0, WaveOut_IsStarted(h));
    EXPECT_EQ(0, WaveOut_Start(h, 8000, 16, 160));
    WaveOut_PutData(h, block.data(), 160);
    WaveOut_DeleteHandle(h);
}

TEST_F(Exports, NullAndUnknownHandles)
{
    EXPECT_EQ(0, WaveIn_Start(nullptr, 8000, 16, 160));
    EXPECT_EQ(0, WaveIn_IsStarted(nullptr));
    EXPECT_EQ(0u, WaveIn_GetDeviceID(nullptr));
    WaveIn_Stop(nullptr);
    WaveIn_DeleteHandle(nullptr);
    int notAHandle = 0;
    EXPECT_EQ(0, WaveOut_Start(&notAHandle, 8000, 16, 160));
    EXPECT_EQ(0, Wave_RecordToFile(nullptr, &notAHandle, 1, "x.wav"));
    Wave_SetCodec(7);
    Wave_SetVAD(1);
    Wave_SetAEC(1);
    Wave_Test(0.5f, 0.5f);
}

TEST(SonexaExports, CallbackClassesAreExportedWithTheirTables)
{
    const char* names[] = {
        "_ZN16Sonexa_transportC1Ev", "_ZN16Sonexa_transportC1ERKS_", "_ZN16Sonexa_transportD1Ev",
        "_ZN16Sonexa_transportaSERKS_", "_ZTV16Sonexa_transport", "_ZN12Sonexa_errorC1Ev",
        "_ZN12Sonexa_errorC1ERKS_", "_ZN12Sonexa_errorD1Ev", "_ZN12Sonexa_erroraSERKS_", "_ZTV12Sonexa_error",
        "_Z19WaveIn_CreateHandleR16Sonexa_transportR12Sonexa_error", "_Z9Wave_Testff",
    };
    HMODULE sonexa = GetModuleHandleW(L"Sonexa.dll");
    ASSERT_NE(nullptr, sonexa);
    for (const char* name : names)
        EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(sonexa, name))) << name << " is not exported";
}

// Capture and playback keep running while the codec changes under them: once
// the switching ends, with A-law set, capture turns quiet while silence plays
// and loud, in A-law frames, when a tone plays. Outputs 1 and 2 are the null
// sinks, one of which the default input listens to.
TEST_F(Exports, SwitchingTheCodecUnderLoad)
{
    SKIP_UNLESS_PRESENT(waveOutGetNumDevs() >= 3, "the null sinks are missing");
    Transport transport;
    Errors errors;
    void* in = WaveIn_CreateHandle(transport, errors);
    ASSERT_NE(nullptr, in);
    ASSERT_EQ(1, WaveIn_Start(in, 8000, 16, 160));
    void* outs[2];
    for (unsigned id = 1; id <= 2; ++id) {
        void*& out = outs[id - 1];
        out = WaveOut_CreateHandle();
        ASSERT_NE(nullptr, out);
        WaveOut_SetDeviceID(out, id);
        ASSERT_EQ(1, WaveOut_Start(out, 8000, 16, 160));
    }
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        std::vector<char> block(320, 0x55);
        while (!stop) {
            for (int length : {20, 40, 80, 160, 38, 320})
                for (void* out : outs)
                    WaveOut_PutData(out, block.data(), length);
            Sleep(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        Wave_SetCodec(round % 6);
        Wave_SetAEC(round % 2);
        Wave_Test(0.2f, 0.3f);
        Sleep(2);
    }
    stop = true;
    feeder.join();
    Wave_SetCodec(0);
    Wave_SetAEC(0);
    EXPECT_EQ(1, WaveIn_IsStarted(in));
    EXPECT_EQ(1, WaveOut_IsStarted(kAll));

    // 20 ms blocks every 10 ms keep the outputs ahead; what does not fit is dropped.
    auto play = [&](const std::vector<char>& block) {
        for (void* out : outs)
            WaveOut_PutData(out, block.data(), static_cast<int>(block.size()));
    };
    const std::vector<char> silence(160, static_cast<char>(0xD5));
    const bool quiet = WaitUntil([&] {
        play(silence);
        return transport.quietRun >= 10;
    }, 20000);
    EXPECT_TRUE(quiet) << "capture never turned quiet: " << transport.frames << " frames captured";
    std::vector<int16_t> pcm(160);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 500 * static_cast<double>(i) / 8000));
    std::vector<char> tone(160);
    g711::EncodeALaw(pcm.data(), pcm.size(), reinterpret_cast<uint8_t*>(tone.data()));
    const int loudBefore = transport.loud;
    const bool heard = WaitUntil([&] {
        play(tone);
        return transport.loud >= loudBefore + 10;
    }, 20000);
    EXPECT_TRUE(heard) << "capture or playback did not survive the switches: " << transport.frames
                       << " frames captured, " << transport.loud - loudBefore << " loud A-law frames after the tone";

    WaveIn_Stop(in);
    WaveIn_DeleteHandle(in);
    for (void* out : outs)
        WaveOut_DeleteHandle(out);
    EXPECT_EQ(0, errors.last.load());
}

// The tone said into the microphone and the tone heard from the other side.
const double kSaidHz = 600;
const double kHeardHz = 1000;

// A conversation recorded from running handles: what is played (a tone from
// the other side) and what the microphone hears (another tone the host plays
// into its source) are in the file, mixed, for as long as the recording ran,
// even when the recording starts with the call and the microphone gives
// nothing for its first second or so.
TEST_F(Exports, RecordingBothDirectionsOfRunningHandles)
{
    const struct
    {
        const char* what;
        bool microphoneLive;  // wait until it gives sound before recording
        DWORD ms;
    } cases[] = {
        {"recording from the call's start", false, 800},
        {"recording a running call", true, 1500},
    };
    testsupport::ScratchFolder folder(L"sonexa_twoway");
    HostTone said(folder, kSaidHz);
    ASSERT_TRUE(said.started) << "the host did not play the tone";
    // The other side's voice, A-law, 20 ms a block.
    const std::vector<int16_t> heard = MakeTone(kHeardHz, 8000, 8000 * 2);
    std::vector<uint8_t> coded(heard.size());
    g711::EncodeALaw(heard.data(), heard.size(), coded.data());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Transport transport;
        Errors errors;
        void* in = WaveIn_CreateHandle(transport, errors);
        void* out = WaveOut_CreateHandle();
        ASSERT_EQ(1, WaveIn_Start(in, 8000, 16, 160));
        ASSERT_EQ(1, WaveOut_Start(out, 8000, 16, 160));
        for (int wait = 0; c.microphoneLive && wait < 3000 && transport.frames == 0; ++wait)
            Sleep(10);
        std::wstring wide = folder.File(c.microphoneLive ? L"running.wav" : L"start.wav");
        std::string path(wide.begin(), wide.end());

        // The recording runs at least from the start's return to the stop's
        // call, at most from the start's call to the stop's return.
        const DWORD starting = GetTickCount();
        ASSERT_EQ(1, Wave_RecordToFile(in, out, 1, path.c_str()));
        const DWORD started = GetTickCount();
        EXPECT_EQ(0, Wave_RecordToFile(in, out, 1, path.c_str())) << "a second recording started";
        for (size_t at = 0; at + 160 <= coded.size() && GetTickCount() - started < c.ms; at += 160) {
            WaveOut_PutData(out, reinterpret_cast<char*>(&coded[at]), 160);
            Sleep(20);
        }
        const double wall = (GetTickCount() - started) / 1000.0;
        EXPECT_EQ(1, Wave_RecordToFile(in, out, 0, path.c_str()));
        const double longest = (GetTickCount() - starting) / 1000.0;
        WaveIn_Stop(in);
        WaveIn_DeleteHandle(in);
        WaveOut_DeleteHandle(out);

        std::ifstream file(wide.c_str(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 44u);
        uint32_t riff;
        uint32_t data;
        memcpy(&riff, &bytes[4], 4);
        memcpy(&data, &bytes[40], 4);
        EXPECT_EQ(bytes.size() - 44, data);
        EXPECT_EQ(data + 36, riff);
        EXPECT_GE(data / 16000.0, wall * 0.9) << "not as long as the recording";
        EXPECT_LE(data / 16000.0, longest * 1.1) << "longer than the recording (at most " << longest << " s)";
        std::vector<int16_t> samples(data / 2);
        if (!samples.empty())
            memcpy(samples.data(), &bytes[44], samples.size() * 2);
        EXPECT_GT(ToneAmplitude(samples.data(), samples.size(), kHeardHz, 8000), 1000) << "what was played is not heard";
        if (c.microphoneLive) {
            EXPECT_GT(ToneAmplitude(samples.data(), samples.size(), kSaidHz, 8000), 1000) << "the microphone is not heard";
        }
    }
}

}  // namespace
