// Test host: one conference participant in a process of its own, driven by
// the relay test through files.
//
//   RelayPeer.exe <server port> <id> <room> <folder>
//
// Logs in and joins room, writes "ready" to <folder>\<id>.out, waits for
// <folder>\<id>.go, sends one payload "<id> <channel>" on each of the
// channels 1 to 4, then waits for <folder>\<id>.stop, exits the room, logs
// out and releases. Every received packet is written as
// "recv <slot> <sender> <payload>".
#include <windows.h>

#include <string>

#include "media/proxy/RuvoProxy.h"
#include "testsupport/PeerHost.h"

using namespace peer_host;

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    PeerArgs peer = ReadPeerArgs(argv + 1);
    if (!OpenOutput(peer.base))
        return 3;

    void* callbacks[] = {nullptr, reinterpret_cast<void*>(&Received<1>), reinterpret_cast<void*>(&Received<2>),
                         reinterpret_cast<void*>(&Received<3>), reinterpret_cast<void*>(&Received<4>),
                         nullptr, nullptr, reinterpret_cast<void*>(&Received<7>)};
    for (int slot = 0; slot < 8; ++slot)
        RuvoRUDProxy_SetCallback(slot, callbacks[slot]);
    StartProxy(peer.id, peer.port);
    EnterRoom(peer.room);
    Line("ready");
    if (WaitForFile(peer.base + L".go", 30000)) {
        std::string self = Narrow(peer.id.c_str());
        for (int channel = 1; channel <= 4; ++channel) {
            std::string payload = self + " " + std::to_string(channel);
            Result("send", RuvoRUDProxy_SendUDPPacket(channel, &payload[0], int(payload.size())));
        }
        WaitForFile(peer.base + L".stop", 30000);
    }
    LeaveRoom(8);
    Done();
    return 0;
}
