#include "launcher/ZipArchive.h"

#include <windows.h>

#include <minizip/unzip.h>
// After unzip.h, which brings the declarations it builds on.
#include <minizip/iowin32.h>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"

namespace {

const unsigned long kUtf8NamesFlag = 0x800;
// A central directory record's fixed part, before its name, extra field and comment.
const unsigned long long kCentralRecordSize = 46;

[[noreturn]] void Fail(int cause)
{
    throw CZipException(cause);
}

[[noreturn]] void FailName(const std::wstring& entry, const char* reason)
{
    throw CZipException(CZipException::kBadName, entry, reason);
}

// The name in the code page its flags give; every byte stays (a NUL too, for
// the name check to see). False when the bytes are not valid in that code page.
bool DecodeName(const std::string& raw, unsigned long flags, std::wstring& name)
{
    name.clear();
    if (raw.empty())
        return true;
    UINT codePage = (flags & kUtf8NamesFlag) ? CP_UTF8 : CP_OEMCP;
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, raw.data(), int(raw.size()), nullptr, 0);
    if (length <= 0)
        return false;
    name.resize(size_t(length));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, raw.data(), int(raw.size()), &name[0], length) ==
           length;
}

// Closes the entry opened for reading when the extraction leaves early.
struct OpenEntry
{
    void* zip;
    bool open = true;
    ~OpenEntry()
    {
        if (open)
            unzCloseCurrentFile(zip);
    }
};

// An archive of no entries is its end record alone, at offset 0, which
// minizip's search for the record takes for "not found".
bool IsEmptyArchive(const wchar_t* path)
{
    CHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid())
        return false;
    unsigned char end[22];
    DWORD read = 0;
    BOOL ok = ReadFile(file, end, sizeof(end), &read, nullptr);
    return ok && read == sizeof(end) && end[0] == 'P' && end[1] == 'K' && end[2] == 5 && end[3] == 6 && end[8] == 0 &&
           end[9] == 0 && end[10] == 0 && end[11] == 0;
}

}  // namespace

