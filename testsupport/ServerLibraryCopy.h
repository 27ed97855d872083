// A client of the conference server stand-in for tests: a copy of
// RuvoServer.dll loaded under its own file name (RuvoServerClientA.dll,
// RuvoServerClientB.dll beside the tests), so it keeps a connection of its
// own beside the one of the library the test program links. It records the
// events its callback receives. Included by tests only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/ruvoserver.h"
#include "outside/confserver/ConfServer.h"
#include "testsupport/ServerTestSupport.h"

namespace server_test {

inline std::wstring WideDigest(const std::string& password)
{
    std::string digest = PasswordDigest(password);
    return std::wstring(digest.begin(), digest.end());
}

// A function of a loaded module by name.
template <class Function>
Function Proc(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Received {
    unsigned short code;
    std::wstring text;
};

class LibraryCopy
{
public:
    typedef int(__cdecl* ConnectFn)(const wchar_t*, const unsigned&);
    typedef void(__cdecl* VoidFn)(void);
    typedef void(__cdecl* SetCallbackFn)(void*);
    typedef int(__cdecl* SendFn)(unsigned short, unsigned short, const wchar_t*, int, unsigned short&,
                                 unsigned short&, wchar_t*, int&, int, int);
    typedef int(__cdecl* WaitIdleFn)(unsigned);

    // slot 0 or 1: each copy has its own callback.
    LibraryCopy(const wchar_t* file, int slot)
    {
        m_module = LoadLibraryW(file);
        EXPECT_NE(nullptr, m_module) << "copy of RuvoServer.dll beside the test";
        if (m_module == nullptr)
            return;
        m_connect = Proc<ConnectFn>(m_module, "RuvoServer_ConnectToServer");
        m_disconnect = Proc<VoidFn>(m_module, "RuvoServer_DisconnectFromServer");
        m_setCallback = Proc<SetCallbackFn>(m_module, "RuvoServer_SetCallbackFunc");
        m_send = Proc<SendFn>(m_module, "VantServer_SendPacket");
        m_waitIdle = Proc<WaitIdleFn>(m_module, "RuvoServer_TestWaitIdle");
        Slots()[slot] = this;
        m_setCallback(reinterpret_cast<void*>(slot == 0 ? &OnEvent<0> : &OnEvent<1>));
        m_slot = slot;
    }
    ~LibraryCopy()
    {
        if (m_module == nullptr)
            return;
        m_disconnect();
        m_setCallback(nullptr);
        Slots()[m_slot] = nullptr;
    }
    LibraryCopy(const LibraryCopy&) = delete;
    LibraryCopy& operator=(const LibraryCopy&) = delete;

    bool Connect(unsigned port) { return m_connect(L"127.0.0.1", port) != 0; }
    void Disconnect() { m_disconnect(); }

    // The request's result; status and reply are those of the answer.
    // length -1 passes the text's length.
    int Request(unsigned short command, const std::wstring& text, int timeoutMs = 20000, int length = -1)
    {
        reply.assign(38400, L'\0');
        replyLength = 0;
        status = 0;
        unsigned short extra = 0;
        return m_send(command, 1, text.c_str(), length < 0 ? static_cast<int>(text.size()) : length, extra, status,
                      reply.data(), replyLength, 1, timeoutMs);
    }
    std::wstring Reply() const { return std::wstring(reply.data(), static_cast<size_t>(replyLength)); }

    // The login sequence: count, first page, login, flags, addresses.
    void LogIn(const std::wstring& id, const std::string& password)
    {
        ASSERT_EQ(1, Request(226, L"", 20000, 0));
        ASSERT_EQ(1, Request(227, PacketText({L"1", L"0", L"500"})));
        ASSERT_EQ(1, Request(9, PacketText({id, WideDigest(password), id, id, L"F", L"", L"", L"", L"", L"", L"",
                                            L""})));
        ASSERT_EQ(2, status) << "login of " << std::string(id.begin(), id.end());
        ASSERT_EQ(1, Request(15, PacketText({L"N", L"N", L"N", L"127.0.0.1"})));
        ASSERT_EQ(1, Request(173, PacketText({L"127.0.0.1", L"7100", L"", L"127.0.0.1", L"7100"})));
        ASSERT_EQ(2, status);
    }

    // Waits until count events have come; false after the guard time.
    bool WaitEvents(size_t count, int ms = 10000)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return m_events.size() >= count; });
    }
    std::vector<Received> Events()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }
    // Every event received so far has been delivered.
    bool Idle() { return m_waitIdle(10000) != 0; }

    std::vector<wchar_t> reply;
    int replyLength = 0;
    unsigned short status = 0;

private:
    static LibraryCopy** Slots()
    {
        static LibraryCopy* slots[2] = {nullptr, nullptr};
        return slots;
    }
    template <int N>
    static int OUTSIDE_CB OnEvent(unsigned short code, unsigned long, const wchar_t* text, int length)
    {
        LibraryCopy* self = Slots()[N];
        if (self == nullptr)
            return 1;
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_events.push_back({code, text != nullptr ? std::wstring(text, static_cast<size_t>(length)) : L"<null>"});
        self->m_changed.notify_all();
        return 1;
    }

    HMODULE m_module = nullptr;
    int m_slot = 0;
    ConnectFn m_connect = nullptr;
    VoidFn m_disconnect = nullptr;
    SetCallbackFn m_setCallback = nullptr;
    SendFn m_send = nullptr;
    WaitIdleFn m_waitIdle = nullptr;
    std::mutex m_lock;   // guards m_events
    std::condition_variable m_changed;
    std::vector<Received> m_events;
};

}  // namespace server_test
