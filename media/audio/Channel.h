// CChannel: the transport through which the voice engine hands over the own
// channel's coded packets; each leaves as a voice packet on relay channel 1.
#pragma once

#include "interfaces/gips_engine.h"

class CChannel : public GIPS_transport
{
public:
    // Runs on the engine's thread, one packet at a time. 0 for a packet held
    // back by the mute, sending or short-packet rules, -1 for one too long
    // for a voice packet; else what the relay's send returned.
    int SendPacket(int channel, const void* data, int length) override;
    ~CChannel() override {}
};
