// The zip kit with which the launcher opens an upgrade archive and extracts
// its entries under their stored paths, over zlib's contrib zip reader.
// Failures are thrown as CZipException with a cause code.
#pragma once

#include <string>
#include <vector>

#include "launcher/PlainName.h"

struct CZipException
{
    enum Cause
    {
        kGeneric = 1,
        kBadName = 2,     // an entry name the system would not take as written (PlainName.h)
        kBadCrc = 3,      // an entry's data does not match its CRC-32
        kNoWrite = 4,     // the entry's file or folder cannot be written
        kTooLarge = 5,    // more data than the entry declares
        kBadDirectory = 6,  // a central directory that cannot be read to its end, or disagrees with its count
        kCdirNotFound = 18,  // no central directory: not a zip archive or a part of one
    };
    explicit CZipException(int cause_, const std::wstring& entry_ = std::wstring(), const char* reason_ = "")
        : cause(cause_), entry(entry_), reason(reason_)
    {
    }

    int cause;
    std::wstring entry;  // kBadName: the name as stored
    const char* reason;  // kBadName: why it was refused
};

class CZipArchive
{
public:
    // Called once per buffer written; false stops the extraction (thrown).
    typedef bool (*ProgressCallback)(void* userData);

    CZipArchive() = default;
    ~CZipArchive() { Close(); }
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Opens an existing archive and reads its entry names; an archive with
    // any name that is not plain, or two names of one file, is refused whole
    // (kBadName), and so is one whose central directory cannot be read to
    // its end or holds another number of records than its end record says
    // (kBadDirectory).
    void Open(const wchar_t* path);
    int GetCount() const { return int(m_names.size()); }
    const std::wstring& GetName(int index) const { return m_names[size_t(index)]; }
    bool IsFolder(int index) const;
    // The entry's uncompressed size as its central directory record states it.
    unsigned long long GetDeclaredSize(int index) const { return m_positions[size_t(index)].declaredSize; }

    // Writes the entry below folder under its stored path (folders created)
    // and checks its CRC-32 at the end. Reading stops past the declared size
    // (kTooLarge), whatever the compressed data holds, and a file shorter
    // than declared is refused. Returns the file's path (the folder's
    // for a folder entry). The file must not exist yet: one that does is an
    // earlier entry's under another spelling (letter case in any script, a
    // short name), and the archive is refused (kBadName).
    std::wstring ExtractFile(int index, const std::wstring& folder, ProgressCallback progress, void* userData,
                             unsigned bufferSize = 65535);
    // Closes without writing anything back.
    void Close();

private:
    // Where an entry's record stands in the central directory, so that an
    // extraction goes straight to it.
    struct EntryPosition
    {
        unsigned long long directoryOffset;
        unsigned long long number;
        unsigned long long declaredSize;
    };

    void* m_zip = nullptr;
    std::vector<std::wstring> m_names;
    std::vector<EntryPosition> m_positions;
};
