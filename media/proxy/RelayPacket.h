// Relay packets: what RuvoProxy exchanges with the relay server and with the
// other participants of a conference.
//
// A relay packet is the 34-byte RUDPacketHeader followed by its payload. It
// travels as one UDP datagram, or back to back with other packets on the
// stream to the relay server or on the TCP relay stream. Multi-byte fields of
// the header are little-endian; the fan-out target list is in network order.
//
// Pure code: no Windows header, so the readers and the framer can be built
// natively and run under the sanitizers. Every reader checks the length it is
// given before it looks at a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum
{
    RUD_HEADER_SIZE = 34,
    RUD_MAX_PAYLOAD = 38400,                          // payload length field limit
    RUD_MAX_PACKET = RUD_HEADER_SIZE + RUD_MAX_PAYLOAD, // longest packet on a stream
    RUD_MAX_DATAGRAM = 38400,                         // longest packet as a datagram, header included
    RUD_SENDER_ID_SIZE = 24,                          // zero-terminated field
    RUD_SENDER_ID_MAX_TEXT = 23,
    RUD_CHANNEL_COUNT = 7,
    RUD_FANOUT_MAX_TARGETS = 50,
    RUD_FANOUT_TARGET_SIZE = 8,
};

// The header as it lies on the wire. Build and read it through the functions
// below, which fix the byte order; never cast received bytes to it.
#pragma pack(push, 1)
struct RUDPacketHeader
{
    uint8_t type;                        // RUDPacketType
    uint8_t direction;                   // RUDDirection
    uint16_t reserved;                   // zero
    uint32_t conferenceId;               // not reliable for routing: it stays set after an exit
    char senderId[RUD_SENDER_ID_SIZE];   // ANSI text, zero-terminated, rest zero
    uint16_t payloadLength;
};
#pragma pack(pop)
static_assert(sizeof(RUDPacketHeader) == RUD_HEADER_SIZE, "relay packet header is 34 bytes");

enum RUDDirection
{
    RUD_DIRECTION_CLIENT = 1,   // every packet a client sends
    RUD_DIRECTION_ANSWER = 2,   // an answer of the server
};

// Every value not listed is ignored on receipt.
enum RUDPacketType
{
    dfUPROXY_CMD_NAT_INFO = 1,
    dfUPROXY_CMD_MPKT_RQST_CONNECT = 2,
    dfUPROXY_CMD_MPKT_RQST_CONNECT_ACK = 3,
    dfUPROXY_CMD_RELAY_NOTICE = 4,
    dfUPROXY_CMD_RELAY_NOTICE_2 = 5,     // handled exactly as 4
    dfUPROXY_PKT_DIRECT_FIRST = 11,      // direct media: 11 + channel
    dfUPROXY_PKT_DIRECT_LAST = 17,
    dfUPROXY_CMD_ALIVE = 30,
    dfUPROXY_CMD_CONF_JOIN = 31,
    dfUPROXY_CMD_CONF_EXIT = 32,
    dfUPROXY_PKT_FANOUT_FIRST = 40,      // fan-out media: 40..44, 46, 48
    dfUPROXY_PKT_FANOUT_LAST = 48,
    dfUPROXY_CMD_LOGOUT = 50,
};

// Media channels 0 to 6; 0, 5 and 6 carry nothing in the suite. The callers
// know the channels from RuvoProxy.h, which defines the same macros.
#define dfUPROXY_CH_VOICE 1
#define dfUPROXY_CH_VIDEO 2
#define dfUPROXY_CH_DRAW  3
#define dfUPROXY_CH_CHAT  4

enum RUDChannel
{
    RUD_CHANNEL_VOICE = dfUPROXY_CH_VOICE,
    RUD_CHANNEL_VIDEO = dfUPROXY_CH_VIDEO,
    RUD_CHANNEL_DRAW = dfUPROXY_CH_DRAW,
    RUD_CHANNEL_CHAT = dfUPROXY_CH_CHAT,
};

