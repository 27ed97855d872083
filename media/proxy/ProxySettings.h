// Library-wide settings and receive callbacks of RuvoProxy: one set per
// process, written by the exported functions, read by every path.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "media/proxy/RuvoProxy.h"

struct ProxySettings
{
    std::atomic<int> socketType{0};          // 0 stream to the server, 1 own UDP socket
    std::atomic<int> exchangeType{1};        // 1 all media to the server, 0 peer-to-peer
    std::atomic<int> useTcpRelay{0};
    std::atomic<unsigned> tcpRelayPort{7085};
    std::atomic<int> useSendQueue{0};
    std::atomic<int> useRtpHeader{0};        // stored; nothing reads it
    std::atomic<unsigned long> conferenceId{0};
    std::atomic<RUDProxyNetworkStatusCallback> networkStatus{nullptr};

    // The own identifier as it travels (at most 23 bytes) and the server
    // address once a login told it; both guarded by their lock.
    std::string SelfId();
    void SetSelfId(const std::string& id);
    std::string ServerAddress();
    void SetServerAddress(const std::string& address);

private:
    std::string m_selfId;
    std::string m_serverAddress;
};

extern ProxySettings g_settings;

// The nine receive-callback slots. Delivery runs one callback at a time,
// with no lock of the proxy held, so a callback may call back into the
// proxy; SetCallback returns only once a callback running in that slot on
// another thread has returned, so its owner may then free what it uses.
class CReceiveCallbacks
{
public:
    enum { SlotCount = 9 };

    static void Set(int index, void* callback);
    static bool IsSet(int index);
    // Calls slot index when it holds a callback; false when it holds none.
    static bool Deliver(int index, const char* senderId, const void* payload, unsigned short length);
};

// Reports one packet to the network-status callback, when one is set and
// the type is reported.
void ReportNetworkStatus(int direction, int type, int payloadBytes);

// ANSI text of a UTF-16 argument in the system code page, cut to maxBytes;
// null gives the empty text.
std::string AnsiText(const wchar_t* text, size_t maxBytes);
// Writes ANSI text as zero-terminated UTF-16 into out (capacity characters).
void WriteWide(const std::string& text, wchar_t* out, size_t capacity);
