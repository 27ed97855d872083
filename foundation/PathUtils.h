// Folder texts, file-name splitting, typed private-profile access, the
// "config.ini" file and the daily log file of the main program.
#pragma once

#include <windows.h>
#include <shlobj.h>  // CSIDL_ folder numbers
#include <stdarg.h>

#include "classlib/String.h"

// The folder of the running program file, without a trailing backslash: the
// one place every library finds the program folder. Empty when the program's
// path cannot be had whole (MAX_PATH characters or more).
CStringW GetModuleFolderText();
CStringW GetKnownFolderText(int csidl);  // not created; empty when the shell call fails
bool FileExists(const wchar_t* path);    // exists and is not a directory

CStringW GetFileExtension(const wchar_t* path);
CStringW GetFileTitleOfPath(const wchar_t* path);
CStringW GetFileTitleOfUrl(const wchar_t* url);
CStringW GetFileNameOfPath(const wchar_t* path);
CStringW GetFileNameOfUrl(const wchar_t* url);
CStringW GetFolderOfPath(const wchar_t* path);

// 1 and the value when it is not empty, else 0 with text unchanged.
int ReadProfileText(const wchar_t* file, const wchar_t* section, const wchar_t* key, CStringW& text);
// The value as a decimal integer; -1 when absent or empty.
int ReadProfileInt(const wchar_t* file, const wchar_t* section, const wchar_t* key);
void WriteProfileText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* text);
void WriteProfileInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, int value);

// "config.ini" in the "TLVC" folder of the common application data folder.
CStringW GetConfigIniPath();
int ReadConfigIniText(const wchar_t* section, const wchar_t* key, CStringW& text);
int ReadConfigIniInt(const wchar_t* section, const wchar_t* key);

// The daily log lies in the "Log" folder of the log base folder. Until one is
// set, the base is the product's folder under the user's documents folder
// (documents folder \ product name of the product file).
void SetLogBaseFolder(const wchar_t* folder);
CStringW GetLogBaseFolder();

// Where log lines take their local date and time; null restores the clock.
typedef void (*LocalTimeSource)(SYSTEMTIME* now);
void SetLogClock(LocalTimeSource source);

// "<folder>\KIRV_YYYYMMDD.log" (another program names its own files) and
// "Main - [YYYY/MM/DD, hh:mm:ss] text".
CStringW FormatLogFileName(const wchar_t* folder, const SYSTEMTIME& now, const wchar_t* fileTag = L"KIRV");
CStringW FormatLogLine(const wchar_t* text, const SYSTEMTIME& now);

// One line "KIRV => " + the formatted text (printf rules, msvcrt's wide %s),
// at most 2047 characters, into today's log file.
void WriteLog(const wchar_t* format, ...);
// Creates folder, formats one line (printf rules), puts linePrefix before it,
// cuts it to maxChars and appends it to today's file of that tag in folder.
void AppendFormattedLogLine(const wchar_t* folder, const wchar_t* fileTag, const wchar_t* linePrefix, int maxChars,
                            const wchar_t* format, va_list args);
// Appends one stamped line to today's log file in folder, in UTF-8 with CR LF.
void AppendLogLine(const wchar_t* folder, const wchar_t* text, const wchar_t* fileTag = L"KIRV");
