// The wizard's sound parts against the test PulseAudio, whose two null sinks
// stand for the speaker and the microphone: the test plays a tone into one
// sink (the microphone's sound) and listens to the sinks through their
// monitors. Also the Windows version table.
//
// Monitors deliver their first sound up to two seconds late, so each case
// that listens records for a few seconds.
#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devcheck/AudioDeviceCaps.h"
#include "devcheck/OsVersionInfo.h"
#include "devcheck/RscWaveOut.h"
#include "devcheck/Volume.h"
#include "devcheck/WaveDeviceApi.h"
#include "devcheck/WaveIn.h"
#include "devcheck/WaveMixer.h"
#include "devcheck/WaveOut.h"
#include "devcheck/WizardModule.h"
#include "devcheck/resource.h"
#include "foundation/LoggerBinding.h"
#include "media/camdevice/CamDeviceTestSupport.h"
#include "testsupport/MessagePump.h"
#include "testsupport/TestFolders.h"
#include "testsupport/ToneShare.h"

namespace {

const double kPi = 3.14159265358979323846;
const UINT kRate = 8000;
const UINT kBits = 16;
const UINT kSamplesPerBuffer = 160;  // 20 ms, as the wizard records and plays
const double kMicTone = 1000;
// Blocks of 40 ms hold a whole number of periods of every tone below (the
// test sound's chime is 625 and 875 Hz).
const size_t kBlock = 320;

std::vector<int16_t> Tone(double frequency, double amplitude, size_t samples)
{
    std::vector<int16_t> tone(samples);
    for (size_t n = 0; n < samples; ++n)
        tone[n] = int16_t(lround(amplitude * sin(2 * kPi * frequency * double(n) / kRate)));
    return tone;
}

// The share of a block's energy at the frequency (1 for a pure tone of it).
double ShareAt(const int16_t* samples, size_t count, double frequency)
{
    return testsupport::ToneShare(samples, count, frequency, kRate);
}

// The median share at the frequencies over the blocks that carry sound (or
// the share at another rank, 0..1): a block in which the monitor dropped or
// spliced sound counts as one block.
double ToneShare(const std::vector<int16_t>& recording, std::initializer_list<double> frequencies,
                 double rank = 0.5)
{
    std::vector<double> shares;
    for (size_t start = 0; start + kBlock <= recording.size(); start += kBlock) {
        double peak = 0;
        for (size_t n = start; n < start + kBlock; ++n)
            peak = std::max(peak, fabs(double(recording[n])));
        if (peak < 1000)
            continue;
        double share = 0;
        for (double frequency : frequencies)
            share += ShareAt(&recording[start], kBlock, frequency);
        shares.push_back(share);
    }
    if (shares.empty())
        return 0;
    std::sort(shares.begin(), shares.end());
    return shares[std::min(shares.size() - 1, size_t(double(shares.size()) * rank))];
}

using testsupport::PumpFor;
using testsupport::PumpUntil;

// What a recorder hands its sinks.
class Collector : public Sonexa_transport, public Sonexa_error
{
public:
    void OnCapturedData(const char* data, unsigned long length, double level) override
    {
        const int16_t* samples = reinterpret_cast<const int16_t*>(data);
        starts.push_back(recording.size());
        recording.insert(recording.end(), samples, samples + length / 2);
        levels.push_back(level);
        if (forward != nullptr)
            forward->QueueData(data, length);
    }
    void OnError(int code) override { errors.push_back(code); }
    // Buffers that carried sound.
    size_t Loud() const
    {
        return size_t(std::count_if(levels.begin(), levels.end(), [](double level) { return level > 1.0; }));
    }
    // Buffers that carry sound from end to end. A starved sound path leaves
    // stretches of silence inside a buffer, which then meters lower by their
    // share. Two samples in a row near zero are such a stretch: a 1 kHz tone
    // of amplitude 16000 at 8 kHz has at most one sample in a row below 300.
    std::vector<size_t> WholeBuffers() const
    {
        std::vector<size_t> whole;
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t end = i + 1 < starts.size() ? starts[i + 1] : recording.size();
            bool quietPair = end == starts[i];
            for (size_t n = starts[i] + 1; n < end && !quietPair; ++n)
                quietPair = abs(recording[n - 1]) < 300 && abs(recording[n]) < 300;
            if (!quietPair)
                whole.push_back(i);
        }
        return whole;
    }

