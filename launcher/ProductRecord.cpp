/*
 * Reads and writes the fields of a binary record of fixed layout, and checks folder and program
 * names. The accessors work by offset on one buffer, m_bytes: texts are padded with zeros, numbers
 * take four bytes, lowest first.
 */
#include "launcher/ProductRecord.h"

#include <cstring>

#include "launcher/PlainName.h"

namespace {

struct Span
{
    int offset;
    int size;
};

// Indexed by ProductRecord::TextField.
const Span kTextSpans[] = {
    {0, 68},      // DisplayName
    {68, 148},    // ProductFolder
    {260, 128},   // ServerIP
    {388, 580},   // InstalledVersion
    {968, 140},   // SecondServerIP
    {1108, 136},  // TitleVersion
    {1244, 448},  // MainProgram
};
const int kEditionKindOffset = 216;
const int kMainPortOffset = 1692;

int32_t ReadInt32(const unsigned char* at)
{
    // The casts come before the shifts, as a top byte of 0x80 or more would not fit an int. The
    // bytes 2C 01 00 00 read as 300 whatever the machine's own byte order.
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

void WriteInt32(unsigned char* at, int32_t value)
{
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

ProductRecord::ProductRecord()
{
    std::memset(m_bytes, 0, sizeof(m_bytes));
}

std::string ProductRecord::GetText(TextField field) const
{
    const Span& span = kTextSpans[field];
    const char* begin = reinterpret_cast<const char*>(m_bytes + span.offset);
    const void* zero = std::memchr(begin, 0, size_t(span.size));
    // A field without a zero byte is returned whole, and the search never leaves the field.
    size_t length = zero ? size_t(static_cast<const char*>(zero) - begin) : size_t(span.size);
    return std::string(begin, length);
}

bool ProductRecord::SetText(TextField field, const std::string& text)
{
    const Span& span = kTextSpans[field];
    // One byte is kept for the closing zero: ServerIP takes at most 127 bytes, and a longer text
    // leaves the record unchanged.
    if (text.size() >= size_t(span.size))
        return false;
    // Clears the whole field, so no tail of a longer earlier text stays behind.
    std::memset(m_bytes + span.offset, 0, size_t(span.size));
    std::memcpy(m_bytes + span.offset, text.data(), text.size());
    return true;
}

int32_t ProductRecord::GetEditionKind() const { return ReadInt32(m_bytes + kEditionKindOffset); }
void ProductRecord::SetEditionKind(int32_t kind) { WriteInt32(m_bytes + kEditionKindOffset, kind); }
int32_t ProductRecord::GetMainPort() const { return ReadInt32(m_bytes + kMainPortOffset); }
void ProductRecord::SetMainPort(int32_t port) { WriteInt32(m_bytes + kMainPortOffset, port); }

bool IsPlainFolderName(const std::wstring& name)
{
    // Stricter than the rule for elements: "a..b" is refused too.
    return CheckNameElement(name) == NameFault::None && name.find(L"..") == std::wstring::npos;
}

bool IsPlainProgramName(const std::wstring& name)
{
    // With more than four units required, ".exe" alone is refused and the substr below stays in
    // range.
    if (CheckNameElement(name) != NameFault::None || name.size() <= 4)
        return false;
    std::wstring extension = name.substr(name.size() - 4);
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return extension == L".exe";
}
