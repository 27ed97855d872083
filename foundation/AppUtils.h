// The main program's small folder, registry and string functions, shared by
// the start-up, the configuration store and every window.
#pragma once

#include <windows.h>
#include <shlobj.h>  // CSIDL_ folder numbers

#include "classlib/String.h"

// Creates a directory and its missing parents (at most five missing levels,
// the target included). TRUE when the directory exists afterwards.
BOOL CreateDirectoryTree(const wchar_t* path);

// The shell folder path (MAX_PATH characters); with create set the folder is
// created when missing.
HRESULT GetShellFolder(int csidl, wchar_t* path, BOOL create);

// The common application data folder's "Tamsell\\Config", created with its
// parents; empty when the shell folder cannot be had.
CStringW GetCommonConfigFolder();

// Converts with the ANSI code page of the calling thread's locale; returns the
// number of wide characters copied (without the terminator), 0 on failure.
// The destination holds destinationChars characters, terminator included.
int AnsiToWideCopy(const char* text, wchar_t* destination, int destinationChars);

// Copies a wide string; returns the source length, 0 when it does not fit.
int WideCopy(const wchar_t* source, wchar_t* destination, int destinationChars);

// Copies at most destinationChars - 1 characters and always terminates.
void WideCopyTruncated(const wchar_t* source, wchar_t* destination, int destinationChars);

// Registry values of the product under HKEY_LOCAL_MACHINE.
//
// RegReadValue opens the key with query rights only (a standard user may read
// but not write the local-machine hive) and accepts the value only when it has
// the expected type. For text types the value must fit the buffer with its
// terminator, and the text read is always terminated. byteCount holds the
// buffer size in bytes on entry and the size of the value read on success.
// Returns 0 on success, -1 on failure.
int RegReadValue(const wchar_t* subKey, const wchar_t* valueName, void* buffer, DWORD* byteCount,
                 DWORD expectedType = REG_SZ);
// Creates the key when missing and sets the value; 0 on success, -1 on failure
// (logged).
int RegWriteValue(const wchar_t* subKey, const wchar_t* valueName, const void* data, DWORD byteCount,
                  DWORD valueType);
