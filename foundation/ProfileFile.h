// Private-profile (INI) access, each call taking the file path first.
#pragma once

#include <functional>
#include <string>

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

    // The profile functions keep a file that starts with a UTF-16LE mark in
    // UTF-16 and read and write any other in the ANSI code page, which loses
    // every character outside it (and reads UTF-16 without its mark as
    // nothing). Makes file UTF-16LE with its mark, keeping its text: creates
    // it with only the mark when it does not exist, rewrites it through a
    // copy when it lacks the mark. True when the file is UTF-16 afterwards.
    static bool EnsureUnicodeFile(const wchar_t* file);

    // A save that a crash cannot cut short: write(copy) writes its keys into
    // a UTF-16 copy of file, which then replaces file. When write returns
    // false or the replace fails, file stays as it was and false comes back.
    static bool SaveThroughTemporary(const wchar_t* file, const std::function<bool(const wchar_t* copy)>& write);

    // The text of a profile file's bytes: UTF-16LE after its mark, UTF-8
    // after its mark, UTF-16LE without a mark when zero bytes show it
    // (every second byte of ASCII text), else the ANSI code page. A file
    // shorter than two bytes holds no text; zero characters are dropped.
    static std::wstring DecodeText(const std::string& bytes);
};
