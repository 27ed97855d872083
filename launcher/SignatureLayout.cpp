/*
 * Reads a program's headers, its certificate table and the name in its signature from bytes the
 * caller has already loaded; no file is opened here. FindCertificateTable takes the table's place
 * from the headers, and CheckCertificateTable then judges the bytes read from there, so the first
 * must succeed before the second is called. CheckProgramMachine needs only the headers, and
 * ReadSignedProgramName only the attribute's value. The little-endian readers check no bounds, so
 * a length test has to come before each use of them.
 */
#include "launcher/SignatureLayout.h"

namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// One DER element at data[at]: its tag, where its content begins and its
// length, inside size; definite lengths only.
bool ReadElement(const uint8_t* data, size_t size, size_t at, uint8_t& tag, size_t& content, size_t& length)
{
    // Also ensures content never exceeds size, which the subtraction in the return needs in order
    // not to wrap.
    if (at + 2 > size)
        return false;
    tag = data[at];
    uint8_t first = data[at + 1];
    content = at + 2;
    if (first < 0x80) {
        length = first;
    } else {
        // In the long form the low seven bits count the length bytes that follow: 82 01 05 (hex)
        // means two bytes and a length of 261. A count of 0 is the indefinite form and is refused;
        // the limit of 4 keeps the shifts within a 32-bit size_t.
        size_t bytes = first & 0x7F;
        if (bytes == 0 || bytes > 4 || content + bytes > size)
            return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i)
            length = length << 8 | data[content + i];
        content += bytes;
    }
    return length <= size - content;
}

// The PE signature's offset, with the file header and the optional
// header's magic inside the bytes given.
bool FindPeHeader(const uint8_t* headers, size_t size, uint32_t& pe)
{
    if (size < 0x40 || headers[0] != 'M' || headers[1] != 'Z')
        return false;
    pe = Le32(headers + 0x3C);
    // The 24 bytes are the 4-byte signature and the 20-byte file header, and 2 more hold the
    // magic. Testing pe <= size first keeps size - pe from wrapping on a wild offset.
    return pe <= size && size - pe >= 24 + 2 && headers[pe] == 'P' && headers[pe + 1] == 'E' && headers[pe + 2] == 0 &&
           headers[pe + 3] == 0;
}

const uint64_t kAlignment = 8;

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
uint64_t Aligned(uint64_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }

}  // namespace

const char* CertificateTableFaultText(CertificateTableFault fault)
{
    switch (fault) {
    case CertificateTableFault::None: return "the signature alone";
    case CertificateTableFault::NotProgram: return "not a program file";
    case CertificateTableFault::NoTable: return "no certificate table";
    case CertificateTableFault::OutsideFile: return "certificate table outside the file";
    case CertificateTableFault::NotAtEnd: return "bytes after the certificate table";
    case CertificateTableFault::NotOneSignature: return "not one signature in the certificate table";
    case CertificateTableFault::TrailingBytes: return "bytes after the signature in the certificate table";
    }
    return "unknown";
}

CertificateTableFault FindCertificateTable(const uint8_t* headers, size_t size, uint32_t& offset, uint32_t& length)
{
    offset = length = 0;
    uint32_t pe = 0;
    if (!FindPeHeader(headers, size, pe))
        return CertificateTableFault::NotProgram;
    size_t optional = size_t(pe) + 24;
    uint32_t optionalSize = Le16(headers + pe + 20);
    uint32_t magic = Le16(headers + optional);
    size_t counted, directories;
    // The two layouts differ in where the directory count and the directories begin, as PE32+ has
    // wider address fields.
    if (magic == 0x10B) {
        counted = optional + 92;
        directories = optional + 96;
    } else if (magic == 0x20B) {
        counted = optional + 108;
        directories = optional + 112;
    } else {
        return CertificateTableFault::NotProgram;
    }
    const size_t security = 4;
    size_t entry = directories + security * 8;
    // The entry must lie within the bytes given and also within the optional header's declared
    // size; otherwise it would be read from whatever follows that header.
    if (counted + 4 > size || entry + 8 > size || entry + 8 > optional + optionalSize)
        return CertificateTableFault::NoTable;
    // The security directory has index 4, so the header must declare at least five directories.
    if (Le32(headers + counted) <= security)
        return CertificateTableFault::NoTable;
    // Unlike the other directories, this one holds a file offset and not a virtual address, so no
    // section mapping is needed.
    offset = Le32(headers + entry);
    length = Le32(headers + entry + 4);
    return offset == 0 && length == 0 ? CertificateTableFault::NoTable : CertificateTableFault::None;
}

