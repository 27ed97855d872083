// The update protocol between the launcher and the update server: an 8-byte
// header of four little-endian 16-bit fields, then a payload of packet text
// (narrow fields, each ended by 0x01 when more follow or 0x02 at the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct UpdatePacketHeader
{
    uint16_t wCommand;   // 2: version query
    uint16_t wKind;      // 1 request, 2 reply
    uint16_t wReserved;  // 0
    uint16_t wLength;    // payload bytes after the header
};
#pragma pack(pop)
static_assert(sizeof(UpdatePacketHeader) == 8, "the update header is 8 bytes on the wire");

enum
{
    kUpdateHeaderSize = 8,
    kUpdateMaxPayload = 38400,
    kUpdatePacketCapacity = kUpdateHeaderSize + kUpdateMaxPayload,
    kVersionQueryCommand = 2,
    kUpdateKindRequest = 1,
    kUpdateKindReply = 2,
};

// Reads a header from its 8 wire bytes (little-endian whatever the host).
UpdatePacketHeader ReadUpdateHeader(const unsigned char* bytes);
void WriteUpdateHeader(const UpdatePacketHeader& header, unsigned char* bytes);

// The version query for a product folder name: the name and 0x02, no
// terminator. Empty when the name does not fit one packet.
std::string BuildVersionQuery(const std::string& productFolder);

// What the server's reply names: its current version and the package file.
struct VersionReply
{
    std::string version;
    std::string packageName;
};

// False when the payload holds fewer than three fields.
bool ParseVersionReply(const char* payload, int length, VersionReply& reply);
