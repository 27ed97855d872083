/*
 * Runs a small server through which clients log in, list each other, create and join rooms and
 * pass control packets. Serve() is its single loop: it accepts connections, reads frames, runs
 * control commands, sends late replies and finally erases closed clients. HandleRequest() splits a
 * request into fields and picks the handler; answers leave through Reply(), notices to others
 * through Event() and Announce(). Handlers share m_clients and m_rooms. A client is closed by
 * setting a flag, and its object lives until the end of the pass, so references held further up
 * the call chain stay valid. Execute() changes the knobs that alter replies.
 */
#include "outside/confserver/ConfServer.h"

#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>

#include <algorithm>
#include <cwctype>

#include "foundation/PktParser.h"
#include "outside/include/standin_server.h"

namespace {

// Commands the client sends and events the server pushes.
enum : uint16_t {
    kLogin = 9,
    kUserFlags = 15,
    kRoomInfo = 38,
    kRoomNotify = 46,
    kRoomJoin = 50,
    kRoomLeave = 51,
    kNetAddress = 173,
    kRoomUserList = 175,
    kRoomUserInfo = 176,
    kUserCount = 226,
    kUserList = 227,
    kUserInfo = 228,
    kRoomCreate = 236,
    kCtrlPacket = 853,

    kEventLogin = 30,
    kEventLogout = 31,
    kEventRoomEnter = 55,
    kEventRoomLeave = 56,
    kEventCtrlPacket = 854,
};

// Reply statuses.
enum : uint16_t {
    kStatusNone = 0,
    kStatusOk = 2,
    kStatusRefused = 3,
    kStatusUnknownId = 13,
    kStatusWrongPassword = 14,
    // Sent only when forced by the status command: Join() itself answers a repeated join with
    // kStatusOk.
    kStatusJoinedAgain = 41,
};

// Fields of a login request: id, digest, name, text, kind and seven texts.
const size_t kLoginFields = 12;

// Both separators are control characters, so a field that passed HasControlCharacter() cannot
// break a record apart.
const wchar_t kFieldSep = 1;
const wchar_t kRecordEnd = 2;

// Text widths of the client's records, terminator included.
const size_t kIdWidth = 50;
// With the terminator counted, the longest name accepted has 39 characters; hence the >= in the
// checks.
const size_t kNameWidth = 40;
const size_t kAddressWidth = 48;

// A client that does not read its stream is cut off rather than buffered forever.
const size_t kMaxPending = 16 * 1024 * 1024;

// The explicit length means no terminator is counted or written. Empty text makes the first call
// return 0 and gives an empty string.
std::string Utf8(const std::wstring& text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

// With flags of 0, invalid UTF-8 does not make the conversion fail.
std::wstring Wide(const std::string& text)
{
    int chars = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(chars > 0 ? chars : 0), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], chars);
    return out;
}

// Packet text for the transcript: the separators as '·' and '¶', other
// control characters as '?', cut after 300 characters.
std::string Printable(const std::wstring& text)
{
    std::wstring shown;
    for (size_t i = 0; i < text.size() && i < 300; ++i) {
        wchar_t c = text[i];
        shown += c == kFieldSep ? L'\x00B7' : c == kRecordEnd ? L'\x00B6' : c < 0x20 || c == 0x7F ? L'?' : c;
    }
    if (text.size() > 300)
        shown += L"...";
    return Utf8(shown);
}

// Covers U+0000 to U+001F and U+007F to U+009F, which includes both separators.
bool HasControlCharacter(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return true;
    }
    return false;
}

// Ignores case, so a user can be addressed as ANNA or anna, and the two cannot both log in.
bool SameId(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    }
    return true;
}

// A decimal number field as the client writes it; false for anything else.
bool ParseNumber(const std::wstring& text, long long& value)
{
    // Eleven characters hold -2147483648 and keep the sum far inside a long long. On a false
    // result value may be untouched or half computed, so callers must not use it.
    if (text.empty() || text.size() > 11)
        return false;
    size_t i = text[0] == L'-' ? 1 : 0;
    if (i == text.size())
        return false;
    value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        value = value * 10 + (text[i] - L'0');
    }
    if (text[0] == L'-')
        value = -value;
    return true;
}

// A control command's text: UTF-8 with \1, \2 and \\.
std::wstring Unescape(const std::string& text)
{
    // Works on bytes before the conversion, so multi-byte characters pass unchanged. The typed
    // text 7\1hi\2 becomes 7, U+0001, hi, U+0002. A backslash before another character yields that
    // character, and one at the very end stays.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            bytes += next == '1' ? '\x01' : next == '2' ? '\x02' : next;
        } else {
            bytes += text[i];
        }
    }
    return Wide(bytes);
}

