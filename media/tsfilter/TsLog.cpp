// The demultiplexer's log lines go to the debugger output; no log file.
#include "media/tsfilter/TsLog.h"

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>

void TsLog(const char* format, ...)
{
    // Local areas: the filter feeds from one thread, but tests and a second
    // graph must not share a half-written line.
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = _vsnprintf(text, sizeof(text) - 1, format, args);
    va_end(args);
    // msvcrt returns -1 on truncation and leaves the text unterminated.
    if (length < 0)
        length = sizeof(text) - 1;
    text[length] = '\0';

    wchar_t wide[1024 + 1];
    int converted = MultiByteToWideChar(CP_ACP, 0, text, length, wide, 1024);
    if (converted < 0)
        converted = 0;
    wide[converted] = L'\0';
    OutputDebugStringW(wide);
}
