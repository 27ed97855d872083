// Where a program's signature sits and what it names, read from the bytes:
// the certificate table of a PE file must hold the one signature and
// nothing else (no bytes after the PKCS#7 blob beyond its 8-byte
// alignment, nothing after the table), since the system's verification
// leaves that table out of what it checks; and the name the program was
// signed for, which says which of the product's programs it is; and the
// machine the program is built for.
//
// Pure C++: tested by tables and on the build's signed programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class CertificateTableFault
{
    None,
    NotProgram,      // not a PE file
    NoTable,         // no certificate table: not signed
    OutsideFile,     // the table does not lie inside the file
    NotAtEnd,        // bytes follow the table
    NotOneSignature, // not exactly one PKCS#7 signature entry
    TrailingBytes,   // bytes after the signature beyond its alignment
};

const char* CertificateTableFaultText(CertificateTableFault fault);

// The certificate table's file offset and size from the file's headers
// (its first bytes: at least up to the end of the optional header's data
// directories). NotProgram or NoTable when there is none.
CertificateTableFault FindCertificateTable(const uint8_t* headers, size_t size, uint32_t& offset,
                                           uint32_t& length);

// The table's bytes, read from offset of a file of fileSize bytes.
CertificateTableFault CheckCertificateTable(const uint8_t* table, size_t length, uint64_t offset,
                                            uint64_t fileSize);

// The program name of a signature's SpcSpOpusInfo attribute (its DER
// value); false when it names none.
bool ReadSignedProgramName(const uint8_t* der, size_t size, std::wstring& name);

// The machine a program is built for (IMAGE_FILE_HEADER.Machine) and its
// optional header's magic (PE32 or PE32+), as a program's headers say.
const uint16_t kMachineI386 = 0x14C;
const uint16_t kMachineAmd64 = 0x8664;
const uint16_t kMagicPe32 = 0x10B;
const uint16_t kMagicPe32Plus = 0x20B;

enum class MachineFault
{
    None,
    NotProgram,    // not a PE file
    OtherMachine,  // built for another machine
    OtherMagic,    // the other optional-header layout
};

const char* MachineFaultText(MachineFault fault);

// The program's headers (its first bytes, at least up to the optional
// header's magic) against the machine and magic the product runs.
MachineFault CheckProgramMachine(const uint8_t* headers, size_t size, uint16_t machine, uint16_t magic);