std::wstring Number(long long value)
{
    return std::to_wstring(value);
}

// Fields joined by U+0001, the record closed by U+0002.
std::wstring Record(const std::vector<std::wstring>& fields)
{
    // {anna, 5} becomes anna, U+0001, 5, U+0002. An empty field still leaves its separator, so
    // later fields keep their places.
    std::wstring text;
    for (size_t i = 0; i < fields.size(); ++i) {
        text += fields[i];
        text += i + 1 < fields.size() ? kFieldSep : kRecordEnd;
    }
    return text;
}

}  // namespace

// Returns the MD5 of the password's bytes as 32 lower-case hex digits, or an empty string when a
// crypto call fails. Start() refuses to run on an empty result.
std::string PasswordDigest(const std::string& password)
{
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return std::string();
    std::string digest;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        BYTE value[16];
        DWORD size = sizeof(value);
        if (CryptHashData(hash, reinterpret_cast<const BYTE*>(password.data()), static_cast<DWORD>(password.size()), 0)
            && CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0) && size == sizeof(value)) {
            static const char digits[] = "0123456789abcdef";
            for (BYTE b : value) {
                // High half first: the byte 0x3F is written as 3f.
                digest += digits[b >> 4];
                digest += digits[b & 15];
            }
        }
        // The hash belongs to the provider, so it is destroyed before the context is released.
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return digest;
}

CConfServer::CConfServer()
{
}

CConfServer::~CConfServer()
{
    Stop();
}

// Names a client in the transcript by number and id, such as 3 [anna], or 3 [-] before its login.
std::string CConfServer::Who(const Client& client) const
{
    return std::to_string(client.number) + " [" + (client.loggedIn ? Printable(client.id) : std::string("-")) + "]";
}

// Ends an earlier run first, so it can be called again with new settings. The digest and the
// listeners must be ready before StartServing(), because the loop uses them from its first pass. A
// failure after BeginRun() goes through Stop(), which takes back what was already opened.
bool CConfServer::Start(const ConfServerSettings& settings)
{
    Stop();
    m_settings = settings;
    if (!BeginRun(settings.address, settings.transcriptPath))
        return false;
    m_digest = PasswordDigest(settings.password);
    if (m_digest.empty()) {
        Transcript("cannot compute password digests");
        Stop();
        return false;
    }
    m_port = settings.port;
    if (!OpenListener(m_listener, m_port, "server")
        || !OpenOptionalListener(m_controlListener, settings.controlPort, m_controlPort, "control")) {
        Stop();
        return false;
    }
    Transcript("listening %s:%u control %s", PrintableText(settings.address).c_str(), m_port,
               settings.controlPort >= 0 ? std::to_string(m_controlPort).c_str() : "none");
    StartServing([this] { Serve(); });
    return true;
}

// Serving must end first, because the loop works on the lists cleared afterwards. Forced statuses,
// reply delays and the echo and omit-trailing switches are not reset here.
void CConfServer::Stop()
{
    StopServing();
    CloseConnections(m_clients);
    m_rooms.clear();
    m_delayed.clear();
    m_held.clear();
    EndRun({&m_listener, &m_controlListener});
}

