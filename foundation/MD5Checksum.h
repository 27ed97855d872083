// MD5 message digest (RFC 1321) of a byte buffer or a file, as text of 32
// lower-case hexadecimal digits. The login sends the password as this text.
//
// Every digest is written into one program-wide result buffer and the
// functions return a pointer to it: the next digest overwrites the text, so a
// caller copies it before asking for another, and no two threads may compute
// digests at once (every caller runs on the UI thread).
#pragma once

#include <cstdint>

class CFile;

class CMD5Checksum
{
public:
    CMD5Checksum();
    virtual ~CMD5Checksum() {}

    static const char* GetMD5OfBuffer(const unsigned char* data, unsigned length);
    // Both file forms throw CFileException: when the file cannot be opened,
    // and when a read fails.
    static const char* GetMD5(const wchar_t* path);
    // Digests what can still be read from the file's current position on.
    static const char* GetMD5(CFile& file);

    // One computation: Update any number of times, then Final. Final leaves
    // the object as constructed, ready for the next computation.
    void Update(const unsigned char* data, unsigned length);
    const char* Final();

protected:
    void Transform(const unsigned char block[64]);

private:
    void Reset();

    unsigned char m_buffer[64];
    uint32_t m_count[2]; // bits added so far, low word first
    uint32_t m_state[4]; // chaining values A, B, C, D
};
