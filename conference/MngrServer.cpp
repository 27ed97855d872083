/*
 * Turns each operation into a text of separated fields, sends it to the conference server and
 * waits for the reply. All requests pass through Send, which records how the request ended and the
 * reply's status; SendForStatus, SendForReply and ReadFirstField judge the outcome on top of it.
 * Login, CheckUser, JoinRoom and GetUserListAllCount call Send themselves, because they give some
 * statuses or replies a meaning of their own. The status, the end and the error text describe the
 * latest request that set them, so a caller reads them before sending another.
 */
#include "conference/MngrServer.h"

#include <windows.h>

#include <vector>

#include "classlib/window/WaitCursor.h"
#include "conference/ConfRecords.h"
#include "conference/ServerProtocol.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/MD5Checksum.h"
#include "foundation/PktParser.h"
#include "interfaces/ruvoserver.h"
#include "resources/resource.h"

namespace {

// Texts of the failure statuses a caller shows; other failures show the
// request's own failure text.
struct StatusText {
    unsigned short status;
    unsigned stringId;
};

const StatusText kLoginTexts[] = {
    {dfSVR_STATUS_FAILED, IDS_LOGIN_FAILED},
    {dfSVR_STATUS_UNKNOWN_ID, IDS_CHECK_USER_ID},
    {dfSVR_STATUS_WRONG_PASSWORD, IDS_CHECK_PASSWORD},
};

// The status for a room already joined is absent because JoinRoom takes it as success before it
// looks here.
const StatusText kJoinTexts[] = {
    {dfSVR_STATUS_FAILED, IDS_ROOM_JOIN_FAILED},
    {dfSVR_STATUS_ROOM_FULL, IDS_ROOM_FULL},
};

// Walks the table and returns the first match, else the fallback. With kLoginTexts, status 13
// gives IDS_CHECK_USER_ID, while 5 is not listed and gives otherwise. The table's size is deduced,
// so a new row needs no other change.
template <size_t N>
unsigned TextOfStatus(const StatusText (&table)[N], unsigned short status, unsigned otherwise)
{
    for (const StatusText& entry : table) {
        if (entry.status == status)
            return entry.stringId;
    }
    return otherwise;
}

// The password as the server checks it: the MD5 digest of its bytes in the
// thread's code page, 32 lower-case hexadecimal digits.
CStringW PasswordDigest(const wchar_t* password)
{
    // A null password is treated as an empty one, so both give the same digest.
    const wchar_t* text = password != nullptr ? password : L"";
    // With a length of -1 the count includes the terminating zero: "pw" needs 3 bytes.
    int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // At least one zero byte is kept even when the conversion fails, so strlen below has an end to
    // find.
    std::vector<char> ansi(static_cast<size_t>(bytes > 0 ? bytes : 1), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, ansi.data(), bytes, nullptr, nullptr);
    // strlen leaves the terminating zero out of the digest: "pw" is hashed as 2 bytes, not 3.
    const char* digest = CMD5Checksum::GetMD5OfBuffer(reinterpret_cast<const unsigned char*>(ansi.data()),
                                                      static_cast<unsigned>(strlen(ansi.data())));
    CStringW wide;
    // Hexadecimal digits are ASCII, so widening them one by one is enough. A null digest gives an
    // empty text.
    for (const char* c = digest; c != nullptr && *c != '\0'; ++c)
        wide += static_cast<wchar_t>(*c);
    return wide;
}

// The library gives up on a request at its time-out, or as soon as the
// connection is gone or lost while the request waits: a request that ends
// this much short of the time-out did not run out of time.
const DWORD kTimeOutSlackMs = 500;

}  // namespace

// Before the first request GetLastEnd already says Replied and the status is 0, so neither tells
// whether anything was sent.
CMngrServer::CMngrServer() : m_connected(0), m_extra(0), m_status(0), m_lastEnd(Replied)
{
}

int CMngrServer::Connect(const wchar_t* host, unsigned port)
{
    m_connected = RuvoServer_ConnectToServer(host, port);
    return m_connected;
}

// The library holds one connection for the whole process, so an object that did not connect must
// not end it.
void CMngrServer::Disconnect()
{
    // connected keeps its value until the next Connect.
    if (m_connected != 0)
        RuvoServer_DisconnectFromServer();
}