// Runs one control line and returns its one-line answer, starting with ok or error. Serve() calls
// it for queued commands and ReadControl() for lines from a control connection, both within the
// loop, so it works on the clients directly.
std::string CConfServer::Execute(const std::string& line)
{
    Transcript("control %s", PrintableText(line).c_str());
    std::vector<std::string> words;
    size_t start = 0;
    // The verb and the arguments before a text are single words; a text is
    // the rest of the line.
    auto word = [&]() {
        // Takes the text up to the next space and moves start behind it. At the end of the line it
        // returns an empty word, so a missing argument fails the check that follows. After the
        // words of "push anna 55 hello there", start is at hello.
        size_t space = line.find(' ', start);
        std::string w = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
        start = space == std::string::npos ? line.size() : space + 1;
        return w;
    };
    std::string verb = word();
    unsigned a = 0, b = 0;
    if (verb == "status" || verb == "delay") {
        std::string command = word(), value = word();
        if (!ParseUnsigned(command, a) || a > 0xFFFF)
            return "error " + verb + " <command> <value>";
        // "status 50 off" removes the forced status of command 50; for a delay, the value 0 does
        // the same.
        if (verb == "status" && value == "off") {
            m_forcedStatus.erase(static_cast<uint16_t>(a));
            return "ok";
        }
        // A status must fit its 16-bit field, while a delay is in milliseconds and may be larger.
        if (!ParseUnsigned(value, b) || (verb == "status" && b > 0xFFFF))
            return "error " + verb + " <command> <value>";
        if (verb == "status")
            m_forcedStatus[static_cast<uint16_t>(a)] = static_cast<uint16_t>(b);
        else if (b == 0)
            m_replyDelay.erase(static_cast<uint16_t>(a));
        else
            m_replyDelay[static_cast<uint16_t>(a)] = b;
        return "ok";
    }
    if (verb == "hold") {
        std::string command = word(), value = word();
        if (!ParseUnsigned(command, a) || a > 0xFFFF || (value != "on" && value != "off"))
            return "error hold <command> on|off";
        const uint16_t held = static_cast<uint16_t>(a);
        if (value == "on") {
            m_held.insert(held);
            return "ok";
        }
        // The replies kept go out now, in the order they were made.
        m_held.erase(held);
        // A due time of 0 lets the next RunDelayed() send the frame. Replies waiting for their own
        // delay have held unset and keep their time.
        for (DelayedFrame& frame : m_delayed) {
            if (frame.held && frame.frame.command == held)
                frame.due = 0;
        }
        return "ok";
    }
    // echo makes Announce() also tell the user who caused an event; omit-trailing makes Closed()
    // drop the final separator.
    if (verb == "echo" || verb == "omit-trailing") {
        std::string value = word();
        if (value != "on" && value != "off")
            return "error " + verb + " on|off";
        (verb == "echo" ? m_echo : m_omitTrailing) = value == "on";
        return "ok";
    }
    if (verb == "drop") {
        std::wstring id = Wide(word());
        int count = 0;
        for (auto& client : m_clients) {
            if (client->control || client->closing)
                continue;
            // "all" also reaches connections that have not logged in; a single id must belong to a
            // login. CloseClient() only marks the client, so the loop over the list goes on
            // undisturbed.
            if (id == L"all" || (client->loggedIn && SameId(client->id, id))) {
                CloseClient(*client, "dropped by control");
                ++count;
            }
        }
        return count > 0 ? "ok " + std::to_string(count) : "error no such client";
    }
    // Adds users that have no socket but count as logged in, which fills the user list without
    // real connections. No login event is announced for them.
    if (verb == "phantoms") {
        std::string prefix;
        if (!ParseUnsigned(word(), a) || a > 100000 || (prefix = word()).empty())
            return "error phantoms <count> <id prefix>";
        std::wstring wide = Wide(prefix);
        // Six digits are appended, so a prefix may have up to 43 characters: 43 + 6 = 49, plus the
        // terminator, fills the 50 of kIdWidth.
        if (HasControlCharacter(wide) || wide.size() + 6 >= kIdWidth)
            return "error the identifiers would not fit their records";
        for (unsigned i = 0; i < a; ++i) {
            std::unique_ptr<Client> phantom(new Client);
            phantom->number = m_nextClient++;
            phantom->phantom = true;
            phantom->loggedIn = true;
            wchar_t digits[8];
            // Numbers run from 0 to at most 99999, so six digits are enough: the prefix bot gives
            // bot000000, bot000001 and so on.
            swprintf(digits, 8, L"%06u", i);
            phantom->id = wide + digits;
            phantom->name = phantom->id.substr(0, kNameWidth - 1);
            m_clients.push_back(std::move(phantom));
        }
        return "ok " + std::to_string(a);
    }
    if (verb == "push" || verb == "burst") {
        std::wstring id = Wide(word());
        unsigned count = 1;
        // The count word is taken only for burst, since the first test stops the evaluation for
        // push.
        if (verb == "burst" && (!ParseUnsigned(word(), count) || count == 0 || count > 100000))
            return "error burst <id> <count> <code> <text>";
        if (!ParseUnsigned(word(), a) || a > 0xFFFF)
            return "error " + verb + " needs an event code";
        // The rest of the line is taken whole, spaces included, so it must be read after the
        // single words.
        std::wstring text = Unescape(line.substr(start));
        Client* target = FindUser(id);
        if (target == nullptr)
            return "error no user " + PrintableText(Utf8(id));
        // The first %n in the text becomes the running number: a burst of 3 with the text msg%n
        // sends msg0, msg1 and msg2, which lets a receiver check order and gaps. Later %n marks
        // stay as they are.
        for (unsigned i = 0; i < count; ++i) {
            std::wstring one = text;
            size_t mark = one.find(L"%n");
            if (mark != std::wstring::npos)
                one.replace(mark, 2, Number(i));
            Event(*target, static_cast<uint16_t>(a), one);
        }
        return "ok " + std::to_string(count);
    }
    return "error unknown command";
}

