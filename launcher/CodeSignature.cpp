/*
 * Holds a program file open while its Authenticode signature is checked, so the file that was
 * verified is the one that stays in place. Hold opens it; Verify passes that same handle to
 * WinVerifyTrust, compares the signing certificate's SHA-256 thumbprint with the pinned list, then
 * examines the certificate table and the machine type. A file that passes all of these leaves its
 * signed program name in m_signedName, which IsSignedAs compares, so Verify must run first. The
 * reading helpers share one handle and therefore one file position.
 */
#include "launcher/CodeSignature.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "launcher/PlainName.h"
#include "launcher/SignatureLayout.h"
#include "launcher/SignerPins.h"

const char* SignatureResultText(SignatureResult result)
{
    switch (result) {
    case kSignatureTrusted: return "trusted";
    case kSignatureMissing: return "not signed";
    case kSignatureBroken: return "signature does not verify";
    case kSignerNotPinned: return "signer not accepted";
    case kSignatureNoFile: return "cannot be opened";
    case kSignatureNotAlone: return "certificate table holds more than the signature";
    case kSignatureOtherMachine: return "built for another machine";
    }
    return "unknown";
}

// Hashes the whole encoded certificate into 64 uppercase hex digits. A failed hash gives an empty
// string, which IsPinnedSigner refuses.
std::string CertificateThumbprint(const unsigned char* encoded, unsigned long size)
{
    BYTE hash[32];
    DWORD hashSize = sizeof(hash);
    if (!CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, encoded, size, hash, &hashSize) ||
        hashSize != sizeof(hash))
        return std::string();
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : hash) {
        // High half first: 0xA7 gives digits[10] and digits[7], "A7".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Pins may be written in either letter case, since each is raised to uppercase here; the
// thumbprint passed in must already be uppercase.
bool IsPinnedSigner(const std::string& thumbprint)
{
    if (thumbprint.empty())
        return false;
    for (const char* pinned : kPinnedSigners) {
        std::string upper(pinned);
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        if (upper == thumbprint)
            return true;
    }
    return false;
}

namespace {

// ReadFile also succeeds with fewer bytes at the end of the file, so the count is compared too: a
// partial read is a failure.
bool ReadAt(HANDLE file, uint64_t offset, void* into, DWORD size)
{
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    DWORD read = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, into, size, &read, nullptr) &&
           read == size;
}

// The name in the signer's SpcSpOpusInfo attribute, empty when none.
std::wstring SignedProgramName(const CMSG_SIGNER_INFO* signer)
{
    if (signer == nullptr)
        return std::wstring();
    for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = signer->AuthAttrs.rgAttr[i];
        // An attribute of another type, or without exactly one value, is passed over; one whose
        // name can't be read lets the search go on.
        if (attribute.pszObjId == nullptr || strcmp(attribute.pszObjId, SPC_SP_OPUS_INFO_OBJID) != 0 ||
            attribute.cValue != 1)
            continue;
        std::wstring name;
        if (ReadSignedProgramName(attribute.rgValue[0].pbData, attribute.rgValue[0].cbData, name))
            return name;
    }
    return std::wstring();
}

}  // namespace

bool CertificateTableHoldsSignatureAlone(HANDLE file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return false;
    // The minimum is taken in 64 bits before narrowing, so a 5 GB file gives 4096 and a 300-byte
    // file 300. An empty file is refused below.
    std::vector<uint8_t> headers(size_t(std::min<LONGLONG>(size.QuadPart, 4096)));
    if (headers.empty() || !ReadAt(file, 0, headers.data(), DWORD(headers.size())))
        return false;
    uint32_t offset = 0, length = 0;
    if (FindCertificateTable(headers.data(), headers.size(), offset, length) != CertificateTableFault::None)
        return false;
    // The offset is tested first so that the subtraction can't wrap. With a size of 1000 and an
    // offset of 900, a length of 200 exceeds the 100 bytes left. The 16 MB limit bounds the
    // allocation that follows.
    if (uint64_t(offset) > uint64_t(size.QuadPart) || length > uint64_t(size.QuadPart) - offset || length > (16u << 20))
        return false;
    std::vector<uint8_t> table(length);
    if (length != 0 && !ReadAt(file, offset, table.data(), length))
        return false;
    bool alone = CheckCertificateTable(table.data(), table.size(), offset, uint64_t(size.QuadPart)) ==
                 CertificateTableFault::None;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return alone;
}

// Accepts just the machine and header format of the running build: AMD64 with PE32+ in a 64-bit
// build, I386 with PE32 otherwise.
bool IsProgramForThisMachine(HANDLE file)
{
#if defined(_WIN64)
    const uint16_t machine = kMachineAmd64, magic = kMagicPe32Plus;
#else
    const uint16_t machine = kMachineI386, magic = kMagicPe32;
#endif
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return false;
    std::vector<uint8_t> headers(size_t(std::min<LONGLONG>(size.QuadPart, 4096)));
    bool ours = !headers.empty() && ReadAt(file, 0, headers.data(), DWORD(headers.size())) &&
                CheckProgramMachine(headers.data(), headers.size(), machine, magic) == MachineFault::None;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return ours;
}