// Channel <-> packet type. The type functions give 0 for a channel out of
// 0..6; RudChannelOfType gives -1 for a type that carries no media.
int RudDirectType(int channel);
int RudFanOutType(int channel);
int RudChannelOfType(int type);
bool RudIsDirectMediaType(int type);
bool RudIsFanOutType(int type);

// The kind reported to the network-status callback for a packet type, or -1
// when packets of that type are not reported.
int RudNetworkStatusKind(int type);

// How a packet of a type travels when the TCP relay is switched on.
enum RudRelayRoute
{
    RUD_ROUTE_NORMAL_ONLY,        // UDT stream or UDP
    RUD_ROUTE_RELAY_THEN_NORMAL,  // 1, 31, 32: through the relay, wait for its answer, then the normal path
    RUD_ROUTE_RELAY_AND_NORMAL,   // 2, 30, 45, 50
    RUD_ROUTE_RELAY_ONLY,         // 14, 15, 43, 44 (whiteboard and chat)
};
RudRelayRoute RudTcpRelayRoute(int type);

// Whether a packet taken from the TCP relay stream is media to deliver
// (types 14, 15, 43, 44); the relay's answers are told by RudIsRelayAnswer.
bool RudIsTcpRelayMedia(int type);

// A decoded header, in host byte order.
struct RelayPacketInfo
{
    int type = 0;
    int direction = 0;
    uint32_t conferenceId = 0;
    std::string senderId;                 // at most 23 bytes, without the terminator
    const unsigned char* payload = nullptr; // points into the packet that was read
    size_t payloadLength = 0;
};

// Builds header and payload into packet (replacing its contents). senderId
// is ANSI text; only its first 23 bytes travel. Fails (false, packet left
// empty) for a payload over 38400 bytes or a null payload with a length.
bool BuildRelayPacket(int type, int direction, uint32_t conferenceId, const char* senderId,
                      const void* payload, size_t payloadLength, std::vector<unsigned char>& packet);

// Writes the 34 header bytes at out (which holds at least 34 bytes).
// Fails for a payload length over 38400.
bool WriteRelayHeader(int type, int direction, uint32_t conferenceId, const char* senderId,
                      size_t payloadLength, unsigned char* out);

// Decodes the header of data[0..length). False when fewer than 34 bytes are
// given or the payload length field exceeds 38400; the payload is not checked.
bool ReadRelayHeader(const void* data, size_t length, RUDPacketHeader& header);

// Decodes a whole packet of data[0..length): false when the header cannot be
// read or fewer than 34 + payload length bytes are given. Bytes beyond the
// announced payload are not part of the packet.
bool ReadRelayPacket(const void* data, size_t length, RelayPacketInfo& info);

// As ReadRelayPacket, for a UDP datagram: also false for a datagram over
// 38400 bytes, which the receiver's buffer cannot hold.
bool ReadRelayDatagram(const void* data, size_t length, RelayPacketInfo& info);

// The sender identifier of a header as text (up to its first zero, at most
// 23 bytes even when a hostile header fills all 24).
std::string RelaySenderId(const RUDPacketHeader& header);

// Whether info is the server's answer that ends a wait: type 1 with a NAT
// answer of two fields or more, or type 31 or 32, each with direction 2.
bool RudIsRelayAnswer(const RelayPacketInfo& info);

// --- Fan-out payload -----------------------------------------------------

struct RelayFanOutTarget
{
    uint32_t address = 0;   // IPv4 in host order: a.b.c.d is a << 24 | b << 16 | c << 8 | d
    uint16_t port = 0;
};

struct RelayFanOut
{
    std::vector<RelayFanOutTarget> targets;
    const unsigned char* media = nullptr;   // points into the payload that was read
    size_t mediaLength = 0;
};

// Builds n (1..50), the targets and the media into payload. Fails for no
// target, more than 50, or a payload that would exceed 38400 bytes.
bool BuildFanOutPayload(const RelayFanOutTarget* targets, size_t count, const void* media,
                        size_t mediaLength, std::vector<unsigned char>& payload);

// Reads a fan-out payload; false for a count out of 1..50 or a payload too
// short for its target list.
bool ReadFanOutPayload(const void* payload, size_t length, RelayFanOut& fanOut);

