// The conferencing client stand-in that RuvoRun starts. It records its
// command line, sends the start signal to 127.0.0.1:8152 after a delay and
// stays running a while (RuvoRun finds a running client by its name).
//
//   OUTSIDE_RUVOLIME_LOG     transcript: "args <command line>", "sending <byte>",
//                            "signal <byte> sent", "exit"
//   OUTSIDE_RUVOLIME_SIGNAL  01 (default), 31 (the digit one), or none
//   OUTSIDE_RUVOLIME_DELAY   milliseconds before the signal (default 500)
//   OUTSIDE_RUVOLIME_STAY    milliseconds it keeps running (default 2000)
//   OUTSIDE_RUVOLIME_EXIT    its exit status, hexadecimal (default 0): with
//                            SIGNAL none and STAY 0 a client that ends before
//                            its signal as one the loader cannot finish does
//                            (c0000135: a library is missing)
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdlib.h>
#include <string.h>

#include "classlib/Socket.h"
#include "outside/include/transcript.h"

namespace {

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_RUVOLIME_LOG", format, args);
    va_end(args);
}

int Knob(const char* name, int fallback)
{
    const char* value = getenv(name);
    return value != nullptr ? atoi(value) : fallback;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The parameters as the client reads them: everything after the program path.
    const wchar_t* line = GetCommandLineW();
    Log("args %ls", line);
    Sleep(DWORD(Knob("OUTSIDE_RUVOLIME_DELAY", 500)));

    const char* signal = getenv("OUTSIDE_RUVOLIME_SIGNAL");
    if (signal == nullptr || strcmp(signal, "none") != 0) {
        char byte = char(signal != nullptr ? strtol(signal, nullptr, 16) : 1);
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        CSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(8152);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        // Before the send: a launcher that ends on the signal may outrun the line after it.
        Log("sending %02x", unsigned(byte));
        int sent = sendto(s, &byte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        Log("signal %02x %s", unsigned(byte), sent == 1 ? "sent" : "failed");
        s.Close();
        WSACleanup();
    }
    Sleep(DWORD(Knob("OUTSIDE_RUVOLIME_STAY", 2000)));
    const char* status = getenv("OUTSIDE_RUVOLIME_EXIT");
    Log("exit");
    return int(status != nullptr ? strtoul(status, nullptr, 16) : 0);
}
