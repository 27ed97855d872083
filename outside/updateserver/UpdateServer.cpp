/*
 * Runs two listening sockets, one for the version query and one for HTTP, from a single thread.
 * Start copies the settings, opens the listeners and hands the object to that thread, which
 * accepts one connection at a time and passes it to ServeQuery or ServeHttp. Both build their
 * replies from the copied settings, so a change to the caller's settings after Start has no
 * effect. Stop ends the thread before it releases the sockets and Winsock.
 */
#include "outside/updateserver/UpdateServer.h"

#include <ws2tcpip.h>

#include <stdio.h>

#include "classlib/Socket.h"
#include "outside/include/transcript.h"

namespace {

// Port 0 lets the system choose; getsockname then writes the real number back through port. On
// failure the result is an invalid socket and port keeps its value.
CSocket Listen(const std::string& address, int& port)
{
    CSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s.IsValid())
        return s;
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(u_short(port));
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    // Set before bind, where it takes effect. An address and port already in use then fail to bind
    // rather than being shared, which is what makes StartOnOwnAddress move on.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof(exclusive));
    if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || listen(s, 16) != 0)
        return CSocket();
    int length = sizeof(at);
    getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    port = ntohs(at.sin_port);
    return s;
}

// One recv may return only part of a message, so it loops until size bytes are in. False means the
// peer closed, an error, or the receive timeout set in Serve.
bool ReceiveAll(SOCKET s, char* into, int size)
{
    int have = 0;
    while (have < size) {
        int got = recv(s, into + have, size - have, 0);
        if (got <= 0)
            return false;
        have += got;
    }
    return true;
}

// send may take only part of the bytes. A failure ends the loop without telling the caller.
void SendAll(SOCKET s, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = send(s, bytes.data() + sent, int(bytes.size() - sent), 0);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

std::string Header(unsigned command, unsigned kind, unsigned length)
{
    // Four 16-bit fields, low byte first, the third always 0: Header(2, 2, 15) gives 02 00 02 00
    // 00 00 0F 00. Values must stay below 65536.
    const unsigned fields[] = {command, kind, 0, length};
    std::string bytes;
    for (unsigned field : fields) {
        bytes += char(field & 0xFF);
        bytes += char(field >> 8);
    }
    return bytes;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands. "%41" becomes 4 * 16 + 1 =
        // 65, 'A'. Decoded output isn't scanned again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An empty file returns true with no bytes; false means it could not be opened.
bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, n);
    fclose(file);
    return true;
}

}  // namespace

bool CUpdateServer::Start(const UpdateServerSettings& settings)
{
    m_settings = settings;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    m_started = true;
    m_tcpPort = settings.tcpPort;
    m_tcp = Listen(settings.address, m_tcpPort);
    // Stop undoes whatever was set up so far, so the same object can be started again.
    if (m_tcp == INVALID_SOCKET) {
        Stop();
        return false;
    }
    if (settings.httpPort >= 0) {
        m_httpPort = settings.httpPort;
        m_http = Listen(settings.address, m_httpPort);
        if (m_http == INVALID_SOCKET) {
            Stop();
            return false;
        }
    }
    // An earlier Stop, also one from a failed Start, leaves the flag true; unless cleared before
    // the thread exists, Serve would return at once.
    m_stop = false;
    m_thread.Attach(CreateThread(nullptr, 0, ServeThread, this, 0, nullptr));
    return m_thread.IsValid();
}

bool CUpdateServer::StartOnOwnAddress(UpdateServerSettings& settings)
{
    for (int tried = 0; tried < 100; ++tried) {
        settings.address = NextLoopbackAddress();
        if (Start(settings))
            return true;
    }
    return false;
}

