// Test host: one participant on the UDP path (socket type 1, peer to peer)
// in a process of its own, driven by the UDP path test through files.
//
//   RelayUdpPeer.exe <server address> <port> <id> <room> <folder> <other id> <other address>
//
// Logs in (writing "login <result>" and "nat <address> <port>"), joins room,
// lists the other participant at <other address>:<port> and writes "ready"
// to <folder>\<id>.out. Then it runs the commands <folder>\<id>.cmd1,
// .cmd2, ... in turn, each a file holding one word, and writes "ok <n>"
// after each:
//   send    one payload "<id> <channel> <n>" on each of the channels 1 to 4
//   relay   reach the other participant through the server's fan-out
//   stop    exit, log out and release (then "done")
// Every received packet is written as "recv <slot> <sender> <payload>".
#include <windows.h>

#include <fstream>
#include <string>

#include "media/proxy/RuvoProxy.h"
#include "testsupport/PeerHost.h"

using namespace peer_host;

namespace {

// The word in path, once the file exists; empty after 120 s.
std::string WaitForCommand(const std::wstring& path)
{
    for (int i = 0; i < 2400; ++i) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            Sleep(20);   // the test writes the word right after creating the file
            std::string word;
            std::ifstream(path.c_str()) >> word;
            if (!word.empty())
                return word;
        }
        Sleep(50);
    }
    return std::string();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 8)
        return 2;
    std::wstring server = argv[1];
    PeerArgs peer = ReadPeerArgs(argv + 2);
    std::wstring other = argv[6];
    std::wstring otherAddress = argv[7];
    if (!OpenOutput(peer.base))
        return 3;

    void* callbacks[] = {nullptr, reinterpret_cast<void*>(&Received<1>), reinterpret_cast<void*>(&Received<2>),
                         reinterpret_cast<void*>(&Received<3>), reinterpret_cast<void*>(&Received<4>)};
    for (int slot = 0; slot < 5; ++slot)
        RuvoRUDProxy_SetCallback(slot, callbacks[slot]);
    StartProxy(peer.id, peer.port, 0, 1);
    NatInfo nat = Login(server.c_str());
    Line("nat " + nat.address + " " + std::to_string(nat.port));
    Result("join", RuvoRUDProxy_ConfJoin(peer.room));
    Result("add", RuvoRUDProxy_AddRmtInConf(other.c_str(), otherAddress.c_str(), peer.port, otherAddress.c_str(),
                                            peer.port, 0, 0));
    Line("ready");

    std::string self = Narrow(peer.id.c_str());
    for (int n = 1;; ++n) {
        std::string command = WaitForCommand(peer.base + L".cmd" + std::to_wstring(n));
        if (command == "send") {
            for (int channel = 1; channel <= 4; ++channel) {
                std::string payload = self + " " + std::to_string(channel) + " " + std::to_string(n);
                Result("send", RuvoRUDProxy_SendUDPPacket(channel, &payload[0], int(payload.size())));
            }
        } else if (command == "relay") {
            RuvoRUDProxy_SetUseExchangeServer(&other[0]);
        } else {
            break;   // "stop", or the test is gone
        }
        Result("ok", n);
    }
    LeaveRoom(5);
    Done();
    return 0;
}
