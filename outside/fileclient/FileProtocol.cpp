/*
 * Writes and reads the header that goes before an uploaded file's data: folder and name, each
 * behind a 4-byte length, then an 8-byte size, all little-endian. The reader collects one field at
 * a time from input cut at any point, and each completed field sets how many bytes the next one
 * needs. A separate check decides whether a text can serve as a single Windows path element; the
 * reader doesn't apply it.
 */
#include "outside/fileclient/FileProtocol.h"

namespace fileproto {

// Lowest byte first: 300 goes out as 2C 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* in)
{
    // Widened before shifting, since a top byte of 0x80 or more would overflow a signed int.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

std::vector<uint8_t> EncodeUploadHeader(const std::string& folder, const std::string& name, uint64_t size)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(folder.size()));
    out.insert(out.end(), folder.begin(), folder.end());
    PutU32(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    return out;
}

// Stops at the header's last byte; the count returned tells the caller where the file data begins.
// Once Done or Invalid it takes nothing.
size_t UploadHeaderReader::Feed(const uint8_t* data, size_t length)
{
    size_t taken = 0;
    while (m_state == State::Reading && taken < length) {
        size_t part = m_wanted - m_pending.size();
        if (part > length - taken)
            part = length - taken;
        m_pending.insert(m_pending.end(), data + taken, data + taken + part);
        taken += part;
        if (m_pending.size() == m_wanted)
            Complete();
    }
    return taken;
}

void UploadHeaderReader::Complete()
{
    switch (m_field) {
    case Field::FolderLength:
    case Field::NameLength: {
        uint32_t size = GetU32(m_pending.data());
        // Checked before the length becomes m_wanted, so a sender can't make the reader collect
        // more than kMaxElement bytes.
        if (size > kMaxElement) {
            m_state = State::Invalid;
            return;
        }
        m_field = m_field == Field::FolderLength ? Field::Folder : Field::Name;
        m_wanted = size;
        break;
    }
    case Field::Folder:
        m_header.folder.assign(m_pending.begin(), m_pending.end());
        m_field = Field::NameLength;
        m_wanted = 4;
        break;
    case Field::Name:
        m_header.name.assign(m_pending.begin(), m_pending.end());
        m_field = Field::Size;
        m_wanted = 8;
        break;
    case Field::Size:
        m_header.size = 0;
        // Starts at the highest byte, which arrived last.
        for (int i = 7; i >= 0; --i)
            m_header.size = m_header.size << 8 | m_pending[static_cast<size_t>(i)];
        m_state = State::Done;
        break;
    }
    m_pending.clear();
    // An empty field is complete at once.
    if (m_state == State::Reading && m_wanted == 0)
        Complete();
}

namespace {

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices, with any extension.
bool IsDeviceName(const std::string& text)
{
    // Cut at the first dot, so "nul.txt" is tested as "NUL"; without a dot the whole text is the
    // stem.
    std::string stem = text.substr(0, text.find('.'));
    for (char& c : stem)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

bool IsPlainPathElement(const std::string& text)
{
    if (text.empty() || text == "." || text == "..")
        return false;
    for (char c : text) {
        // As a signed char, UTF-8 bytes from 0x80 up would be negative and fail the control
        // character test.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string("/\\:*?\"<>|").find(c) != std::string::npos)
            return false;
    }
    char last = text.back();
    return last != '.' && last != ' ' && !IsDeviceName(text);
}

} // namespace fileproto
