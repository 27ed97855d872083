// The voice engine stand-in: the one GipsVoiceEngineLib object of
// GIPSSoundWareDLL.dll.
//
// Between Init and Terminate one engine thread runs a 20 ms tick. Each tick
// it captures a frame (8 kHz, 16-bit, mono) for the own channel, codes it
// with the channel's G.711 law (A-law unless SetSendCodec chose mu-law) and
// hands the 160 bytes to the registered transport; it takes one decoded
// frame from each started user channel, mixes them and plays the mix; and
// it appends to the recordings that run: the microphone recording gets the
// captured frames, the playout recording the conference as this side has it,
// the played mix with the own microphone added, one frame a tick, so a
// recording of the conference holds both directions. Engine packets are the
// coded bytes alone; a user channel decodes them with its own law.
//
// Knobs (environment, read when the call that uses them is made):
//   OUTSIDE_GIPS_INPUT_WAV   microphone: this 8 kHz 16-bit mono PCM WAV,
//                            looped, instead of wave-in
//   OUTSIDE_GIPS_OUTPUT_WAV  speaker: played frames are appended to this WAV
//                            (created at the first frame of the process)
//                            instead of going to wave-out
//   OUTSIDE_GIPS_LOG         transcript: one line per call with its
//                            arguments and result
//   OUTSIDE_GIPS_TIMES       when each frame met the source and the sink,
//                            for latency measurements: "in <position> <t>"
//                            per frame taken from the input WAV (position:
//                            its first sample's index in the file) and
//                            "out <n> <t>" per frame played (n counts the
//                            played frames from 0), t the performance
//                            counter; written after the tick's sends
// and the test double's:
//   OUTSIDE_GIPS_FAIL        comma list of operations that return -1:
//                            Init, SetSoundDevices, CreateChannel, GetCodec,
//                            SetSendCodec, StartUserChannel
//   OUTSIDE_GIPS_LEVELS      comma list of levels GetInputLevel returns in
//                            turn (the last one repeats)
//   OUTSIDE_GIPS_SEND        comma list of packet sizes ("20*12" repeats) that
//                            the own channel sends, one a tick, instead of
//                            captured frames, read by StartOwnChannel
//   OUTSIDE_GIPS_SLOW_RECORDING_STOP  a recording's stop holds the engine
//                            this many milliseconds after the file is
//                            closed, as a busy machine's engine thread does
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "interfaces/gips_engine.h"

enum
{
    GIPS_SAMPLE_RATE = 8000,
    GIPS_FRAME_SAMPLES = 160,     // 20 ms
    GIPS_TICK_MS = 20,
    GIPS_PLAYOUT_QUEUE_MAX = 50,  // frames a user channel holds (1 s); older ones are dropped
    GIPS_WAVE_BUFFERS = 8,
};

class CGipsVoiceEngine : public GipsVoiceEngineLib
{
public:
    CGipsVoiceEngine();
    ~CGipsVoiceEngine() override;

    int Init() override;
    int SetStartFlag(int on) override;
    int SetInitFlag(int on) override;
    int SetEchoCancel(bool on) override;
    int CreateChannel() override;
    int DeleteChannel(int channel) override;
    int GetCodec(int index, void* record52) override;
    int SetSendCodec(int channel, const void* record52) override;
    int StartUserChannel(int channel) override;
    int StartOwnChannel(int channel) override;
    int StopChannelStep2(int channel) override;
    int StopChannelStep1(int channel) override;
    int SetSpeakerVolume(int volume) override;
    int GetSpeakerVolume() override;
    int SetMicVolume(int volume) override;
    int GetMicVolume() override;
    int SetAGC(int on) override;
    int GetAGC() override;
    int Terminate() override;
    int SetSoundDevices(int input, int output) override;
    int GetInputLevel() override;
    int RegisterTransport(int channel, GIPS_transport* transport) override;
    int ReceivedPacket(int channel, const void* data, int length) override;
    int StartRecordingMic(const char* tempPathAnsi, int zero) override;
    int StopRecordingMic() override;
    int StartRecordingPlayout(const char* tempPathAnsi, int zero) override;
    int StopRecordingPlayout() override;
    int ConvertRecording(const char* tempPath, const char* targetPath) override;

private:
    typedef std::vector<int16_t> Frame;

