// UpdateServer.exe: the update server stand-in as a console program.
//
//   UpdateServer.exe <address> <software folder>
//
// Serves the version query on port 7084 and the files of the software folder
// on port 80 of the address until it is ended. Knobs, from the environment:
//   OUTSIDE_UPDATESERVER_VERSION   the current version (default 1.0)
//   OUTSIDE_UPDATESERVER_PACKAGE   the package file name (default pack.zip)
//   OUTSIDE_UPDATESERVER_REPLY     silent | close | kind1 | twofields | split | oversize
//   OUTSIDE_UPDATESERVER_HTTP      403 | 500 | truncated | empty | chunked
//   OUTSIDE_UPDATESERVER_TCPPORT, OUTSIDE_UPDATESERVER_HTTPPORT   other ports
//   OUTSIDE_UPDATESERVER_LOG       the transcript
#include "outside/updateserver/UpdateServer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "outside/include/transcript.h"

namespace {

HANDLE g_stopEvent;

BOOL WINAPI OnConsoleControl(DWORD)
{
    SetEvent(g_stopEvent);
    return TRUE;
}

std::string Knob(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: UpdateServer.exe <address> <software folder>\n");
        return 2;
    }
    UpdateServerSettings settings;
    settings.address = argv[1];
    std::string folder = argv[2];
    settings.softwareFolder.assign(folder.begin(), folder.end());
    if (!Knob("OUTSIDE_UPDATESERVER_VERSION").empty())
        settings.version = Knob("OUTSIDE_UPDATESERVER_VERSION");
    if (!Knob("OUTSIDE_UPDATESERVER_PACKAGE").empty())
        settings.packageName = Knob("OUTSIDE_UPDATESERVER_PACKAGE");
    if (!Knob("OUTSIDE_UPDATESERVER_TCPPORT").empty())
        settings.tcpPort = atoi(Knob("OUTSIDE_UPDATESERVER_TCPPORT").c_str());
    if (!Knob("OUTSIDE_UPDATESERVER_HTTPPORT").empty())
        settings.httpPort = atoi(Knob("OUTSIDE_UPDATESERVER_HTTPPORT").c_str());

    const struct
    {
        const char* name;
        UpdateServerSettings::Reply reply;
    } replies[] = {{"silent", UpdateServerSettings::Silent},     {"close", UpdateServerSettings::CloseWithoutReply},
                   {"kind1", UpdateServerSettings::KindRequest}, {"twofields", UpdateServerSettings::TwoFields},
                   {"split", UpdateServerSettings::SplitHeader}, {"oversize", UpdateServerSettings::Oversize}};
    for (const auto& r : replies)
        if (Knob("OUTSIDE_UPDATESERVER_REPLY") == r.name)
            settings.reply = r.reply;
    std::string http = Knob("OUTSIDE_UPDATESERVER_HTTP");
    if (http == "403" || http == "500")
        settings.httpStatus = atoi(http.c_str());
    settings.truncatedBody = http == "truncated";
    settings.zeroBody = http == "empty";
    settings.chunked = http == "chunked";

    settings.transcriptPath = TranscriptPathFromEnv(L"OUTSIDE_UPDATESERVER_LOG");

    CUpdateServer server;
    if (!server.Start(settings)) {
        fprintf(stderr, "UpdateServer: cannot listen on %s\n", settings.address.c_str());
        return 1;
    }
    printf("UpdateServer on %s: version query %d, downloads %d\n", settings.address.c_str(), server.GetTcpPort(),
           server.GetHttpPort());
    fflush(stdout);
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    WaitForSingleObject(g_stopEvent, INFINITE);
    server.Stop();
    return 0;
}