std::string CUpdateServer::NextLoopbackAddress()
{
    // The lambda runs once, on the first call; later calls only count on. Shifting and multiplying
    // spread seeds that differ in few bits over the whole range.
    static unsigned next = [] {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        unsigned seed = static_cast<unsigned>(counter.QuadPart) ^ (GetCurrentProcessId() << 16) ^ GetTickCount();
        seed ^= seed >> 13;
        seed *= 0x9E3779B1u;
        seed ^= seed >> 16;
        // 254 x 256 places for a, b; c counts on from 1.
        return (seed % (254u * 256u)) * 254u;
    }();
    const unsigned at = next++ % (254u * 256u * 254u);
    const unsigned c = at % 254u + 1u;
    const unsigned b = (at / 254u) % 256u;
    const unsigned a = at / (254u * 256u) + 1u;
    return "127." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

void CUpdateServer::Stop()
{
    // The thread uses m_held and both listeners, so it must have ended before they are closed. It
    // finishes its current connection first, so the wait can last as long as that client takes. A
    // second call finds nothing left to do.
    m_stop = true;
    if (m_thread.IsValid()) {
        m_thread.Wait();
        m_thread.Close();
    }
    m_held.clear();
    m_tcp.Close();
    m_http.Close();
    // Pairs each successful WSAStartup with one WSACleanup, after the sockets are closed.
    if (m_started) {
        m_started = false;
        WSACleanup();
    }
}

DWORD WINAPI CUpdateServer::ServeThread(void* self)
{
    static_cast<CUpdateServer*>(self)->Serve();
    return 0;
}

void CUpdateServer::Serve()
{
    while (!m_stop) {
        // select overwrites the set with the sockets that are ready, so it is rebuilt every round.
        // The 20 ms limit is how often an idle thread looks at m_stop.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(m_tcp, &ready);
        if (m_http != INVALID_SOCKET)
            FD_SET(m_http, &ready);
        timeval wait = {0, 20000};
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0)
            continue;
        for (SOCKET listener : {m_tcp.m_socket, m_http.m_socket}) {
            if (listener == INVALID_SOCKET || !FD_ISSET(listener, &ready))
                continue;
            CSocket client(accept(listener, nullptr, nullptr));
            if (!client.IsValid())
                continue;
            // In milliseconds, for each recv. Without it a client that connects and sends nothing
            // would hold up the only thread, and Stop with it.
            DWORD timeout = 5000;
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
            if (listener == m_tcp)
                ServeQuery(std::move(client));
            else
                ServeHttp(std::move(client));
        }
    }
}

void CUpdateServer::ServeQuery(CSocket client)
{
    char header[8];
    if (!ReceiveAll(client, header, 8)) {
        AppendTranscriptLine(m_settings.transcriptPath.c_str(), "TCP closed before a query");
        return;
    }
    // The mask stops a signed char from spreading its sign bit into the upper bits. Bytes 4 and 5
    // are ignored, and the 16-bit length caps the payload at 65535 bytes.
    unsigned command = unsigned(header[0] & 0xFF) | unsigned(header[1] & 0xFF) << 8;
    unsigned kind = unsigned(header[2] & 0xFF) | unsigned(header[3] & 0xFF) << 8;
    unsigned length = unsigned(header[6] & 0xFF) | unsigned(header[7] & 0xFF) << 8;
    std::string payload(length, '\0');
    if (length > 0 && !ReceiveAll(client, &payload[0], int(length)))
        return;
    std::string shown = payload;
    for (char& c : shown)
        if (c == '\x01' || c == '\x02')
            c = '|';
    AppendTranscriptLine(m_settings.transcriptPath.c_str(), "QUERY command %u kind %u length %u payload %s", command, kind, length, shown.c_str());

    const UpdateServerSettings& s = m_settings;
    // \x01 separates the fields and \x02 ends the last one; the default settings give 15 bytes.
    std::string text = s.version + '\x01' + s.packageName + '\x01' + s.thirdField + '\x02';
    switch (s.reply) {
    case UpdateServerSettings::Silent:
        m_held.push_back(std::move(client));  // answered never, closed at stop
        return;
    case UpdateServerSettings::CloseWithoutReply:
        AppendTranscriptLine(m_settings.transcriptPath.c_str(), "TCP closed without a reply");
        return;
    case UpdateServerSettings::KindRequest:
        SendAll(client, Header(2, 1, unsigned(text.size())) + text);
        break;
    case UpdateServerSettings::TwoFields:
        text = s.version + '\x01' + s.packageName + '\x02';
        SendAll(client, Header(2, 2, unsigned(text.size())) + text);
        break;
    case UpdateServerSettings::SplitHeader: {
        std::string packet = Header(2, 2, unsigned(text.size())) + text;
        // Cuts inside the header and at its end: a 23-byte packet goes out as 3, 5 and 15 bytes.
        // The pauses keep TCP from readily joining the pieces.
        const size_t cuts[] = {0, 3, 8, packet.size()};
        for (int i = 0; i < 3; ++i) {
            SendAll(client, packet.substr(cuts[i], cuts[i + 1] - cuts[i]));
            Sleep(100);
        }
        break;
    }
    case UpdateServerSettings::Oversize:
        SendAll(client, Header(2, 2, 40000) + std::string(1000, 'z'));
        Sleep(200);
        break;
    case UpdateServerSettings::Normal:
        SendAll(client, Header(2, 2, unsigned(text.size())) + text);
        break;
    }
    AppendTranscriptLine(m_settings.transcriptPath.c_str(), "TCP reply sent");
    // Waits for the client to close first, so the reply is never reset.
    char rest[64];
    while (recv(client, rest, sizeof(rest), 0) > 0) {
    }
}

