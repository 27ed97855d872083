/*
 * Stores files uploaded over TCP under a root folder and answers each completed upload with a
 * code. Start opens the listener and an acceptor thread, which gives each connection its own Serve
 * thread; Serve greets the client, then alternates between reading a header and taking the body it
 * announces. The threads share the settings, fixed before they start, and the lists of sockets and
 * threads, which the lock guards. Stop wakes and joins them before it releases Winsock.
 */
#include "outside/fileclient/FileServer.h"

#include <stdio.h>

#include "outside/fileclient/FileProtocol.h"
#include "outside/include/standin_server.h"
#include "outside/include/transcript.h"

namespace {

// Empty text is handled first, because MultiByteToWideChar fails on a length of zero. The first
// call counts the wide characters, and returns 0 for malformed UTF-8; the second fills them.
std::wstring FromUtf8(const std::string& text, bool* valid)
{
    *valid = true;
    if (text.empty())
        return std::wstring();
    int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0);
    if (needed <= 0) {
        *valid = false;
        return std::wstring();
    }
    std::wstring out(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &out[0], needed);
    return out;
}

bool SendCode(SOCKET socket, uint32_t code)
{
    std::vector<uint8_t> bytes;
    fileproto::PutU32(bytes, code);
    return send(socket, reinterpret_cast<const char*>(bytes.data()), 4, 0) == 4;
}

// One upload being received.
struct Upload
{
    fileproto::UploadHeader header;
    uint64_t received = 0;
    FILE* file = nullptr;
    std::wstring path;   // of the file being written
    uint32_t code = fileproto::kSuccess;

    // Closes the file; an upload that failed or was cut leaves nothing behind.
    void Close(bool keep)
    {
        // fclose writes out what is still buffered, so a full disk may show only here; an earlier
        // failure keeps its code.
        if (file != nullptr && fclose(file) != 0 && code == fileproto::kSuccess)
            code = fileproto::kCannotWriteFileServer;
        file = nullptr;
        // Deleted after fclose, since Windows refuses while this handle is open. Clearing the path
        // makes a second Close do nothing.
        if (!path.empty() && (!keep || code != fileproto::kSuccess))
            DeleteFileW(path.c_str());
        path.clear();
    }
};

}  // namespace

bool CFileServer::Start(const FileServerSettings& settings)
{
    Stop();
    m_settings = settings;
    // Stop has just set this event; left set, it would let stalled connections end at once.
    m_stopping.Reset();
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!m_winsock)
        return false;
    unsigned short port = static_cast<unsigned short>(settings.port);
    m_listener = OpenStandInListener(settings.address, port);
    if (!m_listener.IsValid()) {
        Stop();
        return false;
    }
    // The acceptor blocks in accept (closing the listener wakes it), and the
    // connections it takes inherit blocking mode.
    u_long blocking = 0;
    ioctlsocket(m_listener, FIONBIO, &blocking);
    m_port = port;
    AppendTranscriptLine(m_settings.transcriptPath.c_str(), "listening on %s:%d", settings.address.c_str(), m_port);
    m_acceptor = std::thread([this]() { Accept(); });
    return true;
}

void CFileServer::Stop()
{
    m_stopping.Set();
    // Closing wakes the blocked accept.
    m_listener.Close();
    if (m_acceptor.joinable())
        m_acceptor.join();
    // The threads are joined without the lock, because each takes it at the end of Serve and would
    // deadlock. The acceptor has ended by now, so no thread is added after the swap.
    std::vector<std::thread> servers;
    {
        CCriticalSectionLock hold(m_lock);
        m_clients.clear();
        servers.swap(m_servers);
    }
    for (std::thread& server : servers)
        server.join();
    if (m_winsock)
        WSACleanup();
    m_winsock = false;
    m_port = 0;
}

void CFileServer::Accept()
{
    for (;;) {
        SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            return;
        // Held over both lists, so Serve cannot look for its socket before it is listed. m_clients
        // owns the socket; the thread borrows the handle.
        CCriticalSectionLock hold(m_lock);
        m_clients.emplace_back(client);
        m_servers.emplace_back([this, client]() { Serve(client); });
    }
}

