/*
 * Collects the chunks of one frame at a time and judges finished frames. AddChunk files a chunk
 * under its index, and Assemble joins the entries in index order once the expected number is
 * there, then resets. FrameAcceptance keeps separate state, the last accepted sequence.
 */
#include "media/video/FrameAssembly.h"

#include <string.h>

namespace {

const uint32_t RestartDistance = 20;  // older by more than this: the sender started again

}  // namespace

FrameAssembly::FrameAssembly() : m_sequence(0), m_expected(0), m_entries(VIDEO_FRAME_MAX_CHUNKS)
{
    Reset();
}

void FrameAssembly::Reset()
{
    m_sequence = 0;
    m_expected = 0;
    for (ChunkEntry& entry : m_entries) {
        entry.videoDataId = 0;
        entry.present = false;
        entry.length = 0;
    }
}

bool FrameAssembly::AddChunk(uint32_t sequence, const uint8_t* record, size_t recordBytes, uint32_t videoDataId)
{
    VideoChunkHeader chunk;
    const uint8_t* data = nullptr;
    if (!ReadVideoChunk(record, recordBytes, chunk, data))
        return false;
    if (sequence < m_sequence) {
        // With frame 50 current, a chunk of frame 30 is just dropped, while one of frame 29 sets
        // the sequence to 0. That chunk is lost too; the next one above 0 starts a frame.
        if (m_sequence - sequence > RestartDistance)
            m_sequence = 0;
        return false;
    }
    if (sequence > m_sequence) {
        Reset();
        // The first chunk to arrive sets the count; later chunks of the frame do not change it.
        m_expected = chunk.chunkCount;
    }
    if (chunk.chunkIndex >= VIDEO_FRAME_MAX_CHUNKS)
        return false;
    m_sequence = sequence;
    ChunkEntry& entry = m_entries[chunk.chunkIndex];
    entry.videoDataId = videoDataId;
    entry.present = true;
    entry.length = chunk.length;
    memcpy(entry.data, data, chunk.length);
    return true;
}

bool FrameAssembly::Assemble(uint8_t* out, size_t capacity, size_t& length, uint32_t videoDataId)
{
    length = 0;
    if (m_expected <= 0)
        return false;
    if (m_expected > VIDEO_FRAME_MAX_CHUNKS)
        return false;  // never completes; a newer frame replaces it
    size_t total = 0;
    for (int i = 0; i < m_expected; ++i) {
        const ChunkEntry& entry = m_entries[i];
        if (!entry.present || entry.videoDataId != videoDataId)
            return false;
        total += entry.length;
    }
    if (total > capacity || out == nullptr) {
        Reset();
        return false;
    }
    for (int i = 0; i < m_expected; ++i) {
        memcpy(out + length, m_entries[i].data, m_entries[i].length);
        length += m_entries[i].length;
    }
    Reset();
    return true;
}

FrameAcceptance::Result FrameAcceptance::Accept(int frameKind, uint32_t sequence, int waitingPackets)
{
    if (frameKind == VIDEO_FRAME_KEY) {
        m_last = sequence;
        return Accepted;
    }
    if (waitingPackets > BacklogPackets)
        return DroppedBacklog;
    // A drop leaves m_last as it was. After 11, a lost 12 makes 13 and 14 both fail until a key
    // frame sets a new start.
    if (sequence != m_last + 1)
        return DroppedGap;
    m_last = sequence;
    return Accepted;
}