void CUpdateServer::ServeHttp(CSocket client)
{
    std::string request;
    char buffer[1024];
    // The size is tested before each read, so a request can reach 17407 bytes. If the client stops
    // early, whatever arrived is still answered.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
        int got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        request.append(buffer, size_t(got));
    }
    std::string line = request.substr(0, request.find("\r\n"));
    AppendTranscriptLine(m_settings.transcriptPath.c_str(), "HTTP %s", line.c_str());
    const std::string prefix = "GET /Admintool/software/";
    std::string name;
    // "GET /Admintool/software/my%20pack.zip HTTP/1.1" yields "my pack.zip". Any other request
    // leaves name empty, which counts as not found.
    if (line.compare(0, prefix.size(), prefix) == 0) {
        std::string target = line.substr(prefix.size());
        name = PercentDecode(target.substr(0, target.find(' ')));
    }
    std::string body;
    // Tested after decoding, so "a%2Fb" is refused as "a/b". The && order means a refused name
    // never reaches ReadWholeFile.
    bool found = !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos &&
                 ReadWholeFile(m_settings.softwareFolder + L"\\" + std::wstring(name.begin(), name.end()), body);

    const UpdateServerSettings& s = m_settings;
    std::string response;
    // The order of the branches is the precedence: redirect and forced status come before the file
    // lookup counts, so neither needs an existing file. An empty redirectName must not match the
    // empty name of an unrecognized request.
    if (!s.redirectName.empty() && name == s.redirectName) {
        response = "HTTP/1.1 302 Found\r\nLocation: " + s.redirectTo +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (s.httpStatus != 0) {
        std::string page = "<html><body>Request refused</body></html>";
        response = "HTTP/1.1 " + std::to_string(s.httpStatus) + (s.httpStatus == 403 ? " Forbidden" : " Server Error") +
                   "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                   "\r\nConnection: close\r\n\r\n" + page;
    } else if (!found) {
        std::string page = "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>";
        response = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                   "\r\nConnection: close\r\n\r\n" + page;
    } else if (s.zeroBody) {
        response = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (s.chunked) {
        response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        // Chunk sizes are written in hex: 9000 bytes go out as fa0, fa0 and 3e8. The zero chunk
        // ends the body, and is all that an empty file sends.
        for (size_t at = 0; at < body.size(); at += 4000) {
            std::string piece = body.substr(at, 4000);
            char size[16];
            snprintf(size, sizeof(size), "%x\r\n", unsigned(piece.size()));
            response += size + piece + "\r\n";
        }
        response += "0\r\n\r\n";
    } else {
        size_t announced = s.truncatedBody ? body.size() + 5000 : body.size();
        response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(announced) + "\r\nConnection: close\r\n\r\n" + body;
    }
    SendAll(client, response);
    // Ends the sending side so the client sees the end of the data; with truncatedBody it would
    // otherwise wait for the 5000 missing bytes. Reading on until the client closes or times out
    // avoids a reset that could discard the response.
    shutdown(client, SD_SEND);
    while (recv(client, buffer, sizeof(buffer), 0) > 0) {
    }
}
