// One line of diagnostic text of the demultiplexer, for the debugger output.
//
// The line is formatted with the C rules (msvcrt's in the product) and
// carries its own "\n". TsLog.cpp writes it with OutputDebugStringW; the
// demultiplexer core only sees this declaration.
#pragma once

#if defined(__MINGW32__)
__attribute__((format(ms_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void TsLog(const char* format, ...);
