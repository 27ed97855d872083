/*
 * Turns header fields into wire bytes and back by shifts, so neither byte order nor alignment of
 * the host matters. A version query is such a header, the folder name and 0x02. A reply's payload
 * is split at 0x01 and 0x02, and its first two tokens are taken.
 */
#include "launcher/UpdateProtocol.h"

#include "foundation/PktParser.h"

UpdatePacketHeader ReadUpdateHeader(const unsigned char* bytes)
{
    // The bytes 0x2C and 0x01 give 0x012C, which is 300.
    auto field = [bytes](int at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
    return UpdatePacketHeader{field(0), field(2), field(4), field(6)};
}

void WriteUpdateHeader(const UpdatePacketHeader& header, unsigned char* bytes)
{
    const uint16_t fields[] = {header.wCommand, header.wKind, header.wReserved, header.wLength};
    for (int i = 0; i < 4; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(fields[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(fields[i] >> 8);
    }
}

std::string BuildVersionQuery(const std::string& productFolder)
{
    // The final 0x02 counts too: 38399 characters fill a packet, 38400 give the empty string.
    if (productFolder.size() + 1 > size_t(kUpdateMaxPayload))
        return std::string();
    std::string packet(kUpdateHeaderSize, '\0');
    UpdatePacketHeader header = {kVersionQueryCommand, kUpdateKindRequest, 0,
                                 uint16_t(productFolder.size() + 1)};
    WriteUpdateHeader(header, reinterpret_cast<unsigned char*>(&packet[0]));
    packet += productFolder;
    packet += '\x02';
    return packet;
}

bool ParseVersionReply(const char* payload, int length, VersionReply& reply)
{
    CPktParserA parser('\x01', '\x02');
    parser.Parse(payload, length);
    if (parser.GetCount() < 3)
        return false;
    reply.version = parser.GetToken(0);
    reply.packageName = parser.GetToken(1);
    return true;
}
