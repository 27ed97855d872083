// What the RuvoCamDevice tests share. Included by the tests only.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace camdevice_test {

inline std::wstring TempFile(const wchar_t* name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name;
}

inline std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the library logs while action runs: the logger writes to a fresh
// file in the temporary folder, named logName, which is gone afterwards.
template <typename Action>
std::string LoggedWhile(const wchar_t* logName, Action action)
{
    std::wstring log = TempFile(logName);
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", log.c_str());
    action();
    SetEnvironmentVariableW(L"OUTSIDE_LOGGER_FILE", nullptr);
    std::string text = ReadBytes(log);
    DeleteFileW(log.c_str());
    return text;
}

// This process's detection window: tests of other programs running at the
// same time have windows of the same class and title.
inline HWND DetectionWindow()
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"device_monitor_wnd", L"CDeviceDetect")) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

}  // namespace camdevice_test