// The network comes first in a pass, then queued commands, then due replies, so a reply released
// by "hold off" leaves in the same pass. Closed clients are erased last, when no reference to them
// is in use.
void CConfServer::Serve()
{
    while (!m_stop) {
        fd_set readSet, writeSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_SET(m_listener, &readSet);
        if (m_controlListener.IsValid())
            FD_SET(m_controlListener, &readSet);
        for (auto& client : m_clients) {
            // Phantoms have no socket to wait for. A set holds at most FD_SETSIZE sockets; the
            // listeners were added first, so they keep their places when it is full.
            if (client->closing || client->phantom || readSet.fd_count >= FD_SETSIZE)
                continue;
            FD_SET(client->socket, &readSet);
            // A socket is nearly always writable, so asking without pending data would make
            // select() return at once and the loop spin.
            if (!client->pending.empty())
                FD_SET(client->socket, &writeSet);
        }
        // A short wait keeps commands, delayed replies and Stop responsive.
        timeval wait = {0, 20000};
        // The sets say which sockets are ready only when select() returns a positive count.
        if (select(0, &readSet, &writeSet, nullptr, &wait) > 0) {
            if (FD_ISSET(m_listener, &readSet))
                Accept(m_listener, false);
            if (m_controlListener.IsValid() && FD_ISSET(m_controlListener, &readSet))
                Accept(m_controlListener, true);
            // Requests may close any client; the list only grows in Accept.
            for (size_t i = 0; i < m_clients.size(); ++i) {
                // The reference is to the object behind the pointer, not to the list's slot. It
                // stays valid when a phantoms command, read from a control connection in this
                // loop, makes the list grow.
                Client& client = *m_clients[i];
                if (client.phantom)
                    continue;
                if (!client.closing && FD_ISSET(client.socket, &writeSet))
                    FlushClient(client);
                // closing is tested again because the flush just before may have closed the
                // client.
                if (!client.closing && FD_ISSET(client.socket, &readSet))
                    ReadClient(client);
            }
        }
        m_commands.RunPending([this](const std::string& line) { return Execute(line); });
        RunDelayed();
        // The one place where single clients leave the list. Erasing one elsewhere would
        // invalidate references and indexes that callers still hold.
        m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                       [](const std::unique_ptr<Client>& c) { return c->closing; }),
                        m_clients.end());
    }
}

// Accepts until the helper returns no valid socket, so the listener is drained in a single pass.
void CConfServer::Accept(SOCKET listener, bool control)
{
    // Every connection that waits: many clients may connect at once.
    for (;;) {
        sockaddr_in peer;
        CSocket s = AcceptStandInConnection(listener, peer, true);
        if (!s.IsValid())
            return;
        AddClient(std::move(s), peer, control);
    }
}

void CConfServer::AddClient(CSocket s, const sockaddr_in& peer, bool control)
{
    std::unique_ptr<Client> client(new Client);
    // Rooms and delayed replies keep this number instead of a pointer. It counts upwards, so an
    // entry left by a departed client finds nobody rather than a newcomer.
    client->number = m_nextClient++;
    client->socket = std::move(s);
    client->control = control;
    client->endpoint = std::string(inet_ntoa(peer.sin_addr)) + ":" + std::to_string(ntohs(peer.sin_port));
    Transcript("client %d open %s%s", client->number, client->endpoint.c_str(), control ? " control" : "");
    m_clients.push_back(std::move(client));
}

// Returns null for a client that is closing, even while its object still exists, so callers must
// check the result.
CConfServer::Client* CConfServer::FindClient(int number)
{
    for (auto& client : m_clients) {
        if (client->number == number && !client->closing)
            return client.get();
    }
    return nullptr;
}

// Takes the room number from the first field; a missing field, a malformed number and an unknown
// room all give null.
CConfServer::Room* CConfServer::FindRoom(const Fields& fields)
{
    long long number = 0;
    if (fields.empty() || !ParseNumber(fields[0], number))
        return nullptr;
    auto room = m_rooms.find(static_cast<int>(number));
    return room != m_rooms.end() ? &room->second : nullptr;
}

// Phantoms are found as well, since they count as logged in. Callers get null for an unknown id.
CConfServer::Client* CConfServer::FindUser(const std::wstring& id)
{
    for (auto& client : m_clients) {
        if (client->loggedIn && !client->closing && SameId(client->id, id))
            return client.get();
    }
    return nullptr;
}

void CConfServer::CloseClient(Client& client, const char* why)
{
    if (client.closing)
        return;
    // Set before anything else: the notices sent by Forget() can close further clients and lead
    // back here, and the flag ends that recursion.
    client.closing = true;
    client.socket.Close();
    // Written before Forget(), while the login still lets Who() show the id.
    Transcript("client %s closed: %s", Who(client).c_str(), why);
    Forget(client);
}

