// Video packets on relay channel 2: a 64-byte VideoPacketHeader, a 4-byte
// VideoChunkHeader and at most 3,096 bytes of one coded frame. Written by the
// encoder path and the camera H.264 path, read by remote reception.
//
// Pure format code: no Windows header, so it also builds and runs natively.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum
{
    VIDEO_CHUNK_DATA_MAX = 3096,                                  // data bytes of one chunk
    VIDEO_CHUNK_RECORD_MAX = 4 + VIDEO_CHUNK_DATA_MAX,            // 3,100
    VIDEO_PACKET_HEADER_SIZE = 64,
    VIDEO_PACKET_MAX = VIDEO_PACKET_HEADER_SIZE + VIDEO_CHUNK_RECORD_MAX,  // 3,164
    // What a receiver can put together: the assembled frame buffer and the
    // chunk entries of a frame. The chunk count travels in 8 bits.
    VIDEO_FRAME_MAX_BYTES = 220000,
    VIDEO_FRAME_MAX_CHUNKS = 200,
};

// Frame kinds (byte 0).
enum
{
    VIDEO_FRAME_KEY = 1,
    VIDEO_FRAME_DELTA = 2,
};

// Sources (byte 2); a receiver ignores VIDEO_SOURCE_IGNORED.
enum
{
    VIDEO_SOURCE_ENCODER = 0,
    VIDEO_SOURCE_CAMERA = 1,
    VIDEO_SOURCE_IGNORED = 2,
};

#pragma pack(push, 1)

// The first 40 bytes are a BITMAPINFOHEADER, spelt out so this header needs
// no Windows header; 4 more bytes follow it.
struct VideoStreamFormat
{
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
    uint32_t extra;
};
static_assert(sizeof(VideoStreamFormat) == 44, "stream format is 44 bytes on the wire");

struct VideoPacketHeader
{
    uint8_t frameKind;       // VIDEO_FRAME_KEY or VIDEO_FRAME_DELTA
    uint8_t camera;          // sending camera's device index + 1
    uint8_t source;          // VIDEO_SOURCE_*
    uint8_t rotation;        // low 8 bits of the sender's view rotation
    uint32_t videoDataId;
    uint32_t rawSize;        // encoder path: the camera frame's image size
    VideoStreamFormat format;
    uint32_t frameSequence;
    uint32_t chunkRecordLength;  // 4 + data length of the chunk record that follows
};
static_assert(sizeof(VideoPacketHeader) == VIDEO_PACKET_HEADER_SIZE, "video packet header is 64 bytes");

struct VideoChunkHeader
{
    uint8_t chunkCount;
    uint8_t chunkIndex;
    uint16_t length;         // data bytes that follow
};
static_assert(sizeof(VideoChunkHeader) == 4, "video chunk header is 4 bytes");

#pragma pack(pop)

// A received packet as the receiver sees it. Bytes of the header beyond the
// received length read as 0; chunk points into the packet and chunkBytes is
// what was actually received after the header (never more than the record
// length the header announces).
struct VideoPacketView
{
    VideoPacketHeader header;
    const uint8_t* chunk;
    size_t chunkBytes;
};

// Reads a packet of length bytes. False for a packet too short to carry a
// chunk header after the 64-byte header, or a chunk record length over
// 3,100: such packets are dropped.
bool ReadVideoPacket(const void* packet, size_t length, VideoPacketView& view);

// Reads the chunk record of a packet: false when its length field exceeds
// 3,096 bytes or the bytes received after the chunk header.
bool ReadVideoChunk(const uint8_t* record, size_t recordBytes, VideoChunkHeader& chunk, const uint8_t*& data);
