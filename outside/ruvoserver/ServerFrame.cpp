/*
 * Turns frames into bytes and back, one byte at a time with the low byte first, so the result does
 * not depend on the host's byte order. The reader collects appended bytes, and a caller repeats
 * Next until it returns NeedMore. Only a whole frame moves the read position.
 */
#include "outside/ruvoserver/ServerFrame.h"

namespace {

void Put16(std::string& out, uint16_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, static_cast<uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Get32(const unsigned char* p)
{
    return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16;
}

}  // namespace

bool AppendServerFrame(std::string& out, const ServerFrame& frame)
{
    // Checked before anything is written, so a refusal leaves out untouched. The text "abc" gives
    // 20 + 3 * 2 = 26 bytes.
    size_t length = sizeof(ServerFrameHeader) + frame.text.size() * 2;
    if (length > kServerFrameMaxBytes)
        return false;
    out.reserve(out.size() + length);
    Put32(out, static_cast<uint32_t>(length));
    Put16(out, frame.kind);
    Put16(out, frame.command);
    Put16(out, frame.sub);
    Put16(out, frame.status);
    Put16(out, frame.extra);
    Put16(out, 0);
    Put32(out, frame.sequence);
    for (wchar_t c : frame.text)
        Put16(out, static_cast<uint16_t>(c));
    return true;
}

CServerFrameReader::Result CServerFrameReader::Next(ServerFrame& frame)
{
    const size_t header = sizeof(ServerFrameHeader);
    if (Buffered() < 4)
        return NeedMore;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_buffer.data()) + m_start;
    uint32_t length = Get32(p);
    // The test against header comes first because the unsigned subtraction would wrap for a
    // shorter length.
    if (length < header || length > kServerFrameMaxBytes || (length - header) % 2 != 0)
        return Broken;
    if (Buffered() < length)
        return NeedMore;
    frame.kind = Get16(p + 4);
    frame.command = Get16(p + 6);
    frame.sub = Get16(p + 8);
    frame.status = Get16(p + 10);
    frame.extra = Get16(p + 12);
    frame.sequence = Get32(p + 16);
    size_t chars = (length - header) / 2;
    frame.text.resize(chars);
    for (size_t i = 0; i < chars; ++i)
        frame.text[i] = static_cast<wchar_t>(Get16(p + header + 2 * i));
    m_start += length;
    // Drop what has been read once it is most of the buffer.
    if (m_start > 65536 && m_start * 2 > m_buffer.size()) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return Frame;
}