// A client that goes away leaves its room and logs out, as others see it.
void CConfServer::Forget(Client& client)
{
    if (!client.loggedIn)
        return;
    // The order is what others see: first the room leave event, then the logout. loggedIn is
    // cleared last.
    Leave(client);
    Announce(client, kEventLogout, Closed(client.id + kRecordEnd));
    client.loggedIn = false;
}

// Sends pending bytes in pieces of up to 1 MiB until none are left or the socket would block. What
// remains waits for select() to report the socket writable.
void CConfServer::FlushClient(Client& client)
{
    while (!client.pending.empty() && !client.closing) {
        int n = send(client.socket, client.pending.data(),
                     static_cast<int>(std::min<size_t>(client.pending.size(), 1 << 20)), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                CloseClient(client, "send failed");
            return;
        }
        // send() may take only a part; just the accepted bytes are removed, so the stream
        // continues at the right place.
        client.pending.erase(0, static_cast<size_t>(n));
    }
}

// Appends the frame behind bytes still unsent, which keeps the stream in order, and tries to send
// at once. The limit is tested before appending, so the buffer may exceed it by one frame.
void CConfServer::SendFrame(Client& client, const ServerFrame& frame)
{
    if (client.closing || client.phantom)
        return;
    if (client.pending.size() > kMaxPending) {
        CloseClient(client, "does not read its stream");
        return;
    }
    if (!AppendServerFrame(client.pending, frame))
        return;
    FlushClient(client);
}

// Does a single recv() per pass; if more is waiting, the next select() reports the socket again,
// so one busy client cannot hold up the rest.
void CConfServer::ReadClient(Client& client)
{
    char buffer[65536];
    int n = recv(client.socket, buffer, sizeof(buffer), 0);
    // Zero bytes mean the peer ended the connection in an orderly way.
    if (n == 0) {
        CloseClient(client, "closed by the peer");
        return;
    }
    if (n == SOCKET_ERROR) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            CloseClient(client, "connection reset");
        return;
    }
    if (client.control) {
        ReadControl(client, buffer, n);
        return;
    }
    // A read may end in the middle of a frame or bring several. The reader keeps the remainder
    // until the next call.
    client.reader.Append(buffer, static_cast<size_t>(n));
    ServerFrame frame;
    CServerFrameReader::Result result = CServerFrameReader::NeedMore;
    // closing is tested before the next frame is taken, because handling the previous one may have
    // closed this client.
    while (!client.closing && (result = client.reader.Next(frame)) == CServerFrameReader::Frame) {
        if (frame.kind != kServerFrameRequest) {
            Transcript("client %s sent a frame of kind %u: ignored", Who(client).c_str(), frame.kind);
            continue;
        }
        HandleRequest(client, frame);
    }
    // After a broken frame the start of the next one is unknown, so the connection is given up.
    if (!client.closing && result == CServerFrameReader::Broken)
        CloseClient(client, "broken frame");
}

// Control connections carry plain lines, not frames, so the answers go straight into the pending
// bytes, one line for each command. A line that outgrows 64 KiB closes the connection.
void CConfServer::ReadControl(Client& client, const char* data, int length)
{
    bool fits = TakeControlLines(client.controlLine, data, static_cast<size_t>(length), 64 * 1024,
                                 [&](const std::string& line) {
                                     client.pending += Execute(line) + "\n";
                                     FlushClient(client);
                                 });
    if (!fits)
        CloseClient(client, "control line too long");
}

// With the knob on, anna followed by U+0002 becomes just anna. Logins and logouts pass through
// here twice, in the caller and in Event(); the second call finds no separator, since an id holds
// no control characters.
std::wstring CConfServer::Closed(const std::wstring& text) const
{
    // The knob's fault: the last separator goes missing.
    if (m_omitTrailing && !text.empty() && (text.back() == kFieldSep || text.back() == kRecordEnd))
        return text.substr(0, text.size() - 1);
    return text;
}

