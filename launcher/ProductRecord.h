// The product record: 1,700 bytes at byte 465 of the installation's
// "config\Ruvo.dat". The installer writes it; the launcher reads it at every
// start and keeps a per-user copy in which it remembers the server address
// that last answered. Texts are narrow and end with a zero byte inside their
// span (a text that fills its span has none); the two numbers are 32-bit
// little-endian. Bytes the launcher does not interpret are kept as read.
#pragma once

#include <cstdint>
#include <string>

class ProductRecord
{
public:
    enum { FileOffset = 465, Size = 1700 };

    enum TextField
    {
        DisplayName,       // first part of the program title
        ProductFolder,     // names the per-user folders; the version query's payload
        ServerIP,          // update server that last answered
        InstalledVersion,  // compared with the server's version
        SecondServerIP,    // fall-back update server
        TitleVersion,      // second part of the program title
        MainProgram,       // the client's file name; empty means "RuvoLIME.exe"
    };

    ProductRecord();  // all zero

    unsigned char* Bytes() { return m_bytes; }
    const unsigned char* Bytes() const { return m_bytes; }

    std::string GetText(TextField field) const;
    // Clears the span, then copies the text; false (record unchanged) when
    // the text does not fit the span together with its terminator.
    bool SetText(TextField field, const std::string& text);

    int32_t GetEditionKind() const;  // 3: an edition that needs the voice engine file
    void SetEditionKind(int32_t kind);
    int32_t GetMainPort() const;     // 0 means the default port
    void SetMainPort(int32_t port);

private:
    unsigned char m_bytes[Size];
};

// A product folder name that is one plain folder below the folder it is
// joined to (PlainName.h), with no ".." anywhere in it.
bool IsPlainFolderName(const std::wstring& name);

// The client the record names: a plain file name (PlainName.h) in the
// program folder, ending in ".exe" in any letter case. Scripts, screen
// savers, shortcuts and paths are refused: the launcher starts only a
// program whose signature it checked.
bool IsPlainProgramName(const std::wstring& name);
