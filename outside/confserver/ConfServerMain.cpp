// ConfServer.exe: the conference server stand-in as a console program.
//
//   ConfServer.exe <address> <port> [options]
//     --password-file <path>   the password: the file's first line, as bytes
//                              (no file: only the empty password logs in)
//     --transcript <path>      one line per request, reply and event
//                              (default: OUTSIDE_CONFSERVER_LOG)
//     --control-port <n>       test knobs, one command a line (0: a free port)
//     --knob "<command>"       a knob command run before serving (repeatable)
//
// Port 0 takes a free port; the ports in use are printed. Runs until it is
// ended or gets Ctrl+C.
#include "outside/confserver/ConfServer.h"

#include "outside/include/standin_server.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

bool ReadPassword(const char* path, std::string& password)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    char line[1024];
    password.clear();
    if (fgets(line, sizeof(line), file) != nullptr) {
        password = line;
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
            password.pop_back();
    }
    fclose(file);
    return true;
}

int Usage()
{
    fprintf(stderr, "usage: ConfServer.exe <address> <port> [--password-file <path>] [--transcript <path>]"
                    " [--control-port <n>] [--knob \"<command>\"]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    ConfServerSettings settings;
    settings.address = argv[1];
    int port = 0;
    if (!ParseStandInPort(argv[2], port))
        return Usage();
    settings.port = static_cast<unsigned short>(port);
    std::vector<std::string> knobs;
    settings.transcriptPath = TranscriptPathFromEnv(L"OUTSIDE_CONFSERVER_LOG");
    for (int i = 3; i < argc; ++i) {
        bool hasValue = i + 1 < argc;
        if (strcmp(argv[i], "--password-file") == 0 && hasValue) {
            if (!ReadPassword(argv[++i], settings.password)) {
                fprintf(stderr, "ConfServer: cannot read the password file %s\n", argv[i]);
                return 1;
            }
        } else if (strcmp(argv[i], "--transcript") == 0 && hasValue) {
            settings.transcriptPath = WideArgument(argv[++i]);
        } else if (strcmp(argv[i], "--control-port") == 0 && hasValue) {
            if (!ParseStandInPort(argv[++i], settings.controlPort))
                return Usage();
        } else if (strcmp(argv[i], "--knob") == 0 && hasValue) {
            knobs.push_back(argv[++i]);
        } else {
            return Usage();
        }
    }

    CConfServer server;
    if (!server.Start(settings)) {
        fprintf(stderr, "ConfServer: cannot serve on %s:%d\n", settings.address.c_str(), port);
        return 1;
    }
    if (!ApplyKnobs(server, "ConfServer", knobs))
        return 2;
    printf("ConfServer listening on %s port %u control %u\n", settings.address.c_str(), server.GetPort(),
           server.GetControlPort());
    fflush(stdout);
    WaitForConsoleStop();
    server.Stop();
    return 0;
}
