// The sending side of the camera's H.264 path without the camera graph: the
// key-frame test, the admission of access units into the send queue and the
// sending of one access unit as chunked video packets.
// Pure core: no Windows header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>

#include "media/video/ChunkSplitter.h"
#include "media/video/VideoPacket.h"

enum
{
    H264_SEND_QUEUE_CAPACITY = 1000,
    // Access units of this size or larger are never queued for sending.
    H264_SAMPLE_MAX_BYTES = 220000,
    // Delta frames are shed once more than this many samples wait.
    H264_DELTA_QUEUE_LIMIT = 50,
    // The send queue's own bound on the bytes it holds: a few seconds of a
    // high-rate camera stream, instead of 1,001 nodes of 220 KB each.
    H264_SEND_QUEUE_BYTES = 16 * 1024 * 1024,
};

// A key frame starts with a sequence parameter set: byte 4, the first byte
// after a four-byte start code, is 0x67. A sample too short to have that byte
// is a delta frame.
bool IsH264KeyFrame(const void* data, size_t length);

// Decides which access units enter the send queue. After a loss it waits for
// a key frame, so that sending resumes with a frame the receiver can decode.
// Used under the callback lock only.
class H264SendGate
{
public:
    enum Decision
    {
        Queue,      // push the sample
        Drop,       // delta frame with no decodable start, or the queue is backed up
        Oversize,   // too large to send at all
    };

    H264SendGate() : m_keyFrameQueued(false) {}

    // waiting: the samples that wait in the send queue now.
    Decision Admit(const void* data, size_t length, int waiting);
    // Forget the last key frame (the queue was cleared).
    void Reset() { m_keyFrameQueued = false; }
    bool KeyFrameQueued() const { return m_keyFrameQueued; }

private:
    bool m_keyFrameQueued;  // delta frames may follow since the last key frame
};

// The fixed fields of the packets of the camera H.264 path.
struct H264PacketSettings
{
    uint8_t camera;          // camera index + 1
    uint8_t rotation;
    uint32_t videoDataId;
    int32_t width;
    int32_t height;
};

// Sends one relay packet; returns the proxy's result (below 1 is a failure).
typedef std::function<int(const void* packet, size_t length)> H264PacketSend;

// Sends one access unit and numbers it. The sequence number moves on once
// any chunk of the sample was attempted, also when a send failed part way:
// a receiver that saw some chunks under the old number would otherwise put
// the next access unit together with them. With no remote user nothing is
// sent and the number still moves on, so numbering follows the camera.
class H264SampleSender
{
public:
    enum Result
    {
        Sent,         // every chunk was sent, or there was nobody to send to
        SendFailed,   // a send failed; the remaining chunks were not sent
        NotSendable,  // empty or too large: no chunk, the number stays
    };

    H264SampleSender() : m_sequence(0) {}

    Result Send(const void* sample, size_t length, const H264PacketSettings& settings, bool anyRemoteUser,
        const H264PacketSend& send);

    uint32_t GetSequence() const { return m_sequence; }

private:
    ChunkSplitter m_splitter;
    uint32_t m_sequence;
};
