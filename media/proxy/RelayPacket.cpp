/*
 * Builds and reads relay packets: a fixed header with little-endian numbers, followed by the
 * payload. Bytes from a stream go through CPacketVerifier, which cuts them into whole packets by
 * the length in each header; ReadRelayPacket then splits a packet into its fields, and
 * ReadRelayDatagram does so for one datagram. Further functions handle the payloads of fan-out
 * packets and NAT answers, and tables sort types into channels and routes. What the readers return
 * as payload or media points into the caller's buffer, which must stay unchanged while it is used.
 */
#include "media/proxy/RelayPacket.h"

#include <cstring>

namespace {

// Indexed by channel. The types have gaps (45 and 47 are missing), so they are looked up rather
// than computed.
const int kFanOutTypes[RUD_CHANNEL_COUNT] = { 40, 41, 42, 43, 44, 46, 48 };

void PutLe16(unsigned char* p, unsigned v)
{
    // Low byte first: 300 (0x012C) becomes 2C 01.
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

unsigned GetLe16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

uint32_t GetLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Does not read text[limit], so it also works on a field without a terminator.
size_t BoundedLength(const char* text, size_t limit)
{
    size_t n = 0;
    while (n < limit && text[n] != '\0')
        ++n;
    return n;
}

// Offsets of the header fields on the wire.
enum { kOffType = 0, kOffDirection = 1, kOffReserved = 2, kOffConference = 4, kOffSender = 8, kOffLength = 32 };

} // namespace

int RudDirectType(int channel)
{
    if (channel < 0 || channel >= RUD_CHANNEL_COUNT)
        return 0;
    return dfUPROXY_PKT_DIRECT_FIRST + channel;
}

int RudFanOutType(int channel)
{
    if (channel < 0 || channel >= RUD_CHANNEL_COUNT)
        return 0;
    return kFanOutTypes[channel];
}

// Undoes both RudDirectType and RudFanOutType: 46 gives channel 5, 45 gives -1.
int RudChannelOfType(int type)
{
    if (RudIsDirectMediaType(type))
        return type - dfUPROXY_PKT_DIRECT_FIRST;
    for (int c = 0; c < RUD_CHANNEL_COUNT; ++c) {
        if (kFanOutTypes[c] == type)
            return c;
    }
    return -1;
}

bool RudIsDirectMediaType(int type)
{
    return type >= dfUPROXY_PKT_DIRECT_FIRST && type <= dfUPROXY_PKT_DIRECT_LAST;
}

bool RudIsFanOutType(int type)
{
    // RudChannelOfType also answers for direct types, so these are ruled out first.
    return !RudIsDirectMediaType(type) && RudChannelOfType(type) >= 0;
}

// -1 means the type is not reported, as for 46 and 48.
int RudNetworkStatusKind(int type)
{
    switch (type) {
    case 1: case 2: case 3: case 4: case 5:
    case 11: case 30: case 31: case 32: case 40: case 45:
        return 0;
    case 12: case 41:
        return 1;
    case 13: case 42:
        return 2;
    case 14: case 43:
        return 3;
    case 15: case 44:
        return 4;
    default:
        return -1;
    }
}

// Tells SendRaw which links a type takes while the TCP relay is in use. The relay-only types are
// the ones RudIsTcpRelayMedia accepts on receipt, so the two lists have to change together.
RudRelayRoute RudTcpRelayRoute(int type)
{
    switch (type) {
    case 1: case 31: case 32:
        return RUD_ROUTE_RELAY_THEN_NORMAL;
    case 2: case 30: case 45: case 50:
        return RUD_ROUTE_RELAY_AND_NORMAL;
    case 14: case 15: case 43: case 44:
        return RUD_ROUTE_RELAY_ONLY;
    default:
        return RUD_ROUTE_NORMAL_ONLY;
    }
}

bool RudIsTcpRelayMedia(int type)
{
    return type == 14 || type == 15 || type == 43 || type == 44;
}

// out must have room for RUD_HEADER_SIZE bytes. Type and direction are cut to one byte each.
bool WriteRelayHeader(int type, int direction, uint32_t conferenceId, const char* senderId,
                      size_t payloadLength, unsigned char* out)
{
    if (out == nullptr || payloadLength > RUD_MAX_PAYLOAD)
        return false;
    // Zeroes the reserved field and the rest of the sender field, so a short identifier ends in
    // zeros and no old memory goes out.
    std::memset(out, 0, RUD_HEADER_SIZE);
    out[kOffType] = static_cast<unsigned char>(type);
    out[kOffDirection] = static_cast<unsigned char>(direction);
    PutLe32(out + kOffConference, conferenceId);
    if (senderId != nullptr)
        std::memcpy(out + kOffSender, senderId, BoundedLength(senderId, RUD_SENDER_ID_MAX_TEXT));
    PutLe16(out + kOffLength, static_cast<unsigned>(payloadLength));
    return true;
}

bool BuildRelayPacket(int type, int direction, uint32_t conferenceId, const char* senderId,
                      const void* payload, size_t payloadLength, std::vector<unsigned char>& packet)
{
    // Cleared before the checks, so a refused packet leaves no old bytes behind. The payload must
    // therefore not point into packet.
    packet.clear();
    if (payloadLength > RUD_MAX_PAYLOAD || (payload == nullptr && payloadLength > 0))
        return false;
    packet.resize(RUD_HEADER_SIZE + payloadLength);
    WriteRelayHeader(type, direction, conferenceId, senderId, payloadLength, packet.data());
    if (payloadLength > 0)
        std::memcpy(packet.data() + RUD_HEADER_SIZE, payload, payloadLength);
    return true;
}

bool ReadRelayHeader(const void* data, size_t length, RUDPacketHeader& header)
{
    if (data == nullptr || length < RUD_HEADER_SIZE)
        return false;
    // Read byte by byte, so data needs no alignment and the host's byte order does not matter.
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned payloadLength = GetLe16(p + kOffLength);
    if (payloadLength > RUD_MAX_PAYLOAD)
        return false;
    header.type = p[kOffType];
    header.direction = p[kOffDirection];
    header.reserved = static_cast<uint16_t>(GetLe16(p + kOffReserved));
    header.conferenceId = GetLe32(p + kOffConference);
    std::memcpy(header.senderId, p + kOffSender, RUD_SENDER_ID_SIZE);
    header.payloadLength = static_cast<uint16_t>(payloadLength);
    return true;
}

std::string RelaySenderId(const RUDPacketHeader& header)
{
    // The field may arrive without a terminator; the limit ends the text then.
    return std::string(header.senderId, BoundedLength(header.senderId, RUD_SENDER_ID_MAX_TEXT));
}

bool ReadRelayPacket(const void* data, size_t length, RelayPacketInfo& info)
{
    RUDPacketHeader header;
    if (!ReadRelayHeader(data, length, header))
        return false;
    // ReadRelayHeader has made sure of a full header, so the subtraction cannot wrap. If 10
    // payload bytes are announced, 8 after the header are refused, while 12 pass and the last 2
    // are ignored.
    if (length - RUD_HEADER_SIZE < header.payloadLength)
        return false;
    info.type = header.type;
    info.direction = header.direction;
    info.conferenceId = header.conferenceId;
    info.senderId = RelaySenderId(header);
    info.payload = static_cast<const unsigned char*>(data) + RUD_HEADER_SIZE;
    info.payloadLength = header.payloadLength;
    return true;
}

bool ReadRelayDatagram(const void* data, size_t length, RelayPacketInfo& info)
{
    if (length > RUD_MAX_DATAGRAM)
        return false;
    return ReadRelayPacket(data, length, info);
}

bool RudIsRelayAnswer(const RelayPacketInfo& info)
{
    if (info.direction != RUD_DIRECTION_ANSWER)
        return false;
    if (info.type == dfUPROXY_CMD_CONF_JOIN || info.type == dfUPROXY_CMD_CONF_EXIT)
        return true;
    if (info.type != dfUPROXY_CMD_NAT_INFO)
        return false;
    // A NAT answer counts with two fields, whatever they contain; ReadNatAnswer is the one that
    // checks the address and the port.
    CRelayPktParser parser;
    return parser.Parse(reinterpret_cast<const char*>(info.payload), info.payloadLength) >= 2;
}

bool BuildFanOutPayload(const RelayFanOutTarget* targets, size_t count, const void* media,
                        size_t mediaLength, std::vector<unsigned char>& payload)
{
    payload.clear();
    if (targets == nullptr || count < 1 || count > RUD_FANOUT_MAX_TARGETS)
        return false;
    if (media == nullptr && mediaLength > 0)
        return false;
    size_t listLength = 1 + RUD_FANOUT_TARGET_SIZE * count;
    // Written as a subtraction, because a very large mediaLength could wrap a sum.
    if (mediaLength > RUD_MAX_PAYLOAD - listLength)
        return false;
    // Filled with zeros, which leaves the first two bytes of each target at 0.
    payload.assign(listLength + mediaLength, 0);
    payload[0] = static_cast<unsigned char>(count);
    for (size_t k = 0; k < count; ++k) {
        unsigned char* t = payload.data() + 1 + RUD_FANOUT_TARGET_SIZE * k;
        // Port and address go high byte first, unlike the numbers in the header: port 7000 becomes
        // 1B 58.
        t[2] = static_cast<unsigned char>(targets[k].port >> 8);
        t[3] = static_cast<unsigned char>(targets[k].port);
        for (int i = 0; i < 4; ++i)
            t[4 + i] = static_cast<unsigned char>(targets[k].address >> (24 - 8 * i));
    }
    if (mediaLength > 0)
        std::memcpy(payload.data() + listLength, media, mediaLength);
    return true;
}

bool ReadFanOutPayload(const void* payload, size_t length, RelayFanOut& fanOut)
{
    if (payload == nullptr || length < 1)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    size_t count = p[0];
    if (count < 1 || count > RUD_FANOUT_MAX_TARGETS)
        return false;
    size_t listLength = 1 + RUD_FANOUT_TARGET_SIZE * count;
    // A list cut short is refused before any target is read. A length equal to the list passes and
    // gives media of length 0.
    if (length < listLength)
        return false;
    fanOut.targets.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const unsigned char* t = p + 1 + RUD_FANOUT_TARGET_SIZE * k;
        fanOut.targets[k].port = static_cast<uint16_t>(t[2] << 8 | t[3]);
        fanOut.targets[k].address = uint32_t(t[4]) << 24 | uint32_t(t[5]) << 16 | uint32_t(t[6]) << 8 | t[7];
    }
    fanOut.media = p + listLength;
    fanOut.mediaLength = length - listLength;
    return true;
}

