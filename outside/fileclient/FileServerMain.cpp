// FileServer.exe: the file server of the file-client control.
//
//   FileServer.exe <address> <port> <root folder>
//
// Port 0 takes a free port; the port is printed. Knobs (environment):
// OUTSIDE_FILESERVER_REJECT=<code> rejects every session with the code (e.g.
// 302), OUTSIDE_FILESERVER_CLOSE_AFTER=<bytes> closes the connection after
// that many bytes of an upload, OUTSIDE_FILESERVER_ANSWER=<code> answers every
// upload with the code (e.g. 212), OUTSIDE_FILESERVER_STALL=1 accepts and never
// sends the session code, =2 opens the session and then neither reads nor
// answers; transcript OUTSIDE_FILESERVER_LOG. Runs until it is ended or gets
// Ctrl+C.
#include "outside/fileclient/FileServer.h"

#include <stdio.h>
#include <stdlib.h>

#include "outside/include/standin_server.h"

namespace {

// A narrow copy of an argument; false when it does not fit.
bool Narrow(const wchar_t* text, char* out, int size)
{
    return WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) != 0;
}

// The knob's number, or fallback when it is not set; false when it is not a number.
bool Knob(const wchar_t* name, long long fallback, long long* value)
{
    wchar_t text[64];
    DWORD length = GetEnvironmentVariableW(name, text, 64);
    *value = fallback;
    if (length == 0)
        return true;
    if (length >= 64)
        return false;
    wchar_t* end = nullptr;
    *value = _wcstoi64(text, &end, 10);
    return end != text && *end == L'\0' && *value >= 0;
}

int Usage()
{
    fprintf(stderr, "usage: FileServer.exe <address> <port> <root folder>\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return Usage();
    FileServerSettings settings;
    char address[64];
    char portText[16];
    if (!Narrow(argv[1], address, sizeof(address)) || !Narrow(argv[2], portText, sizeof(portText)) ||
        !ParseStandInPort(portText, settings.port))
        return Usage();
    settings.address = address;
    settings.root = argv[3];
    long long reject = 0;
    long long closeAfter = -1;
    long long answer = -1;
    long long stall = 0;
    if (!Knob(L"OUTSIDE_FILESERVER_REJECT", 0, &reject) || !Knob(L"OUTSIDE_FILESERVER_CLOSE_AFTER", -1, &closeAfter) ||
        !Knob(L"OUTSIDE_FILESERVER_ANSWER", -1, &answer) || !Knob(L"OUTSIDE_FILESERVER_STALL", 0, &stall) ||
        stall > 2) {
        fprintf(stderr, "FileServer: a knob is not a number it takes\n");
        return 2;
    }
    settings.stall = static_cast<FileServerStall>(stall);
    settings.rejectCode = static_cast<uint32_t>(reject);
    settings.closeAfter = closeAfter;
    settings.answerCode = answer;
    wchar_t path[MAX_PATH * 4];
    DWORD length = GetEnvironmentVariableW(L"OUTSIDE_FILESERVER_LOG", path, MAX_PATH * 4);
    if (length > 0 && length < MAX_PATH * 4)
        settings.transcriptPath = path;

    CFileServer server;
    if (!server.Start(settings)) {
        fprintf(stderr, "FileServer: cannot listen on %s:%d\n", settings.address.c_str(), settings.port);
        return 1;
    }
    printf("FileServer listening on port %d\n", server.GetPort());
    fflush(stdout);
    WaitForConsoleStop();
    server.Stop();
    return 0;
}
