/*
 * Turns the server's events into changes of the logged-in user and room lists and into calls on
 * the conference window, and carries control texts between participants. DispatchServerEvent
 * splits an event into fields, checks their number and calls one handler. The handlers update the
 * lists before they call the window, so it finds them current. Control texts take their own path:
 * SendCtrl puts the code in front of the items, and AlarmClientPacket takes the same layout apart
 * on the receiving side.
 */
#include "conference/MngrCtrlPacket.h"

#include <windows.h>

#include <string>
#include <vector>

#include "conference/ConfRecords.h"
#include "conference/ConferenceEvents.h"
#include "conference/CtrlText.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "conference/MngrSubRoomList.h"
#include "conference/ServerProtocol.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PktParser.h"

namespace {

// Fields each event with a handler needs.
int RequiredFields(unsigned short event)
{
    // A result of 0 means that the event has no handler and is dropped. A new event therefore
    // needs a case here as well as in the switch of DispatchServerEvent.
    switch (event) {
    case dfSVR_EVT_USER_LOGIN:
    case dfSVR_EVT_USER_LOGOUT:
        return 1;
    case dfSVR_EVT_USER_UPDATE:
    case dfSVR_EVT_ROOM_ENTER:
    case dfSVR_EVT_ROOM_LEAVE:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

void CMngrCtrlPacket::DispatchServerEvent(unsigned short event, unsigned short, const wchar_t* text, int length)
{
    if (text == nullptr)
        length = 0;
    CPktParserW parser;
    parser.Parse(text, length);
    // Used for the log only, so an event without fields is logged with an empty one.
    const wchar_t* first = parser.GetCount() > 0 ? parser.GetAt(0) : L"";
    LogWriteln(0, L"DispatchServerEvent : %u, length %d, field 0 \"%s\"", event, length, first);

    // Handed on whole and before the field count is checked, because AlarmClientPacket splits the
    // text and checks it by itself.
    if (event == dfSVR_EVT_CTRL_PACKET) {
        AlarmClientPacket(text, length);
        return;
    }
    int required = RequiredFields(event);
    // This check is what allows the cases below to read field 1 without testing for it.
    if (required == 0 || parser.GetCount() < required)
        return;
    switch (event) {
    case dfSVR_EVT_USER_LOGIN:
        OnUserLogin(parser.GetAt(0));
        break;
    case dfSVR_EVT_USER_LOGOUT:
        OnUserLogout(parser.GetAt(0));
        break;
    case dfSVR_EVT_USER_UPDATE:
        OnUserUpdate(parser.GetAt(0), parser.GetAt(1));
        break;
    case dfSVR_EVT_ROOM_ENTER:
        // The event carries the user first and the room second, the handler takes them the other
        // way round: fields "grp(lee)" and "7" become OnUserEnterRoom(7, "grp(lee)").
        OnUserEnterRoom(ReplyNumber(parser.GetAt(1)), parser.GetAt(0));
        break;
    case dfSVR_EVT_ROOM_LEAVE:
        OnUserLeaveRoom(ReplyNumber(parser.GetAt(1)), parser.GetAt(0));
        break;
    }
}

void CMngrCtrlPacket::OnUserLogin(const wchar_t* userId)
{
    // With an empty identifier or a failed lookup the list stays as it is, but the window is still
    // told. OnUserLogout, in contrast, ignores an empty identifier altogether.
    if (*userId != L'\0') {
        std::vector<wchar_t> reply(kServerBufferChars, L'\0');
        int length = 0;
        // One record a user: the list read at our own login may already
        // hold a user whose login was announced while we logged in.
        if (g_mngrServer.GetUserInfo(userId, reply.data(), length))
            g_mngrLoggedInUserList.ParseRecordReplacing(reply.data(), length);
    }
    if (CConferenceEvents* window = m_window)
        window->OnUserLogin(userId);
}

void CMngrCtrlPacket::OnUserLogout(const wchar_t* userId)
{
    if (*userId == L'\0')
        return;
    g_mngrLoggedInUserList.Remove(userId);
    if (CConferenceEvents* window = m_window)
        window->OnUserLogout(userId);
}

void CMngrCtrlPacket::OnUserUpdate(const wchar_t* userId, const wchar_t* newName)
{
    // Only the list changes; the window gets no call for a new name.
    g_mngrLoggedInUserList.SetName(userId, newName);
}

void CMngrCtrlPacket::OnUserEnterRoom(int room, const wchar_t* userId)
{
    g_mngrLoggedInUserList.SetRoom(userId, room);
    g_mngrSubRoomList.AddMemberCount(room, 1);
    if (CConferenceEvents* window = m_window) {
        window->OnUserEnterRoom(room, userId);
        window->MarkUserRoom(userId, room);
    }
}

void CMngrCtrlPacket::OnUserLeaveRoom(int room, const wchar_t* userId)
{
    // Room 0 stands for no room, whatever room the event names.
    g_mngrLoggedInUserList.SetRoom(userId, 0);
    g_mngrSubRoomList.AddMemberCount(room, -1);
    if (CConferenceEvents* window = m_window) {
        window->OnUserLeaveRoom(room, userId);
        window->UnmarkUserRoom(userId, room);
    }
}

int CMngrCtrlPacket::SendCtrl(unsigned short code, const wchar_t* targetId, const wchar_t* payload)
{
    // For room 7 and tick 1234 the text is the code followed by ",7,1234,". A null payload leaves
    // the code and its comma.
    std::wstring text = std::to_wstring(code) + L',' + (payload != nullptr ? payload : L"");
    return g_mngrServer.SendCtrlPacket(-1, targetId, text.c_str());
}

int CMngrCtrlPacket::SendInvite(const wchar_t* targetId, int room)
{
    // The tick count is unsigned and turns negative as an int after about 24.8 days of Windows
    // running. It serves as an identifier, not as a time to compare.
    return SendInvite(targetId, room, static_cast<int>(GetTickCount()));
}

int CMngrCtrlPacket::SendInvite(const wchar_t* targetId, int room, int tick)
{
    g_nVideoDataId = tick;
    // The order room, then tick is what AlarmClientPacket expects in tokens 1 and 2.
    return SendCtrl(dfCTRL_INVITE, targetId, CtrlPayload({room, tick}).c_str());
}

int CMngrCtrlPacket::SendInviteReply(const wchar_t* targetId, int value)
{
    return SendCtrl(dfCTRL_INVITE_REPLY, targetId, CtrlPayload({value}).c_str());
}

void CMngrCtrlPacket::AlarmClientPacket(const wchar_t* eventText, int length)
{
    // Copied by length, which gives the log call below a terminated string; a null text becomes an
    // empty one.
    std::wstring text(eventText != nullptr ? eventText : L"", eventText != nullptr ? static_cast<size_t>(length) : 0);
    LogWriteln(0, L"AlarmClientPacket : %s", text.c_str());
    CPktParserW fields;
    fields.Parse(text.c_str(), static_cast<int>(text.size()));
    // Field 0 is the sender and field 2 the control text, so three fields are the least that can
    // be used.
    if (fields.GetCount() <= 2)
        return;
    std::vector<std::wstring> tokens = SplitCtrlText(fields.GetAt(2));
    // Token 0 is the code, and both known codes need at least one item after it. A code without a
    // case below has no effect.
    if (tokens.size() <= 1)
        return;
    CConferenceEvents* window = m_window;
    const wchar_t* sender = fields.GetAt(0);
    switch (ReplyNumber(tokens[0].c_str())) {
    case dfCTRL_INVITE:
        if (tokens.size() < 3) {
            LogWriteln(0, L"AlarmClientPacket : invitation from %s without a tick dropped", sender);
            return;
        }
        // The tick and the inviter stay with the invitation until it is
        // accepted: a meeting that runs keeps its own.
        if (window != nullptr)
            window->OnInvitation(sender, ReplyNumber(tokens[1].c_str()), ReplyNumber(tokens[2].c_str()));
        break;
    case dfCTRL_INVITE_REPLY:
        if (window != nullptr)
            window->OnInviteReply(sender, ReplyNumber(tokens[1].c_str()));
        break;
    }
}
