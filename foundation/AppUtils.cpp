/*
 * Wraps Windows folder, text and registry calls so that callers get a plain success or failure and
 * terminated text. GetCommonConfigFolder builds on the two folder functions: it asks for the shell
 * folder, appends the product's path and has the tree created. The copy functions take sizes in
 * characters, while the registry functions count bytes.
 */
#include "foundation/AppUtils.h"

#include <shlobj.h>
#include <wchar.h>

#include "classlib/Handle.h"
#include "foundation/LoggerBinding.h"

// Works from the full path upwards until a parent can be created, then back down one level at a
// time, all in one buffer whose terminator moves.
BOOL CreateDirectoryTree(const wchar_t* path)
{
    if (!path)
        return FALSE;
    size_t length = wcslen(path);
    if (length == 0 || length >= MAX_PATH)
        return FALSE;
    wchar_t work[MAX_PATH];
    wcscpy(work, path);

    // The working text ends at the cut: a missing parent is tried by cutting
    // at the previous backslash, and once it exists the backslash is put back
    // to go one level deeper again.
    size_t cut = length;
    // Creating n missing levels takes 2n - 1 attempts: n - 1 failures going up, then n creations
    // going down. Five levels need 9 and fit; six need 11, so the loop ends with the fifth level
    // made and the sixth missing.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!CreateDirectoryW(work, nullptr)) {
            DWORD error = GetLastError();
            if (error == ERROR_PATH_NOT_FOUND) {
                size_t slash = cut;
                while (slash > 0 && work[slash - 1] != L'\\')
                    --slash;
                // No backslash is left to cut at, so there is no parent to try.
                if (slash == 0)
                    return FALSE;
                cut = slash - 1;
                work[cut] = L'\0';
                continue;
            }
            if (error != ERROR_ALREADY_EXISTS)
                return FALSE;
        }
        if (cut == length)
            return TRUE;
        work[cut] = L'\\';
        // Each earlier cut left a terminator where its backslash was, so scanning to the next
        // terminator adds exactly one level, or reaches the end of the full path.
        do
            ++cut;
        while (work[cut] != L'\0');
    }
    return FALSE;
}

HRESULT GetShellFolder(int csidl, wchar_t* path, BOOL create)
{
    return SHGetFolderPathW(nullptr, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr,
                            SHGFP_TYPE_CURRENT, path);
}

CStringW GetCommonConfigFolder()
{
    wchar_t common[MAX_PATH] = {};
    if (FAILED(GetShellFolder(CSIDL_COMMON_APPDATA, common, FALSE)))
        return CStringW();
    CStringW folder;
    folder.Format(L"%s\\Tamsell\\Config", common);
    CreateDirectoryTree(folder);
    return folder;
}

int AnsiToWideCopy(const char* text, wchar_t* destination, int destinationChars)
{
    if (!text || !destination || destinationChars <= 0)
        return 0;
    int copied = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, destination, destinationChars);
    // A failed conversion may leave part of the text without a terminator, so the destination is
    // emptied.
    if (copied <= 0) {
        destination[0] = L'\0';
        return 0;
    }
    // The length -1 makes the count include the terminator: "abc" converts to 4 characters and
    // returns 3.
    return copied - 1;
}

int WideCopy(const wchar_t* source, wchar_t* destination, int destinationChars)
{
    if (!source || !destination || destinationChars <= 0)
        return 0;
    size_t length = wcslen(source);
    // A text that does not fit leaves the destination untouched. The result 0 also stands for an
    // empty source.
    if (length >= size_t(destinationChars))
        return 0;
    wmemcpy(destination, source, length + 1);
    return int(length);
}

void WideCopyTruncated(const wchar_t* source, wchar_t* destination, int destinationChars)
{
    if (!destination || destinationChars <= 0)
        return;
    if (!source)
        source = L"";
    size_t length = wcslen(source);
    // For "hello!" and 6 characters, the length 6 is cut to 5, which leaves room for the
    // terminator.
    if (length >= size_t(destinationChars))
        length = size_t(destinationChars) - 1;
    wmemcpy(destination, source, length);
    destination[length] = L'\0';
}

int RegReadValue(const wchar_t* subKey, const wchar_t* valueName, void* buffer, DWORD* byteCount,
                 DWORD expectedType)
{
    if (!buffer || !byteCount)
        return -1;
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, subKey, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return -1;
    // The query overwrites size with the stored size, so the capacity is kept for the terminator
    // check below.
    DWORD capacity = *byteCount;
    DWORD type = 0;
    DWORD size = capacity;
    LONG result = key.QueryValue(valueName, &type, buffer, &size);
    key.Close();
    if (result != ERROR_SUCCESS || type != expectedType)
        return -1;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // A stored text need not carry its terminator; it must fit with one.
        wchar_t* text = static_cast<wchar_t*>(buffer);
        DWORD chars = size / sizeof(wchar_t);
        if (chars > 0 && text[chars - 1] == L'\0')
            --chars;
        // A bare "abc" is 6 bytes and needs 8 with its terminator: a buffer of 8 bytes passes, one
        // of 6 is refused.
        if ((chars + 1) * sizeof(wchar_t) > capacity)
            return -1;
        text[chars] = L'\0';
    }
    *byteCount = size;
    // The size reported is the stored one, without a terminator added here; on failure byteCount
    // keeps the caller's value.
    return 0;
}

int RegWriteValue(const wchar_t* subKey, const wchar_t* valueName, const void* data, DWORD byteCount,
                  DWORD valueType)
{
    CRegKey key;
    LONG result = key.Create(HKEY_LOCAL_MACHINE, subKey, KEY_SET_VALUE, 0);
    if (result == ERROR_SUCCESS) {
        result = key.SetValue(valueName, valueType, data, byteCount);
        key.Close();
    }
    if (result != ERROR_SUCCESS) {
        // A null value name is logged as empty text.
        LogWriteln(0, L"RegWriteValue %s\\%s failed (%ld)", subKey, valueName ? valueName : L"", result);
        return -1;
    }
    return 0;
}