// Copies command, sub and sequence from the request so that the client can match the answer. Hold
// is looked up before delay, so a command with both is held.
void CConfServer::Reply(Client& client, const ServerFrame& request, uint16_t status, const std::wstring& text)
{
    ServerFrame reply;
    reply.kind = kServerFrameReply;
    reply.command = request.command;
    reply.sub = request.sub;
    reply.status = status;
    reply.sequence = request.sequence;
    reply.text = Closed(text);
    if (m_held.count(request.command) != 0) {
        Transcript("client %s reply %u seq %u status %u held text %s", Who(client).c_str(), reply.command,
                   reply.sequence, status, Printable(reply.text).c_str());
        // The largest possible due time keeps the frame in the list until "hold off" sets it to 0.
        // The client is stored by number because it may be gone by then.
        m_delayed.push_back({~0ull, client.number, reply, true});
        return;
    }
    auto delay = m_replyDelay.find(request.command);
    if (delay != m_replyDelay.end()) {
        Transcript("client %s reply %u seq %u status %u delayed %u ms text %s", Who(client).c_str(), reply.command,
                   reply.sequence, status, delay->second, Printable(reply.text).c_str());
        // Later replies without a delay overtake this one. The loop may wait up to 20 ms in
        // select(), so the frame can leave that much after its due time.
        m_delayed.push_back({GetTickCount64() + delay->second, client.number, reply, false});
        return;
    }
    Transcript("client %s reply %u seq %u status %u text %s", Who(client).c_str(), reply.command, reply.sequence,
               status, Printable(reply.text).c_str());
    SendFrame(client, reply);
}

// Sends due replies in the order they were stored and drops those whose client has gone. Nothing
// called from this loop may end in Reply(): adding to m_delayed could invalidate the iterator.
void CConfServer::RunDelayed()
{
    unsigned long long now = GetTickCount64();
    for (auto it = m_delayed.begin(); it != m_delayed.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        if (Client* client = FindClient(it->client)) {
            Transcript("client %s late reply %u seq %u sent", Who(*client).c_str(), it->frame.command,
                       it->frame.sequence);
            SendFrame(*client, it->frame);
        }
        it = m_delayed.erase(it);
    }
}

// Events ignore hold and delay, which affect replies, so an event can reach a client before a
// reply that was made earlier.
void CConfServer::Event(Client& client, uint16_t code, const std::wstring& text)
{
    ServerFrame event;
    event.kind = kServerFrameEvent;
    event.command = code;
    event.text = Closed(text);
    Transcript("client %s event %u text %s", Who(client).c_str(), code, Printable(event.text).c_str());
    SendFrame(client, event);
}

// Reaches logged-in clients whatever room they are in, so room changes are seen outside the room
// too. Sending can close a recipient, which makes nested announcements; closing clients are
// skipped, and the list does not change meanwhile.
void CConfServer::Announce(Client& user, uint16_t code, const std::wstring& text)
{
    for (size_t i = 0; i < m_clients.size(); ++i) {
        Client& other = *m_clients[i];
        if (other.closing || !other.loggedIn || (&other == &user && !m_echo))
            continue;
        Event(other, code, text);
    }
}

// Splits the text into fields, logs it, applies a forced status and passes the request on. Login,
// join and leave have their own cases because they announce events; the rest goes to the other
// Serve().
void CConfServer::HandleRequest(Client& client, const ServerFrame& request)
{
    CPktParserW parser;
    parser.Parse(request.text.data(), static_cast<int>(request.text.size()));
    Fields fields;
    for (int i = 0; i < parser.GetCount(); ++i)
        fields.push_back(parser.GetToken(i));
    // The login's second field is the password digest: never written out.
    std::wstring shown = request.text;
    if (request.command == kLogin && fields.size() > 1) {
        // The digest starts right behind the first separator. Replacing as many characters as the
        // parsed field has leaves the following fields intact in the log.
        size_t first = shown.find_first_of(L"\x0001\x0002");
        shown.replace(first + 1, fields[1].size(), L"<digest>");
    }
    Transcript("client %s request %u seq %u text %s", Who(client).c_str(), request.command, request.sequence,
               Printable(shown).c_str());

    auto forced = m_forcedStatus.find(request.command);
    // A forced failure is answered without carrying out the request, so nothing changes and no
    // event goes out. The two success statuses let it run instead; for a join and the default
    // commands they then replace a kStatusOk result.
    if (forced != m_forcedStatus.end() && forced->second != kStatusOk && forced->second != kStatusJoinedAgain) {
        Reply(client, request, forced->second, std::wstring());
        return;
    }
    // Events a request causes go out after its reply, in request order.
    std::wstring reply;
    uint16_t status;
    switch (request.command) {
    case kLogin: {
        status = Login(client, fields);
        Reply(client, request, status, reply);
        if (status == kStatusOk)
            Announce(client, kEventLogin, Closed(client.id + kRecordEnd));
        return;
    }
    case kRoomJoin: {
        // Joining the present room again succeeds without a change, so comparing with the old room
        // avoids a second enter event.
        int before = client.room;
        status = Join(client, fields);
        if (status == kStatusOk && forced != m_forcedStatus.end())
            status = forced->second;
        Reply(client, request, status, reply);
        if ((status == kStatusOk || status == kStatusJoinedAgain) && client.room != before)
            Announce(client, kEventRoomEnter, Record({client.id, Number(client.room)}));
        return;
    }
    case kRoomLeave: {
        // Not examined by the client; the leave takes place whatever it says.
        Reply(client, request, client.loggedIn ? kStatusOk : kStatusNone, reply);
        if (client.loggedIn)
            Leave(client);
        return;
    }
    default:
        status = Serve(client, request.command, fields, reply);
        // Only a success is replaced: a request that was really refused keeps its own status.
        if (status == kStatusOk && forced != m_forcedStatus.end())
            status = forced->second;
        Reply(client, request, status, reply);
        return;
    }
}

