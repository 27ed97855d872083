// What the conference client's tests share: the server library's mock with
// its scripted replies and captured requests, a conference window that
// records what the dispatcher tells it, a relay stand-in for the room
// manager, and the event intake of the main dialog without its window.
// Included by the tests only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conference/ConferenceObjects.h"
#include "conference/DlgConfceEx.h"
#include "conference/MngrCtrlPacket.h"
#include "foundation/AppGlobals.h"
#include "foundation/PacketQueue.h"
#include "interfaces/ruvoserver.h"
#include "media/bindings/ModuleStarter.h"
#include "testsupport/ServerTestSupport.h"

namespace conference_test {

// Fields joined by U+0001 and closed by U+0002.
using server_test::PacketText;
inline std::wstring Packet(const std::vector<std::wstring>& fields)
{
    return PacketText(fields);
}

inline std::wstring UserRecord(const std::wstring& id, int room = 0)
{
    return Packet({id, L"name of " + id, L"N", L"N", L"N", L"N", std::to_wstring(room), L"", L""});
}

inline std::wstring ParticipantRecord(const std::wstring& id)
{
    return Packet({id, L"M", id, L"N", L"N", L"N", L"N", L"N", L"", L"10.0.0.5", L"Student", L"1.2.3.4", L"7100", L"",
                   L"", L"", L""});
}

inline std::wstring RoomRecord(int room, const std::wstring& owner)
{
    return Packet({std::to_wstring(room), owner, L"", L"", L"notice", L"0", L"", L"0", L"0", L"1", L"", L""});
}

inline void Script(unsigned short command, unsigned short status, const std::wstring& reply = std::wstring(),
                   int result = 1)
{
    RuvoServer_TestScriptReply(command, result, status, reply.c_str(), static_cast<int>(reply.size()));
}

struct SentRequest {
    unsigned short command;
    std::wstring text;
};

// The requests the mock received, in order.
inline std::vector<SentRequest> SentRequests()
{
    std::vector<SentRequest> sent;
    for (int i = 0; i < RuvoServer_TestRequestCount(); ++i) {
        std::vector<wchar_t> text(40000);
        SentRequest request = {};
        RuvoServer_TestGetRequest(i, &request.command, text.data(), static_cast<int>(text.size()), nullptr);
        request.text = text.data();
        sent.push_back(request);
    }
    return sent;
}

inline std::vector<unsigned short> SentCommands()
{
    std::vector<unsigned short> commands;
    for (const SentRequest& request : SentRequests())
        commands.push_back(request.command);
    return commands;
}

// A conference window without a window: notes every call of the dispatcher
// and the control-text reader, then has its meeting do what it does. It takes
// the events in its meeting's place for its lifetime.
class CRecordingConfce : public CDlgConfceEx, public CConferenceEvents
{
public:
    std::vector<std::wstring> calls;

    CRecordingConfce() { g_mngrCtrlPacket.SetWindow(this); }
    ~CRecordingConfce()
    {
        if (g_mngrCtrlPacket.GetWindow() == this)
            g_mngrCtrlPacket.SetWindow(nullptr);
    }

