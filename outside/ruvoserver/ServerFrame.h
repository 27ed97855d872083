// Frames between RuvoServer.dll and the conference server.
//
// The two ends speak TCP in little-endian frames: a 20-byte header, then the
// packet text as UTF-16LE without a terminator. A request carries a sequence
// number that its reply echoes, so a reply that comes after its request gave
// up is recognised and dropped instead of being taken as a later request's.
// Events carry sequence 0.
//
// Pure C++: the library, the server stand-in and their tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

static_assert(sizeof(wchar_t) == 2, "packet text is UTF-16");

enum ServerFrameKind : uint16_t
{
    kServerFrameRequest = 0,
    kServerFrameReply = 1,
    kServerFrameEvent = 2,
};

#pragma pack(push, 1)
struct ServerFrameHeader
{
    uint32_t length;     // bytes of the whole frame, header included
    uint16_t kind;       // ServerFrameKind
    uint16_t command;    // request or reply: the command; event: the event code
    uint16_t sub;        // request: the caller's second argument; event: the sub-value
    uint16_t status;     // reply: the status of the request
    uint16_t extra;      // reply: the second value written back to the caller
    uint16_t reserved;   // 0
    uint32_t sequence;   // request, echoed by its reply; 0 in events
};
#pragma pack(pop)
static_assert(sizeof(ServerFrameHeader) == 20, "frame header size");

// The longest text a reply or an event hands to the program: its buffers
// hold this many characters and the terminator.
const int kServerTextMax = 38399;
// A frame longer than this is taken as a broken stream. Longer than any
// text the program can use, so a peer that oversteps kServerTextMax is still
// read (and its text cut) rather than cut off.
const uint32_t kServerFrameMaxBytes = 1024 * 1024;

struct ServerFrame
{
    uint16_t kind = kServerFrameRequest;
    uint16_t command = 0;
    uint16_t sub = 0;
    uint16_t status = 0;
    uint16_t extra = 0;
    uint32_t sequence = 0;
    std::wstring text;
};

// Appends the frame's bytes to out. False (out unchanged) when the text makes
// the frame longer than kServerFrameMaxBytes.
bool AppendServerFrame(std::string& out, const ServerFrame& frame);

// Cuts a byte stream into frames.
class CServerFrameReader
{
public:
    enum Result { Frame, NeedMore, Broken };

    void Append(const char* data, size_t length) { m_buffer.append(data, length); }
    // The next whole frame. Broken when a header is impossible (shorter than
    // the header, longer than kServerFrameMaxBytes, or an odd text length);
    // the stream cannot be read past that point.
    Result Next(ServerFrame& frame);
    size_t Buffered() const { return m_buffer.size() - m_start; }

private:
    std::string m_buffer;
    size_t m_start = 0;
};
