// Cuts one coded frame into chunk records (VideoChunkHeader + at most 3,096
// data bytes), one relay packet each. One splitter per sending path, used
// only under that path's lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "media/video/VideoPacket.h"

// Sends one relay packet of length bytes; false when the send failed.
typedef std::function<bool(const uint8_t* packet, size_t length)> VideoPacketSink;

class ChunkSplitter
{
public:
    ChunkSplitter();

    // Takes a copy of the frame and returns its chunk count. 0 for an empty
    // frame and for a frame no receiver can put together again (over
    // 220,000 bytes, over 200 chunks, or a count that 8 bits cannot carry):
    // sending such a frame would only cost bandwidth.
    int Split(size_t length, const void* data);

    // Writes chunk record index (header and data) to out, which holds
    // VIDEO_CHUNK_RECORD_MAX bytes, and its length to outLength. False for an
    // index outside the frame.
    bool NextChunk(int index, uint8_t* out, size_t& outLength) const;

    // Sends every chunk of the frame as one packet: the header, its chunk
    // record length set for that chunk, then the chunk record. Stops at the
    // first failed send and returns false.
    bool SendChunks(VideoPacketHeader header, const VideoPacketSink& send);

    void Reset();
    int GetChunkCount() const { return m_chunkCount; }

private:
    std::vector<uint8_t> m_frame;   // VIDEO_FRAME_MAX_BYTES, allocated once
    std::vector<uint8_t> m_packet;  // VIDEO_PACKET_MAX: the packet being sent
    size_t m_length;
    int m_chunkCount;
};

// The chunk count of a frame of length bytes, or 0 when it cannot be sent.
int VideoChunkCountFor(size_t length);