    std::vector<int16_t> recording;
    std::vector<size_t> starts;  // of each buffer in the recording
    std::vector<double> levels;
    std::vector<int> errors;
    CWaveOut* forward = nullptr;  // plays what was recorded
};

// A player looping a tone on a wave-out device.
class TonePlayer
{
public:
    TonePlayer(UINT device, double frequency, double amplitude) : m_tone(Tone(frequency, amplitude, kRate))
    {
        m_player.SetDevice(device);
        started = m_player.Start(kRate, kBits, kSamplesPerBuffer) == 1;
        m_player.PlayLoop(m_tone.data(), DWORD(m_tone.size() * 2));
    }
    ~TonePlayer() { m_player.Stop(); }
    bool started;

private:
    std::vector<int16_t> m_tone;
    CWaveOut m_player;
};

// A recorder whose buffers go to a collector.
class Recording
{
public:
    Recording(HWND parent, UINT device, CWaveOut* forward = nullptr)
    {
        collector.forward = forward;
        EXPECT_TRUE(m_recorder.CreateNotifyWindow(parent));
        m_recorder.SetSinks(&collector, &collector);
        m_recorder.SetDevice(device);
        started = m_recorder.Start(kRate, kBits, kSamplesPerBuffer) == 1;
    }
    ~Recording() { m_recorder.Stop(); }
    // Waits until the device delivered this much sound.
    bool WaitForLoud(size_t buffers, DWORD limitMs = 8000)
    {
        return PumpUntil([&] { return collector.Loud() >= buffers; }, limitMs);
    }
    CWaveIn& Recorder() { return m_recorder; }

    Collector collector;
    bool started;

private:
    CWaveIn m_recorder;
};

std::vector<UINT> DevicesNamed(bool input, const wchar_t* name)
{
    std::vector<UINT> devices;
    const UINT count = input ? waveInGetNumDevs() : waveOutGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        wchar_t product[32] = {};
        if (input ? AudioDeviceCaps::InputName(int(id), product) : AudioDeviceCaps::OutputName(int(id), product)) {
            if (std::wstring(product) == name)
                devices.push_back(id);
        }
    }
    return devices;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The test PulseAudio's null sinks as wave devices: which one the test
// treats as the microphone and which as the speaker, and the monitor that
// records each. The sinks have the same name, so a probe tells them apart:
// a different tone on each, heard on the monitors.
class WizardSound : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        LoadLoggerLibrary(testsupport::ProgramFolder().c_str());

        s_parent = CreateWindowExW(0, L"Static", L"sound test", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(nullptr, s_parent);
        const std::vector<UINT> outputs = DevicesNamed(false, L"Null Output");
        const std::vector<UINT> monitors = DevicesNamed(true, L"Monitor of Null Output");
        ASSERT_EQ(2u, outputs.size()) << "the test PulseAudio has two null sinks";
        ASSERT_EQ(2u, monitors.size());

        TonePlayer first(outputs[0], 700, 12000), second(outputs[1], 1300, 12000);
        ASSERT_TRUE(first.started && second.started);
        Recording a(s_parent, monitors[0]), b(s_parent, monitors[1]);
        ASSERT_TRUE(a.started && b.started);
        ASSERT_TRUE(a.WaitForLoud(25) && b.WaitForLoud(25)) << "the monitors hear the sinks";
        const bool aHearsFirst = ToneShare(a.collector.recording, {700}) > ToneShare(a.collector.recording, {1300});
        s_micOut = outputs[0];
        s_speakerOut = outputs[1];
        s_micMonitor = aHearsFirst ? monitors[0] : monitors[1];
        s_speakerMonitor = aHearsFirst ? monitors[1] : monitors[0];
    }
    static void TearDownTestSuite()
    {
        if (s_parent != nullptr)
            DestroyWindow(s_parent);
        s_parent = nullptr;
        FreeLoggerLibrary();
    }

    // What the library logs while action runs.
    template <class Action>
    static std::string LoggedWhile(Action action)
    {
        return camdevice_test::LoggedWhile(L"wizardsound_test.log", action);
    }

    static HWND s_parent;
    static UINT s_micOut, s_speakerOut, s_micMonitor, s_speakerMonitor;
};