// Checks everything before it changes the client, so a refused login leaves the connection as it
// was and the client may try again.
uint16_t CConfServer::Login(Client& client, const Fields& fields)
{
    // A separator inside a field shows as a shifted, longer field list.
    if (client.loggedIn || fields.size() != kLoginFields)
        return kStatusRefused;
    const std::wstring& id = fields[0];
    std::wstring name = fields.size() > 2 ? fields[2] : id;
    for (const std::wstring& field : fields) {
        if (HasControlCharacter(field))
            return kStatusRefused;
    }
    if (id.empty() || id.size() >= kIdWidth || name.size() >= kNameWidth)
        return kStatusRefused;
    // A taken id is refused before the password is looked at. The older login stays.
    if (FindUser(id) != nullptr)
        return kStatusRefused;
    std::string digest = Utf8(fields[1]);
    // m_digest is lower-case, so hex digits sent in capitals match as well.
    std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    if (digest != m_digest)
        return kStatusWrongPassword;
    client.loggedIn = true;
    client.id = id;
    client.name = name;
    // Room 0 means being in no room; Leave() and the room requests rely on that.
    client.room = 0;
    Transcript("client %s logged in", Who(client).c_str());
    return kStatusOk;
}

// Moves the client into the room named by the first field. The second field must be its own id, in
// any case.
uint16_t CConfServer::Join(Client& client, const Fields& fields)
{
    if (!client.loggedIn)
        return kStatusNone;
    Room* room = FindRoom(fields);
    // A client joins in its own name only.
    if (room == nullptr || fields.size() < 2 || !SameId(fields[1], client.id))
        return kStatusRefused;
    if (client.room == room->number)
        return kStatusOk;
    // A client is in one room at a time, so the old one is left first. This announces the leave at
    // once, ahead of the reply to the join.
    Leave(client);
    room->members.push_back(client.number);
    client.room = room->number;
    return kStatusOk;
}

// Does nothing for a client in no room, so callers need not check. The room itself stays in
// m_rooms even when its last member goes and can be joined again.
void CConfServer::Leave(Client& client)
{
    if (client.room == 0)
        return;
    int number = client.room;
    // Cleared before the announcement, so a nested call through CloseClient() finds nothing left
    // to do.
    client.room = 0;
    auto room = m_rooms.find(number);
    if (room != m_rooms.end()) {
        std::vector<int>& members = room->second.members;
        members.erase(std::remove(members.begin(), members.end(), client.number), members.end());
    }
    Announce(client, kEventRoomLeave, Record({client.id, Number(number)}));
}

