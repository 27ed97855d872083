/*
 * Finds folders from the running program's path, reads and writes whole files, and clears up what
 * tests leave behind. RemoveTree and DeleteOutput pass what they delete to KeepOutput first, which
 * copies a file only while KeepFolder returns a folder; the environment variable is read again at
 * each call. ScratchFolder claims a directory in its constructor and hands it to RemoveTree in its
 * destructor. Failures come back as false or as an empty result.
 */
#include "testsupport/TestFolders.h"

#include <algorithm>

#include <windows.h>
#include <shellapi.h>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"

namespace testsupport {

namespace {

// Either separator counts. A path without one gives an empty string, which WriteBytes takes to
// mean that there is no folder to create.
std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring RunningProgram()
{
    wchar_t path[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return std::wstring(path, length);
}

std::wstring NameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Recordings, sounds and pictures: what a person may want to open.
bool IsMediaFile(const std::wstring& name)
{
    static const wchar_t* const kExtensions[] = {L".avi", L".wav", L".bmp", L".png", L".jpg", L".jpeg", L".h264"};
    // The last dot decides and stays in the extension: "clip.AVI" gives ".AVI", which lstrcmpiW
    // matches to ".avi" whatever the case.
    size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return false;
    std::wstring extension = name.substr(dot);
    for (const wchar_t* known : kExtensions) {
        if (lstrcmpiW(extension.c_str(), known) == 0)
            return true;
    }
    return false;
}

// The folder VISTELLE_KEEP_OUTPUTS names, as a Windows path; empty when unset.
std::wstring KeepFolder()
{
    wchar_t value[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"VISTELLE_KEEP_OUTPUTS", value, MAX_PATH);
    // A result of MAX_PATH or more is the size the value would need, not a count of copied
    // characters, so a value that long counts as unset. Past this test the string has at least one
    // character, which folder[0] relies on.
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    std::wstring folder(value, length);
    // A host path: "/home/out" becomes "Z:\home\out".
    if (folder[0] == L'/') {
        for (wchar_t& c : folder) {
            if (c == L'/')
                c = L'\\';
        }
        folder = L"Z:" + folder;
    }
    // Callers append a backslash, so trailing ones go. Stopping at three characters keeps a drive
    // root such as "Z:\" whole.
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

std::wstring Hex(unsigned long long value)
{
    std::wstring digits;
    // The loop body runs before the test, so that 0 gives "0" and not an empty string. For 0x1f it
    // puts down f, then 1 in front of it.
    do {
        digits.insert(digits.begin(), L"0123456789abcdef"[value & 15]);
        value >>= 4;
    } while (value != 0);
    return digits;
}

void KeepMediaIn(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // The folder's own entry and its parent's must be passed over, or the recursion would not
        // end. Files from subfolders land side by side in the one keep folder; KeepOutput numbers
        // those whose names clash.
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            KeepMediaIn(folder + L"\\" + name);
        else if (IsMediaFile(name))
            KeepOutput(folder + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::wstring TestFolder()
{
    return FolderOf(RunningProgram());
}

std::wstring ProgramFolder()
{
    return FolderOf(TestFolder());
}

std::wstring TempPath(const std::wstring& name)
{
    wchar_t temp[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name follows directly.
    return std::wstring(temp, length) + name;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The order in which FindNextFileW reports files depends on the file system; sorting gives
    // tests a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadBytes(const std::wstring& path)
{
    // Sharing write and delete access lets a file be read that another process still has open for
    // writing, such as a log.
    CHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid())
        return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop. A read error
    // ends it too, and the bytes read so far are returned.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

std::wstring ReadUtf8(const std::wstring& path)
{
    const std::string bytes = ReadBytes(path);
    // The first call measures, the second fills. For an empty file the measured length is 0, and
    // the text stays empty.
    const int chars = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(chars), L'\0');
    if (chars > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], chars);
    return text;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::wstring folder = FolderOf(path);
    if (!folder.empty())
        CreateDirectoryTree(folder.c_str());
    CHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.IsValid())
        return false;
    DWORD written = 0;
    return WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
}

void RemoveTree(const std::wstring& folder)
{
    if (!FileExists(folder))
        return;
    // Without a keep folder the walk through the tree is spared.
    if (!KeepFolder().empty())
        KeepMediaIn(folder);
    // The shell's list of paths ends with an empty one.
    std::wstring from = folder + L'\0';
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // Without this flag the shell could put up a box, and a test would wait for an answer.
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
}

void KeepOutput(const std::wstring& path)
{
    const std::wstring keep = KeepFolder();
    if (keep.empty() || !FileExists(path))
        return;
    CreateDirectoryTree(keep.c_str());
    std::wstring program = NameOf(RunningProgram());
    size_t dot = program.find_last_of(L'.');
    if (dot != std::wstring::npos)
        program.resize(dot);
    const std::wstring name = NameOf(path);
    // For a program a_test.exe and a file clip.avi the names tried are a_test_clip.avi,
    // a_test_2_clip.avi, a_test_3_clip.avi and so on.
    std::wstring target = keep + L"\\" + program + L"_" + name;
    // A later file of the same name does not replace the earlier one.
    for (int n = 2; FileExists(target); ++n)
        target = keep + L"\\" + program + L"_" + std::to_wstring(n) + L"_" + name;
    // TRUE makes the copy fail if another process has taken the name since the check above.
    CopyFileW(path.c_str(), target.c_str(), TRUE);
}

bool DeleteOutput(const std::wstring& path)
{
    KeepOutput(path);
    return DeleteFileW(path.c_str()) != FALSE;
}

ScratchFolder::ScratchFolder(const std::wstring& name)
{
    // Shared by the objects of the process and raised with InterlockedIncrement, so two threads do
    // not get the same count.
    static LONG made = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::wstring stem = TempPath(name + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_");
    // Creating the folder is what claims the name: one that exists already
    // belongs to someone else.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        m_path = stem + Hex(static_cast<unsigned long long>(now.QuadPart) + unsigned(attempt)) + L"_" +
                 std::to_wstring(InterlockedIncrement(&made));
        if (CreateDirectoryW(m_path.c_str(), nullptr)) {
            m_created = true;
            return;
        }
        // Another name would not cure any other error, so the constructor gives up and m_created
        // stays false.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
    }
}

ScratchFolder::~ScratchFolder()
{
    // m_path is filled in even when no folder was made, so the flag decides whether there is
    // something to remove.
    if (m_created)
        RemoveTree(m_path);
}

bool CopyProgramFolder(const std::wstring& from, const std::wstring& to)
{
    // The folder may be there already, so the result is not looked at; copies into a missing
    // folder fail below.
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        const std::wstring name = found.cFileName;
        // The recursion passes here too, so these names are left out at any depth.
        if (name == L"." || name == L".." || name == L"tests" || name == L"bench")
            continue;
        // The copy stands before "&& ok" so that it still runs after an earlier failure; the other
        // way round, the first failure would skip the rest.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyProgramFolder(from + L"\\" + name, to + L"\\" + name) && ok;
        else
            ok = CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return ok;
}

}  // namespace testsupport