HWND WizardSound::s_parent = nullptr;
UINT WizardSound::s_micOut = 0;
UINT WizardSound::s_speakerOut = 0;
UINT WizardSound::s_micMonitor = 0;
UINT WizardSound::s_speakerMonitor = 0;

// --- Devices ------------------------------------------------------------------------

TEST_F(WizardSound, DeviceListsPairEachDeviceWithItsMixer)
{
    AudioDeviceCaps caps;
    caps.Refresh();
    for (bool input : {true, false}) {
        SCOPED_TRACE(input ? "inputs" : "outputs");
        const UINT system = input ? waveInGetNumDevs() : waveOutGetNumDevs();
        const UINT count = input ? caps.InputCount() : caps.OutputCount();
        ASSERT_EQ(system, count) << "every device of the test PulseAudio records or plays";
        for (UINT i = 0; i < count; ++i) {
            int id = -1, mixerId = -1;
            wchar_t name[32], mixerName[32];
            ASSERT_TRUE(input ? caps.InputEntry(i, id, name, mixerId, mixerName)
                              : caps.OutputEntry(i, id, name, mixerId, mixerName));
            EXPECT_EQ(int(i), id);
            wchar_t systemName[32] = {};
            EXPECT_TRUE(input ? AudioDeviceCaps::InputName(id, systemName) : AudioDeviceCaps::OutputName(id, systemName));
            EXPECT_STREQ(systemName, name);
            EXPECT_LT(UINT(mixerId), mixerGetNumDevs()) << i;
            EXPECT_NE(L'\0', mixerName[0]) << "device " << i << " has a mixer";
        }
        int id = 7;
        wchar_t name[32], mixerName[32];
        int mixerId = 7;
        EXPECT_FALSE(input ? caps.InputEntry(count, id, name, mixerId, mixerName)
                           : caps.OutputEntry(count, id, name, mixerId, mixerName));
        EXPECT_EQ(7, id);
    }
    wchar_t name[32] = L"untouched";
    EXPECT_FALSE(AudioDeviceCaps::OutputName(99, name));
    EXPECT_STREQ(L"untouched", name);
    EXPECT_TRUE(AudioDeviceCaps::OutputName(-1, name)) << "the wave mapper has a name";
}

// --- Test sound -----------------------------------------------------------------------

TEST_F(WizardSound, TestSoundLoopsOnTheSpeakerUntilItsPassEnds)
{
    CRscWaveOut sound;
    EXPECT_FALSE(sound.Load(999, WizardModule()));
    EXPECT_EQ(0, sound.Length());
    ASSERT_TRUE(sound.Load(IDR_TEST_SOUND, WizardModule()));
    ASSERT_EQ(48682, sound.Length());

    CWaveOut* player = WaveDeviceApi::CreatePlayer();
    WaveDeviceApi::SetPlayerDevice(player, s_speakerOut);
    ASSERT_EQ(1, WaveDeviceApi::StartPlayer(player, kRate, kBits, kSamplesPerBuffer));
    EXPECT_EQ(1, WaveDeviceApi::IsPlayerStarted(player));
    Recording speaker(s_parent, s_speakerMonitor);
    ASSERT_TRUE(speaker.started);
    WaveDeviceApi::PlayLoop(player, sound.Data(), DWORD(sound.Length()));
    // Asked again while the loop plays: the loop goes on as it is.
    WaveDeviceApi::PlayLoop(player, sound.Data(), DWORD(sound.Length()));
    ASSERT_TRUE(speaker.WaitForLoud(100)) << "two seconds of the chime";
    // A busy machine splices the loop in most blocks (the share of the
    // better quarter fell to 0.47 at load 40): the chime is judged on its
    // best block, which nothing but the chime fills.
    EXPECT_GT(ToneShare(speaker.collector.recording, {625, 875}, 1.0), 0.6);
    EXPECT_LT(ToneShare(speaker.collector.recording, {kMicTone}), 0.05) << "the speaker is not the microphone";

    WaveDeviceApi::PlayLoop(player, nullptr, 0);
    EXPECT_EQ(1, WaveDeviceApi::StopPlayer(player)) << "the device closed and said so";
    EXPECT_EQ(0, WaveDeviceApi::IsPlayerStarted(player));
    EXPECT_EQ(0, WaveDeviceApi::StopPlayer(player)) << "a stopped player has nothing to stop";
    WaveDeviceApi::DeletePlayer(player);
}

