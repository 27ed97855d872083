// The diagnostic log library Logger.dll.
//
// Callers load it at run time from the program folder and resolve each
// function by name, so its absence only silences logging. Formats follow
// msvcrt's wide printf: %s takes a wide string, %hs a narrow one.
//
// Every call appends one record "time|level|thread id|text" in UTF-8, ended
// by "\r\n", to the file named by the environment variable
// OUTSIDE_LOGGER_FILE, or else to <folder>\Logger_YYYYMMDD.log once
// Logger_UseFile(1, folder) was called; without either it writes nothing.
// Logger_Write writes the same whole record as Logger_Writeln: a record is
// always one line, so readers can take the file line by line.
#ifndef OUTSIDE_LOGGER_H
#define OUTSIDE_LOGGER_H

#include "interfaces/outside_abi.h"

OUTSIDE_API void Logger_Writeln(int level, const wchar_t* format, ...);
OUTSIDE_API void Logger_Write(int level, const wchar_t* format, ...);
OUTSIDE_API void Logger_UseConsole(int on, int width, int height);
OUTSIDE_API void Logger_UseFile(int on, const wchar_t* folder);

// For callers that resolve the functions by name.
typedef void (__cdecl *Logger_WritelnFn)(int level, const wchar_t* format, ...);
typedef void (__cdecl *Logger_WriteFn)(int level, const wchar_t* format, ...);
typedef void (__cdecl *Logger_UseConsoleFn)(int on, int width, int height);
typedef void (__cdecl *Logger_UseFileFn)(int on, const wchar_t* folder);

#endif
