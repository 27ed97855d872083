/*
 * Reads and writes the keys of INI files through the Windows profile functions, and turns a file
 * into UTF-16LE so that those functions keep its characters. EnsureUnicodeFile and
 * SaveThroughTemporary share one path: read the bytes, decode them, write mark and text to a copy
 * beside the file, then move the copy over it. The file itself changes only in that last move. The
 * key functions do not convert the file themselves, so a caller with characters outside the ANSI
 * code page calls EnsureUnicodeFile first.
 */
#include "foundation/ProfileFile.h"

#include <windows.h>

#include <io.h>
#include <limits.h>
#include <stdio.h>

#include <algorithm>

int CProfileFile::GetString(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* defaultText, wchar_t* buffer, int bufferChars)
{
    if (!buffer || bufferChars <= 0)
        return 0;
    // A value too long for the buffer is cut: with bufferChars 10, at most 9 characters and the
    // terminator arrive.
    return int(GetPrivateProfileStringW(section, key, defaultText ? defaultText : L"", buffer,
                                        DWORD(bufferChars), file));
}

bool CProfileFile::WriteString(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                               const wchar_t* text)
{
    // Null text is stored as an empty value, because the platform takes a null as the order to
    // delete the key; DeleteKey relies on just that.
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

namespace {

// The file's bytes; false when it cannot be read (a missing file is empty).
bool ReadFileBytes(const wchar_t* file, std::string& bytes)
{
    bytes.clear();
    FILE* in = _wfopen(file, L"rb");
    // A file that cannot be opened counts as empty only when its attributes cannot be read either.
    // One that exists but is locked gives false, so that no empty copy replaces it.
    if (in == nullptr)
        return GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), in)) > 0)
        bytes.append(block, n);
    // fread returns 0 at the end and on an error alike. Without this test a half-read file would
    // be taken as whole and written back short.
    bool ok = ferror(in) == 0;
    fclose(in);
    return ok;
}

std::wstring Decode(UINT codePage, const char* bytes, size_t size)
{
    if (size == 0 || size > INT_MAX)
        return std::wstring();
    // The first call only counts the characters, the second fills the text. With an explicit size
    // no terminator is needed in bytes and none is added.
    int chars = MultiByteToWideChar(codePage, 0, bytes, int(size), nullptr, 0);
    std::wstring text(size_t(chars > 0 ? chars : 0), L'\0');
    if (chars > 0)
        MultiByteToWideChar(codePage, 0, bytes, int(size), &text[0], chars);
    return text;
}

// Writes the mark and text, through to the disk.
bool WriteUnicodeText(const wchar_t* file, const std::wstring& text)
{
    FILE* out = _wfopen(file, L"wb");
    if (out == nullptr)
        return false;
    static const unsigned char mark[2] = { 0xFF, 0xFE };
    bool ok = fwrite(mark, 1, 2, out) == 2;
    for (wchar_t c : text) {
        // Low byte first, as the mark announces: L'A' (0x0041) is written as 41 00.
        unsigned char unit[2] = { static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8) };
        ok = ok && fwrite(unit, 1, 2, out) == 2;
    }
    // fflush hands the buffer to the system and _commit sends it to the disk. Both come before the
    // caller's move, so that the file's name does not pass to data still waiting to be written.
    ok = ok && fflush(out) == 0 && _commit(_fileno(out)) == 0;
    // fclose stands first so that the file is closed even when ok is already false.
    return fclose(out) == 0 && ok;
}

// The copy a save writes before it replaces the file.
std::wstring TemporaryOf(const wchar_t* file)
{
    // The name depends on the path alone, so two saves of the same file must not overlap. Being in
    // the same folder, the copy can take the file's place by a rename.
    return std::wstring(file) + L".new";
}

bool ReplaceWith(const wchar_t* file, const std::wstring& temporary)
{
    if (MoveFileExW(temporary.c_str(), file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary.c_str());
    return false;
}

} // namespace

std::wstring CProfileFile::DecodeText(const std::string& bytes)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    std::wstring text;
    if (size < 2) {
        // Empty, or a mark cut short by a crash: no text.
    } else if (b[0] == 0xFF && b[1] == 0xFE) {
        // Starts behind the mark and takes whole pairs, dropping an odd last byte: FF FE 41 00 42
        // gives "A".
        for (size_t i = 2; i + 1 < size; i += 2)
            text += wchar_t(b[i] | b[i + 1] << 8);
    } else if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        text = Decode(CP_UTF8, bytes.data() + 3, size - 3);
    } else {
        // Text in a code page has no zero bytes; UTF-16LE has one in every
        // second byte of its ASCII characters (section names, keys, digits).
        size_t zeros = 0;
        for (size_t i = 1; i < size; i += 2)
            zeros += b[i] == 0;
        // At least a quarter of the second bytes must be zero. "[a]" in UTF-16LE is 5B 00 61 00 5D
        // 00: 3 zeros in 3 pairs, and 12 >= 3 holds. Text of 8 units needs 2 zeros.
        if (size % 2 == 0 && zeros * 4 >= size / 2) {
            for (size_t i = 0; i + 1 < size; i += 2)
                text += wchar_t(b[i] | b[i + 1] << 8);
        } else {
            text = Decode(CP_ACP, bytes.data(), size);
        }
    }
    // Zero characters carry nothing in a profile and would end its lines.
    text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
    return text;
}

bool CProfileFile::EnsureUnicodeFile(const wchar_t* file)
{
    std::string bytes;
    if (!ReadFileBytes(file, bytes))
        return false;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return true;
    std::wstring temporary = TemporaryOf(file);
    if (!WriteUnicodeText(temporary.c_str(), DecodeText(bytes))) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return ReplaceWith(file, temporary);
}

bool CProfileFile::SaveThroughTemporary(const wchar_t* file, const std::function<bool(const wchar_t*)>& write)
{
    std::string bytes;
    std::wstring temporary = TemporaryOf(file);
    // After a failed read no copy is written, and the delete then clears at most one left from an
    // earlier run.
    if (!ReadFileBytes(file, bytes) || !WriteUnicodeText(temporary.c_str(), DecodeText(bytes))) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    // The callback must write to the path it is given. Keys it wrote to file itself would be lost
    // when the copy replaces it.
    bool ok = write(temporary.c_str());
    // Whatever the profile functions still hold goes to the copy now.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, temporary.c_str());
    if (!ok) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return ReplaceWith(file, temporary);
}
