#include "foundation/LoggerBinding.h"

#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/String.h"
#include "interfaces/logger.h"

HMODULE g_hLogger = 0;

namespace {

// Formatted with msvcrt's semantics, any length.
std::wstring FormatText(const wchar_t* format, va_list args)
{
    CStringW text;
    text.FormatV(format, args);
    return std::wstring(text.GetString(), text.GetLength());
}

// The folder of the DLL or EXE this code is linked into, with no trailing backslash.
std::wstring OwnModuleFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&g_hLogger), &self))
        return std::wstring();
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(self, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
        }
        // The name was cut to fit; long paths reach 32,767 characters.
        if (buffer.size() > 32768)
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring FullPath(const std::wstring& path)
{
    DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::wstring();
    std::vector<wchar_t> buffer(needed);
    DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    if (length == 0 || length >= needed)
        return std::wstring();
    return std::wstring(buffer.data(), length);
}

// Looked up at every call, so a library that lacks a function only loses those lines.
template <class Function>
Function LoggerFunction(const char* name)
{
    HMODULE library = g_hLogger;
    if (!library)
        return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// Logger_Writeln and Logger_Write take the same arguments.
void WriteFormatted(const char* name, int level, const wchar_t* format, va_list args)
{
    Logger_WritelnFn write = LoggerFunction<Logger_WritelnFn>(name);
    if (!write || !format)
        return;
    // A log line must never throw into the code that wrote it.
    try {
        std::wstring text = FormatText(format, args);
        write(level, L"%s", text.c_str());
    } catch (...) {
    }
}

}  // namespace

bool LoadLoggerLibrary(const wchar_t* folder)
{
    if (g_hLogger)
        return true;
    try {
        std::wstring path = folder ? std::wstring(folder) : OwnModuleFolder();
        if (path.empty())
            return false;
        if (path.back() != L'\\' && path.back() != L'/')
            path += L'\\';
        // Only a full path keeps the loader off the DLL search path, where any
        // Logger.dll (in the current folder, say) would run inside the program.
        path = FullPath(path + L"Logger.dll");
        if (path.empty())
            return false;
        g_hLogger = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    } catch (...) {
        return false;
    }
    return g_hLogger != 0;
}

void FreeLoggerLibrary()
{
    // The handle is cleared before the library is freed.
    CModule library;
    library.Attach(g_hLogger);
    g_hLogger = 0;
}

void LogWriteln(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFormatted("Logger_Writeln", level, format, args);
    va_end(args);
}

void LogWrite(int level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFormatted("Logger_Write", level, format, args);
    va_end(args);
}

void LogUseConsole(int on, int width, int height)
{
    if (Logger_UseConsoleFn useConsole = LoggerFunction<Logger_UseConsoleFn>("Logger_UseConsole"))
        useConsole(on, width, height);
}

void LogUseFile(int on, const wchar_t* folder)
{
    if (Logger_UseFileFn useFile = LoggerFunction<Logger_UseFileFn>("Logger_UseFile"))
        useFile(on, folder);
}
