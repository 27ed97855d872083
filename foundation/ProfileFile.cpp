#include "foundation/ProfileFile.h"

#include <windows.h>

int CProfileFile::GetString(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* defaultText, wchar_t* buffer, int bufferChars)
{
    if (!buffer || bufferChars <= 0)
        return 0;
    return int(GetPrivateProfileStringW(section, key, defaultText ? defaultText : L"", buffer,
                                        DWORD(bufferChars), file));
}

bool CProfileFile::WriteString(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                               const wchar_t* text)
{
    return WritePrivateProfileStringW(section, key, text ? text : L"", file) != FALSE;
}

bool CProfileFile::GetStruct(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                             void* buffer, unsigned size)
{
    return GetPrivateProfileStructW(section, key, buffer, size, file) != FALSE;
}

bool CProfileFile::WriteStruct(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                               const void* buffer, unsigned size)
{
    return WritePrivateProfileStructW(section, key, const_cast<void*>(buffer), size, file) != FALSE;
}

bool CProfileFile::DeleteKey(const wchar_t* file, const wchar_t* section, const wchar_t* key)
{
    return WritePrivateProfileStringW(section, key, nullptr, file) != FALSE;
}

bool CProfileFile::EnsureUnicodeFile(const wchar_t* file)
{
    HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES;
    static const BYTE bom[2] = {0xFF, 0xFE};
    DWORD written = 0;
    BOOL ok = WriteFile(handle, bom, sizeof(bom), &written, nullptr) && written == sizeof(bom);
    CloseHandle(handle);
    if (!ok)
        DeleteFileW(file);
    return ok != FALSE;
}
