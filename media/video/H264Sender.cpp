/*
 * Decides which camera samples may be queued and turns a sample into relay packets. The gate and
 * the sender keep separate state, a key-frame flag and a sequence number, and share only the
 * key-frame test. Send fills one header per sample, so its chunks carry the same number and sizes.
 */
#include "media/video/H264Sender.h"

#include <string.h>

bool IsH264KeyFrame(const void* data, size_t length)
{
    return data != nullptr && length > 4 && static_cast<const uint8_t*>(data)[4] == 0x67;
}

H264SendGate::Decision H264SendGate::Admit(const void* data, size_t length, int waiting)
{
    if (length >= H264_SAMPLE_MAX_BYTES)
        return Oversize;
    if (IsH264KeyFrame(data, length)) {
        m_keyFrameQueued = true;
        return Queue;
    }
    // Exactly 50 waiting samples still admit a delta. At 51 the delta is dropped and the flag
    // cleared, so later deltas are dropped even once the queue is empty, until a key frame sets it
    // again.
    if (m_keyFrameQueued && waiting <= H264_DELTA_QUEUE_LIMIT)
        return Queue;
    m_keyFrameQueued = false;
    return Drop;
}

H264SampleSender::Result H264SampleSender::Send(const void* sample, size_t length,
    const H264PacketSettings& settings, bool anyRemoteUser, const H264PacketSend& send)
{
    int chunks = m_splitter.Split(length, sample);
    if (chunks == 0)
        return NotSendable;

    VideoPacketHeader header;
    memset(&header, 0, sizeof(header));
    header.frameKind = IsH264KeyFrame(sample, length) ? VIDEO_FRAME_KEY : VIDEO_FRAME_DELTA;
    header.camera = settings.camera;
    header.source = VIDEO_SOURCE_CAMERA;
    header.rotation = settings.rotation;
    header.videoDataId = settings.videoDataId;
    header.rawSize = static_cast<uint32_t>(length);
    header.format.biSize = 40;
    header.format.biWidth = settings.width;
    header.format.biHeight = settings.height;
    header.format.biPlanes = 1;
    header.format.biBitCount = 32;
    header.format.biCompression = 0x34363248;  // 'H264'
    header.format.biSizeImage = static_cast<uint32_t>(length);
    header.frameSequence = m_sequence;

    Result result = Sent;
    if (anyRemoteUser
        && !m_splitter.SendChunks(header, [&send](const uint8_t* packet, size_t length) {
               return send(packet, length) >= 1;
           }))
        result = SendFailed;
    ++m_sequence;
    return result;
}