    void OnUserLogin(const wchar_t* id) override
    {
        Note(L"login " + std::wstring(id));
        Meeting().OnUserLogin(id);
    }
    void OnUserLogout(const wchar_t* id) override
    {
        Note(L"logout " + std::wstring(id));
        Meeting().OnUserLogout(id);
    }
    void OnUserEnterRoom(int room, const wchar_t* id) override
    {
        Note(L"enter " + std::to_wstring(room) + L" " + id);
        Meeting().OnUserEnterRoom(room, id);
    }
    void MarkUserRoom(const wchar_t* id, int room) override
    {
        Note(L"mark " + std::wstring(id) + L" " + std::to_wstring(room));
    }
    void OnUserLeaveRoom(int room, const wchar_t* id) override
    {
        Note(L"leave " + std::to_wstring(room) + L" " + id);
        Meeting().OnUserLeaveRoom(room, id);
    }
    void UnmarkUserRoom(const wchar_t* id, int room) override
    {
        Note(L"unmark " + std::wstring(id) + L" " + std::to_wstring(room));
    }
    void OnInvitation(const wchar_t* id, int room, int tick) override
    {
        Note(L"invitation " + std::wstring(id) + L" " + std::to_wstring(room) + L" " + std::to_wstring(tick));
        Meeting().OnInvitation(id, room, tick);
    }
    void OnInviteReply(const wchar_t* id, int value) override
    {
        Note(L"reply " + std::wstring(id) + L" " + std::to_wstring(value));
        Meeting().OnInviteReply(id, value);
    }

private:
    void Note(const std::wstring& call) { calls.push_back(call); }
};

// The relay's meeting-room calls, answered as a test says.
class RelayStub : public CModuleStarter
{
public:
    RelayStub() { m_previous = SetModuleStarter(this); }
    ~RelayStub() override { SetModuleStarter(m_previous); }

    int joinResult = 1;
    std::vector<std::wstring> calls;

    int ProxyConfJoin(unsigned long room) override
    {
        calls.push_back(L"ConfJoin " + std::to_wstring(room));
        return joinResult;
    }
    int ProxyConfExit() override
    {
        calls.push_back(L"ConfExit");
        return 1;
    }

private:
    CModuleStarter* m_previous;
};

// The main dialog's event intake without its window: the server library's
// callback queues each event that carries text, and the test's thread takes
// them off the queue and hands them to the dispatcher, as the main dialog
// does on its UI thread.
class EventIntake
{
public:
    EventIntake()
    {
        Instance() = this;
        RuvoServer_SetCallbackFunc(reinterpret_cast<void*>(&EventIntake::OnServerCommand));
    }
    ~EventIntake()
    {
        RuvoServer_SetCallbackFunc(nullptr);
        Instance() = nullptr;
    }

    // Dispatches what waits; with a count, waits (up to the guard time) until
    // that many events have been dispatched since construction.
    int Pump(int count = 0, DWORD guardMs = 10000)
    {
        std::vector<wchar_t> text(CPacketNode::TextSize);
        ULONGLONG until = GetTickCount64() + guardMs;
        for (;;) {
            unsigned short command = 0, sub = 0;
            int length = 0;
            while (m_queue.PopCommand(command, sub, text.data(), length)) {
                g_mngrCtrlPacket.DispatchServerEvent(command, sub, text.data(), length);
                ++m_dispatched;
            }
            if (m_dispatched >= count || GetTickCount64() > until)
                return m_dispatched;
            Sleep(5);
        }
    }

private:
    static EventIntake*& Instance()
    {
        static EventIntake* instance = nullptr;
        return instance;
    }
    static int OUTSIDE_CB OnServerCommand(unsigned short command, unsigned long sub, const wchar_t* text, int length)
    {
        EventIntake* self = Instance();
        if (self != nullptr && text != nullptr && command != 0xFFFF)
            self->m_queue.PushCommand(command, static_cast<unsigned short>(sub & 0xFFFF), text, length);
        return 1;
    }

    CPacketQueue m_queue;
    int m_dispatched = 0;
};

// The conference client's program-wide state as at start-up, with the
// recording window in place of the conference window.
class ConferenceState
{
public:
    ConferenceState()
    {
        g_mngrLoggedInUserList.Clear();
        g_mngrConfUserList.Clear();
        g_mngrSubRoomList.Clear();
        g_mngrConfce.ResetRoom();
        g_strConfUserId = L"grp(me)";
        g_nVideoDataId = 0;
        g_pConfceDlg = &window;
    }
    ~ConferenceState()
    {
        g_pConfceDlg = nullptr;
        g_mngrConfce.ResetRoom();
        g_strConfUserId = L"Qel";
    }

    CRecordingConfce window;
};

}  // namespace conference_test
