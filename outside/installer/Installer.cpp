// The installer stand-in: what RuvoRun downloads and runs as an upgrade
// package or as the codec installer "RuvoAscry.exe". It writes one
// transcript line, optionally waits for a release file, writes the new
// version into a product record, and exits with a chosen code.
//
//   OUTSIDE_INSTALLER_LOG      transcript ("start <command line>", "beside <files of
//                              its own folder>", "done")
//   OUTSIDE_INSTALLER_RECORD   a "config\Ruvo.dat" to update
//   OUTSIDE_INSTALLER_VERSION  the version written into it
//   OUTSIDE_INSTALLER_WAITFOR  a file whose existence lets it finish
//   OUTSIDE_INSTALLER_EXIT     its exit code (259 looks like "still active")
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "outside/include/transcript.h"

namespace {

// Changed in the "tampered" copy after signing.
volatile const char kMark[] = "INSTALLER-TAMPER-MARK";

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_INSTALLER_LOG", format, args);
    va_end(args);
}

// The record's installed version: 580 bytes at 465 + 388, zero-filled.
bool WriteVersion(const wchar_t* record, const char* version)
{
    FILE* file = _wfopen(record, L"r+b");
    if (file == nullptr)
        return false;
    char field[580] = {};
    strncpy(field, version, sizeof(field) - 1);
    bool ok = fseek(file, 465 + 388, SEEK_SET) == 0 && fwrite(field, 1, sizeof(field), file) == sizeof(field);
    fclose(file);
    return ok;
}

// The names of the other files in the installer's own folder.
std::string FilesBeside()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string self(path, n);
    std::string folder = self.substr(0, self.find_last_of('\\'));
    std::string names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != ".." && folder + "\\" + name != self)
            names += " " + name;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    Log("start %s (%c)", GetCommandLineA(), kMark[20]);
    Log("beside%s", FilesBeside().c_str());
    wchar_t wait[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"OUTSIDE_INSTALLER_WAITFOR", wait, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2) {
        while (GetFileAttributesW(wait) == INVALID_FILE_ATTRIBUTES)
            Sleep(20);
    }
    wchar_t record[MAX_PATH * 2];
    n = GetEnvironmentVariableW(L"OUTSIDE_INSTALLER_RECORD", record, MAX_PATH * 2);
    const char* version = getenv("OUTSIDE_INSTALLER_VERSION");
    if (n > 0 && n < MAX_PATH * 2 && version != nullptr)
        Log("record %s", WriteVersion(record, version) ? "written" : "not written");
    const char* code = getenv("OUTSIDE_INSTALLER_EXIT");
    Log("done");
    return code != nullptr ? atoi(code) : 0;
}
