// The exported functions of RuvoAudio.dll.
#include "media/audio/RuvoAudio.h"

#include <windows.h>

#include <string.h>
#include <wchar.h>

#include "media/audio/VoiceState.h"
#include "media/proxy/RelayIdentity.h"
#include "media/proxy/RuvoProxy.h"

VoiceState::VoiceState()
{
    // The engine hands out its object without any other work, so taking it
    // under the loader lock is safe.
    engine = GetGipsVoiceEngineLib();
}

// One instance shared by the exports, by CChannel on the engine's thread and by the relay's
// receive handler. Its constructor runs while the DLL loads.
VoiceState g_voice;

namespace {

// Cuts a long id to VOICE_ID_CHARS - 1 characters and turns a null one into the empty string.
// wcsncpy writes no terminator when the source fills the count, hence the explicit one.
void CopyId(wchar_t (&target)[VOICE_ID_CHARS], const wchar_t* id)
{
    wcsncpy(target, id != nullptr ? id : L"", VOICE_ID_CHARS - 1);
    target[VOICE_ID_CHARS - 1] = L'\0';
}

// A stop of an engine channel is always these three steps.
void StopEngineChannel(int channel)
{
    g_voice.engine->StopChannelStep1(channel);
    g_voice.engine->StopChannelStep2(channel);
    g_voice.engine->DeleteChannel(channel);
}

void RemoveAllVoiceUsers()
{
    // Held across the stops, so that OnVoiceReceived cannot hand a packet to a channel that is
    // being deleted.
    CCriticalSectionLock lock(g_voice.userLock);
    for (const VoiceUser& user : g_voice.users)
        if (user.channel >= 0)
            StopEngineChannel(user.channel);
    g_voice.users.clear();
}

// The order matters: incoming packets are cut off before the channels they feed are deleted, and
// the engine is terminated last because the channel stops still use it. The callback is removed
// without holding userLock, since a handler still running may need that lock to finish.
void StopVoiceEngine()
{
    g_voice.started = 0;
    // Once this returns no receive handler runs any more.
    RuvoRUDProxy_SetCallback(dfUPROXY_CH_VOICE, nullptr);
    if (g_voice.ownChannel >= 0)
        StopEngineChannel(g_voice.ownChannel);
    RemoveAllVoiceUsers();
    g_voice.engine->Terminate();
}

// Finds the listed user whose relay id matches the sender, feeds the coded data to that user's
// engine channel and reports the level. Packets from senders not in the list are dropped. The
// result is 1 in every case, also for a refused packet.
int __stdcall OnVoiceReceived(const char* senderId, const void* payload, unsigned short length)
{
    // Any member of the room can send anything: the packet is checked before
    // a byte of it is believed.
    VoicePacketView packet;
    if (senderId == nullptr || !ReadVoicePacket(payload, length, packet))
        return 1;
    bool report = false;
    wchar_t reportId[VOICE_ID_CHARS] = {};
    {
        CCriticalSectionLock lock(g_voice.userLock);
        if (g_voice.started && !(g_voice.speakerMute && !g_voice.ignoreMute)) {
            std::string sender(senderId);
            for (VoiceUser& user : g_voice.users) {
                if (!RelayIdEquals(user.relayId, sender))
                    continue;
                // A packet without coded data still counts for the level below.
                if (packet.length > 0)
                    g_voice.engine->ReceivedPacket(user.channel, packet.enginePacket, packet.length);
                report = user.level.Report(packet.level);
                // Copied because the callback runs after the lock is released, when the user may
                // already be gone from the list.
                CopyId(reportId, user.id);
                break;
            }
        }
    }
    // Called outside userLock, so a slow callback does not hold up the exports that need the list.
    // A packet level of 3 is reported as 30.
    AudioDecibelCallback remoteLevel = g_voice.remoteLevelCallback.load();
    if (report && remoteLevel != nullptr)
        remoteLevel(reportId, packet.level * 10);
    return 1;
}

// The path as the engine's narrow file functions read it: the system ANSI
// code page. False when it does not fit, or has characters that code page lacks.
bool PathToAnsi(const wchar_t* path, char (&ansi)[VOICE_PATH_BYTES])
{
    if (path == nullptr || path[0] == L'\0')
        return false;
    // Set when a character had to be replaced by the default one; the result would then name a
    // different file.
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, VOICE_PATH_BYTES, nullptr, &lossy);
    // bytes counts the terminating zero.
    return bytes > 1 && bytes - 1 <= VOICE_MAX_TARGET && !lossy;
}

