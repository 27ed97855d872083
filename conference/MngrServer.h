// The server request layer: every request of the conference client to the
// conference server, through the server library RuvoServer.
//
// Each operation formats its request text, sends it with
// VantServer_SendPacket and waits for the reply (time-out 20000 ms), then
// judges the reply's status; requests that return data hand the reply to
// their caller or read its first field. Every operation runs on the UI
// thread and returns 1 for success and 0 for failure unless it says
// otherwise. A request whose text fields hold a control character is
// refused before it is sent.
//
// While the UI thread waits for a reply the pointer shows the wait cursor. A
// request that got no reply tells why: its time ran out (the error text then
// says the server did not answer), or the connection failed, which the
// server library reports on its own as a lost connection.
#pragma once

#include <string>

#include "classlib/String.h"
#include "conference/RequestText.h"

class CMngrServer
{
public:
    CMngrServer();

    // RuvoServer_ConnectToServer; the result is kept for Disconnect.
    int Connect(const wchar_t* host, unsigned port);
    // RuvoServer_DisconnectFromServer, when the last Connect succeeded.
    void Disconnect();
    int IsConnected() const { return m_connected; }
    // The last failure text meant for the user (login and join).
    CStringW GetErrorText() const { return m_errorText; }
    // The status of the last reply.
    unsigned short GetStatus() const { return m_status; }

    // 9: the password goes as its MD5 digest. texts are the seven trailing
    // fields; null sends them empty. Status 2 succeeds; every failure sets
    // the error text (3, 13 and 14 their own, anything else "Login Failed").
    int Login(const wchar_t* userId, const wchar_t* password, const wchar_t* text2, const wchar_t* text3,
              wchar_t kind, const wchar_t* const* texts = nullptr);
    // 15.
    int SetUserFlags(wchar_t c1, wchar_t c2, wchar_t c3, const wchar_t* address);
    // 173.
    int SetNetAddress(const wchar_t* publicIp, int publicPort, const wchar_t* secondAddress, const wchar_t* localIp,
                      int port);
    // 236: the new room's number from field 0 of the reply.
    int CreateRoom(const wchar_t* userId, int kind, int& room);
    // 92, 38, 227, 228, 175, 176: the whole reply into reply (38,400
    // characters) and its length; success needs status 2 and a reply.
    int GetSubRoomList(int value, wchar_t* reply, int& replyLength);
    int GetSubRoomInfo(int room, wchar_t* reply, int& replyLength);
    int GetUserListAll(wchar_t kind, int start, int count, wchar_t* reply, int& replyLength);
    int GetUserInfo(const wchar_t* userId, wchar_t* reply, int& replyLength);
    int GetRoomUserList(int room, wchar_t* reply, int& replyLength);
    int GetRoomUserInfo(const wchar_t* userId, wchar_t* reply, int& replyLength);
    // 50: status 2 or 41 succeeds; a failure sets the error text (42 "room
    // full", anything else "Failed to enter the room.").
    int JoinRoom(int room, const wchar_t* userId, const wchar_t* text1, const wchar_t* text2, int value);
    // 51, 46.
    int LeaveRoom(int room, const wchar_t* userId);
    int NotifyRoom(int room);
    // 226: the number of logged-in users; 1 for an empty reply, 0 on failure.
    int GetUserListAllCount();
    // 853: a control text to targetId, which the server hands on as event 854.
    int SendCtrlPacket(int value, const wchar_t* targetId, const wchar_t* text);

    // How the last request ended.
    enum RequestEnd {
        Replied,           // its reply came (whatever its status)
        Refused,           // not sent: a field held a control character
        TimedOut,          // no reply within the time-out
        ConnectionFailed,  // no connection, or it was lost while the request waited
    };
    RequestEnd GetLastEnd() const { return m_lastEnd; }
    // What the user is told of a failed step whose request ended as end: a
    // request without a timely reply says that the server did not answer,
    // whatever the step's own text; any other end keeps text.
    static CStringW FailureText(RequestEnd end, const CStringW& text);

    // Requests nothing in the suite sends; they follow the same procedure.
    // 14: an identifier and the digest of a password, with the error texts of
    // Login ("Login Failed" for any other failing status).
    int CheckUser(const wchar_t* userId, const wchar_t* password);
    // 193: one text. 34 and 125: one text; field 0 of the reply into field.
    int Request193(const wchar_t* text);
    int Request34(const wchar_t* text, CStringW& field);
    int Request125(const wchar_t* text, CStringW& field);
    // 36: eleven fields; field 0 of the reply as a number into value.
    int Request36(const wchar_t* const (&fields)[11], int& value);
    // 45: ten fields; 137: six fields.
    int Request45(const wchar_t* const (&fields)[10]);
    int Request137(const wchar_t* const (&fields)[6]);
    // 136: a number and a text; 37: two numbers.
    int Request136(int number, const wchar_t* text);
    int Request37(int first, int second);
    // 113: one number; field 0 of the reply as a number into value.
    int Request113(int number, int& value);
    // 62: one field.
    int Request62(const wchar_t* text);
    // 620: a text and a number; 621: one text; both sent with length 0.
    int Request620(const wchar_t* text, int number);
    int Request621(const wchar_t* text);

    // Helpers nothing in the suite calls. 38 for room, with its log lines.
    int AddSubRoomInfo(int room);
    // 175 for room into a buffer of its own; the reply into reply.
    int ReadRoomUserList(int room, std::wstring& reply);
    // The logged-in users in pages of 500 (226, then 227 for each page),
    // each page logged; the number of pages read.
    int LogLoggedInUsers();
    // Does nothing.
    int Reserved() const { return 0; }

private:
    // Sends the request and keeps the reply's status. replyLength is set to
    // 0 first. 0 when the text was refused or the library did not complete
    // the request.
    int Send(unsigned short command, const CRequestText& request, bool lengthZero, wchar_t* reply, int& replyLength);
    // Field 0 of the reply, read with the packet tokenizer; false without one.
    bool ReadFirstField(unsigned short command, const CRequestText& request, CStringW& field,
                        bool lengthZero = false);
    // The fields as texts, for the requests that take a row of them.
    template <size_t N>
    static CRequestText Texts(const wchar_t* const (&fields)[N]);
    // A one-text request that needs the connection, whose reply's field 0 is
    // a text.
    int ReadTextOfText(unsigned short command, const wchar_t* text, CStringW& field);
    // A request that needs the connection: 0 without one, as the library
    // would not complete it.
    bool Connected();
    int SendForReply(unsigned short command, const CRequestText& request, bool lengthZero, wchar_t* reply,
                     int& replyLength);
    int SendForStatus(unsigned short command, const CRequestText& request, bool lengthZero = false);

    int m_connected;
    unsigned short m_extra;   // written back by every request; nothing reads it
    unsigned short m_status;
    CStringW m_errorText;
    RequestEnd m_lastEnd;
};

extern CMngrServer g_mngrServer;
