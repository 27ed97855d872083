/*
 * Keeps the participants in a fixed array of records and moves each through the connect handshake.
 * AddRmtSess fills a free record, and the methods that change one participant reach it through
 * FindInUse, which sees only records in state 2. Clearing a record sets its state to 0 and so
 * frees it for reuse in place. OnConnectPacket sends nothing itself: it updates the flags and
 * describes the wanted reply in answer for the caller to send.
 */
#include "media/proxy/MngrClient.h"

#include <string.h>

#include "foundation/LoggerBinding.h"
#include "media/proxy/RelayIdentity.h"

namespace {

// The buffer is zeroed first and at most size - 1 bytes are copied, so the result is always
// terminated. A 30-character identifier in the 24-byte id field keeps its first 23 characters.
// size must be at least 1.
void CopyText(char* out, size_t size, const std::string& text)
{
    memset(out, 0, size);
    memcpy(out, text.data(), text.size() < size ? text.size() : size - 1);
}

}  // namespace

void CMngrRmtSess::Clear()
{
    memset(counters, 0, sizeof(counters));
    state = 0;
    memset(id, 0, sizeof(id));
    memset(localAddress, 0, sizeof(localAddress));
    localPort = 0;
    memset(natAddress, 0, sizeof(natAddress));
    natPort = 0;
    sameNat = relay = answered = acknowledged = relayNotice = connected = 0;
}

// The state is tested before the identifier, so a cleared record is never matched. The pointer
// leads into m_sessions, and its record can be cleared or given to another participant once the
// receive lock is released.
CMngrRmtSess* CMngrClient::FindInUse(const std::string& id)
{
    for (CMngrRmtSess& session : m_sessions)
        if (session.state == 2 && RelayIdEquals(session.id, id))
            return &session;
    return nullptr;
}

const CMngrRmtSess* CMngrClient::Find(const std::string& id) const
{
    // The cast only shares the lookup; FindInUse changes nothing.
    return const_cast<CMngrClient*>(this)->FindInUse(id);
}

int CMngrClient::AddRmtSess(const std::string& id, const std::string& localAddress, int localPort,
                            const std::string& natAddress, int natPort, int sameNat, int serverRelay,
                            int socketType, int exchangeType)
{
    // Freeing the old record before the search lets a known participant be added again even when
    // the table is full. Its counters and handshake flags start over.
    if (CMngrRmtSess* old = FindInUse(id))
        old->Clear();
    CMngrRmtSess* session = nullptr;
    // Takes the lowest free index, so after removals the table order is not the order of joining.
    for (CMngrRmtSess& candidate : m_sessions)
        if (candidate.state == 0) {
            session = &candidate;
            break;
        }
    if (!session)
        return 0;
    LogWriteln(0, L"[Connect User Info]======================================================");
    LogWriteln(0, L"[User ID : %hs]", id.c_str());
    LogWriteln(0, L"[Local IP : %hs]", localAddress.c_str());
    LogWriteln(0, L"[NAT IP : %hs]", natAddress.c_str());
    LogWriteln(0, L"[NAT Port : %d]", natPort);
    LogWriteln(0, L"[Same NAT : %d]", sameNat);
    LogWriteln(0, L"[Server Relay : %d]", serverRelay);
    LogWriteln(0, L"[Type : %d]", exchangeType);
    session->Clear();
    CopyText(session->id, sizeof(session->id), id);
    CopyText(session->localAddress, sizeof(session->localAddress), localAddress);
    session->localPort = localPort;
    CopyText(session->natAddress, sizeof(session->natAddress), natAddress);
    session->natPort = natPort;
    session->sameNat = sameNat;
    // Only socketType decides the flag: 0 gives 1, any other value gives 0. SetUseExchangeServer
    // or a type 4 or 5 packet can set it later.
    session->relay = socketType == 0 ? 1 : 0;
    session->connected = 0;
    session->state = 2;
    return 1;
}

void CMngrClient::RemoveRmtSess(const std::string& id)
{
    if (CMngrRmtSess* session = FindInUse(id))
        session->Clear();
}

void CMngrClient::Clear()
{
    for (CMngrRmtSess& session : m_sessions)
        session.Clear();
}

void CMngrClient::SetUseExchangeServer(const std::string& id)
{
    if (CMngrRmtSess* session = FindInUse(id))
        session->relay = 1;
}

// The result tells only whether the participant is known: a type without a case also returns true,
// with answer left as it came.
bool CMngrClient::OnConnectPacket(const std::string& id, int type, const char* sourceAddress, int sourcePort,
                                  HandshakeAnswer& answer)
{
    CMngrRmtSess* session = FindInUse(id);
    if (!session)
        return false;
    switch (type) {
    case 2:
        LogWriteln(0, L"[ 1--> 연결요청 수신 정보]=> 아이디 : %hs, 수신 IP : %hs, 수신 포트 : %d)", session->id,
                   sourceAddress, sourcePort);
        answer.send = true;
        // The reply goes to the endpoint stored by AddRmtSess, not to the packet's source, which
        // is only logged. With sameNat set that is the local address and port, otherwise the NAT
        // pair.
        if (session->sameNat) {
            LogWriteln(0, L"[ 2--> 연결요청 응답]=> 아이디 : %hs, 수신 IP : %hs, 수신 포트 : %d)", session->id,
                       session->localAddress, session->localPort);
            answer.address = session->localAddress;
            answer.port = session->localPort;
        } else {
            LogWriteln(0, L"[ 3--> 연결요청 응답]=> 아이디 : %hs, 수신 IP : %hs, 수신 포트 : %d)", session->id,
                       session->natAddress, session->natPort);
            answer.address = session->natAddress;
            answer.port = session->natPort;
        }
        session->answered = 1;
        LogWriteln(0, L"[ 3--> 연결요청]=> 아이디 : %hs, 수신 IP : %hs, 수신 포트 : %d(%d, %d))", session->id,
                   session->natAddress, session->natPort, 1, session->acknowledged);
        break;
    // Asks for no reply, so two participants do not go on acknowledging each other's
    // acknowledgements.
    case 3:
        session->acknowledged = 1;
        LogWriteln(0,
                   L"[ 2===> dfUPROXY_CMD_MPKT_RQST_CONNECT_ACK--> 연결요청 수신 정보]=> 아이디 : %hs, 수신 IP : "
                   L"%hs, 수신 포트 : %d)",
                   session->id, sourceAddress, sourcePort);
        session->connected = 1;
        break;
    // Either type switches the participant to the relay and counts it as connected, without
    // waiting for a type 3.
    case 4:
    case 5:
        session->connected = 1;
        session->relayNotice = 1;
        session->relay = 1;
        session->state = 2;
        break;
    default:
        break;
    }
    return true;
}

void CMngrClient::CountPacket(const std::string& id, int index)
{
    // counters has 9 entries, so 0 to 8 are valid; any other index is ignored.
    if (index < 0 || index > 8)
        return;
    if (CMngrRmtSess* session = FindInUse(id))
        ++session->counters[index];
}

bool CMngrClient::IsParticipantEndpoint(const char* address, int port) const
{
    if (!address)
        return false;
    for (const CMngrRmtSess& session : m_sessions) {
        if (session.state != 2)
            continue;
        if ((session.localPort == port && strcmp(session.localAddress, address) == 0) ||
            (session.natPort == port && strcmp(session.natAddress, address) == 0))
            return true;
    }
    return false;
}
