/*
 * Takes a received packet apart in two steps: ReadVideoPacket copies the header and bounds the
 * chunk record, and ReadVideoChunk finds the data within such a record. The payload is not copied,
 * so the pointers last only as long as the packet.
 */
#include "media/video/VideoPacket.h"

#include <string.h>

bool ReadVideoPacket(const void* packet, size_t length, VideoPacketView& view)
{
    memset(&view.header, 0, sizeof(view.header));
    view.chunk = nullptr;
    view.chunkBytes = 0;
    if (packet == nullptr || length < VIDEO_PACKET_HEADER_SIZE + sizeof(VideoChunkHeader))
        return false;
    memcpy(&view.header, packet, sizeof(view.header));
    if (view.header.chunkRecordLength > VIDEO_CHUNK_RECORD_MAX)
        return false;
    size_t received = length - VIDEO_PACKET_HEADER_SIZE;
    view.chunk = static_cast<const uint8_t*>(packet) + VIDEO_PACKET_HEADER_SIZE;
    // With 1,000 bytes received and a record length of 500, chunkBytes is 500; with 300 received
    // it is 300.
    view.chunkBytes = received < view.header.chunkRecordLength ? received : view.header.chunkRecordLength;
    return true;
}

bool ReadVideoChunk(const uint8_t* record, size_t recordBytes, VideoChunkHeader& chunk, const uint8_t*& data)
{
    memset(&chunk, 0, sizeof(chunk));
    data = nullptr;
    if (record == nullptr || recordBytes < sizeof(VideoChunkHeader))
        return false;
    memcpy(&chunk, record, sizeof(chunk));
    // The subtraction cannot wrap, as shorter records were refused above.
    if (chunk.length > VIDEO_CHUNK_DATA_MAX || chunk.length > recordBytes - sizeof(VideoChunkHeader))
        return false;
    data = record + sizeof(VideoChunkHeader);
    return true;
}
