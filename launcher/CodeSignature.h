// Checks a downloaded program or library before the launcher runs it or
// moves it into the program folder: the system's trust verification of its
// embedded signature, then its signing certificate's SHA-256 thumbprint
// against the list fixed at build time. Trust verification alone would pass
// any public code-signing certificate (and any self-signed one under Wine).
#pragma once

#include <windows.h>

#include <string>

#include "classlib/Handle.h"

enum SignatureResult
{
    kSignatureTrusted,    // verifies, and the signer is pinned
    kSignatureMissing,    // not signed
    kSignatureBroken,     // the signature does not verify (changed after signing, ...)
    kSignerNotPinned,     // verifies, but signed by someone else
    kSignatureNoFile,     // cannot be opened
};

const char* SignatureResultText(SignatureResult result);

// A file held open for reading, denying writers, from its verification until
// the object goes: what was verified is what runs or is moved.
class CVerifiedFile
{
public:
    CVerifiedFile() = default;
    CVerifiedFile(const CVerifiedFile&) = delete;
    CVerifiedFile& operator=(const CVerifiedFile&) = delete;

    // Opens (sharing reading and deletion only) and verifies the file.
    SignatureResult Verify(const wchar_t* path);
    void Release() { m_file.Close(); }

private:
    CHandle m_file;
};

// Upper-case hexadecimal SHA-256 of a certificate's encoded bytes.
std::string CertificateThumbprint(const unsigned char* encoded, unsigned long size);
bool IsPinnedSigner(const std::string& thumbprint);

// ".exe", ".dll", ".ocx" and ".ax" files must be signed when they arrive in
// an upgrade archive.
bool IsProgramFileName(const std::wstring& name);
