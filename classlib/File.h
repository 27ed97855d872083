// A file opened through the system: one object owns one Win32 file handle.
//
// Open reports failure in its result (and fills an exception object the
// caller may pass); once a file is open, a failed read, write or seek throws
// CFileException. Files are always binary: no byte is translated.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/FileException.h"

class CFile
{
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        // Without a share flag the file is opened exclusively.
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,     // create the file, or truncate an existing one...
        modeNoTruncate = 0x2000, // ...unless this is given too: then open it as it is
        typeBinary = 0,
    };

    enum SeekPosition : unsigned {
        begin = FILE_BEGIN,
        current = FILE_CURRENT,
        end = FILE_END,
    };

    CFile() : m_hFile(INVALID_HANDLE_VALUE) {}
    ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Closes the file already open in this object first. On failure returns
    // FALSE and, when error is given, fills it with the cause.
    BOOL Open(const wchar_t* path, unsigned flags, CFileException* error = nullptr);

    // Returns the number of bytes read; 0 at the end of the file.
    unsigned Read(void* buffer, unsigned count);
    // Writes all count bytes or throws.
    void Write(const void* buffer, unsigned count);
    // Returns the new position from the beginning of the file.
    ULONGLONG Seek(LONGLONG offset, SeekPosition from);
    ULONGLONG GetPosition() const;
    ULONGLONG GetLength() const;
    // Does nothing when no file is open.
    void Close();

    const std::wstring& GetFilePath() const { return m_fileName; }

    HANDLE m_hFile; // INVALID_HANDLE_VALUE when no file is open

private:
    [[noreturn]] void ThrowLastError(CFileException::Cause fallback) const;

    std::wstring m_fileName;
};