bool ParseDottedIPv4(const char* text, uint32_t& address)
{
    // Looks at one character more than the limit at most, enough to tell a text that just fits
    // from one that is too long.
    if (text == nullptr || BoundedLength(text, RUD_NAT_ADDRESS_MAX_TEXT + 1) > RUD_NAT_ADDRESS_MAX_TEXT)
        return false;
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.')
                return false;
            ++p;
        }
        int digits = 0;
        unsigned octet = 0;
        // Stops after three digits, so octet stays below 1000. In "1234" the 4 is left over and
        // fails the test for a dot or for the end.
        while (*p >= '0' && *p <= '9' && digits < 3) {
            octet = octet * 10 + unsigned(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || octet > 255)
            return false;
        value = value << 8 | octet;
    }
    if (*p != '\0')
        return false;
    // Set only on success; after a refusal the caller's value is unchanged.
    address = value;
    return true;
}

std::string FormatDottedIPv4(uint32_t address)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += '.';
        // Takes the highest byte first: 0xCB007105 gives 203.0.113.5.
        text += std::to_string((address >> (24 - 8 * i)) & 0xFF);
    }
    return text;
}

bool BuildNatAnswerPayload(const char* address, unsigned port, std::vector<unsigned char>& payload)
{
    payload.clear();
    if (address == nullptr)
        return false;
    // Each field is ended by \x01, the last one too, because the parser drops a field without an
    // end mark. Port 4242 gives the address, \x01, 4242, \x01.
    std::string text = address;
    text += '\x01';
    text += std::to_string(port);
    text += '\x01';
    if (text.size() > RUD_MAX_PAYLOAD)
        return false;
    payload.assign(text.begin(), text.end());
    return true;
}

