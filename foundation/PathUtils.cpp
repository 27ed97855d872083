/*
 * Splits paths and URLs at their last separator, reads and writes private-profile values, and
 * appends stamped lines to a log file named after the date. The splitters give an empty text where
 * the wanted part is absent. Integer reads go through ReadProfileText, and the config.ini readers
 * pass GetConfigIniPath to the same functions. A log line runs from WriteLog through
 * AppendFormattedLogLine to AppendLogLine. The base folder and the clock it uses are file-wide
 * state, with defaults while unset.
 */
#include "foundation/PathUtils.h"

#include <shlobj.h>
#include <stdarg.h>
#include <stdio.h>
#include <wchar.h>

#include <string>

#include "foundation/AppUtils.h"

namespace {

// Counts the terminator, so a value of 400 characters comes back as its first 259.
const int kProfileChars = 260;
// Covers the prefix but not the time stamp: "KIRV => " takes 8 characters, which leaves 2039 for
// the caller's text.
const int kLogLineChars = 2047;

CStringW g_logBaseFolder;  // UI thread only, like every caller of WriteLog
// Read again for every line, so a new source takes effect with the next line written.
LocalTimeSource g_logClock = nullptr;

// The text after the last separator; the whole text when there is none.
CStringW AfterLast(const wchar_t* text, wchar_t separator)
{
    if (!text)
        return CStringW();
    const wchar_t* last = wcsrchr(text, separator);
    return CStringW(last ? last + 1 : text);
}

// Of the name after the last separator, the text before its last dot.
CStringW TitleOf(const wchar_t* text, wchar_t separator)
{
    // The name is split off first, so that a dot in a folder or host name is not taken for the
    // start of an extension.
    CStringW name = AfterLast(text, separator);
    const wchar_t* dot = wcsrchr(name.GetString(), L'.');
    if (!dot)
        return CStringW();
    // For "backup.tar.gz" the last dot is at index 10, and the title is "backup.tar". A name
    // without a dot has returned an empty text above, not the whole name.
    return name.Left(int(dot - name.GetString()));
}

}  // namespace

CStringW GetModuleFolderText()
{
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A longer path comes back cut: its folder would be another one.
    if (length == 0 || length >= MAX_PATH)
        return CStringW();
    return GetFolderOfPath(path);
}

CStringW GetKnownFolderText(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(GetShellFolder(csidl, path, FALSE)))
        return CStringW();
    return CStringW(path);
}

bool FileExists(const wchar_t* path)
{
    DWORD attributes = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CStringW GetFileExtension(const wchar_t* path)
{
    // Without a dot AfterLast would hand back the whole path as the extension.
    if (!path || !wcsrchr(path, L'.'))
        return CStringW();
    return AfterLast(path, L'.');
}

CStringW GetFileTitleOfPath(const wchar_t* path) { return TitleOf(path, L'\\'); }
CStringW GetFileTitleOfUrl(const wchar_t* url) { return TitleOf(url, L'/'); }
CStringW GetFileNameOfPath(const wchar_t* path) { return AfterLast(path, L'\\'); }
CStringW GetFileNameOfUrl(const wchar_t* url) { return AfterLast(url, L'/'); }

CStringW GetFolderOfPath(const wchar_t* path)
{
    const wchar_t* last = path ? wcsrchr(path, L'\\') : nullptr;
    // The count stops before the backslash: "C:\a\photo.jpg" has its last one at index 4 and gives
    // "C:\a". A file at the root gives "C:", without a backslash.
    return last ? CStringW(path, int(last - path)) : CStringW();
}

int ReadProfileText(const wchar_t* file, const wchar_t* section, const wchar_t* key, CStringW& text)
{
    wchar_t buffer[kProfileChars] = {};
    // The empty default makes an absent key and an empty value look alike: both give length 0, and
    // text keeps what the caller had in it.
    DWORD length = GetPrivateProfileStringW(section, key, L"", buffer, kProfileChars, file);
    if (length == 0)
        return 0;
    text = CStringW(buffer, int(length));
    return 1;
}

int ReadProfileInt(const wchar_t* file, const wchar_t* section, const wchar_t* key)
{
    CStringW text;
    if (!ReadProfileText(file, section, key, text))
        return -1;
    // wcstol stops at the first character that is no digit: "17 apples" gives 17, and "abc" gives
    // 0 rather than the -1 of an absent key.
    return int(wcstol(text, nullptr, 10));
}

void WriteProfileText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* text)
{
    // A null value would make Windows delete the key; the empty text keeps the key with nothing in
    // it.
    WritePrivateProfileStringW(section, key, text ? text : L"", file);
}

void WriteProfileInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, int value)
{
    CStringW text;
    text.Format(L"%d", value);
    WritePrivateProfileStringW(section, key, text, file);
}

CStringW GetConfigIniPath()
{
    CStringW common = GetKnownFolderText(CSIDL_COMMON_APPDATA);
    CStringW path;
    path.Format(L"%s\\%s\\%s", common, L"TLVC", L"config.ini");
    return path;
}

int ReadConfigIniText(const wchar_t* section, const wchar_t* key, CStringW& text)
{
    return ReadProfileText(GetConfigIniPath(), section, key, text);
}

int ReadConfigIniInt(const wchar_t* section, const wchar_t* key)
{
    return ReadProfileInt(GetConfigIniPath(), section, key);
}

void SetLogBaseFolder(const wchar_t* folder)
{
    // Null empties the setting, which brings back the default of GetLogBaseFolder.
    g_logBaseFolder = folder ? folder : L"";
}

CStringW GetLogBaseFolder()
{
    if (!g_logBaseFolder.IsEmpty())
        return g_logBaseFolder;
    // Never set: the product's own folder under the documents folder, rather
    // than a "\\Log" at the root of the current drive.
    CStringW documents = GetKnownFolderText(CSIDL_PERSONAL);
    if (documents.IsEmpty())
        return CStringW();
    CStringW product;
    CStringW productFile = GetModuleFolderText() + L"\\config\\kirvs.rvo";
    // The result is not checked: product stays empty when the name cannot be read, and the base is
    // then the documents folder with a backslash after it.
    ReadProfileText(productFile, L"PRODUCT", L"name", product);
    return documents + L"\\" + product;
}

void SetLogClock(LocalTimeSource source)
{
    g_logClock = source;
}

CStringW FormatLogFileName(const wchar_t* folder, const SYSTEMTIME& now, const wchar_t* fileTag)
{
    CStringW name;
    name.Format(L"%s\\%s_%04d%02d%02d.log", folder, fileTag, now.wYear, now.wMonth, now.wDay);
    return name;
}

CStringW FormatLogLine(const wchar_t* text, const SYSTEMTIME& now)
{
    CStringW line;
    line.Format(L"Main - [%04d/%02d/%02d, %02d:%02d:%02d] %s", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, text);
    return line;
}

void WriteLog(const wchar_t* format, ...)
{
    CStringW folder;
    folder.Format(L"%s\\Log", GetLogBaseFolder());
    va_list args;
    va_start(args, format);
    AppendFormattedLogLine(folder, L"KIRV", L"KIRV => ", kLogLineChars, format, args);
    va_end(args);
}

void AppendFormattedLogLine(const wchar_t* folder, const wchar_t* fileTag, const wchar_t* linePrefix, int maxChars,
                            const wchar_t* format, va_list args)
{
    // Must come before the append, because opening a file does not create the folders above it.
    CreateDirectoryTree(folder);
    CStringW text;
    text.FormatV(format, args);
    CStringW line = linePrefix + text;
    // Cut after the prefix is joined, so maxChars bounds both together.
    if (line.GetLength() > maxChars)
        line = line.Left(maxChars);
    AppendLogLine(folder, line, fileTag);
}

void AppendLogLine(const wchar_t* folder, const wchar_t* text, const wchar_t* fileTag)
{
    // One reading of the time serves the file name and the stamp, so a line written around
    // midnight cannot carry another date than its file.
    SYSTEMTIME now = {};
    if (g_logClock)
        g_logClock(&now);
    else
        GetLocalTime(&now);
    // Opened for every line, so a new file begins with the first line after midnight.
    FILE* file = _wfopen(FormatLogFileName(folder, now, fileTag), L"ab");
    // A file that cannot be opened loses the line silently; the caller is not told.
    if (!file)
        return;
    CStringA line = CStringA::FromWide(FormatLogLine(text, now), -1, CP_UTF8);
    fwrite(line.GetString(), 1, size_t(line.GetLength()), file);
    // The binary mode of the open writes these two bytes as they are; text mode would turn the
    // line feed into a second CR LF.
    fwrite("\r\n", 1, 2, file);
    fclose(file);
}