bool CVerifiedFile::Hold(const wchar_t* path, HoldMode mode)
{
    Release();
    // Without write sharing, nobody can open the file for writing while it is held. Delete
    // sharing, given for kHoldMovable alone, still lets it be renamed or removed.
    DWORD share = FILE_SHARE_READ | (mode == kHoldMovable ? FILE_SHARE_DELETE : 0);
    m_path = path;
    m_file.Attach(CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // All or nothing: if one folder can't be held, the file is let go as well and Hold returns
    // false.
    if (m_file.IsValid() && mode == kHoldInPlace && !HoldFolders())
        Release();
    return m_file.IsValid();
}

// A folder above the file renamed, and another of its name put in its place
// with another program in it, would change what the checked path starts.
// Each folder is held open without delete sharing, which refuses renaming
// and removing it; files may still be listed and created in it.
bool CVerifiedFile::HoldFolders()
{
    wchar_t full[MAX_PATH * 2];
    DWORD length = GetFullPathNameW(m_path.c_str(), MAX_PATH * 2, full, nullptr);
    // When the buffer is too small, the call returns the size it needs, so a length at or above
    // the capacity means that no path was written.
    if (length == 0 || length >= MAX_PATH * 2)
        return false;
    std::wstring folder(full, length);
    // Up to the root ("C:\" or "\\server\share\"), which cannot be renamed.
    size_t root = 3;
    // For "\\srv\share\dir\a.exe" the separators after server and share are at 5 and 11, so root
    // is 12 and only "\\srv\share\dir" is held.
    if (folder.compare(0, 2, L"\\\\") == 0) {
        size_t server = folder.find(L'\\', 2);
        size_t share = server == std::wstring::npos ? server : folder.find(L'\\', server + 1);
        root = share == std::wstring::npos ? folder.size() : share + 1;
    }
    // Works from the innermost folder outwards: "C:\a\b\x.exe" has separators at 6, 4 and 2, so
    // "C:\a\b" and "C:\a" are held, and 2 ends the loop because it is below root.
    for (size_t slash = folder.find_last_of(L'\\'); slash != std::wstring::npos && slash >= root;
         slash = folder.find_last_of(L'\\', slash - 1)) {
        // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
        CHandle held(CreateFileW(folder.substr(0, slash).c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!held.IsValid())
            return false;
        m_folders.push_back(std::move(held));
    }
    return true;
}

void CVerifiedFile::Release()
{
    m_file.Close();
    m_folders.clear();
}

// Both names are compared through EntryNameKey. An empty signed name matches nothing.
bool CVerifiedFile::IsSignedAs(const std::wstring& fileName) const
{
    return !m_signedName.empty() && EntryNameKey(m_signedName) == EntryNameKey(fileName);
}

bool CVerifiedFile::IsProgram() const
{
    char start[2] = {};
    DWORD read = 0;
    bool program = SetFilePointer(m_file, 0, nullptr, FILE_BEGIN) == 0 &&
                   ReadFile(m_file, start, sizeof(start), &read, nullptr) && read == sizeof(start) &&
                   start[0] == 'M' && start[1] == 'Z';
    // Rewinds so that the next reader of the shared handle starts at the first byte.
    SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
    return program;
}

// The file and its folders stay held after the return, whatever the result, so a caller can go on
// to use the path.
SignatureResult CVerifiedFile::Verify(const wchar_t* path)
{
    if (!Hold(path, kHoldInPlace))
        return kSignatureNoFile;
    return Verify();
}

SignatureResult CVerifiedFile::Verify() const
{
    if (!m_file.IsValid())
        return kSignatureNoFile;
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = m_path.c_str();
    file.hFile = m_file;  // what is held open is what gets verified
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // Keeps the provider's state alive after the call, because the signer and certificate are read
    // from it below.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    // Cleared before the result is known, so a name from an earlier pass can't outlive a later
    // failure.
    m_signedName.clear();
    SignatureResult result = kSignatureBroken;
    // These codes mean that no signature was found or no provider handles the format; other
    // failures stay kSignatureBroken.
    if (status == TRUST_E_NOSIGNATURE || status == TRUST_E_SUBJECT_FORM_UNKNOWN || status == TRUST_E_PROVIDER_UNKNOWN)
        result = kSignatureMissing;
    if (status == ERROR_SUCCESS) {
        result = kSignerNotPinned;
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        // Index 0 is the signing certificate itself, not its issuer, so a renewed certificate
        // needs its own pin.
        CRYPT_PROVIDER_CERT* cert = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        if (cert != nullptr && cert->pCert != nullptr &&
            IsPinnedSigner(CertificateThumbprint(cert->pCert->pbCertEncoded, cert->pCert->cbCertEncoded))) {
            // The verification leaves the certificate table out of what it
            // hashes: anything beside the signature there is unsigned.
            result = !CertificateTableHoldsSignatureAlone(m_file) ? kSignatureNotAlone
                     : !IsProgramForThisMachine(m_file)             ? kSignatureOtherMachine
                                                                    : kSignatureTrusted;
            // The name must be copied now, since psSigner belongs to the state closed below.
            if (result == kSignatureTrusted)
                m_signedName = SignedProgramName(signer->psSigner);
        }
    }
    // Runs after success and failure alike to free the state; provider, signer and cert are
    // invalid afterwards.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}
