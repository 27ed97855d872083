/*
 * Cuts a coded frame into numbered chunks and sends them one packet at a time. Split copies the
 * frame and fixes the chunk count, and NextChunk and SendChunks then work from that copy, so Split
 * has to come first. After a refused frame the count is 0, and SendChunks sends nothing and
 * returns true.
 */
#include "media/video/ChunkSplitter.h"

#include <string.h>

int VideoChunkCountFor(size_t length)
{
    if (length == 0 || length > VIDEO_FRAME_MAX_BYTES)
        return 0;
    // Rounds up: 3,097 bytes give (3097 + 3095) / 3096 = 2.
    size_t count = (length + VIDEO_CHUNK_DATA_MAX - 1) / VIDEO_CHUNK_DATA_MAX;
    if (count > VIDEO_FRAME_MAX_CHUNKS || count > 255)
        return 0;
    return static_cast<int>(count);
}

ChunkSplitter::ChunkSplitter() : m_frame(VIDEO_FRAME_MAX_BYTES), m_packet(VIDEO_PACKET_MAX), m_length(0), m_chunkCount(0)
{
}

void ChunkSplitter::Reset()
{
    m_length = 0;
    m_chunkCount = 0;
}

int ChunkSplitter::Split(size_t length, const void* data)
{
    // Comes before the checks, so a refused frame cannot leave the previous one ready to send.
    Reset();
    int count = VideoChunkCountFor(length);
    if (count == 0 || data == nullptr)
        return 0;
    memcpy(m_frame.data(), data, length);
    m_length = length;
    m_chunkCount = count;
    return count;
}

bool ChunkSplitter::NextChunk(int index, uint8_t* out, size_t& outLength) const
{
    outLength = 0;
    if (index < 0 || index >= m_chunkCount || out == nullptr)
        return false;
    size_t offset = static_cast<size_t>(index) * VIDEO_CHUNK_DATA_MAX;
    size_t data = m_length - offset;
    if (data > VIDEO_CHUNK_DATA_MAX)
        data = VIDEO_CHUNK_DATA_MAX;
    VideoChunkHeader header;
    header.chunkCount = static_cast<uint8_t>(m_chunkCount);
    header.chunkIndex = static_cast<uint8_t>(index);
    header.length = static_cast<uint16_t>(data);
    memcpy(out, &header, sizeof(header));
    memcpy(out + sizeof(header), m_frame.data() + offset, data);
    outLength = sizeof(header) + data;
    return true;
}

bool ChunkSplitter::SendChunks(VideoPacketHeader header, const VideoPacketSink& send)
{
    for (int i = 0; i < m_chunkCount; ++i) {
        size_t recordLength = 0;
        // The record goes in behind the space for the header, which is copied afterwards because
        // it carries the record's length.
        NextChunk(i, m_packet.data() + VIDEO_PACKET_HEADER_SIZE, recordLength);
        header.chunkRecordLength = static_cast<uint32_t>(recordLength);
        memcpy(m_packet.data(), &header, sizeof(header));
        if (!send(m_packet.data(), VIDEO_PACKET_HEADER_SIZE + recordLength))
            return false;
    }
    return true;
}