// Answers the requests that have no case of their own in HandleRequest(). The status is the return
// value and the text goes into reply; an unknown command gives kStatusNone.
uint16_t CConfServer::Serve(Client& client, uint16_t command, const Fields& fields, std::wstring& reply)
{
    // Before a login only the user list may be read.
    if (!client.loggedIn && command != kUserCount && command != kUserList)
        return kStatusNone;
    long long number = 0;
    switch (command) {
    case kUserCount: {
        long long count = 0;
        // Counts the same clients that the user list walks, phantoms included, so the two agree.
        for (auto& other : m_clients)
            count += other->loggedIn && !other->closing ? 1 : 0;
        reply = Number(count) + kRecordEnd;
        return kStatusOk;
    }
    case kUserList: {
        long long start = 0, count = 0;
        if (fields.size() < 3 || !ParseNumber(fields[1], start) || !ParseNumber(fields[2], count) || start < 0
            || count < 0)
            return kStatusRefused;
        long long index = 0;
        for (auto& other : m_clients) {
            if (!other->loggedIn || other->closing)
                continue;
            // Skips the first start users, then takes up to count. With five users, start 2 and
            // count 2, the first two are skipped, the next two are added, and the fifth finds
            // count at 0 and ends the loop.
            if (index++ < start)
                continue;
            if (count-- <= 0)
                break;
            std::wstring record = UserRecord(*other);
            // A page fits the client's reply buffer: whole records only.
            if (reply.size() + record.size() > static_cast<size_t>(kServerTextMax)) {
                // index has already counted the record that did not fit, hence the - 1: with start
                // 2 and a cut at the fifth user it is 5, and 5 - 1 - 2 = 2 records were sent.
                Transcript("client %s user list page cut at %lld records", Who(client).c_str(), index - 1 - start);
                break;
            }
            reply += record;
        }
        return kStatusOk;
    }
    case kUserFlags:
        // Only the number of fields is checked; the flags are not stored.
        return fields.size() >= 4 ? kStatusOk : kStatusRefused;
    case kNetAddress: {
        if (fields.size() < 5)
            return kStatusRefused;
        // These three texts are later copied into participant records, so they must fit the
        // client's width and hold no separators.
        for (int i : {0, 2, 3}) {
            if (fields[i].size() >= kAddressWidth || HasControlCharacter(fields[i]))
                return kStatusRefused;
        }
        if (!ParseNumber(fields[1], number) || number < 0 || number > 65535)
            return kStatusRefused;
        // Stored only after the whole request has passed. The port is written anew from the
        // number, so 0080 is kept as 80.
        client.publicAddress = fields[0];
        client.publicPort = Number(number);
        client.secondAddress = fields[2];
        client.localAddress = fields[3];
        return kStatusOk;
    }
    case kUserInfo: {
        Client* user = fields.empty() ? nullptr : FindUser(fields[0]);
        if (user == nullptr)
            return kStatusRefused;
        reply = UserRecord(*user);
        return kStatusOk;
    }
    case kRoomCreate: {
        // A room can be created only in the client's own name. Creating does not join; that takes
        // a separate request.
        if (fields.empty() || !SameId(fields[0], client.id))
            return kStatusRefused;
        Room room;
        room.number = m_nextRoom++;
        room.creator = client.id;
        m_rooms[room.number] = room;
        reply = Number(room.number) + kRecordEnd;
        return kStatusOk;
    }
    case kRoomInfo: {
        Room* room = FindRoom(fields);
        if (room == nullptr)
            return kStatusRefused;
        reply = RoomRecord(*room);
        return kStatusOk;
    }
    case kRoomUserList: {
        Room* room = FindRoom(fields);
        if (room == nullptr)
            return kStatusRefused;
        for (int member : room->members) {
            // Members are stored by number; one whose client is closing is left out.
            if (Client* user = FindClient(member))
                reply += ParticipantRecord(*user);
        }
        return kStatusOk;
    }
    case kRoomUserInfo: {
        Client* user = fields.empty() ? nullptr : FindUser(fields[0]);
        if (user == nullptr || user->room == 0)
            return kStatusRefused;
        reply = ParticipantRecord(*user);
        return kStatusOk;
    }
    case kRoomNotify:
        // Zero is refused explicitly, because a client in no room has room 0 and would otherwise
        // match. A valid notice is just acknowledged and not passed on.
        if (fields.empty() || !ParseNumber(fields[0], number) || number == 0 || client.room != number)
            return kStatusRefused;
        return kStatusOk;
    case kCtrlPacket: {
        if (fields.size() < 3)
            return kStatusRefused;
        // Field 1 names the receiver; fields 0 and 2 are forwarded behind the sender's id. The
        // event is sent from here, before the sender gets its reply.
        Client* target = FindUser(fields[1]);
        if (target == nullptr)
            return kStatusRefused;
        // The sender is the connection's own login, never a field of the request.
        Event(*target, kEventCtrlPacket, Record({client.id, fields[0], fields[2]}));
        return kStatusOk;
    }
    default:
        return kStatusNone;
    }
}

// Id, name and room number are the user's own data; the rest are fixed values. Empty fields hold
// their places, so order and count must not change.
std::wstring CConfServer::UserRecord(const Client& user) const
{
    return Record({user.id, user.name, L"N", L"N", L"N", L"N", Number(user.room), L"", L""});
}

// The addresses come from the kNetAddress request. Until the client has sent one they are empty,
// and the port is given as 0.
std::wstring CConfServer::ParticipantRecord(const Client& user) const
{
    return Record({user.id, L"M", user.name, L"N", L"N", L"N", L"N", L"N", L"", user.localAddress, L"Student",
                   user.publicAddress, user.publicPort.empty() ? L"0" : user.publicPort, user.secondAddress, L"", L"",
                   L""});
}

// The tenth field is the present number of members; apart from it, the room number and the
// creator, the fields are fixed.
std::wstring CConfServer::RoomRecord(const Room& room) const
{
    return Record({Number(room.number), room.creator, L"", L"", L"", L"0", L"", L"0", L"0",
                   Number(static_cast<long long>(room.members.size())), L"", L""});
}
