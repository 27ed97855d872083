// Transcript of a stand-in: one line per call, request or event, appended to
// the file a test names (the main oracle of end-to-end tests).
#pragma once

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "classlib/Sync.h"


// Appends one formatted line (msvcrt narrow semantics) to path; lines of
// several threads never interleave.
inline void AppendTranscriptLineV(const wchar_t* path, const char* format, va_list args)
{
    static CCriticalSection lock;
    char line[1024];
    int length = _vsnprintf(line, sizeof(line) - 1, format, args);
    if (length < 0)
        length = sizeof(line) - 1;
    line[length] = '\0';
    CCriticalSectionLock hold(lock);
    FILE* file = _wfopen(path, L"ab");
    if (file == nullptr)
        return;
    fprintf(file, "%s\r\n", line);
    fclose(file);
}

// The transcript file named by the environment variable; empty when unset.
inline std::wstring TranscriptPathFromEnv(const wchar_t* variable)
{
    wchar_t path[MAX_PATH * 4];
    DWORD n = GetEnvironmentVariableW(variable, path, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4)
        return std::wstring();
    return std::wstring(path, n);
}

// Appends one line to the file named by the environment variable, when set.
inline void AppendTranscriptLineToEnvV(const wchar_t* variable, const char* format, va_list args)
{
    std::wstring path = TranscriptPathFromEnv(variable);
    if (!path.empty())
        AppendTranscriptLineV(path.c_str(), format, args);
}

// The same with the arguments given directly; nothing when path is empty.
inline void AppendTranscriptLine(const wchar_t* path, const char* format, ...)
{
    if (path == nullptr || *path == L'\0')
        return;
    va_list args;
    va_start(args, format);
    AppendTranscriptLineV(path, format, args);
    va_end(args);
}

inline void AppendTranscriptLineToEnv(const wchar_t* variable, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(variable, format, args);
    va_end(args);
}
