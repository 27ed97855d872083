/*
 * Takes each coded packet of the own voice from the engine, reports device use and input level to
 * the application, then filters the packet and sends it through the relay.
 */
#include "media/audio/Channel.h"

#include "media/audio/VoiceState.h"
#include "media/proxy/RuvoProxy.h"

int CChannel::SendPacket(int channel, const void* data, int length)
{
    VoiceState& v = g_voice;
    if (!v.deviceUseReported) {
        AudioDeviceUseCallback deviceUse = v.deviceUseCallback.load();
        if (deviceUse != nullptr) {
            deviceUse(v.selfId, 1);
            v.deviceUseReported = true;
        }
    }
    if ((v.micMute && !v.ignoreMute) || (!v.dataSend && !v.alwaysSend))
        return 0;
    int level = v.engine->GetInputLevel();
    // Levels 0 and 1 both report 0; level 2 reports 20.
    AudioDecibelCallback localLevel = v.localLevelCallback.load();
    if (localLevel != nullptr)
        localLevel(v.selfId, (level == 1 ? 0 : level) * 10);
    // A packet that does not fit a voice packet is refused before it can
    // change the short-packet run.
    if (data == nullptr || length <= 0 || length > VOICE_MAX_ENGINE_PACKET)
        return -1;
    if (!v.shortRun.Pass(length))
        return 0;
    // The number advances after the checks above have passed, so held-back packets leave no gap in
    // the sequence.
    size_t bytes = WriteVoicePacket(v.sendBuffer, v.sequence++, v.engine->GetInputLevel(), data, length);
    return RuvoRUDProxy_SendUDPPacket(dfUPROXY_CH_VOICE, reinterpret_cast<char*>(v.sendBuffer),
                                      static_cast<int>(bytes));
}