// --- Microphone -----------------------------------------------------------------------

TEST_F(WizardSound, MicrophoneToneIsMeteredInItsRange)
{
    TonePlayer microphone(s_micOut, kMicTone, 16000);
    ASSERT_TRUE(microphone.started);
    Recording recording(s_parent, s_micMonitor);
    ASSERT_TRUE(recording.started);
    const Collector& collector = recording.collector;
    ASSERT_TRUE(PumpUntil([&] { return collector.WholeBuffers().size() >= 15; }, 8000));
    // A sine of amplitude 16000 has a mean magnitude of 10186: level 31 (29.5
    // to 31.6 with the phase at which the 8 samples of a period fall). A
    // buffer with silence in it reads lower, so the range holds for whole
    // buffers; no buffer reads higher.
    std::vector<double> whole;
    std::vector<double> shares;
    for (size_t i : collector.WholeBuffers()) {
        whole.push_back(collector.levels[i]);
        const size_t end = i + 1 < collector.starts.size() ? collector.starts[i + 1] : collector.recording.size();
        shares.push_back(ShareAt(&collector.recording[collector.starts[i]], end - collector.starts[i], kMicTone));
    }
    std::sort(whole.begin(), whole.end());
    std::sort(shares.begin(), shares.end());
    EXPECT_NEAR(31.1, whole[whole.size() / 2], 3.0) << "the median level";
    EXPECT_LT(*std::max_element(collector.levels.begin(), collector.levels.end()), 37.0);
    EXPECT_GT(shares[shares.size() / 2], 0.7) << "the median share of the tone";
    EXPECT_TRUE(collector.errors.empty());
}

TEST_F(WizardSound, RecordedSoundPlaysBackOnTheSpeaker)
{
    TonePlayer microphone(s_micOut, kMicTone, 16000);
    ASSERT_TRUE(microphone.started);
    CWaveOut speakerPlayer;
    speakerPlayer.SetDevice(s_speakerOut);
    ASSERT_EQ(1, speakerPlayer.Start(kRate, kBits, kSamplesPerBuffer));
    Recording loopback(s_parent, s_micMonitor, &speakerPlayer);
    Recording speaker(s_parent, s_speakerMonitor);
    ASSERT_TRUE(loopback.started && speaker.started);
    ASSERT_TRUE(speaker.WaitForLoud(25)) << "the microphone is heard on the speaker";
    // The sound crosses two devices in 20 ms buffers: on a busy machine
    // either side may splice a buffer late, which spreads a block's energy
    // (a spliced tone measured 0.45). The speaker alone holds under 0.05.
    EXPECT_GT(ToneShare(speaker.collector.recording, {kMicTone}), 0.3);
    speakerPlayer.Stop();
}

