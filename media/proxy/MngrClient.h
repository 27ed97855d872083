// The participant table of the relay proxy: the other participants of the
// meeting, their addresses and how they are reached. Not locked: its owner
// reads and changes it under the receive lock (CMngrUProxy::CSyncGuard).
#pragma once

#include <string>
#include <vector>

class CMngrRmtSess
{
public:
    CMngrRmtSess() { Clear(); }
    virtual ~CMngrRmtSess() {}
    void Clear();

    unsigned counters[9];   // media packets received, by channel
    int state;              // 0 free, 2 in use
    char id[24];            // ANSI, compared case-insensitively
    char localAddress[48];
    int localPort;
    char natAddress[48];    // as the server sees the participant
    int natPort;
    int sameNat;            // behind this host's NAT: reached at its local address
    int relay;              // reached through the server's fan-out
    int answered;           // a connect request for it was answered
    int acknowledged;       // its acknowledgement arrived
    int relayNotice;        // a relay notice arrived for it
    int connected;
};

// What a handshake step asks to be sent: a type 3 acknowledgement.
struct HandshakeAnswer
{
    bool send = false;
    std::string address;
    int port = 0;
};

class CMngrClient
{
public:
    enum { Capacity = 50 };

    CMngrClient() {}
    virtual ~CMngrClient() {}

    // 1 when added (replacing a record of the same identifier), 0 when full.
    int AddRmtSess(const std::string& id, const std::string& localAddress, int localPort,
                   const std::string& natAddress, int natPort, int sameNat, int serverRelay, int socketType,
                   int exchangeType);
    void RemoveRmtSess(const std::string& id);
    void Clear();
    void SetUseExchangeServer(const std::string& id);
    // Handshake step of packet type 2 to 5 from the participant id; false
    // when no record has that identifier.
    bool OnConnectPacket(const std::string& id, int type, const char* sourceAddress, int sourcePort,
                         HandshakeAnswer& answer);
    void CountPacket(const std::string& id, int index);

    // The record in use with that identifier, or null.
    const CMngrRmtSess* Find(const std::string& id) const;
    const CMngrRmtSess& At(int index) const { return m_sessions[index]; }
    // Whether a datagram from address:port comes from a listed participant
    // (its local or its NAT endpoint).
    bool IsParticipantEndpoint(const char* address, int port) const;

private:
    CMngrRmtSess* FindInUse(const std::string& id);

    CMngrRmtSess m_sessions[Capacity];
};
