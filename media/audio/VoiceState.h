// The voice library's process-wide state, made when the library loads.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Sync.h"
#include "interfaces/gips_engine.h"
#include "media/audio/Channel.h"
#include "media/audio/RuvoAudio.h"
#include "media/audio/VoicePacket.h"

enum
{
    VOICE_ID_CHARS = 40,   // identifiers: at most 39 characters and a zero
    VOICE_PATH_BYTES = 260,
    VOICE_MAX_TARGET = 255, // the temporary path is the target and ".tmp"
    VOICE_MAX_USERS = 8,
};

struct VoiceUser
{
    int channel = -1;
    std::string relayId;                  // as it travels in the relay's sender field
    wchar_t id[VOICE_ID_CHARS] = {};
    CLevelReport level;
};

enum VoiceRecording
{
    VOICE_RECORDING_NONE,
    VOICE_RECORDING_CONFERENCE,
    VOICE_RECORDING_MICROPHONE,
};

struct VoiceState
{
    GipsVoiceEngineLib* engine = nullptr;
    std::atomic<int> started{0};
    std::atomic<int> micMute{0};
    std::atomic<int> speakerMute{0};
    std::atomic<int> dataSend{1};
    std::atomic<int> alwaysSend{0};
    std::atomic<int> ignoreMute{0};
    CChannel transport;
    int ownChannel = -1;

    // Engine thread only (CChannel::SendPacket), reset by each start before
    // the own channel runs.
    CShortPacketRun shortRun;
    uint32_t sequence = 1;
    uint8_t sendBuffer[VOICE_MAX_PACKET] = {};

    // Guards users. Taken inside the relay's receive lock, never around a
    // call of the caller's callbacks.
    CCriticalSection userLock;
    std::vector<VoiceUser> users;

    // Guards the recording fields.
    CCriticalSection recordingLock;
    VoiceRecording recording = VOICE_RECORDING_NONE;
    char targetPath[VOICE_PATH_BYTES] = {};
    char tempPath[VOICE_PATH_BYTES] = {};

    // Written by RuvoAudio_SetSelfInfo, read by the callbacks' threads.
    wchar_t selfId[VOICE_ID_CHARS] = {};
    std::atomic<AudioDecibelCallback> localLevelCallback{nullptr};
    std::atomic<AudioDecibelCallback> remoteLevelCallback{nullptr};
    std::atomic<AudioDeviceUseCallback> deviceUseCallback{nullptr};
    bool deviceUseReported = false;   // engine thread only; never cleared

    VoiceState();
};

extern VoiceState g_voice;
