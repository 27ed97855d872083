// Binding to the diagnostic log library Logger.dll.
//
// Every deliverable that logs compiles this in and so holds its own handle.
// The library is optional: without it, or without one of its functions, the
// calls below do nothing. Load and free it before other threads log and
// after they have stopped; the handle is only read in between.
#pragma once

#include <windows.h>

extern HMODULE g_hLogger;  // 0 when the library is not loaded

// Loads <folder>\Logger.dll unless it is loaded already; a null folder means
// the folder of the module this code is linked into. Returns whether the
// library is loaded.
bool LoadLoggerLibrary(const wchar_t* folder = nullptr);
void FreeLoggerLibrary();

// printf-style with msvcrt's wide semantics: %s is wide, %hs narrow.
void LogWriteln(int level, const wchar_t* format, ...);
void LogWrite(int level, const wchar_t* format, ...);
void LogUseConsole(int on, int width, int height);
void LogUseFile(int on, const wchar_t* folder);