TEST_F(WizardSound, StopAndRestartWithBuffersInFlight)
{
    TonePlayer microphone(s_micOut, kMicTone, 16000);
    Collector collector;
    CWaveIn* recorder = WaveDeviceApi::CreateRecorder(s_parent, &collector, &collector);
    ASSERT_NE(nullptr, recorder);
    WaveDeviceApi::SetRecorderDevice(recorder, s_micMonitor);
    CWaveOut* player = WaveDeviceApi::CreatePlayer();
    WaveDeviceApi::SetPlayerDevice(player, s_speakerOut);
    const std::vector<int16_t> block = Tone(kMicTone, 8000, kSamplesPerBuffer);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(1, WaveDeviceApi::StartRecorder(recorder, kRate, kBits, kSamplesPerBuffer));
        EXPECT_EQ(0, WaveDeviceApi::StartRecorder(recorder, kRate, kBits, kSamplesPerBuffer))
            << "a started recorder refuses a second start";
        EXPECT_EQ(1, WaveDeviceApi::IsRecorderStarted(recorder));
        const size_t before = collector.levels.size();
        PumpUntil([&] { return collector.levels.size() > before + 1; }, 500);
        // Buffers come back while nothing runs the messages: stop with them queued.
        Sleep(60);
        WaveDeviceApi::StopRecorder(recorder);
        EXPECT_EQ(0, WaveDeviceApi::IsRecorderStarted(recorder));

        ASSERT_EQ(1, WaveDeviceApi::StartPlayer(player, kRate, kBits, kSamplesPerBuffer));
        for (int i = 0; i < 6; ++i)
            WaveDeviceApi::QueueData(player, block.data(), DWORD(block.size() * 2));
        WaveDeviceApi::StopPlayer(player);
    }
    const size_t delivered = collector.levels.size();
    PumpFor(100);
    EXPECT_EQ(delivered, collector.levels.size()) << "no buffer of a stopped recorder reaches the sink";

    ASSERT_EQ(1, WaveDeviceApi::StartRecorder(recorder, kRate, kBits, kSamplesPerBuffer));
    // A buffer message that names no buffer of this recording is left alone.
    WAVEHDR stranger = {};
    char bytes[320] = {1};
    stranger.lpData = bytes;
    stranger.dwBufferLength = stranger.dwBytesRecorded = sizeof(bytes);
    PostMessageW(recorder->NotifyWindow(), WM_USER + 1, 0, reinterpret_cast<LPARAM>(&stranger));
    const size_t now = collector.levels.size();
    EXPECT_TRUE(PumpUntil([&] { return collector.levels.size() >= now + 10; }, 3000)) << "recording goes on";
    WaveDeviceApi::StopRecorder(recorder);
    EXPECT_TRUE(collector.errors.empty()) << "no buffer came back empty while recording";
    WaveDeviceApi::DeleteRecorder(recorder);
    WaveDeviceApi::DeletePlayer(player);

    // A second recorder registers its window class again, and so does one after unloading.
    CWaveIn::UnregisterWindowClass();
    CWaveIn* again = WaveDeviceApi::CreateRecorder(s_parent, &collector, &collector);
    EXPECT_NE(nullptr, again);
    WaveDeviceApi::DeleteRecorder(again);
    EXPECT_EQ(0, WaveDeviceApi::StartRecorder(nullptr, kRate, kBits, kSamplesPerBuffer));
}

// Samples above 2000 in a part of a recording.
size_t LoudSamples(const std::vector<int16_t>& recording, size_t from, size_t to)
{
    size_t loud = 0;
    for (size_t n = from; n < to && n < recording.size(); ++n)
        loud += abs(recording[n]) > 2000 ? 1 : 0;
    return loud;
}