void CZipArchive::Open(const wchar_t* path)
{
    Close();
    zlib_filefunc64_def io;
    fill_win32_filefunc64W(&io);
    m_zip = unzOpen2_64(path, &io);
    if (m_zip == nullptr) {
        // minizip cannot tell a missing file from a missing directory: look.
        if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
            Fail(CZipException::kGeneric);
        if (IsEmptyArchive(path))
            return;
        Fail(CZipException::kCdirNotFound);
    }
    // The directory is read to its end: a record that cannot be read ends
    // the package, not the list, or the entries after it would be left out.
    unz_global_info64 global;
    if (unzGetGlobalInfo64(m_zip, &global) != UNZ_OK) {
        Close();
        Fail(CZipException::kBadDirectory);
    }
    int status = unzGoToFirstFile(m_zip);
    if (global.number_entry == 0 && status != UNZ_OK)
        status = UNZ_END_OF_LIST_OF_FILE;  // no record where the directory begins, as the count says
    unsigned long long recordsEnd = 0;  // where the record after the last one read would begin
    for (; status == UNZ_OK; status = unzGoToNextFile(m_zip)) {
        unz_file_info64 info;
        char raw[1024];
        if (unzGetCurrentFileInfo64(m_zip, &info, raw, sizeof(raw), nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof(raw)) {
            Close();
            Fail(CZipException::kGeneric);
        }
        std::string bytes(raw, info.size_filename);
        std::wstring name;
        if (!DecodeName(bytes, info.flag, name)) {
            Close();
            FailName(std::wstring(bytes.begin(), bytes.end()), "not valid in its code page");
        }
        unz64_file_pos position;
        if (unzGetFilePos64(m_zip, &position) != UNZ_OK) {
            Close();
            Fail(CZipException::kGeneric);
        }
        m_names.push_back(name);
        m_positions.push_back(
            EntryPosition{position.pos_in_zip_directory, position.num_of_file, info.uncompressed_size});
        recordsEnd = position.pos_in_zip_directory + kCentralRecordSize + info.size_filename + info.size_file_extra +
                     info.size_file_comment;
    }
    // The list ends where the end record's count says; a record beyond it
    // (a count that is too small) is a directory that disagrees with itself.
    if (status != UNZ_END_OF_LIST_OF_FILE || m_names.size() != global.number_entry ||
        (!m_names.empty() && unzSetOffset64(m_zip, recordsEnd) == UNZ_OK)) {
        Close();
        Fail(CZipException::kBadDirectory);
    }
    NameFault fault = NameFault::None;
    size_t unsafe = FindUnsafeEntry(m_names, fault);
    if (unsafe < m_names.size()) {
        std::wstring entry = m_names[unsafe];
        Close();
        FailName(entry, NameFaultText(fault));
    }
}

bool CZipArchive::IsFolder(int index) const
{
    const std::wstring& name = GetName(index);
    return name.back() == L'/' || name.back() == L'\\';
}

std::wstring CZipArchive::ExtractFile(int index, const std::wstring& folder, ProgressCallback progress,
                                      void* userData, unsigned bufferSize)
{
    if (m_zip == nullptr || index < 0 || index >= GetCount())
        Fail(CZipException::kGeneric);
    std::wstring relative = GetName(index);
    for (wchar_t& c : relative)
        if (c == L'/')
            c = L'\\';
    std::wstring target = folder + L"\\" + relative;
    if (IsFolder(index)) {
        target.pop_back();
        if (!CreateDirectoryTree(target.c_str()))
            Fail(CZipException::kNoWrite);
        return target;
    }
    size_t slash = target.find_last_of(L'\\');
    if (!CreateDirectoryTree(target.substr(0, slash).c_str()))
        Fail(CZipException::kNoWrite);

    const EntryPosition& at = m_positions[size_t(index)];
    unz64_file_pos position = {at.directoryOffset, at.number};
    if (unzGoToFilePos64(m_zip, &position) != UNZ_OK)
        Fail(CZipException::kGeneric);
    if (unzOpenCurrentFile(m_zip) != UNZ_OK)
        Fail(CZipException::kGeneric);
    OpenEntry entry{m_zip};

    CHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            FailName(GetName(index), NameFaultText(NameFault::CaseTwin));
        Fail(CZipException::kNoWrite);
    }
    std::vector<char> buffer(bufferSize);
    int cause = 0;
    const unsigned long long declared = GetDeclaredSize(index);
    unsigned long long total = 0;
    for (;;) {
        // One byte past the declared size is asked for, so that more data shows.
        unsigned long long left = declared - total + 1;
        unsigned ask = left < bufferSize ? unsigned(left) : bufferSize;
        int got = unzReadCurrentFile(m_zip, buffer.data(), ask);
        if (got < 0) {
            cause = CZipException::kGeneric;
            break;
        }
        if (got == 0) {
            if (total != declared)
                cause = CZipException::kGeneric;
            break;
        }
        total += unsigned(got);
        if (total > declared) {
            cause = CZipException::kTooLarge;
            break;
        }
        DWORD written = 0;
        if (!WriteFile(file, buffer.data(), DWORD(got), &written, nullptr) || written != DWORD(got)) {
            cause = CZipException::kNoWrite;
            break;
        }
        if (progress != nullptr && !progress(userData)) {
            cause = CZipException::kGeneric;
            break;
        }
    }
    file.Close();
    if (cause == 0) {
        entry.open = false;
        // The CRC-32 is compared once the whole entry has been read.
        int closed = unzCloseCurrentFile(m_zip);
        if (closed == UNZ_CRCERROR)
            cause = CZipException::kBadCrc;
        else if (closed != UNZ_OK)
            cause = CZipException::kGeneric;
    }
    if (cause != 0) {
        DeleteFileW(target.c_str());
        Fail(cause);
    }
    return target;
}

void CZipArchive::Close()
{
    if (m_zip != nullptr)
        unzClose(m_zip);
    m_zip = nullptr;
    m_names.clear();
    m_positions.clear();
}
