// Puts the chunks of one coded frame back together, whatever order they
// arrive in, and decides whether an assembled frame may be shown.
//
// Pure core: no Windows header. One FrameAssembly per remote slot, used under
// the slot lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media/video/VideoPacket.h"

class FrameAssembly
{
public:
    FrameAssembly();

    // Stores one chunk record (recordBytes received bytes) of frame sequence.
    // A chunk of an older frame is not stored; one more than 20 frames older
    // forgets the current frame, so that a sender that started again is
    // followed. A newer frame abandons the current one. Chunks whose length
    // field exceeds 3,096 bytes or the bytes received, and chunk indexes of
    // 200 or more, are not stored. Returns whether the chunk was stored.
    bool AddChunk(uint32_t sequence, const uint8_t* record, size_t recordBytes, uint32_t videoDataId);

    // When every announced chunk is present and carries videoDataId, copies
    // the frame to out and starts afresh. A frame larger than capacity is
    // thrown away (it can never fit) and reported incomplete.
    bool Assemble(uint8_t* out, size_t capacity, size_t& length, uint32_t videoDataId);

    void Reset();
    uint32_t GetSequence() const { return m_sequence; }
    int GetExpectedCount() const { return m_expected; }

private:
    struct ChunkEntry
    {
        uint32_t videoDataId;
        bool present;
        uint16_t length;
        uint8_t data[VIDEO_CHUNK_DATA_MAX];
    };

    uint32_t m_sequence;  // 0: no frame
    int m_expected;
    std::vector<ChunkEntry> m_entries;  // VIDEO_FRAME_MAX_CHUNKS, allocated once
};

// Whether an assembled frame may be shown: a key frame always, a delta frame
// only when it follows the last accepted frame and the receiver is not
// behind (more than 300 packets waiting), so a stream with a gap waits for
// its next key frame instead of showing a broken picture.
class FrameAcceptance
{
public:
    enum Result { Accepted, DroppedBacklog, DroppedGap };
    enum { BacklogPackets = 300 };

    FrameAcceptance() : m_last(0xFFFFFFFFu) {}
    Result Accept(int frameKind, uint32_t sequence, int waitingPackets);
    uint32_t GetLast() const { return m_last; }

private:
    uint32_t m_last;
};