bool ReadNatAnswer(const void* payload, size_t length, RelayNatAnswer& answer)
{
    if (payload == nullptr)
        return false;
    CRelayPktParser parser;
    if (parser.Parse(static_cast<const char*>(payload), length) < 2)
        return false;
    uint32_t address;
    if (!ParseDottedIPv4(parser.GetAt(0), address))
        return false;
    const char* portText = parser.GetAt(1);
    unsigned port = 0;
    int digits = 0;
    for (; portText[digits] != '\0'; ++digits) {
        // A sixth digit is refused, so port reaches 99999 at most and cannot overflow before the
        // range check.
        if (digits >= 5 || portText[digits] < '0' || portText[digits] > '9')
            return false;
        port = port * 10 + unsigned(portText[digits] - '0');
    }
    if (digits == 0 || port > 65535)
        return false;
    std::string field0 = parser.GetToken(0);
    // The copy includes the terminator. ParseDottedIPv4 has accepted the text, so it has at most
    // 15 characters: four groups of three digits and three dots.
    std::memcpy(answer.address, field0.c_str(), field0.size() + 1);
    answer.port = port;
    return true;
}

// Splits text at the bytes 1 and 2 and returns the number of fields. "a\x01b\x02c" gives "a" and
// "b"; the unfinished "c" is dropped. Two marks in a row give an empty field.
int CRelayPktParser::Parse(const char* text, size_t count)
{
    m_fields.clear();
    if (text == nullptr)
        return 0;
    size_t start = 0;
    for (size_t i = 0; i < count && m_fields.size() < MaxFields; ++i) {
        if (text[i] != '\x01' && text[i] != '\x02')
            continue;
        // A field that is too long ends the parse, but the fields before it are kept and counted.
        if (i - start > MaxFieldLength)
            break;
        // A zero byte inside a field cuts it there, so GetAt and GetToken give the same text.
        m_fields.emplace_back(text + start, BoundedLength(text + start, i - start));
        start = i + 1;
    }
    return GetCount();
}