TEST_F(WizardSound, QueuedBlocksPlayOnlyWhatTheyCarry)
{
    CWaveOut player;
    player.SetDevice(s_speakerOut);
    ASSERT_EQ(1, player.Start(kRate, kBits, kSamplesPerBuffer));
    Recording speaker(s_parent, s_speakerMonitor);
    ASSERT_TRUE(speaker.started);
    const std::vector<int16_t>& heard = speaker.collector.recording;
    ASSERT_TRUE(PumpUntil([&] { return heard.size() >= kRate; }, 5000)) << "the monitor is running";

    // Five blocks of 20 ms at once: the fifth finds the first still playing and is dropped.
    const std::vector<int16_t> block = Tone(kMicTone, 12000, kSamplesPerBuffer);
    const size_t start = heard.size();
    for (int i = 0; i < 5; ++i)
        player.QueueData(block.data(), DWORD(block.size() * 2));
    // Heard, and quiet again for a while.
    const size_t quiet = kRate / 4;
    ASSERT_TRUE(PumpUntil(
        [&] {
            return LoudSamples(heard, start, heard.size()) > kSamplesPerBuffer && heard.size() > start + quiet &&
                LoudSamples(heard, heard.size() - quiet, heard.size()) == 0;
        },
        5000));
    // Then blocks of two silent samples into the same buffers: only those two
    // play, not the rest of the tone the buffers held.
    const size_t middle = heard.size();
    const int16_t silence[2] = {0, 0};
    for (int i = 0; i < 4; ++i)
        player.QueueData(silence, sizeof(silence));
    ASSERT_TRUE(PumpUntil([&] { return heard.size() >= middle + kRate; }, 5000));

    // A sine of amplitude 12000 is above 2000 in 89 % of its samples.
    const size_t first = LoudSamples(heard, start, middle);
    EXPECT_GT(first, kSamplesPerBuffer) << "the blocks were heard";
    EXPECT_LT(first, 4 * kSamplesPerBuffer + 40) << "four blocks at most";
    // A stale tail would be four blocks of tone again; the monitor may still
    // bring a late scrap of the first ones.
    EXPECT_LT(LoudSamples(heard, middle, heard.size()), kSamplesPerBuffer) << "no stale tail of the earlier blocks";
    player.Stop();
}

// --- Mixer -----------------------------------------------------------------------------

TEST_F(WizardSound, VolumeControlsOpenAgainAfterClose)
{
    CVolumeOutMaster speaker;
    CVolumeWaveIn microphone;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        speaker.Open(s_speakerOut);
        EXPECT_TRUE(speaker.IsReady());
        microphone.Open(s_micMonitor, 0);
        EXPECT_TRUE(microphone.IsReady());
        EXPECT_NE(nullptr, speaker.NotifyWindow());
        speaker.Close();
        microphone.Close();
        EXPECT_FALSE(speaker.IsReady());
        EXPECT_FALSE(microphone.IsReady()) << "a closed control is not ready";
        EXPECT_FALSE(microphone.IsOpened());
        EXPECT_EQ(kVolumeUnavailable, microphone.GetVolume());
    }
    CVolumeOutMaster::UnregisterWindowClass();
    CVolumeWaveIn::UnregisterWindowClass();
    speaker.Open(s_speakerOut);
    microphone.Open(s_micMonitor, 0);
    EXPECT_TRUE(speaker.IsReady() && microphone.IsReady()) << "the classes are registered again";
}

struct VolumeCase
{
    const char* name;
    bool microphone;
};

class VolumeNotifications : public WizardSound, public ::testing::WithParamInterface<VolumeCase> {};

// Wine's mixer keeps no value for a source line's volume (it answers without
// filling the values), so the microphone's round trip shows only on Windows.
TEST_F(WizardSound, SpeakerVolumeReadsBackWithinOneStep)
{
    CVolumeOutMaster control;
    control.Open(s_speakerOut);
    ASSERT_TRUE(control.IsReady());
    const DWORD minimum = control.GetMinimum(), maximum = control.GetMaximum();
    const DWORD steps = std::max<DWORD>(control.GetStepCount(), 1);
    const DWORD step = (maximum - minimum) / steps + 1;
    const DWORD original = control.GetVolume();
    ASSERT_NE(kVolumeUnavailable, original);
    for (DWORD value : {minimum, DWORD(30000), maximum / 3, maximum}) {
        control.SetVolume(value);
        const DWORD read = control.GetVolume();
        EXPECT_LE(read > value ? read - value : value - read, step) << value;
    }
    const DWORD before = control.GetVolume();
    control.SetVolume(maximum + 1);
    EXPECT_EQ(before, control.GetVolume()) << "a value above the maximum changes nothing";
    control.SetVolume(original);
}

