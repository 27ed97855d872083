// Checks a downloaded program or library before the launcher runs it or
// moves it into the program folder: the system's trust verification of its
// embedded signature, then its signing certificate's SHA-256 thumbprint
// against the list fixed at build time, and that it is built for the
// machine the product runs on (a signed program of another one would not
// start, and with it nothing would). Trust verification alone would pass
// any public code-signing certificate (and any self-signed one under Wine).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"

enum SignatureResult
{
    kSignatureTrusted,    // verifies, and the signer is pinned
    kSignatureMissing,    // not signed
    kSignatureBroken,     // the signature does not verify (changed after signing, ...)
    kSignerNotPinned,     // verifies, but signed by someone else
    kSignatureNoFile,     // cannot be opened
    kSignatureNotAlone,   // the certificate table holds more than the signature
    kSignatureOtherMachine,  // signed, but built for a machine or layout the product does not run
};

const char* SignatureResultText(SignatureResult result);

// How a checked file is held from its check until it is used.
enum HoldMode
{
    kHoldInPlace,  // nobody may write, rename or delete it or rename a folder above it:
                   // it runs from the path that was checked
    kHoldMovable,  // nobody may write it; the launcher moves it into place
};

// A file held open for reading from its check until the object goes (or
// Release): what was verified is what runs or is moved.
class CVerifiedFile
{
public:
    CVerifiedFile() = default;
    CVerifiedFile(const CVerifiedFile&) = delete;
    CVerifiedFile& operator=(const CVerifiedFile&) = delete;

    // Opens the file for reading and holds it; false when it cannot be held
    // so (missing, or someone else has it open for writing, or in place has
    // it or a folder above it open for deletion).
    bool Hold(const wchar_t* path, HoldMode mode);
    // Its first bytes are "MZ": the system runs or loads such a file as a
    // program whatever its name says.
    bool IsProgram() const;
    // The held file's signature and signer, and that its certificate table
    // holds the signature alone (SignatureLayout.h).
    SignatureResult Verify() const;
    // After a trusted Verify: the program name the signature carries (the
    // file name the program was signed as); empty when it names none.
    const std::wstring& SignedName() const { return m_signedName; }
    // The signature names this file name (letter case as the file system
    // takes it): the program is the one of the product that goes by it, not
    // an installer or a library that the same signer signed.
    bool IsSignedAs(const std::wstring& fileName) const;
    // Holds the file in place and verifies it.
    SignatureResult Verify(const wchar_t* path);
    void Release();

private:
    bool HoldFolders();

    CHandle m_file;
    std::vector<CHandle> m_folders;
    std::wstring m_path;
    mutable std::wstring m_signedName;
};

// Upper-case hexadecimal SHA-256 of a certificate's encoded bytes.
std::string CertificateThumbprint(const unsigned char* encoded, unsigned long size);
bool IsPinnedSigner(const std::string& thumbprint);

// The held file's certificate table against SignatureLayout's rules.
bool CertificateTableHoldsSignatureAlone(HANDLE file);
// The held file is a program of the product's own machine and layout: i386
// and PE32 for the 32-bit product, AMD64 and PE32+ for the 64-bit build.
bool IsProgramForThisMachine(HANDLE file);