// Both kinds of recording share one state and one pair of paths, so a second start returns 0 until
// the running one is stopped, whichever kind it is. A refused path also gives 0 and leaves the
// state untouched.
int StartRecording(wchar_t* path, VoiceRecording kind)
{
    char target[VOICE_PATH_BYTES] = {};
    CCriticalSectionLock lock(g_voice.recordingLock);
    int result = 0;
    // A longer target would leave no room for ".tmp": the temporary file
    // would be the target itself, converted onto itself and deleted.
    if (g_voice.recording == VOICE_RECORDING_NONE && PathToAnsi(path, target)) {
        strcpy(g_voice.targetPath, target);
        _snprintf(g_voice.tempPath, VOICE_PATH_BYTES - 1, "%s.tmp", target);
        // _snprintf leaves out the terminator when the text fills the count.
        g_voice.tempPath[VOICE_PATH_BYTES - 1] = '\0';
        if (kind == VOICE_RECORDING_CONFERENCE)
            g_voice.engine->StartRecordingPlayout(g_voice.tempPath, 0);
        else
            g_voice.engine->StartRecordingMic(g_voice.tempPath, 0);
        g_voice.recording = kind;
        result = 1;
    }
    return result;
}

// Each stop ends only a recording of its own kind.
void StopRecording(VoiceRecording kind)
{
    CCriticalSectionLock lock(g_voice.recordingLock);
    if (g_voice.recording == kind) {
        g_voice.recording = VOICE_RECORDING_NONE;
        if (kind == VOICE_RECORDING_CONFERENCE)
            g_voice.engine->StopRecordingPlayout();
        else
            g_voice.engine->StopRecordingMic();
        // The recording is stopped first, so the engine is no longer writing the file it now
        // converts. For a target of a.wav, the sound was gathered in a.wav.tmp, which is deleted
        // afterwards.
        g_voice.engine->ConvertRecording(g_voice.tempPath, g_voice.targetPath);
        DeleteFileA(g_voice.tempPath);
    }
}

}  // namespace

// Nothing is left to prepare here: the constructor of g_voice has already taken the engine object.
RUVOAUDIO_API int RuvoAudio_Init(void)
{
    return 1;
}

RUVOAUDIO_API void RuvoAudio_Release(void)
{
}

RUVOAUDIO_API void RuvoAudio_SetSelfInfo(const wchar_t* id)
{
    CopyId(g_voice.selfId, id);
}

// Returns 0 at the first step that fails and 1 once the own channel sends and the relay delivers.
// Users are added separately, each with a channel of its own.
RUVOAUDIO_API int RuvoAudio_Start(unsigned inputDevice, unsigned outputDevice, bool echoCancel)
{
    GipsVoiceEngineLib* engine = g_voice.engine;
    // Before RuvoAudio_Init there is no engine to start.
    if (engine == nullptr || engine->Init() == -1)
        return 0;
    if (engine->SetSoundDevices(static_cast<int>(inputDevice), static_cast<int>(outputDevice)) == -1)
        return 0;
    engine->SetEchoCancel(echoCancel);
    engine->SetAGC(0);
    engine->SetInitFlag(1);
    // Reset before the channel exists, because SendPacket can run on the engine's thread as soon
    // as the channel is started.
    g_voice.sequence = 1;
    g_voice.shortRun.Reset();
    engine->SetStartFlag(1);
    int channel = engine->CreateChannel();
    if (channel < 0)
        return 0;
    GIPS_CodecRecord codec = {};
    if (engine->GetCodec(GIPS_CODEC_PCMA, &codec) == -1 || engine->SetSendCodec(channel, &codec) == -1)
        return 0;
    engine->RegisterTransport(channel, &g_voice.transport);
    engine->StartOwnChannel(channel);
    g_voice.ownChannel = channel;
    // Installed before started is set: a packet that arrives in between reaches the handler, which
    // drops it.
    RuvoRUDProxy_SetCallback(dfUPROXY_CH_VOICE, reinterpret_cast<void*>(&OnVoiceReceived));
    g_voice.started = 1;
    return 1;
}

