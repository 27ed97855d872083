/*
 * Keeps the process-wide settings and the receive callbacks, and converts text between UTF-16 and
 * the system code page. Deliver notes the running slot and its thread under the slot lock,
 * releases that lock for the call, then restores the note and wakes the sleepers. Set stores a new
 * pointer and sleeps until the note no longer names its slot. Deliver takes the delivery lock
 * before the slot lock; Set needs only the slot lock, so it can proceed while a callback runs.
 */
#include "media/proxy/ProxySettings.h"

#include <vector>

#include "foundation/CritSection.h"

ProxySettings g_settings;

namespace {

// Guards the text settings.
CCritSection g_settingsLock;

// Guards the callback slots and which of them is running.
CCritSection g_slotLock;
CConditionVariable g_slotIdle;
// Held for the whole of a delivery: callbacks run one at a time, as their
// owners expect, but no proxy lock is held meanwhile.
CCritSection g_deliveryLock;

void* g_slots[CReceiveCallbacks::SlotCount];
// -1 while no callback is running.
int g_runningSlot = -1;
DWORD g_runningThread = 0;

}  // namespace

std::string ProxySettings::SelfId()
{
    CCriticalSectionLock lock(g_settingsLock);
    return m_selfId;
}

void ProxySettings::SetSelfId(const std::string& id)
{
    CCriticalSectionLock lock(g_settingsLock);
    m_selfId = id;
}

std::string ProxySettings::ServerAddress()
{
    CCriticalSectionLock lock(g_settingsLock);
    return m_serverAddress;
}

void ProxySettings::SetServerAddress(const std::string& address)
{
    CCriticalSectionLock lock(g_settingsLock);
    m_serverAddress = address;
}

// The new pointer is stored before the wait, so a delivery that starts later cannot pick up the
// old one. The caller must not hold a lock that the running callback needs, or both wait for ever.
void CReceiveCallbacks::Set(int index, void* callback)
{
    if (index < 0 || index >= SlotCount)
        return;
    DWORD self = GetCurrentThreadId();
    CCriticalSectionLock lock(g_slotLock);
    g_slots[index] = callback;
    // A callback that clears its own slot must not wait for itself.
    while (g_runningSlot == index && g_runningThread != self)
        g_slotIdle.Sleep(g_slotLock);
}

bool CReceiveCallbacks::IsSet(int index)
{
    if (index < 0 || index >= SlotCount)
        return false;
    CCriticalSectionLock lock(g_slotLock);
    return g_slots[index] != nullptr;
}

bool CReceiveCallbacks::Deliver(int index, const char* senderId, const void* payload, unsigned short length)
{
    if (index < 0 || index >= SlotCount)
        return false;
    CCriticalSectionLock delivering(g_deliveryLock);
    RUDProxyRecvCallback callback = nullptr;
    int outerSlot = -1;
    DWORD outerThread = 0;
    {
        CCriticalSectionLock lock(g_slotLock);
        callback = reinterpret_cast<RUDProxyRecvCallback>(g_slots[index]);
        // Kept for nested deliveries: when the callback in slot 1 causes a delivery to slot 4, the
        // note goes from 1 to 4, back to 1, and to -1 at the end.
        outerSlot = g_runningSlot;
        outerThread = g_runningThread;
        if (callback) {
            g_runningSlot = index;
            g_runningThread = GetCurrentThreadId();
        }
    }
    if (callback) {
        callback(senderId, payload, length);
        CCriticalSectionLock lock(g_slotLock);
        // A callback may deliver again on its own thread (a send looped back).
        g_runningSlot = outerSlot;
        g_runningThread = outerThread;
        // Callers of Set for different slots sleep on the same condition, so all are woken and
        // each checks its own slot.
        g_slotIdle.WakeAll();
    }
    return callback != nullptr;
}

void ReportNetworkStatus(int direction, int type, int payloadBytes)
{
    // Read once, so the pointer tested is the pointer called even if the setting changes
    // meanwhile.
    RUDProxyNetworkStatusCallback callback = g_settings.networkStatus;
    int kind = RudNetworkStatusKind(type);
    if (callback && kind >= 0)
        callback(direction, kind, payloadBytes);
}

std::string AnsiText(const wchar_t* text, size_t maxBytes)
{
    if (!text || !*text)
        return std::string();
    // With length -1 the count includes the terminator, so the buffer below ends in a zero.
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
    // Written first, so an empty text leaves an empty string in out.
    out[0] = 0;
    if (text.empty())
        return;
    int written = MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), out, int(capacity - 1));
    out[written > 0 ? written : 0] = 0;
}
