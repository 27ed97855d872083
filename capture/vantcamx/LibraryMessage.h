// How the library shows its few messages: wide message boxes through the
// class layer, captioned with the library's name ("vantcamx") unless a
// caption is named. The capture graph and the text converter show theirs
// through one process-wide hook (text, caption, style), which holds a
// working default from the start, so no function depends on
// TVR_Initialize having run first.
#pragma once

#include <windows.h>

typedef int (*MessageHook)(const wchar_t* text, const wchar_t* caption, UINT style);

// The library's name: its file name without the extension.
const wchar_t* LibraryName();

// A box owned by owner; a null caption gives the library's name.
int ShowLibraryMessage(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);

// The hook's default: the text in a box of the given style with the
// library's name as caption (the caption argument is not shown).
int DefaultMessageHook(const wchar_t* text, const wchar_t* caption, UINT style);
void SetMessageHook(MessageHook hook);
// Shows a message through the hook.
int HookMessage(const wchar_t* text, UINT style);
