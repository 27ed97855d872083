// What the in-process tests of the relay libraries share: the relay server
// on loopback with Winsock started for it, and a participant that speaks
// relay packets to it on a raw stream. Included by tests only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Socket.h"
#include "media/proxy/RelayPacket.h"
#include "outside/relayserver/RelayServer.h"

namespace relay_test {

typedef std::vector<unsigned char> Bytes;

// A packet as a client sends it; failing to build it fails the test.
inline Bytes MakePacket(int type, uint32_t conference, const std::string& sender, const Bytes& payload = Bytes())
{
    Bytes packet;
    EXPECT_TRUE(BuildRelayPacket(type, 1, conference, sender.c_str(), payload.data(), payload.size(), packet));
    return packet;
}

// Starts Winsock and the server with its stream only (no UDP) and the TCP
// relay on relayPort (0: a free port; -1: none). Stop with StopStreamServer,
// also after a failed start.
inline bool StartStreamServer(CRelayServer& server, int relayPort)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    RelayServerSettings settings;
    settings.relayPort = relayPort;
    settings.udp = false;
    return server.Start(settings);
}

inline void StopStreamServer(CRelayServer& server)
{
    server.Stop();
    WSACleanup();
}

// A participant that speaks relay packets on a raw stream to the server's
// stream or relay port.
class StreamParticipant
{
public:
    StreamParticipant(unsigned short port, const std::string& id) : m_id(id)
    {
        m_socket.Attach(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        EXPECT_EQ(0, connect(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
        DWORD ms = 10000;  // a guard against a hang only
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof(ms));
    }
    StreamParticipant(const StreamParticipant&) = delete;
    StreamParticipant& operator=(const StreamParticipant&) = delete;

    void Send(int type, uint32_t conference = 0, const Bytes& payload = Bytes())
    {
        Bytes packet = MakePacket(type, conference, m_id, payload);
        const int length = int(packet.size());
        ASSERT_EQ(length, send(m_socket, reinterpret_cast<const char*>(packet.data()), length, 0));
    }

    // The next packet, whatever its type; info points into storage. False
    // after the receive guard or when the stream cannot be framed.
    bool Receive(RelayPacketInfo& info, Bytes& storage)
    {
        for (;;) {
            const unsigned char* packet;
            size_t length;
            CPacketVerifier::Result result = m_framer.NextPacket(packet, length);
            if (result == CPacketVerifier::Packet) {
                storage.assign(packet, packet + length);
                return ReadRelayPacket(storage.data(), storage.size(), info);
            }
            if (result == CPacketVerifier::Broken)
                return false;
            char buffer[38400];
            int n = recv(m_socket, buffer, sizeof(buffer), 0);
            if (n <= 0 || !m_framer.Append(buffer, size_t(n)))
                return false;
        }
    }

    // The next packet of the given type, passing over packets of others.
    bool Receive(int type, Bytes& payload, std::string& sender)
    {
        RelayPacketInfo info;
        Bytes storage;
        while (Receive(info, storage)) {
            if (info.type == type) {
                payload.assign(info.payload, info.payload + info.payloadLength);
                sender = info.senderId;
                return true;
            }
        }
        return false;
    }

    // The type of the next packet; -1 when none came.
    int NextType()
    {
        RelayPacketInfo info;
        Bytes storage;
        return Receive(info, storage) ? info.type : -1;
    }

    // The server's answer has to be the next packet.
    void Login()
    {
        Send(dfUPROXY_CMD_NAT_INFO);
        EXPECT_EQ(dfUPROXY_CMD_NAT_INFO, NextType());
    }

    void Join(uint32_t room)
    {
        Send(dfUPROXY_CMD_CONF_JOIN, room);
        EXPECT_EQ(dfUPROXY_CMD_CONF_JOIN, NextType());
    }

private:
    std::string m_id;
    CSocket m_socket;
    CPacketVerifier m_framer;
};

}  // namespace relay_test
