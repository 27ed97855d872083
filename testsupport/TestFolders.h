// Where tests, test hosts and benchmarks find the programs and put their
// files: the program folder, their own folder, scratch folders and whole
// files read and written at once.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The folder of the running program (build\bin\tests for a test).
std::wstring TestFolder();
// The program folder the product is built into (build\bin): the parent of
// the running program's folder.
std::wstring ProgramFolder();
// name in the temporary folder.
std::wstring TempPath(const std::wstring& name);

bool FileExists(const std::wstring& path);
// The names of the files (not folders) in a folder, sorted.
std::vector<std::wstring> FilesIn(const std::wstring& folder);
// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
// A UTF-8 text file (a log), as wide text; empty if missing.
std::wstring ReadUtf8(const std::wstring& path);
// Creates or replaces the file with the bytes, and the folders above it that
// are missing; false when that fails.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// Deletes the folder with everything in it; nothing happens when it is missing.
// The media files in it are kept first, as KeepOutput does.
void RemoveTree(const std::wstring& folder);

// When the environment variable VISTELLE_KEEP_OUTPUTS names a folder (a
// Windows or a host path), a copy of the file goes there, named after the
// test program and the file, so that a person can open what a test recorded
// after the test has deleted it. Nothing happens otherwise.
void KeepOutput(const std::wstring& path);
// Deletes a file a test wrote, kept first as KeepOutput does.
bool DeleteOutput(const std::wstring& path);
// Copies the program folder as it is installed, without the tests' and the
// benchmarks' folders; false when a file could not be copied.
bool CopyProgramFolder(const std::wstring& from, const std::wstring& to);

// A fresh, empty folder in the temporary folder, removed with its content
// when the object goes. The folder is made by this object and by nothing
// else: its name carries the process id, the time and a count, and a name
// that is already taken (an earlier run's folder, left where Wine gave its
// process the same id) is passed over for the next, never reused.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::wstring& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when no folder could be made (the temporary folder cannot be written).
    bool Created() const { return m_created; }
    // The folder, without a trailing backslash.
    const std::wstring& Path() const { return m_path; }
    // name inside the folder.
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
    bool m_created = false;
};

}  // namespace testsupport