CertificateTableFault CheckCertificateTable(const uint8_t* table, size_t length, uint64_t offset, uint64_t fileSize)
{
    // Written as a subtraction after the offset test, so that a large offset and length cannot
    // wrap round and pass.
    if (offset > fileSize || length > fileSize - offset)
        return CertificateTableFault::OutsideFile;
    if (offset + length != fileSize)
        return CertificateTableFault::NotAtEnd;
    // WIN_CERTIFICATE: dwLength, wRevision 2.0, wCertificateType PKCS_SIGNED_DATA.
    if (length < 8)
        return CertificateTableFault::NotOneSignature;
    uint32_t entryLength = Le32(table);
    if (entryLength < 8 || entryLength > length || Le16(table + 4) != 0x0200 || Le16(table + 6) != 0x0002)
        return CertificateTableFault::NotOneSignature;
    // A second entry would begin at the aligned end of the first.
    if (Aligned(entryLength) < length)
        return CertificateTableFault::NotOneSignature;
    uint8_t tag = 0;
    size_t content = 0, blobLength = 0;
    if (!ReadElement(table + 8, entryLength - 8, 0, tag, content, blobLength) || tag != 0x30)
        return CertificateTableFault::NotOneSignature;
    // ReadElement counted from table + 8, so the 8 header bytes are added back. With content 4 and
    // blobLength 1001, used is 1013: a table of 1016 bytes passes if its last three are zero,
    // while one of 1024 has trailing bytes.
    uint64_t used = 8 + content + blobLength;
    if (length > Aligned(used))
        return CertificateTableFault::TrailingBytes;
    for (uint64_t i = used; i < length; ++i)
        if (table[i] != 0)
            return CertificateTableFault::TrailingBytes;
    return CertificateTableFault::None;
}

bool ReadSignedProgramName(const uint8_t* der, size_t size, std::wstring& name)
{
    name.clear();
    uint8_t tag = 0;
    size_t content = 0, length = 0;
    // SpcSpOpusInfo ::= SEQUENCE { programName [0] EXPLICIT SpcString OPTIONAL, moreInfo [1] ... }
    if (!ReadElement(der, size, 0, tag, content, length) || tag != 0x30)
        return false;
    // Each nested element is read with its parent's end as the limit, so an inner length cannot
    // reach past the element that holds it.
    size_t end = content + length;
    size_t inner = 0, innerLength = 0;
    // The name is optional: a sequence that is empty or starts with moreInfo (tag A1) fails here
    // and counts as naming no program.
    if (!ReadElement(der, end, content, tag, inner, innerLength) || tag != 0xA0)
        return false;
    // SpcString ::= CHOICE { unicode [0] IMPLICIT BMPString, ascii [1] IMPLICIT IA5String }
    size_t text = 0, textLength = 0;
    if (!ReadElement(der, inner + innerLength, inner, tag, text, textLength))
        return false;
    if (tag == 0x80) {
        // BMPString characters are two bytes, high byte first: 00 52 gives "R". An odd length
        // would make the last pair read past the text.
        if (textLength % 2 != 0)
            return false;
        for (size_t i = 0; i < textLength; i += 2)
            name += wchar_t(uint32_t(der[text + i]) << 8 | der[text + i + 1]);
    } else if (tag == 0x81) {
        for (size_t i = 0; i < textLength; ++i)
            name += wchar_t(der[text + i]);
    } else {
        return false;
    }
    return !name.empty();
}

const char* MachineFaultText(MachineFault fault)
{
    switch (fault) {
    case MachineFault::None: return "built for this machine";
    case MachineFault::NotProgram: return "not a program file";
    case MachineFault::OtherMachine: return "built for another machine";
    case MachineFault::OtherMagic: return "an optional header of the other layout";
    }
    return "unknown";
}

MachineFault CheckProgramMachine(const uint8_t* headers, size_t size, uint16_t machine, uint16_t magic)
{
    uint32_t pe = 0;
    if (!FindPeHeader(headers, size, pe))
        return MachineFault::NotProgram;
    // The machine is compared first, so a program that differs in both is reported as
    // OtherMachine. FindPeHeader has already ensured that both fields lie inside the bytes.
    if (Le16(headers + pe + 4) != machine)
        return MachineFault::OtherMachine;
    if (Le16(headers + pe + 24) != magic)
        return MachineFault::OtherMagic;
    return MachineFault::None;
}