RUVOAUDIO_API void RuvoAudio_Stop(void)
{
    StopVoiceEngine();
}

RUVOAUDIO_API void RuvoAudio_SetCallbackDecibel(void* callback, int local)
{
    // SendPacket and OnVoiceReceived load the pointer into a local before testing and calling it,
    // so clearing it in between cannot lead to a null call. A call already under way can still
    // reach the old callback.
    AudioDecibelCallback levelCallback = reinterpret_cast<AudioDecibelCallback>(callback);
    if (local)
        g_voice.localLevelCallback = levelCallback;
    else
        g_voice.remoteLevelCallback = levelCallback;
}

RUVOAUDIO_API void RuvoAudio_SetCallbackDeviceUse(void* callback)
{
    g_voice.deviceUseCallback = reinterpret_cast<AudioDeviceUseCallback>(callback);
}

// Returns 1 also for an empty id or one already listed, whose channel is left alone; 0 means that
// the engine could not create or start a channel.
RUVOAUDIO_API int RuvoAudio_UserAdd(const wchar_t* id)
{
    if (id == nullptr || id[0] == L'\0')
        return 1;
    VoiceUser user;
    CopyId(user.id, id);
    // Derived once from the shortened id, so the receive handler need not convert a name for each
    // packet.
    user.relayId = RelayIdFromWide(user.id);
    CCriticalSectionLock lock(g_voice.userLock);
    int result = 1;
    bool listed = false;
    // Letter case is ignored, so "Anna" and "ANNA" are one user.
    for (const VoiceUser& other : g_voice.users)
        listed = listed || CompareStringOrdinal(other.id, -1, user.id, -1, TRUE) == CSTR_EQUAL;
    if (!listed) {
        // The user joins the list after the channel has started, so the receive handler finds a
        // running channel behind the entry.
        user.channel = g_voice.engine->CreateChannel();
        if (user.channel < 0 || g_voice.engine->StartUserChannel(user.channel) != 0)
            result = 0;
        else
            g_voice.users.push_back(user);
    }
    return result;
}

RUVOAUDIO_API void RuvoAudio_UserRemoveAt(const wchar_t* id)
{
    if (id == nullptr)
        return;
    wchar_t key[VOICE_ID_CHARS];
    // Shortened the same way as in RuvoAudio_UserAdd, or an overlong id would not match its stored
    // form.
    CopyId(key, id);
    CCriticalSectionLock lock(g_voice.userLock);
    for (size_t i = 0; i < g_voice.users.size(); ++i) {
        if (CompareStringOrdinal(g_voice.users[i].id, -1, key, -1, TRUE) != CSTR_EQUAL)
            continue;
        if (g_voice.users[i].channel >= 0)
            StopEngineChannel(g_voice.users[i].channel);
        g_voice.users.erase(g_voice.users.begin() + static_cast<ptrdiff_t>(i));
        // RuvoAudio_UserAdd refuses duplicates, so there is no second match to look for.
        break;
    }
}

RUVOAUDIO_API void RuvoAudio_UserRemoveAll(void)
{
    RemoveAllVoiceUsers();
}

// RuvoAudio_UserAdd does not apply this limit itself; a caller that wants it kept has to ask here
// first.
RUVOAUDIO_API int RuvoAudio_IsMaxUser(void)
{
    return RuvoAudio_UserCount() >= VOICE_MAX_USERS ? 1 : 0;
}

RUVOAUDIO_API unsigned RuvoAudio_UserCount(void)
{
    CCriticalSectionLock lock(g_voice.userLock);
    unsigned count = static_cast<unsigned>(g_voice.users.size());
    return count;
}

