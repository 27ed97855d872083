// The file forms of CMD5Checksum, kept apart so that the digest itself builds
// without Windows headers.
#include "foundation/MD5Checksum.h"

#include "classlib/File.h"

const char* CMD5Checksum::GetMD5(const wchar_t* path)
{
    CFile file;
    CFileException error;
    // Denying writers keeps the file from changing under the digest.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error))
        throw error;
    return GetMD5(file);
}

const char* CMD5Checksum::GetMD5(CFile& file)
{
    try {
        CMD5Checksum checksum;
        unsigned char block[1024];
        unsigned read;
        while ((read = file.Read(block, sizeof block)) > 0)
            checksum.Update(block, read);
        return checksum.Final();
    } catch (CFileException&) {
        ::OutputDebugStringA("CMD5Checksum::GetMD5: CFileException caught");
        throw;
    }
}