// --- NAT information answer ----------------------------------------------

// Strict dotted IPv4 text: four decimal numbers 0..255, at most 15
// characters in all. address receives it in host order.
bool ParseDottedIPv4(const char* text, uint32_t& address);
std::string FormatDottedIPv4(uint32_t address);

enum { RUD_NAT_ADDRESS_MAX_TEXT = 15 };

struct RelayNatAnswer
{
    char address[RUD_NAT_ADDRESS_MAX_TEXT + 1] = {};   // dotted IPv4, zero-terminated
    unsigned port = 0;
};

// The answer's payload: "<address>\x01<port>\x01".
bool BuildNatAnswerPayload(const char* address, unsigned port, std::vector<unsigned char>& payload);

// Reads a NAT answer payload. False, and answer untouched, unless there are
// two fields or more, field 0 is a dotted IPv4 address of at most 15
// characters and field 1 a decimal port 0..65535: the callers' buffers are
// sized for that, so a longer address is no answer.
bool ReadNatAnswer(const void* payload, size_t length, RelayNatAnswer& answer);

// --- Fixed-slot tokenizer ------------------------------------------------

// RuvoProxy's narrow packet tokenizer: fields end with 0x01 or 0x02, text
// after the last separator is not a field, a zero byte ends a field's text.
// Unlike CPktParserA it holds at most 100 fields of at most 1023 bytes: a
// longer field ends the split (it and all later fields are dropped).
class CRelayPktParser
{
public:
    enum { MaxFields = 100, MaxFieldLength = 1023 };

    // Replaces the fields by those of text[0..count); returns their number.
    int Parse(const char* text, size_t count);
    int GetCount() const { return static_cast<int>(m_fields.size()); }
    // The field at index, or null when out of range; valid until the next Parse.
    const char* GetAt(int index) const;
    // A copy of the field; empty when out of range.
    std::string GetToken(int index) const;
    void Clear() { m_fields.clear(); }

private:
    std::vector<std::string> m_fields;
};

// --- Stream framer ---------------------------------------------------------

// Cuts whole packets out of the pieces of a stream (the UDT stream or the TCP
// relay stream). A piece that does not fit, or a header announcing more than
// 38400 bytes of payload, breaks the stream: bytes after it cannot be framed
// with any certainty, so the framer gives nothing more until Reset and the
// owner closes the stream and reports it. Not locked: one owner at a time.
//
// The buffer holds two of the longest packets: all but one byte of a packet
// left over, plus a whole receive of 38400 bytes, always fits.
class CPacketVerifier
{
public:
    enum { BufferSize = 2 * RUD_MAX_PACKET };
    enum Result { Broken = -1, NoPacket = 0, Packet = 1 };

    CPacketVerifier();
    virtual ~CPacketVerifier();
    CPacketVerifier(const CPacketVerifier&) = delete;
    CPacketVerifier& operator=(const CPacketVerifier&) = delete;

    // Takes a received piece. False when the stream is (now) broken: a piece
    // that does not fit the buffer. An owner that takes every packet out after
    // each piece never overflows with pieces of up to 34 + 38400 bytes. An
    // empty piece changes nothing.
    bool Append(const void* data, size_t length);

    // The next whole packet. Packet: packet and length point into the
    // framer's buffer and stay valid until the next call of any member.
    // NoPacket: more bytes are needed. Broken: see above.
    Result NextPacket(const unsigned char*& packet, size_t& length);

    // As NextPacket, copying the packet into packet.
    Result GetPacket(std::vector<unsigned char>& packet);

    bool IsBroken() const { return m_broken; }
    size_t GetBufferedBytes() const { return m_count - m_start; }
    // Forgets everything buffered and the broken state (a new stream).
    void Reset();

private:
    void Compact();

    size_t m_start;     // first byte not yet taken out
    size_t m_count;     // bytes in m_buffer, taken out or not
    bool m_broken;
    std::vector<unsigned char> m_buffer;   // BufferSize bytes
};
