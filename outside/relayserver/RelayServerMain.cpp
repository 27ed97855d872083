// RelayServer.exe: the relay server stand-in as a console program.
//
//   RelayServer.exe <address> <port> [--relay-port <n>|none] [--control-port <n>] [--no-udp]
//
// Port 0 takes a free port; the ports in use are printed and written to the
// transcript named by OUTSIDE_RELAYSERVER_LOG. Runs until it is ended or gets
// Ctrl+C.
#include "outside/relayserver/RelayServer.h"

#include "outside/include/standin_server.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

int Usage()
{
    fprintf(stderr, "usage: RelayServer.exe <address> <port> [--relay-port <n>|none] [--control-port <n>] [--no-udp]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    RelayServerSettings settings;
    settings.address = argv[1];
    int port = 0;
    if (!ParseStandInPort(argv[2], port))
        return Usage();
    settings.port = static_cast<unsigned short>(port);
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "--no-udp") == 0) {
            settings.udp = false;
        } else if (strcmp(argv[i], "--relay-port") == 0 && i + 1 < argc) {
            ++i;
            if (strcmp(argv[i], "none") == 0)
                settings.relayPort = -1;
            else if (!ParseStandInPort(argv[i], settings.relayPort))
                return Usage();
        } else if (strcmp(argv[i], "--control-port") == 0 && i + 1 < argc) {
            if (!ParseStandInPort(argv[++i], settings.controlPort))
                return Usage();
        } else {
            return Usage();
        }
    }
    settings.transcriptPath = TranscriptPathFromEnv(L"OUTSIDE_RELAYSERVER_LOG");

    CRelayServer server;
    if (!server.Start(settings)) {
        fprintf(stderr, "RelayServer: cannot open its endpoints on %s:%d\n", settings.address.c_str(), port);
        return 1;
    }
    printf("RelayServer listening on %s stream/udp %u relay %u control %u\n", settings.address.c_str(),
           server.GetPort(), server.GetRelayPort(), server.GetControlPort());
    fflush(stdout);
    WaitForConsoleStop();
    server.Stop();
    return 0;
}
