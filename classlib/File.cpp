#include "classlib/File.h"

namespace {

// Errors that have a cause of their own; every other error takes the
// operation's fallback, so a failed read is at least known as a read error.
CFileException::Cause CauseOf(DWORD osError, CFileException::Cause fallback)
{
    switch (osError) {
    case ERROR_FILE_NOT_FOUND:
        return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
        return CFileException::badPath;
    case ERROR_ACCESS_DENIED:
        return CFileException::accessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return CFileException::sharingViolation;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK:
        return CFileException::badSeek;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return CFileException::diskFull;
    case ERROR_HANDLE_EOF:
        return CFileException::endOfFile;
    default:
        return fallback;
    }
}

} // namespace

CFile::~CFile()
{
    // A destructor must not throw, and nobody is left to hear of a failed close.
    if (m_hFile != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_hFile);
}

BOOL CFile::Open(const wchar_t* path, unsigned flags, CFileException* error)
{
    // Open reports in its result, so a failed close of the previous file is not raised here.
    if (m_hFile != INVALID_HANDLE_VALUE) {
        ::CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
    m_fileName = path != nullptr ? path : L"";
    if (path == nullptr) {
        if (error != nullptr)
            *error = CFileException(CFileException::badPath, ERROR_INVALID_PARAMETER, m_fileName);
        return FALSE;
    }

    DWORD access;
    switch (flags & 0x3) {
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
    }

    DWORD share;
    switch (flags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;
    }

    DWORD disposition;
    if (flags & modeCreate)
        disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    else
        disposition = OPEN_EXISTING;

    m_hFile = ::CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        DWORD osError = ::GetLastError();
        if (error != nullptr)
            *error = CFileException(CauseOf(osError, CFileException::generic), static_cast<long>(osError), m_fileName);
        return FALSE;
    }
    return TRUE;
}

unsigned CFile::Read(void* buffer, unsigned count)
{
    if (count == 0)
        return 0;
    DWORD read = 0;
    if (!::ReadFile(m_hFile, buffer, count, &read, nullptr))
        ThrowLastError(CFileException::readError);
    return read;
}

void CFile::Write(const void* buffer, unsigned count)
{
    if (count == 0)
        return;
    DWORD written = 0;
    if (!::WriteFile(m_hFile, buffer, count, &written, nullptr))
        ThrowLastError(CFileException::writeError);
    // The system reports success for a short write when the disk fills up.
    if (written != count)
        throw CFileException(CFileException::diskFull, 0, m_fileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, SeekPosition from)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(m_hFile, distance, &position, from))
        ThrowLastError(CFileException::badSeek);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetPosition() const
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT))
        ThrowLastError(CFileException::badSeek);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(m_hFile, &size))
        ThrowLastError(CFileException::generic);
    return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::Close()
{
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    HANDLE handle = m_hFile;
    // The object is closed even when the system reports a failure.
    m_hFile = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle))
        ThrowLastError(CFileException::generic);
}

void CFile::ThrowLastError(CFileException::Cause fallback) const
{
    DWORD osError = ::GetLastError();
    throw CFileException(CauseOf(osError, fallback), static_cast<long>(osError), m_fileName);
}