// Returns 1 once a reply came, even one that reports a failure: callers still have to look at
// m_status. After a refusal m_status holds the value of an earlier request, so the result has to
// be tested first.
int CMngrServer::Send(unsigned short command, const CRequestText& request, bool lengthZero, wchar_t* reply,
                      int& replyLength)
{
    // Set before the refusal below, as AddSubRoomInfo uses the length even after a failure.
    replyLength = 0;
    if (!request.IsValid()) {
        m_lastEnd = Refused;
        LogWriteln(0, L"CMngrServer : request %u refused: a field holds a control character or is too long", command);
        return 0;
    }
    std::wstring text = request.Finish();
    std::vector<wchar_t> ownReply;
    // Callers that need just the status pass null, yet the library still gets a full-size buffer.
    // The vector is declared outside this block so that the pointer stays valid during the call.
    if (reply == nullptr) {
        ownReply.assign(kServerBufferChars, L'\0');
        reply = ownReply.data();
    }
    // Some commands go with a length argument of 0 although their text is filled: room 12 for
    // GetRoomUserList is a text of 3 characters sent with length 0. The text itself is passed
    // either way.
    int length = lengthZero ? 0 : static_cast<int>(text.size());
    const DWORD started = GetTickCount();
    int completed = 0;
    {
        // The UI thread takes no input until the reply is in.
        CWaitCursor wait;
        // The enclosing block ends the wait cursor as soon as the call returns, before the outcome
        // is handled.
        completed = VantServer_SendPacket(command, 1, text.c_str(), length, m_extra, m_status, reply, replyLength, 1,
                                          kServerTimeoutMs);
    }
    if (completed) {
        m_lastEnd = Replied;
        return 1;
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
    // gives 0x200, 512 ms.
    const DWORD waited = GetTickCount() - started;
    // With the time-out of 20000 ms, a request that ended after 19600 ms counts as timed out
    // (20100 >= 20000), one that ended after 3000 ms as a failed connection.
    if (waited + kTimeOutSlackMs >= static_cast<DWORD>(kServerTimeoutMs)) {
        // The time-out has a text of its own: the one of an earlier failure
        // would tell the user something that did not happen.
        m_lastEnd = TimedOut;
        m_errorText = LoadResString(IDS_SERVER_NO_RESPONSE);
        LogWriteln(0, L"CMngrServer : request %u got no reply in %lu ms", command, waited);
    } else {
        m_lastEnd = ConnectionFailed;
        LogWriteln(0, L"CMngrServer : request %u not completed: no connection", command);
    }
    return 0;
}

// Takes the end as an argument instead of reading m_lastEnd, so a caller can save the end of the
// failed step and ask for the text after further requests have changed it.
CStringW CMngrServer::FailureText(RequestEnd end, const CStringW& text)
{
    return end == TimedOut ? LoadResString(IDS_SERVER_NO_RESPONSE) : text;
}

bool CMngrServer::Connected()
{
    if (m_connected != 0)
        return true;
    // Recorded here because no request goes out; otherwise GetLastEnd would still describe an
    // earlier one.
    m_lastEnd = ConnectionFailed;
    return false;
}

int CMngrServer::SendForStatus(unsigned short command, const CRequestText& request, bool lengthZero)
{
    int replyLength = 0;
    if (!Send(command, request, lengthZero, nullptr, replyLength))
        return 0;
    // A 0 from here means that the server answered with another status; a 0 from the line above
    // means that no reply came. GetLastEnd tells the two apart.
    return m_status == dfSVR_STATUS_OK ? 1 : 0;
}

// The caller's buffer must hold kServerBufferChars characters. Passing null would send the reply
// to Send's own buffer and lose it.
int CMngrServer::SendForReply(unsigned short command, const CRequestText& request, bool lengthZero, wchar_t* reply,
                              int& replyLength)
{
    if (!Send(command, request, lengthZero, reply, replyLength))
        return 0;
    // An accepted request with an empty reply counts as a failure, so after a 1 there is something
    // to parse.
    return m_status == dfSVR_STATUS_OK && replyLength > 0 ? 1 : 0;
}

bool CMngrServer::ReadFirstField(unsigned short command, const CRequestText& request, CStringW& field,
                                 bool lengthZero)
{
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int replyLength = 0;
    if (!Send(command, request, lengthZero, reply.data(), replyLength))
        return false;
    if (m_status != dfSVR_STATUS_OK)
        return false;
    CPktParserW parser;
    parser.Parse(reply.data(), replyLength);
    // A field counts once its separator has come: the reply "12" without one holds no field and
    // fails. The caller's field is written on success alone.
    if (parser.GetCount() < 1)
        return false;
    field = parser.GetAt(0);
    return true;
}

int CMngrServer::Login(const wchar_t* userId, const wchar_t* password, const wchar_t* text2, const wchar_t* text3,
                       wchar_t kind, const wchar_t* const* texts)
{
    if (!Connected())
        return 0;
    // Emptied up front, so the text of an earlier login or join cannot pass for the result of this
    // one.
    m_errorText.Empty();
    CRequestText request;
    request.Text(userId).Text(PasswordDigest(password)).Text(text2).Text(text3).Char(kind);
    // The seven fields are sent even without texts, which keeps the request at twelve fields in
    // either case.
    for (int i = 0; i < 7; ++i)
        request.Text(texts != nullptr ? texts[i] : L"");
    // Send would refuse the request as well, but without an error text; checking here gives the
    // user one.
    if (!request.IsValid()) {
        m_lastEnd = Refused;
        LogWriteln(0, L"CMngrServer::Login : refused before sending: a field holds a control character");
        m_errorText = LoadResString(IDS_LOGIN_FAILED);
        return 0;
    }
    // When the request is not completed, the error text is what Send left: the time-out text, or
    // empty after a lost connection.
    int replyLength = 0;
    if (!Send(dfSVR_CMD_LOGIN, request, false, nullptr, replyLength))
        return 0;
    if (m_status == dfSVR_STATUS_OK)
        return 1;
    m_errorText = LoadResString(TextOfStatus(kLoginTexts, m_status, IDS_LOGIN_FAILED));
    return 0;
}

int CMngrServer::SetUserFlags(wchar_t c1, wchar_t c2, wchar_t c3, const wchar_t* address)
{
    CRequestText request;
    request.Char(c1).Char(c2).Char(c3).Text(address);
    return SendForStatus(dfSVR_CMD_USER_FLAGS, request);
}

int CMngrServer::SetNetAddress(const wchar_t* publicIp, int publicPort, const wchar_t* secondAddress,
                               const wchar_t* localIp, int port)
{
    CRequestText request;
    request.Text(publicIp).Number(publicPort).Text(secondAddress).Text(localIp).Number(port);
    return SendForStatus(dfSVR_CMD_NET_ADDRESS, request);
}

int CMngrServer::CreateRoom(const wchar_t* userId, int kind, int& room)
{
    CRequestText request;
    request.Text(userId).Number(kind);
    CStringW field;
    if (!ReadFirstField(dfSVR_CMD_ROOM_CREATE, request, field))
        return 0;
    // room is assigned on success alone: the reply field "12" sets it to 12, and a failure leaves
    // the caller's value.
    room = ReplyNumber(field);
    return 1;
}

int CMngrServer::GetSubRoomList(int value, wchar_t* reply, int& replyLength)
{
    CRequestText request;
    request.Number(value);
    return SendForReply(dfSVR_CMD_ROOM_LIST, request, false, reply, replyLength);
}

int CMngrServer::GetSubRoomInfo(int room, wchar_t* reply, int& replyLength)
{
    CRequestText request;
    request.Number(room);
    return SendForReply(dfSVR_CMD_ROOM_INFO, request, false, reply, replyLength);
}

int CMngrServer::JoinRoom(int room, const wchar_t* userId, const wchar_t* text1, const wchar_t* text2, int value)
{
    CRequestText request;
    request.Number(room).Text(userId).Text(text1).Text(text2).Number(value);
    int replyLength = 0;
    if (!Send(dfSVR_CMD_ROOM_JOIN, request, false, nullptr, replyLength))
        return 0;
    // A user who is already in the room has what the call was meant to reach, so this status
    // succeeds too.
    if (m_status == dfSVR_STATUS_OK || m_status == dfSVR_STATUS_ALREADY_JOINED)
        return 1;
    // A full room gets its own text; a status outside the table, such as 0, gets the general one.
    m_errorText = LoadResString(TextOfStatus(kJoinTexts, m_status, IDS_ROOM_JOIN_FAILED));
    return 0;
}

int CMngrServer::LeaveRoom(int room, const wchar_t* userId)
{
    CRequestText request;
    request.Number(room).Text(userId);
    return SendForStatus(dfSVR_CMD_ROOM_LEAVE, request);
}

int CMngrServer::NotifyRoom(int room)
{
    CRequestText request;
    request.Number(room);
    return SendForStatus(dfSVR_CMD_ROOM_NOTIFY, request);
}

int CMngrServer::GetUserListAllCount()
{
    // No field: an empty text, sent with length 0.
    CRequestText request;
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int replyLength = 0;
    // The status is looked at after Send has succeeded, since a refused request leaves an old one
    // behind.
    if (!Send(dfSVR_CMD_USER_COUNT, request, true, reply.data(), replyLength) || m_status != dfSVR_STATUS_OK)
        return 0;
    // Counting an empty reply as one user makes a paging loop such as the one in LogLoggedInUsers
    // still ask for the first page.
    if (replyLength == 0)
        return 1;
    CPktParserW parser;
    parser.Parse(reply.data(), replyLength);
    if (parser.GetCount() < 1)
        return 0;
    // A server count of 0 looks the same as a failure to the caller; GetLastEnd and GetStatus show
    // which it was.
    int count = ReplyNumber(parser.GetAt(0));
    LogWriteln(0, L"GetUserListAllCount => %d(Org : %s)", count, parser.GetAt(0));
    return count;
}

int CMngrServer::GetUserListAll(wchar_t kind, int start, int count, wchar_t* reply, int& replyLength)
{
    CRequestText request;
    request.Char(kind).Number(start).Number(count);
    // An empty page fails here like a refused one, which is how paging callers notice the end.
    if (!SendForReply(dfSVR_CMD_USER_LIST, request, false, reply, replyLength))
        return 0;
    // The page's first records: a whole page would make the log line as long as the page.
    CStringW shown(reply, replyLength < 256 ? replyLength : 256);
    LogWriteln(0, L"CMngrServer::GetUserListAll : %s", shown.GetString());
    return 1;
}

int CMngrServer::GetUserInfo(const wchar_t* userId, wchar_t* reply, int& replyLength)
{
    CRequestText request;
    request.Text(userId);
    return SendForReply(dfSVR_CMD_USER_INFO, request, false, reply, replyLength);
}

int CMngrServer::GetRoomUserList(int room, wchar_t* reply, int& replyLength)
{
    CRequestText request;
    request.Number(room);
    return SendForReply(dfSVR_CMD_ROOM_USER_LIST, request, true, reply, replyLength);
}

int CMngrServer::GetRoomUserInfo(const wchar_t* userId, wchar_t* reply, int& replyLength)
{
    CRequestText request;
    request.Text(userId);
    return SendForReply(dfSVR_CMD_ROOM_USER_INFO, request, false, reply, replyLength);
}

int CMngrServer::SendCtrlPacket(int value, const wchar_t* targetId, const wchar_t* text)
{
    CRequestText request;
    request.Number(value).Text(targetId).Text(text);
    return SendForStatus(dfSVR_CMD_CTRL_PACKET, request, true);
}

// ------------------------------------------------ requests the suite never sends

template <size_t N>
CRequestText CMngrServer::Texts(const wchar_t* const (&fields)[N])
{
    CRequestText request;
    // The order of the array is the order of the fields sent. Its length is part of the parameter
    // type, so a row of the wrong size does not compile.
    for (const wchar_t* field : fields)
        request.Text(field);
    return request;
}

int CMngrServer::CheckUser(const wchar_t* userId, const wchar_t* password)
{
    if (!Connected())
        return 0;
    CRequestText request;
    request.Text(userId).Text(PasswordDigest(password));
    int replyLength = 0;
    if (!Send(dfSVR_CMD_USER_CHECK, request, false, nullptr, replyLength))
        return 0;
    if (m_status == dfSVR_STATUS_OK)
        return 1;
    // Shares the table of Login, so both report a wrong password alike. Unlike Login, this method
    // does not empty the error text first, so an accepted check leaves an older text in place.
    m_errorText = LoadResString(TextOfStatus(kLoginTexts, m_status, IDS_LOGIN_FAILED));
    return 0;
}

int CMngrServer::Request193(const wchar_t* text)
{
    if (!Connected())
        return 0;
    CRequestText request;
    request.Text(text);
    return SendForStatus(dfSVR_CMD_193, request);
}

int CMngrServer::ReadTextOfText(unsigned short command, const wchar_t* text, CStringW& field)
{
    // Without a connection nothing is sent and field keeps its value.
    if (!Connected())
        return 0;
    CRequestText request;
    request.Text(text);
    return ReadFirstField(command, request, field) ? 1 : 0;
}

int CMngrServer::Request34(const wchar_t* text, CStringW& field)
{
    return ReadTextOfText(dfSVR_CMD_34, text, field);
}

int CMngrServer::Request125(const wchar_t* text, CStringW& field)
{
    return ReadTextOfText(dfSVR_CMD_125, text, field);
}

int CMngrServer::Request36(const wchar_t* const (&fields)[11], int& value)
{
    CStringW field;
    // The temporary request lives until the call returns, so handing it over by reference is fine.
    // value changes on success alone.
    if (!ReadFirstField(dfSVR_CMD_36, Texts(fields), field))
        return 0;
    value = ReplyNumber(field);
    return 1;
}

int CMngrServer::Request45(const wchar_t* const (&fields)[10])
{
    return SendForStatus(dfSVR_CMD_45, Texts(fields));
}

int CMngrServer::Request137(const wchar_t* const (&fields)[6])
{
    return SendForStatus(dfSVR_CMD_137, Texts(fields));
}

int CMngrServer::Request136(int number, const wchar_t* text)
{
    CRequestText request;
    request.Number(number).Text(text);
    return SendForStatus(dfSVR_CMD_136, request);
}

int CMngrServer::Request37(int first, int second)
{
    CRequestText request;
    request.Number(first).Number(second);
    return SendForStatus(dfSVR_CMD_37, request);
}

int CMngrServer::Request113(int number, int& value)
{
    CRequestText request;
    request.Number(number);
    CStringW field;
    if (!ReadFirstField(dfSVR_CMD_113, request, field))
        return 0;
    value = ReplyNumber(field);
    return 1;
}

int CMngrServer::Request62(const wchar_t* text)
{
    CRequestText request;
    request.Text(text);
    return SendForStatus(dfSVR_CMD_62, request);
}

int CMngrServer::Request620(const wchar_t* text, int number)
{
    CRequestText request;
    request.Text(text).Number(number);
    return SendForStatus(dfSVR_CMD_620, request, true);
}

int CMngrServer::Request621(const wchar_t* text)
{
    CRequestText request;
    request.Text(text);
    return SendForStatus(dfSVR_CMD_621, request, true);
}

int CMngrServer::AddSubRoomInfo(int room)
{
    LogWriteln(0, L"AddSubRoomInfo : dwSubRoomNo=%d", room);
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int replyLength = 0;
    const int success = GetSubRoomInfo(room, reply.data(), replyLength);
    // Built from the length, not up to a terminator; after a request that was not sent the length
    // is 0 and the text is empty.
    const std::wstring received(reply.data(), static_cast<size_t>(replyLength > 0 ? replyLength : 0));
    LogWriteln(0, L"AddSubRoomInfo : bSuccess=%d szPktRcvd=%s", success, received.c_str());
    if (!success)
        return 0;
    // Each record of the reply on a line of its own.
    size_t start = 0;
    // For two records ending at positions 8 and 17 of an 18-character reply, the loop logs 0 to 7,
    // then 9 to 16, and stops at start 18. A last record without its end mark is logged too, and
    // empty records are skipped.
    while (start < received.size()) {
        size_t end = received.find(L'\x0002', start);
        if (end == std::wstring::npos)
            end = received.size();
        if (end > start)
            LogWriteln(0, L"AddSubRoomInfo : %s", received.substr(start, end - start).c_str());
        start = end + 1;
    }
    return 1;
}

int CMngrServer::ReadRoomUserList(int room, std::wstring& reply)
{
    std::vector<wchar_t> buffer(kServerBufferChars, L'\0');
    int replyLength = 0;
    if (!GetRoomUserList(room, buffer.data(), replyLength))
        return 0;
    // GetRoomUserList succeeds with a length above 0, so the cast is sound. On failure reply stays
    // as it was.
    reply.assign(buffer.data(), static_cast<size_t>(replyLength));
    return 1;
}

int CMngrServer::LogLoggedInUsers()
{
    const int kPage = 500;
    const int count = GetUserListAllCount();
    std::vector<wchar_t> reply(kServerBufferChars, L'\0');
    int pages = 0;
    // A count of 1001 gives the starts 0, 500 and 1000, so three pages; the last holds one user.
    for (int start = 0; start < count; start += kPage) {
        int replyLength = 0;
        if (!GetUserListAll(L'1', start, kPage, reply.data(), replyLength))
            break;
        // The page's first records, as GetUserListAll logs them.
        const size_t shown = static_cast<size_t>(replyLength < 256 ? replyLength : 256);
        // The buffer serves all pages, so the text is cut by length: what an earlier, longer page
        // left behind must not show.
        LogWriteln(0, L"로그인 정보 : %s", std::wstring(reply.data(), shown).c_str());
        ++pages;
    }
    return pages;
}
