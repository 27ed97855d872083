// A small volume for tests of a full disk: a tmpfs of the given size that
// the host mounts (the tests run as root) on a fresh folder inside a scratch
// folder; Wine sees it through its Z: drive like any host folder, and a
// write past its end fails as on a full disk (ERROR_DISK_FULL). Fill leaves
// no room at all, LeaveRoom a given room; without them the volume fills
// while a recorder writes.
//
//   ScratchFolder folder(L"full");
//   SmallVolume volume(folder, 256, fullAtStart);
//   ASSERT_TRUE(volume.ready) << volume.failure;
#pragma once

#include "testsupport/TestFolders.h"
#include "testsupport/UnixShell.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The two disks a recorder is tried on.
struct FullDiskCase
{
    const char* name;
    bool fullAtStart;  // Fill before the recording; otherwise the recording fills it
};
inline constexpr FullDiskCase kFullDiskCases[] = {
    { "full from the start", true },
    { "filled by the recording", false },
};

class SmallVolume
{
public:
    // fill: Fill once mounted; ready says whether all went well.
    SmallVolume(const testsupport::ScratchFolder& folder, unsigned kilobytes, bool fill = false)
        : m_path(folder.File(L"volume")), m_result(folder.File(L"volume.result"))
    {
        Mount(kilobytes);
        ready = mounted && (!fill || Fill());
        if (mounted && !ready)
            failure = "a write past the volume's end did not fail as on a full disk";
    }
    ~SmallVolume()
    {
        // Lazily: a file some program still holds open does not keep the
        // volume; it goes when that program closes it.
        if (mounted)
            testsupport::RunUnixCommand("umount -l '" + testsupport::UnixPath(m_path) + "'", m_result, 20000);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

    // Writes a filler file until a write fails: true when it failed as on a
    // full disk.
    bool Fill()
    {
        CHandle file(CreateFileW(File(L"filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid())
            return false;
        std::vector<char> block(64 * 1024, '\x5a');
        for (DWORD size : { DWORD(64 * 1024), DWORD(4096), DWORD(1) }) {
            DWORD written = 0;
            while (WriteFile(file, block.data(), size, &written, nullptr) && written == size) {
            }
            if (GetLastError() != ERROR_DISK_FULL && written == 0)
                return false;
        }
        DWORD written = 0;
        return !WriteFile(file, block.data(), 1, &written, nullptr) && GetLastError() == ERROR_DISK_FULL;
    }

    // The volume's free room as Windows answers it.
    uint64_t FreeBytes() const
    {
        ULARGE_INTEGER available = {};
        return GetDiskFreeSpaceExW(m_path.c_str(), &available, nullptr, nullptr) ? available.QuadPart : 0;
    }

    // Writes a filler file that leaves the volume exactly bytes of free room
    // (a whole number of the tmpfs's 4 KB pages): true when it does.
    bool LeaveRoom(uint64_t bytes)
    {
        const uint64_t free = FreeBytes();
        if (bytes % 4096 != 0 || free < bytes)
            return false;
        CHandle file(CreateFileW(File(L"room-filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid())
            return false;
        std::vector<char> block(64 * 1024, '\x5a');
        for (uint64_t left = free - bytes; left > 0;) {
            const DWORD size = DWORD(left < block.size() ? left : block.size());
            DWORD written = 0;
            if (!WriteFile(file, block.data(), size, &written, nullptr) || written != size)
                return false;
            left -= size;
        }
        file.Close();
        return FreeBytes() == bytes;
    }

    bool mounted = false;
    bool ready = false;  // mounted, and filled when asked
    std::string failure;

private:
    void Mount(unsigned kilobytes)
    {
        CreateDirectoryW(m_path.c_str(), nullptr);
        const std::string host = testsupport::UnixPath(m_path);
        if (host.empty()) {
            failure = "the folder has no host path";
            return;
        }
        const int code = testsupport::RunUnixCommand("mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                                                         "k,mode=0777 vistelle-small '" + host + "'",
                                                     m_result, 20000);
        mounted = code == 0;
        if (!mounted)
            failure = "mount of a tmpfs at " + host + " gave " + std::to_string(code) +
                      " (the full-disk tests mount one as root)";
    }

    std::wstring m_path, m_result;
};