// The pointer belongs to the parser and is good until the next Parse.
const char* CRelayPktParser::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_fields[index].c_str();
}

std::string CRelayPktParser::GetToken(int index) const
{
    if (index < 0 || index >= GetCount())
        return std::string();
    return m_fields[index];
}

// Unread bytes lie from m_start up to m_count; m_count is an end position, not the amount unread.
// The buffer is allocated once at full size.
CPacketVerifier::CPacketVerifier()
    : m_start(0), m_count(0), m_broken(false), m_buffer(BufferSize)
{
}

CPacketVerifier::~CPacketVerifier()
{
}

// The only way out of the broken state, so it is needed before a new connection uses the framer.
void CPacketVerifier::Reset()
{
    m_start = 0;
    m_count = 0;
    m_broken = false;
}

void CPacketVerifier::Compact()
{
    if (m_start == 0)
        return;
    // The ranges may overlap, so memmove is required.
    std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_count - m_start);
    m_count -= m_start;
    m_start = 0;
}

bool CPacketVerifier::Append(const void* data, size_t length)
{
    if (m_broken)
        return false;
    if (length == 0)
        return true;
    // Refused bytes would leave a gap and every later header would be read at the wrong place, so
    // the state stays broken.
    if (data == nullptr || length > BufferSize - GetBufferedBytes()) {
        m_broken = true;
        return false;
    }
    // Read packets are cleared away only when the end lacks room. With 100 bytes free there and
    // 300 arriving, the unread bytes first move to the front, which spoils pointers from earlier
    // NextPacket calls.
    if (length > BufferSize - m_count)
        Compact();
    std::memcpy(m_buffer.data() + m_count, data, length);
    m_count += length;
    return true;
}

CPacketVerifier::Result CPacketVerifier::NextPacket(const unsigned char*& packet, size_t& length)
{
    if (m_broken)
        return Broken;
    size_t buffered = GetBufferedBytes();
    if (buffered < RUD_HEADER_SIZE)
        return NoPacket;
    const unsigned char* head = m_buffer.data() + m_start;
    size_t payloadLength = GetLe16(head + kOffLength);
    // Checked as soon as the header is there, without waiting for a body that could not be
    // accepted.
    if (payloadLength > RUD_MAX_PAYLOAD) {
        m_broken = true;
        return Broken;
    }
    size_t packetLength = RUD_HEADER_SIZE + payloadLength;
    // The header stays unread, so the next call starts again at the same place with more bytes.
    if (buffered < packetLength)
        return NoPacket;
    packet = head;
    length = packetLength;
    m_start += packetLength;
    if (m_start == m_count)
        m_start = m_count = 0;   // the packet's bytes stay in place until the next Append
    return Packet;
}

CPacketVerifier::Result CPacketVerifier::GetPacket(std::vector<unsigned char>& packet)
{
    const unsigned char* p = nullptr;
    size_t length = 0;
    Result result = NextPacket(p, length);
    // Copies the packet, for callers that keep it past the next Append. Without a whole packet the
    // caller's vector is left alone.
    if (result == Packet)
        packet.assign(p, p + length);
    return result;
}
