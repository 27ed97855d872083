// amcap.exe stand-in: the camera troubleshooting program the device wizard
// starts. Appends its command line and the time to the file named by
// OUTSIDE_AMCAP_LOG (UTF-8, one line a start), then exits.
#include <windows.h>

#include <stdio.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"OUTSIDE_AMCAP_LOG", path, MAX_PATH) == 0)
        return 0;
    FILE* log = _wfopen(path, L"ab");
    if (log == nullptr)
        return 1;
    SYSTEMTIME now;
    GetLocalTime(&now);
    const wchar_t* line = GetCommandLineW();
    char text[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof(text) - 1, nullptr, nullptr);
    fprintf(log, "%04d-%02d-%02d %02d:%02d:%02d|%s\n", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond, text);
    fclose(log);
    return 0;
}
