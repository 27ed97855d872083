// FaxService.exe: the fax job service stand-in as a console program.
//
//   FaxService.exe <address> <login port> [--job-port <n>] [--report-port <n>]
//                  [--control-port <n>] [--root <folder>] [--knob "<knob>"]...
//
// Port 0 takes a free port; the ports in use are printed. The transcript goes
// to the file named by OUTSIDE_FAXSERVICE_LOG. Runs until it gets Ctrl+C.
#include "outside/faxservice/FaxService.h"

#include "outside/include/standin_server.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

int Usage()
{
    fprintf(stderr, "usage: FaxService.exe <address> <login port> [--job-port <n>] [--report-port <n>] "
                    "[--control-port <n>] [--root <folder>] [--knob \"<knob>\"]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    FaxServiceSettings settings;
    settings.address = argv[1];
    int port = 0;
    if (!ParseStandInPort(argv[2], port))
        return Usage();
    settings.loginPort = static_cast<unsigned short>(port);
    std::vector<std::string> knobs;
    for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc)
            return Usage();
        const char* option = argv[i];
        const char* value = argv[++i];
        if (strcmp(option, "--root") == 0) {
            settings.root = WideArgument(value);
        } else if (strcmp(option, "--knob") == 0) {
            knobs.push_back(value);
        } else if (strcmp(option, "--control-port") == 0) {
            if (!ParseStandInPort(value, settings.controlPort))
                return Usage();
        } else if (strcmp(option, "--job-port") == 0 || strcmp(option, "--report-port") == 0) {
            if (!ParseStandInPort(value, port))
                return Usage();
            (strcmp(option, "--job-port") == 0 ? settings.jobPort : settings.reportPort) =
                static_cast<unsigned short>(port);
        } else {
            return Usage();
        }
    }
    settings.transcriptPath = TranscriptPathFromEnv(L"OUTSIDE_FAXSERVICE_LOG");

    CFaxService service;
    if (!service.Start(settings)) {
        fprintf(stderr, "FaxService: cannot open its endpoints on %s\n", settings.address.c_str());
        return 1;
    }
    if (!ApplyKnobs(service, "FaxService", knobs))
        return 2;
    printf("FaxService listening on %s login %u job %u report %u control %u\n", settings.address.c_str(),
           service.GetLoginPort(), service.GetJobPort(), service.GetReportPort(), service.GetControlPort());
    fflush(stdout);
    WaitForConsoleStop();
    service.Stop();
    return 0;
}
