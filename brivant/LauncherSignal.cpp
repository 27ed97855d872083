/*
 * Takes a comma among the command line's arguments as the mark of a launcher start, and only then
 * sends one UDP byte over loopback.
 */
#include "brivant/LauncherSignal.h"

#include <winsock2.h>
#include <windows.h>

#include "classlib/Socket.h"
#include "foundation/LoggerBinding.h"
#include "foundation/StartSignal.h"

bool StartedByLauncher(const std::wstring& commandLine)
{
    // The program's own name, quoted or not, then its arguments.
    size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        at = commandLine.find(L'"', 1);
        // For "a,b" x the closing quote is at 4 and the search starts at 5, so a comma in the
        // quoted path does not count.
        at = at == std::wstring::npos ? commandLine.size() : at + 1;
    } else {
        at = commandLine.find_first_of(L" \t");
        if (at == std::wstring::npos)
            at = commandLine.size();
    }
    return commandLine.find(L',', at) != std::wstring::npos;
}

bool SignalLauncherIfStartedByIt()
{
    if (!StartedByLauncher(GetCommandLineW()))
        return false;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    bool sent = false;
    CSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (s.IsValid()) {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(kStartSignalPort);
        // A result of 1 means the byte was handed to the network stack, not that anyone received
        // it.
        sent = sendto(s, &kStartSignalByte, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 1;
        // s lives until the return, past WSACleanup, so the socket is closed while Winsock is
        // still up.
        s.Close();
    }
    WSACleanup();
    LogWriteln(0, L"CBrivantDlg : start signal to the launcher %s", sent ? L"sent" : L"failed");
    return sent;
}
