// What the launcher's tests share: scratch folders, small files, and the
// launcher's folders pointed at a scratch tree. Included by the tests only.
#pragma once

#include <windows.h>

#include <string>

#include "foundation/AppUtils.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherUtils.h"

namespace launcher_test {

inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    folder = folder.substr(0, folder.find_last_of(L'\\'));  // bin\tests
    return folder.substr(0, folder.find_last_of(L'\\'));    // bin
}

// A fresh folder below the temporary folder, removed with all it holds.
class ScratchFolder
{
public:
    explicit ScratchFolder(const wchar_t* name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_path = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId());
        DeleteFolderTree(m_path.c_str());
        CreateDirectoryTree(m_path.c_str());
    }
    ~ScratchFolder() { DeleteFolderTree(m_path.c_str()); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

inline bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    CreateDirectoryTree(folder.c_str());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

inline std::string ReadBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

inline bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A record file as the installer writes it: 465 bytes of its own, the record,
// and a tail the launcher never touches.
inline std::string RecordFile(const ProductRecord& record, size_t tail = 16)
{
    return std::string(ProductRecord::FileOffset, 'H') +
           std::string(reinterpret_cast<const char*>(record.Bytes()), ProductRecord::Size) + std::string(tail, 'T');
}

inline ProductRecord MakeRecord(const std::string& folder, const std::string& version, const std::string& server)
{
    ProductRecord record;
    record.SetText(ProductRecord::DisplayName, "Halvenix");
    record.SetText(ProductRecord::ProductFolder, folder);
    record.SetText(ProductRecord::InstalledVersion, version);
    record.SetText(ProductRecord::TitleVersion, "2.1");
    record.SetText(ProductRecord::ServerIP, server);
    return record;
}

inline void SetFileTimeSeconds(const std::wstring& path, LONGLONG secondsFromNow)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += ULONGLONG(secondsFromNow * 10000000LL);
    FILETIME when = {t.LowPart, t.HighPart};
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, nullptr, nullptr, &when);
    CloseHandle(file);
}

// Points the launcher at a scratch tree: program\, appdata\, documents\.
inline void UseFolders(const ScratchFolder& root)
{
    LauncherFolders& folders = Folders();
    folders.program = CStringW((root / L"program").c_str());
    folders.localAppData = CStringW((root / L"appdata").c_str());
    folders.documents = CStringW((root / L"documents").c_str());
    CreateDirectoryTree(folders.program);
    CreateDirectoryTree(folders.localAppData);
    CreateDirectoryTree(folders.documents);
    LaunchArguments() = LaunchArgs();
    Settings() = LauncherSettings();
}

}  // namespace launcher_test
