#include "launcher/InstallGuard.h"

#include <windows.h>

#include <vector>

#include "launcher/LauncherUtils.h"
#include "launcher/PlainName.h"

namespace {

// FNV-1a over the key's UTF-16 units: a name of fixed length for a folder
// path of any length (a kernel object's name is limited).
unsigned long long KeyHash(const std::wstring& key)
{
    unsigned long long hash = 14695981039346656037ull;
    for (wchar_t unit : key) {
        hash = (hash ^ (unit & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (unit >> 8)) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::wstring InstallGuardName(const std::wstring& programFolder)
{
    std::vector<wchar_t> full(32768);
    DWORD length = GetFullPathNameW(programFolder.c_str(), DWORD(full.size()), full.data(), nullptr);
    std::wstring path = length > 0 && length < full.size() ? std::wstring(full.data(), length) : programFolder;
    std::wstring final = FinalPathOf(path.c_str());
    if (!final.empty())
        path = final;
    unsigned long long hash = KeyHash(EntryNameKey(path));
    // Global: the launchers of every session share the program folder.
    std::wstring name = L"Global\\RuvoRun.install.";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    return name;
}

CInstallGuard::CInstallGuard(const std::wstring& programFolder)
    : m_mutex(CreateMutexW(nullptr, FALSE, InstallGuardName(programFolder).c_str()))
{
    // A launcher that ended while it held the guard (killed) left it
    // abandoned: it is taken, and its journal recovered.
    DWORD wait = m_mutex.IsValid() ? m_mutex.Wait(0) : WAIT_FAILED;
    m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

void CInstallGuard::Release()
{
    if (m_held)
        ReleaseMutex(m_mutex);
    m_held = false;
    m_mutex.Close();
}