// Returns null past the end. The pointer leads into the list itself, so it holds only until the
// list next changes.
RUVOAUDIO_API const wchar_t* RuvoAudio_UserID(unsigned index)
{
    CCriticalSectionLock lock(g_voice.userLock);
    const wchar_t* id = index < g_voice.users.size() ? g_voice.users[index].id : nullptr;
    return id;
}

RUVOAUDIO_API void RuvoAudio_SetMicVolume(int volume)
{
    g_voice.engine->SetMicVolume(volume);
}

RUVOAUDIO_API int RuvoAudio_GetMicVolume(void)
{
    return g_voice.engine->GetMicVolume();
}

RUVOAUDIO_API void RuvoAudio_SetSpkVolume(int volume)
{
    g_voice.engine->SetSpeakerVolume(volume);
}

RUVOAUDIO_API int RuvoAudio_GetSpkVolume(void)
{
    return g_voice.engine->GetSpeakerVolume();
}

// Sets the flag that SendPacket tests; the engine is not told. While it holds packets back, no
// local level is reported either.
RUVOAUDIO_API void RuvoAudio_MicMute(int mute)
{
    g_voice.micMute = mute;
}

RUVOAUDIO_API int RuvoAudio_IsMicMute(void)
{
    return g_voice.micMute;
}

// Incoming packets are then dropped before they reach the engine, and remote levels are no longer
// reported.
RUVOAUDIO_API void RuvoAudio_SpkMute(int mute)
{
    g_voice.speakerMute = mute;
}

RUVOAUDIO_API int RuvoAudio_IsSpkMute(void)
{
    return g_voice.speakerMute;
}

RUVOAUDIO_API void RuvoAudio_SetDataSend(int on)
{
    g_voice.dataSend = on;
    // SendPacket reports no level while sending is off, so without this 0 a level display would
    // keep its last value.
    AudioDecibelCallback localLevel = g_voice.localLevelCallback.load();
    if (localLevel != nullptr)
        localLevel(g_voice.selfId, 0);
}

RUVOAUDIO_API int RuvoAudio_IsDataSend(void)
{
    return g_voice.dataSend;
}

// Replaces the need for RuvoAudio_SetDataSend but does not lift the microphone mute.
RUVOAUDIO_API void RuvoAudio_AlwaySend(int on)
{
    g_voice.alwaysSend = on;
}

// Overrides both mutes without changing them: RuvoAudio_IsMicMute and RuvoAudio_IsSpkMute go on
// returning the values set.
RUVOAUDIO_API void RuvoAudio_IgnoreMicSpkMute(int on)
{
    g_voice.ignoreMute = on;
}

RUVOAUDIO_API int RuvoAudio_SetAGCStatus(int on)
{
    // Only the value 1 changes the volume; turning the control off later does not bring the
    // earlier volume back.
    if (on == 1)
        g_voice.engine->SetMicVolume(254);
    g_voice.engine->SetAGC(on);
    return 1;
}

RUVOAUDIO_API int RuvoAudio_GetAGCStatus(void)
{
    return g_voice.engine->GetAGC();
}

RUVOAUDIO_API int RuvoAudio_SetEchoCancel(int on)
{
    g_voice.engine->SetEchoCancel(on != 0);
    return 1;
}

RUVOAUDIO_API int RuvoAudio_StartRecording(wchar_t* path)
{
    return StartRecording(path, VOICE_RECORDING_CONFERENCE);
}

RUVOAUDIO_API void RuvoAudio_StopRecording(void)
{
    StopRecording(VOICE_RECORDING_CONFERENCE);
}

// Records the microphone alone, where RuvoAudio_StartRecording records the engine's playout.
RUVOAUDIO_API int RuvoAudio_StartRecordingLocal(wchar_t* path)
{
    return StartRecording(path, VOICE_RECORDING_MICROPHONE);
}

RUVOAUDIO_API void RuvoAudio_StopRecordingLocal(void)
{
    StopRecording(VOICE_RECORDING_MICROPHONE);
}
