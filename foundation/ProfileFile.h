// Private-profile (INI) access, each call taking the file path first.
#pragma once

class CProfileFile
{
public:
    // Returns the number of characters copied into buffer (without the terminator).
    static int GetString(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                         const wchar_t* defaultText, wchar_t* buffer, int bufferChars);
    static bool WriteString(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* text);
    // A block of bytes, stored by the platform as hexadecimal text with a checksum.
    static bool GetStruct(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                          void* buffer, unsigned size);
    static bool WriteStruct(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                            const void* buffer, unsigned size);
    // Deletes one key; true when the key is gone afterwards.
    static bool DeleteKey(const wchar_t* file, const wchar_t* section, const wchar_t* key);

    // The profile functions write a new file in the ANSI code page, which
    // loses every character outside it; a file that starts with a UTF-16LE
    // byte-order mark is kept in UTF-16. Creates the file with only the mark
    // when it does not exist; true when the file exists afterwards.
    static bool EnsureUnicodeFile(const wchar_t* file);
};