INSTANTIATE_TEST_SUITE_P(Controls, VolumeNotifications,
                         ::testing::Values(VolumeCase{"Speaker", false}, VolumeCase{"Microphone", true}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

struct Change
{
    DWORD volume, user;
};
std::vector<Change> g_changes;

void RecordChange(DWORD volume, DWORD user)
{
    g_changes.push_back({volume, user});
}

TEST_P(VolumeNotifications, ChangesOfItsOwnControlReachTheCallback)
{
    CVolumeOutMaster speaker;
    CVolumeWaveIn microphone;
    CMixerVolume& control = GetParam().microphone ? static_cast<CMixerVolume&>(microphone) : speaker;
    if (GetParam().microphone)
        microphone.Open(s_micMonitor, 0);
    else
        speaker.Open(s_speakerOut);
    ASSERT_TRUE(control.IsReady());
    const DWORD original = control.GetVolume();
    control.SetVolume(20000);
    const DWORD volume = control.GetVolume();
    control.SetChangeCallback(&RecordChange, 77);
    g_changes.clear();
    // The system never sends the notification here: it is posted as the mixer would.
    PostMessageW(control.NotifyWindow(), MM_MIXM_CONTROL_CHANGE, 0, LPARAM(control.ControlId() + 1));
    PostMessageW(control.NotifyWindow(), MM_MIXM_CONTROL_CHANGE, 0, LPARAM(control.ControlId()));
    PumpFor(50);
    ASSERT_EQ(1u, g_changes.size()) << "another control of the mixer does not call back";
    EXPECT_EQ(volume, g_changes[0].volume);
    EXPECT_EQ(77u, g_changes[0].user);
    control.SetChangeCallback(nullptr, 0);
    PostMessageW(control.NotifyWindow(), MM_MIXM_CONTROL_CHANGE, 0, LPARAM(control.ControlId()));
    PumpFor(50);
    EXPECT_EQ(1u, g_changes.size()) << "no callback, no call";
    control.SetVolume(original);
}

struct SourceVisit
{
    std::vector<std::pair<DWORD, DWORD>> lines;  // index, component type
    bool goOn;
};

bool VisitSource(DWORD index, const MIXERLINEW& line, DWORD_PTR user)
{
    SourceVisit* visit = reinterpret_cast<SourceVisit*>(user);
    visit->lines.emplace_back(index, line.dwComponentType);
    return visit->goOn;
}

TEST_F(WizardSound, MicrophoneSourceLinesAndAnIndexPastThem)
{
    SourceVisit all{{}, true};
    ASSERT_TRUE(EnumWaveInSourceLines(s_micMonitor, &VisitSource, reinterpret_cast<DWORD_PTR>(&all)));
    ASSERT_FALSE(all.lines.empty());
    EXPECT_EQ(0u, all.lines[0].first);
    EXPECT_EQ(DWORD(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE), all.lines[0].second);
    SourceVisit first{{}, false};
    EXPECT_TRUE(EnumWaveInSourceLines(s_micMonitor, &VisitSource, reinterpret_cast<DWORD_PTR>(&first)));
    EXPECT_EQ(1u, first.lines.size()) << "the callback stops the walk";
    EXPECT_FALSE(EnumWaveInSourceLines(s_micMonitor, nullptr, 0));
    EXPECT_FALSE(EnumWaveInSourceLines(99, &VisitSource, reinterpret_cast<DWORD_PTR>(&all)));

    CVolumeWaveIn microphone;
    const std::string log = LoggedWhile([&] { microphone.Open(s_micMonitor, DWORD(all.lines.size())); });
    EXPECT_EQ(2u, Occurrences(log, ".InputXxxVolume: FAILURE: Invalid Source Line index passed.")) << log;
    EXPECT_FALSE(microphone.IsReady());
    EXPECT_FALSE(microphone.IsOpened()) << "the mixer is closed again";
    const std::string found = LoggedWhile([&] { microphone.Open(s_micMonitor, 0); });
    EXPECT_NE(std::string::npos, found.find(".InputXxxVolume: Microphone Source Line")) << found;
    EXPECT_EQ(0u, microphone.MicSourceIndex());
}

TEST_F(WizardSound, EnablingTheSpeakersLineUnmutesIt)
{
    CVolumeOutMaster speaker;
    speaker.Open(s_speakerOut);
    ASSERT_TRUE(speaker.IsReady());
    const std::string disabled = LoggedWhile([&] { speaker.DisableLine(); });
    EXPECT_NE(std::string::npos, disabled.find("has been set to 1.")) << disabled;
    const std::string enabled = LoggedWhile([&] { speaker.EnableLine(); });
    EXPECT_NE(std::string::npos, enabled.find(".MasterOutputVolume: Enabling Line: Speakers Line control")) << enabled;
    EXPECT_NE(std::string::npos, enabled.find("has been set to 0.")) << enabled;
}

// --- Tables ------------------------------------------------------------------------------

struct VersionCase
{
    const char* name;
    WindowsVersion version;
    int code;
    bool vistaOrLater;
};

class WindowsVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(WindowsVersions, ClassifyAndTellVistaOrLater)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(c.code, ClassifyWindowsVersion(c.version));
    EXPECT_EQ(c.vistaOrLater, IsWindowsVistaOrLater(c.version));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, WindowsVersions,
    ::testing::Values(VersionCase{"Win95", {1, 4, 0, 950, L""}, 1, false},
                      VersionCase{"Win95OSR2", {1, 4, 0, 1080, L""}, 2, false},
                      VersionCase{"Win95Late", {1, 4, 0, 1111, L""}, 3, false},
                      VersionCase{"Win95BuildHighBitsIgnored", {1, 4, 0, 0x040003B6, L""}, 1, false},
                      VersionCase{"Win98", {1, 4, 10, 1998, L""}, 4, false},
                      VersionCase{"Win98SE", {1, 4, 10, 2222, L""}, 6, false},
                      VersionCase{"WinMe", {1, 4, 90, 3000, L""}, 7, false},
                      VersionCase{"NT351", {2, 3, 51, 1057, L""}, 101, false},
                      VersionCase{"NT4", {2, 4, 0, 1381, L"Service Pack 6"}, 102, false},
                      VersionCase{"Win2000", {2, 5, 0, 2195, L""}, 103, false},
                      VersionCase{"XPServicePack3", {2, 5, 1, 2600, L"Service Pack 3"}, 104, false},
                      VersionCase{"Version52", {2, 5, 2, 3790, L""}, 105, false},
                      VersionCase{"Vista", {2, 6, 0, 6002, L""}, 0, true},
                      VersionCase{"Seven", {2, 6, 1, 7601, L"Service Pack 1"}, 0, true},
                      VersionCase{"CE", {3, 5, 0, 1, L""}, 201, false},
                      VersionCase{"UnknownPlatform", {0, 5, 1, 1, L""}, 0, false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(WindowsVersion, ServicePackNumberAndTheSystemsOwnVersion)
{
    EXPECT_EQ(2, ServicePackNumber(L"Service Pack 2"));
    EXPECT_EQ(12, ServicePackNumber(L"SP12a"));
    EXPECT_EQ(0, ServicePackNumber(L""));
    EXPECT_EQ(0, ServicePackNumber(nullptr));
    const WindowsVersion xp2 = {2, 5, 1, 2600, L"Service Pack 2"};
    EXPECT_EQ(104, ClassifyWindowsVersion(xp2));
    EXPECT_EQ(2, ServicePackNumber(xp2.servicePack));
    // Wine reports Windows 7.
    EXPECT_TRUE(OsVersionInfo::IsVistaOrLater());
    EXPECT_TRUE(OsVersionInfo::IsLoaded());
    EXPECT_FALSE(OsVersionInfo::IsWindowsXP());
}

}  // namespace
