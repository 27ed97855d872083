// Blendor.dll through its exports: the timed thread mixes, null handles
// reach no mixer, and voices come and go while it runs.
#include "codec/blendor/Blendor.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Sync.h"

namespace {

using Bytes = std::vector<char>;

class Collector : public CBlendor_transport
{
public:
    void OnMixedData(char* data, int length) override
    {
        CCriticalSectionLock guard(lock);
        frames.push_back(Bytes(data, data + length));
    }
    size_t Count()
    {
        CCriticalSectionLock guard(lock);
        return frames.size();
    }
    CCriticalSection lock;  // guards frames
    std::vector<Bytes> frames;
};

bool WaitFor(Collector& out, size_t count, DWORD timeoutMs)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 5) {
        if (out.Count() >= count)
            return true;
        Sleep(5);
    }
    return false;
}

// A mixer of a 20 ms period with the voices alice and bob.
void* MixerOfAliceAndBob(Collector& out)
{
    void* mixer = Blendor_CreateHandle(L"conference", out, 20);
    if (mixer != nullptr) {
        Blendor_AddVoice(mixer, L"alice");
        Blendor_AddVoice(mixer, L"bob");
    }
    return mixer;
}

// Feeds alice and bob of a running mixer three frames of code D5 each, ends
// the mixer and expects three mixed frames of D4.
void MixThreeFramesOfTwoVoices(void* mixer, Collector& out, const char* fault)
{
    Bytes frame(160, static_cast<char>(0xD5));
    for (int i = 0; i < 3; ++i) {
        Blendor_PutData(mixer, L"alice", frame.data(), 160);
        Blendor_PutData(mixer, L"bob", frame.data(), 160);
    }
    EXPECT_TRUE(WaitFor(out, 3, 5000)) << "three periods gave " << out.Count() << " frames";
    Blendor_DeleteHandle(mixer);
    ASSERT_EQ(3u, out.frames.size()) << fault;
    for (const Bytes& mixed : out.frames)
        EXPECT_EQ(Bytes(160, static_cast<char>(0xD4)), mixed);
}

TEST(Blendor, TheMixingThreadMixesTwoVoicesEachPeriod)
{
    Collector out;
    void* mixer = MixerOfAliceAndBob(out);
    ASSERT_NE(nullptr, mixer);
    MixThreeFramesOfTwoVoices(mixer, out, "one frame of each voice must give one mixed frame");
}

TEST(Blendor, TheTransportClassIsExportedWithItsTable)
{
    const char* names[] = {"_ZN18CBlendor_transportC1Ev", "_ZN18CBlendor_transportC1ERKS_",
                           "_ZN18CBlendor_transportaSERKS_", "_ZTV18CBlendor_transport",
                           "_Z20Blendor_CreateHandlePKwR18CBlendor_transportj"};
    HMODULE blendor = GetModuleHandleW(L"Blendor.dll");
    ASSERT_NE(nullptr, blendor);
    for (const char* name : names)
        EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(blendor, name))) << name << " is not exported";
}

// A null handle reaches no mixer: one running beside the calls keeps its
// voices and mixes only what it was given.
TEST(Blendor, NullHandlesAreIgnored)
{
    Collector out;
    void* mixer = MixerOfAliceAndBob(out);
    ASSERT_NE(nullptr, mixer);

    Bytes loud(160, static_cast<char>(0xAA));
    Blendor_AddVoice(nullptr, L"carol");
    Blendor_PutData(nullptr, L"alice", loud.data(), 160);
    Blendor_RemoveVoiceAt(nullptr, L"alice");
    Blendor_RemoveVoiceAll(nullptr);
    Blendor_DeleteHandle(nullptr);
    MixThreeFramesOfTwoVoices(mixer, out, "the null handle's data was mixed, or its removals took the voices");
}

// Voices are added, fed and removed from two threads while the mixer runs
// at a 1 ms period; any use of a removed voice would crash the test.
TEST(Blendor, VoicesComeAndGoWhileMixingRuns)
{
    Collector out;
    void* mixer = Blendor_CreateHandle(nullptr, out, 1);
    ASSERT_NE(nullptr, mixer);
    std::atomic<bool> stop{false};
    const wchar_t* ids[] = {L"v0", L"v1", L"v2", L"v3"};
    std::thread feeder([&] {
        Bytes frame(80, static_cast<char>(0xD5));
        while (!stop)
            for (const wchar_t* id : ids)
                Blendor_PutData(mixer, id, frame.data(), 80);
    });
    std::thread churn([&] {
        for (int round = 0; !stop; ++round) {
            for (const wchar_t* id : ids)
                Blendor_AddVoice(mixer, id);
            Sleep(1);
            Blendor_RemoveVoiceAt(mixer, ids[round % 4]);
            if (round % 5 == 0)
                Blendor_RemoveVoiceAll(mixer);
        }
    });
    bool mixed = WaitFor(out, 50, 10000);
    stop = true;
    feeder.join();
    churn.join();
    Blendor_DeleteHandle(mixer);
    EXPECT_TRUE(mixed) << "the mixer handed out " << out.Count() << " frames";
}

}  // namespace
