/*
 * Opens the file for reading and gives IsWholeAvi its size and a callback that seeks and reads the
 * few bytes asked for.
 */
#include "foundation/AviWhole.h"

#include "classlib/Handle.h"

#include <windows.h>

namespace aviwhole {

bool IsWholeAviFile(const wchar_t* path)
{
    // Sharing writes lets the check open a file that another handle still has open for writing.
    CHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file.IsValid() || !GetFileSizeEx(file, &size))
        return false;
    return IsWholeAvi(uint64_t(size.QuadPart), [&](uint64_t offset, void* into, uint32_t bytes) {
        LARGE_INTEGER position;
        position.QuadPart = LONGLONG(offset);
        DWORD read = 0;
        // ReadFile also succeeds with fewer bytes at the file's end, hence the count check.
        return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ReadFile(file, into, bytes, &read, nullptr) &&
               read == bytes;
    });
}

}  // namespace aviwhole
