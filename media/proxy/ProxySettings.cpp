#include "media/proxy/ProxySettings.h"

#include <vector>

#include "foundation/CritSection.h"

ProxySettings g_settings;

namespace {

// Guards the text settings.
CCritSection g_settingsLock;

// Guards the callback slots and which of them is running.
CCritSection g_slotLock;
CONDITION_VARIABLE g_slotIdle = CONDITION_VARIABLE_INIT;
// Held for the whole of a delivery: callbacks run one at a time, as their
// owners expect, but no proxy lock is held meanwhile.
CCritSection g_deliveryLock;

void* g_slots[CReceiveCallbacks::SlotCount];
int g_runningSlot = -1;
DWORD g_runningThread = 0;

}  // namespace

std::string ProxySettings::SelfId()
{
    g_settingsLock.Enter();
    std::string id = m_selfId;
    g_settingsLock.Leave();
    return id;
}

void ProxySettings::SetSelfId(const std::string& id)
{
    g_settingsLock.Enter();
    m_selfId = id;
    g_settingsLock.Leave();
}

std::string ProxySettings::ServerAddress()
{
    g_settingsLock.Enter();
    std::string address = m_serverAddress;
    g_settingsLock.Leave();
    return address;
}

void ProxySettings::SetServerAddress(const std::string& address)
{
    g_settingsLock.Enter();
    m_serverAddress = address;
    g_settingsLock.Leave();
}

void CReceiveCallbacks::Set(int index, void* callback)
{
    if (index < 0 || index >= SlotCount)
        return;
    DWORD self = GetCurrentThreadId();
    g_slotLock.Enter();
    g_slots[index] = callback;
    // A callback that clears its own slot must not wait for itself.
    while (g_runningSlot == index && g_runningThread != self)
        SleepConditionVariableCS(&g_slotIdle, reinterpret_cast<CRITICAL_SECTION*>(&g_slotLock), INFINITE);
    g_slotLock.Leave();
}

bool CReceiveCallbacks::IsSet(int index)
{
    if (index < 0 || index >= SlotCount)
        return false;
    g_slotLock.Enter();
    bool set = g_slots[index] != nullptr;
    g_slotLock.Leave();
    return set;
}

bool CReceiveCallbacks::Deliver(int index, const char* senderId, const void* payload, unsigned short length)
{
    if (index < 0 || index >= SlotCount)
        return false;
    g_deliveryLock.Enter();
    g_slotLock.Enter();
    RUDProxyRecvCallback callback = reinterpret_cast<RUDProxyRecvCallback>(g_slots[index]);
    int outerSlot = g_runningSlot;
    DWORD outerThread = g_runningThread;
    if (callback) {
        g_runningSlot = index;
        g_runningThread = GetCurrentThreadId();
    }
    g_slotLock.Leave();
    if (callback) {
        callback(senderId, payload, length);
        g_slotLock.Enter();
        // A callback may deliver again on its own thread (a send looped back).
        g_runningSlot = outerSlot;
        g_runningThread = outerThread;
        WakeAllConditionVariable(&g_slotIdle);
        g_slotLock.Leave();
    }
    g_deliveryLock.Leave();
    return callback != nullptr;
}

void ReportNetworkStatus(int direction, int type, int payloadBytes)
{
    RUDProxyNetworkStatusCallback callback = g_settings.networkStatus;
    int kind = RudNetworkStatusKind(type);
    if (callback && kind >= 0)
        callback(direction, kind, payloadBytes);
}

std::string AnsiText(const wchar_t* text, size_t maxBytes)
{
    if (!text || !*text)
        return std::string();
    int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(needed), 0);
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer.data(), needed, nullptr, nullptr);
    std::string result(buffer.data());
    if (result.size() > maxBytes)
        result.resize(maxBytes);
    return result;
}

void WriteWide(const std::string& text, wchar_t* out, size_t capacity)
{
    if (!out || capacity == 0)
        return;
    out[0] = 0;
    if (text.empty())
        return;
    int written = MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), out, int(capacity - 1));
    out[written > 0 ? written : 0] = 0;
}