void CFileServer::Serve(SOCKET client)
{
    const FileServerSettings& settings = m_settings;
    const wchar_t* transcript = settings.transcriptPath.c_str();
    bool open = false;
    if (settings.stall != FileServerStall::None) {
        if (settings.stall == FileServerStall::AfterGreeting && SendCode(client, fileproto::kSuccess))
            AppendTranscriptLine(transcript, "session opened");
        AppendTranscriptLine(transcript, "stalled");
        m_stopping.Wait();
    } else if (settings.rejectCode != fileproto::kSuccess) {
        AppendTranscriptLine(transcript, "session rejected %u", settings.rejectCode);
        SendCode(client, settings.rejectCode);
    } else if (SendCode(client, fileproto::kSuccess)) {
        AppendTranscriptLine(transcript, "session opened");
        open = true;
    }

    std::vector<uint8_t> buffer(64 * 1024);
    fileproto::UploadHeaderReader reader;
    Upload upload;
    bool inBody = false;
    while (open) {
        int got = recv(client, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
        if (got <= 0)
            break;
        size_t at = 0;
        // One recv may hold the end of one upload and the start of the next header, or a piece of
        // either.
        while (open && at < static_cast<size_t>(got)) {
            if (!inBody) {
                at += reader.Feed(buffer.data() + at, static_cast<size_t>(got) - at);
                if (reader.GetState() == fileproto::UploadHeaderReader::State::Invalid) {
                    AppendTranscriptLine(transcript, "malformed upload header");
                    open = false;
                    break;
                }
                if (reader.GetState() != fileproto::UploadHeaderReader::State::Done)
                    continue;
                upload = Upload();
                upload.header = reader.Header();
                reader = fileproto::UploadHeaderReader();
                inBody = true;
                const std::string& folder = upload.header.folder;
                const std::string& name = upload.header.name;
                bool valid = false;
                bool validName = false;
                std::wstring wideFolder = FromUtf8(folder, &valid);
                std::wstring wideName = FromUtf8(name, &validName);
                if (!valid || !validName || (!folder.empty() && !fileproto::IsPlainPathElement(folder)) ||
                    !fileproto::IsPlainPathElement(name)) {
                    AppendTranscriptLine(transcript, "refused %s/%s", folder.c_str(), name.c_str());
                    // The body of a refused upload is still read and dropped; otherwise its bytes
                    // would be taken for the next header. The code is sent after the last byte.
                    upload.code = fileproto::kAccessDenied;
                } else if (settings.answerCode < 0 || settings.answerCode == fileproto::kSuccess) {
                    std::wstring directory = settings.root + (wideFolder.empty() ? L"" : L"\\" + wideFolder);
                    // The result is not checked: the folder may exist already, and if it is
                    // missing the open below fails.
                    CreateDirectoryW(directory.c_str(), nullptr);
                    upload.path = directory + L"\\" + wideName;
                    upload.file = _wfopen(upload.path.c_str(), L"wb");
                    if (upload.file == nullptr) {
                        // Close deletes whatever path names, so it must not name a file this
                        // upload did not open.
                        upload.path.clear();
                        upload.code = fileproto::kCannotCreateFileServer;
                    }
                }
            } else {
                // With size 100, 60 received and 70 bytes at hand, left is 40: 40 go to the file
                // and 30 stay for the next header.
                uint64_t left = upload.header.size - upload.received;
                size_t part = static_cast<size_t>(got) - at;
                if (part > left)
                    part = static_cast<size_t>(left);
                if (upload.file != nullptr && fwrite(buffer.data() + at, 1, part, upload.file) != part)
                    upload.code = fileproto::kCannotWriteFileServer;
                at += part;
                upload.received += part;
            }
            if (!inBody)
                continue;
            // Checked per chunk and before completion: with closeAfter 10, a 50-byte upload
            // arriving in one piece is received whole, then cut without an answer.
            if (settings.closeAfter >= 0 && upload.received >= static_cast<uint64_t>(settings.closeAfter)) {
                AppendTranscriptLine(transcript, "closed mid-upload of %s/%s after %s bytes",
                                     upload.header.folder.c_str(), upload.header.name.c_str(),
                                     std::to_string(upload.received).c_str());
                upload.Close(false);
                open = false;
                break;
            }
            // Also reached right after a header, so an upload of size 0 completes without waiting
            // for body bytes.
            if (upload.received == upload.header.size) {
                if (upload.code == fileproto::kSuccess && settings.answerCode >= 0)
                    upload.code = static_cast<uint32_t>(settings.answerCode);
                // Closed before the answer, because closing can still turn success into
                // kCannotWriteFileServer.
                upload.Close(true);
                AppendTranscriptLine(transcript, "upload %s/%s %s bytes -> %u", upload.header.folder.c_str(),
                                     upload.header.name.c_str(), std::to_string(upload.received).c_str(),
                                     upload.code);
                open = SendCode(client, upload.code);
                inBody = false;
            }
        }
    }
    upload.Close(false);
    AppendTranscriptLine(transcript, "session ended");
    CCriticalSectionLock hold(m_lock);
    // Stop may have emptied the list already; then nothing is found. The finished thread stays in
    // m_servers until Stop joins it.
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (*it == client) {
            m_clients.erase(it);
            break;
        }
    }
}