    struct Channel
    {
        bool alaw = true;                  // the law of its codec
        bool own = false;                  // StartOwnChannel: captures and sends
        bool playing = false;              // StartUserChannel: decodes and plays
        GIPS_transport* transport = nullptr;
        std::deque<Frame> playout;         // decoded frames not yet played
        std::vector<int> script;           // test double: sizes still to send
        bool scripted = false;
    };

    // A packet the engine thread hands to a channel's transport.
    struct Send
    {
        GIPS_transport* transport;
        int channel;
        std::vector<uint8_t> packet;
    };

    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    void Tick();
    void TickUnderLock(std::vector<Send>& sends);
    bool IsSending(int channel, GIPS_transport* transport);
    void SetInitialised(bool on);
    bool CaptureFrame(Frame& frame);
    bool OpenInput();
    // The test double's slow stop of a recording (OUTSIDE_GIPS_SLOW_RECORDING_STOP).
    void HoldStoppedRecording();
    void CloseInput();
    void Play(const Frame& frame);
    void CloseOutput();
    void AppendRaw(FILE* file, const Frame& frame);
    // Silent frames for ticks a stall took from the conference's recording.
    void RecordSilence(size_t frames);
    Channel* Find(int channel);
    void StopOwn(Channel& channel);

    bool Fails(const char* operation);
    void Log(const char* format, ...);
    int Result(int result, const char* format, ...);

    // Guards every member below but m_thread and m_stopEvent, which only
    // Init and Terminate touch. Never held while the transport is called.
    // Held through pointers: the destructor leaves both to the process's end
    // while the engine thread still runs.
    std::unique_ptr<CCriticalSection> m_lock;
    // Held by the engine thread while it hands packets to transports, and by
    // the stops, so that no packet of a channel leaves once its stop has
    // returned. Taken before m_lock.
    std::unique_ptr<CCriticalSection> m_sendLock;

    CHandle m_thread;
    CManualResetEvent m_stopEvent;

    bool m_initialised = false;
    int m_startFlag = 0;
    int m_initFlag = 0;
    bool m_echoCancel = false;
    int m_speakerVolume = 128;
    int m_micVolume = 128;
    int m_agc = 0;
    int m_inputDevice = -1;    // -1: the wave mapper
    int m_outputDevice = -1;
    int m_nextChannel = 0;
    std::map<int, Channel> m_channels;
    int m_inputLevel = 0;

    // Microphone source: a WAV file or wave-in.
    std::vector<int16_t> m_inputSamples;
    size_t m_inputPosition = 0;
    bool m_inputFromFile = false;
    HWAVEIN m_waveIn = nullptr;
    WAVEHDR m_inHeaders[GIPS_WAVE_BUFFERS] = {};
    std::vector<int16_t> m_inBuffers[GIPS_WAVE_BUFFERS];
    int m_nextInHeader = 0;
    std::deque<int16_t> m_captured;

    // Speaker sink: a WAV file or wave-out.
    bool m_outputStarted = false;     // the output WAV has been created in this process
    HWAVEOUT m_waveOut = nullptr;
    bool m_waveOutFailed = false;
    WAVEHDR m_outHeaders[GIPS_WAVE_BUFFERS] = {};
    std::vector<int16_t> m_outBuffers[GIPS_WAVE_BUFFERS];
    int m_nextOutHeader = 0;

    FILE* m_micRecording = nullptr;
    FILE* m_playoutRecording = nullptr;

    // Frame times of this tick, for OUTSIDE_GIPS_TIMES.
    bool m_timesWanted = false;
    std::vector<std::string> m_times;
    long long m_playedFrames = 0;

    // Test double: the scripted input levels.
    std::string m_levelScript;
    size_t m_levelIndex = 0;
};
