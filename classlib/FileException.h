// The exception the file class raises when a file operation fails.
//
// It carries what the caller needs to report or decide: a cause that does not
// depend on the platform, the system's own error number, and the file's name.
// Thrown by value and caught by reference.
#pragma once

#include <exception>
#include <string>

class CFileException : public std::exception
{
public:
    enum Cause {
        none,              // no error
        generic,           // an error with no closer cause
        fileNotFound,
        badPath,           // a folder of the path does not exist, or the name is invalid
        accessDenied,
        sharingViolation,  // another open handle's sharing mode forbids this access
        badSeek,
        diskFull,          // also a write that wrote fewer bytes than asked
        endOfFile,
        readError,         // a failed read with no closer cause
        writeError,        // a failed write with no closer cause
    };

    CFileException() : m_cause(none), m_osError(0) {}
    CFileException(Cause cause, long osError, const std::wstring& fileName)
        : m_cause(cause), m_osError(osError), m_fileName(fileName)
    {
    }

    const char* what() const noexcept override
    {
        switch (m_cause) {
        case none: return "no file error";
        case fileNotFound: return "file not found";
        case badPath: return "bad path";
        case accessDenied: return "access denied";
        case sharingViolation: return "sharing violation";
        case badSeek: return "bad seek";
        case diskFull: return "disk full";
        case endOfFile: return "end of file";
        case readError: return "read error";
        case writeError: return "write error";
        case generic: break;
        }
        return "file error";
    }

    Cause m_cause;
    long m_osError;          // the system's error number; 0 when the system reported none
    std::wstring m_fileName; // as the caller passed it to Open
};
