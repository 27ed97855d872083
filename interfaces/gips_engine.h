// The voice engine GIPSSoundWareDLL.dll: one engine object per process that
// captures, codes, decodes, mixes and plays the sound of a conference.
//
// Callers take the object once with GetGipsVoiceEngineLib (it may be called
// under the loader lock: it only returns the object) and call its operations.
// -1 is the engine's failure value. The classes are C++ abstract classes
// whose virtual slots are the binary interface: never reorder them.
#ifndef GIPS_ENGINE_H
#define GIPS_ENGINE_H

#include "interfaces/outside_abi.h"

#include <stdint.h>

// The caller's transport: the engine hands it every coded packet of the
// channel it was registered for, on the engine's own thread.
class GIPS_transport
{
public:
    virtual int SendPacket(int channel, const void* data, int length) = 0;   // slot 0
    virtual ~GIPS_transport() {}                                              // slot 1
};

class GipsVoiceEngineLib
{
public:
    virtual int Init() = 0;
    virtual int SetStartFlag(int on) = 0;
    virtual int SetInitFlag(int on) = 0;
    virtual int SetEchoCancel(bool on) = 0;
    virtual int CreateChannel() = 0;                         // >= 0 channel, < 0 failure
    virtual int DeleteChannel(int channel) = 0;
    virtual int GetCodec(int index, void* record52) = 0;     // GIPS_CodecRecord
    virtual int SetSendCodec(int channel, const void* record52) = 0;
    virtual int StartUserChannel(int channel) = 0;           // 0 = started
    virtual int StartOwnChannel(int channel) = 0;
    virtual int StopChannelStep2(int channel) = 0;
    virtual int StopChannelStep1(int channel) = 0;           // a stop is always Step1, Step2, DeleteChannel
    virtual int SetSpeakerVolume(int volume) = 0;
    virtual int GetSpeakerVolume() = 0;
    virtual int SetMicVolume(int volume) = 0;
    virtual int GetMicVolume() = 0;
    virtual int SetAGC(int on) = 0;
    virtual int GetAGC() = 0;
    virtual int Terminate() = 0;
    virtual int SetSoundDevices(int input, int output) = 0;  // -1 = failure; -1 as a device: the default
    virtual int GetInputLevel() = 0;                         // 0..10; callers multiply by 10
    virtual int RegisterTransport(int channel, GIPS_transport* transport) = 0;
    virtual int ReceivedPacket(int channel, const void* data, int length) = 0;
    virtual int StartRecordingMic(const char* tempPathAnsi, int zero) = 0;
    virtual int StopRecordingMic() = 0;
    virtual int StartRecordingPlayout(const char* tempPathAnsi, int zero) = 0;
    virtual int StopRecordingPlayout() = 0;
    virtual int ConvertRecording(const char* tempPath, const char* targetPath) = 0;

protected:
    virtual ~GipsVoiceEngineLib() {}
};

OUTSIDE_API GipsVoiceEngineLib* GetGipsVoiceEngineLib(void);

// The codec record of GetCodec and SetSendCodec, 52 bytes.
#pragma pack(push, 1)
struct GIPS_CodecRecord
{
    int32_t payloadType;
    char name[32];
    int32_t frequency;    // samples per second
    int32_t packetSize;   // samples per packet
    int32_t channels;
    int32_t rate;         // bits per second
};
#pragma pack(pop)
static_assert(sizeof(GIPS_CodecRecord) == 52, "the codec record is 52 bytes");

enum
{
    GIPS_CODEC_PCMU = 0,    // index of G.711 mu-law (payload type 0)
    GIPS_CODEC_PCMA = 6,    // index of G.711 A-law (payload type 8), the one the suite sends
    GIPS_MAX_PACKET = 2048, // longest engine packet, sent or received
};

#endif
