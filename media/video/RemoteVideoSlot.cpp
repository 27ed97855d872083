#include "media/video/RemoteVideoSlot.h"

#include <string.h>

#include "foundation/LoggerBinding.h"
#include "media/proxy/RelayIdentity.h"
#include "media/proxy/RelayPacket.h"
#include "media/video/VideoSettings.h"

namespace {

// Largest decoded picture: 1920 x 1088 in 32 bits. A stream that announces
// more is refused instead of decoded into buffers it would overrun.
const DWORD MaxDecodedBytes = 1920u * 1088u * 4u;

DWORD StrideOf(LONG width, WORD bitCount)
{
    return ((static_cast<DWORD>(width) * bitCount + 31) / 32) * 4;
}

DWORD AbsHeight(LONG height)
{
    return static_cast<DWORD>(height < 0 ? -height : height);
}

}  // namespace

RemoteVideoSlot::RemoteVideoSlot()
    : m_hic(nullptr), m_inUse(false), m_pictureCame(false), m_pictureShown(false), m_window(nullptr), m_value(0),
      m_streamCamera(0), m_frame(VIDEO_FRAME_MAX_BYTES), m_frameLength(0)
{
    memset(&m_input, 0, sizeof(m_input));
}

RemoteVideoSlot::~RemoteVideoSlot()
{
    CloseDecoder();
}

void RemoteVideoSlot::Attach(const wchar_t* userId, HWND window, int value)
{
    std::wstring id = userId ? userId : L"";
    if (id.size() > UserIdChars)
        id.resize(UserIdChars);
    m_userId = id;
    m_sender = RelayIdFromWide(id.c_str());
    m_window = window;
    m_value = value;
    m_pictureCame = false;
    m_pictureShown = false;
    // Until its first picture shows that it listens, a new participant gets
    // key frames (for a short while: one without a camera never sends): the
    // key frame that greeted it may have come before it listened, and the
    // frames after that cannot be shown without one.
    ++g_video.unheardPeers;
    g_video.keyFramesUntil = GetTickCount() + KeyFramesForANewPeerMs;
    // A participant attached anew sends a stream of its own: what an earlier
    // one's frames left says nothing of which of its frames can be shown.
    for (FrameAcceptance& acceptance : m_acceptance)
        acceptance = FrameAcceptance();
    m_inUse = true;
}

void RemoteVideoSlot::Detach()
{
    if (m_inUse && !m_pictureCame)
        --g_video.unheardPeers;
    m_inUse = false;
    m_userId.clear();
    m_sender.clear();
    m_window = nullptr;
    m_value = 0;
}

bool RemoteVideoSlot::HasUserId(const wchar_t* userId) const
{
    if (!m_inUse || userId == nullptr)
        return false;
    std::wstring id = userId;
    if (id.size() > UserIdChars)
        id.resize(UserIdChars);
    return id == m_userId;
}

bool RemoteVideoSlot::HasSender(const std::string& sender) const
{
    if (!m_inUse)
        return false;
    std::string wire = sender.substr(0, RUD_SENDER_ID_MAX_TEXT);
    return RelayIdEquals(m_sender, wire);
}

bool RemoteVideoSlot::OpenDecoder(const VideoStreamFormat& format, DWORD imageSize)
{
    CloseDecoder();
    BITMAPINFOHEADER input;
    static_assert(sizeof(BITMAPINFOHEADER) == 40, "stream format starts with a BITMAPINFOHEADER");
    memcpy(&input, &format, sizeof(input));
    input.biSize = sizeof(input);
    input.biSizeImage = imageSize;
    if (imageSize == 0 || input.biWidth <= 0 || input.biHeight == 0 ||
        static_cast<unsigned long long>(input.biWidth) * AbsHeight(input.biHeight) * 4 > MaxDecodedBytes)
        return false;

    BITMAPINFO* in = reinterpret_cast<BITMAPINFO*>(&input);
    HIC hic = ICOpen(ICTYPE_VIDEO, mmioFOURCC('X', '2', '6', '4'), ICMODE_DECOMPRESS);
    if (hic != nullptr && ICDecompressQuery(hic, in, nullptr) != ICERR_OK) {
        ICClose(hic);
        hic = nullptr;
    }
    if (hic == nullptr)
        hic = ICLocate(ICTYPE_VIDEO, 0, &input, nullptr, ICMODE_DECOMPRESS);
    if (hic == nullptr)
        return false;

    LONG formatSize = static_cast<LONG>(ICDecompressGetFormatSize(hic, in));
    bool ok = formatSize >= static_cast<LONG>(sizeof(BITMAPINFOHEADER)) && formatSize <= 64 * 1024;
    if (ok) {
        m_outputFormat.assign(static_cast<size_t>(formatSize), 0);
        ok = ICDecompressGetFormat(hic, in, reinterpret_cast<BITMAPINFO*>(m_outputFormat.data())) == ICERR_OK;
    }
    BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(m_outputFormat.data());
    DWORD decodedBytes = 0;
    if (ok) {
        DWORD computed = StrideOf(out->biWidth, out->biBitCount) * AbsHeight(out->biHeight);
        decodedBytes = out->biSizeImage > computed ? out->biSizeImage : computed;
        // The output must describe the announced picture, and fit the bounds.
        ok = out->biWidth == input.biWidth && AbsHeight(out->biHeight) == AbsHeight(input.biHeight) &&
             decodedBytes > 0 && decodedBytes <= MaxDecodedBytes;
    }
    if (ok) {
        try {
            m_decoded.assign(decodedBytes, 0);
            m_decoded24.assign(StrideOf(input.biWidth, 24) * AbsHeight(input.biHeight), 0);
        } catch (...) {
            ok = false;
        }
    }
    if (ok)
        ok = ICDecompressBegin(hic, in, reinterpret_cast<BITMAPINFO*>(out)) == ICERR_OK;
    if (!ok) {
        ICClose(hic);
        m_outputFormat.clear();
        return false;
    }
    m_hic = hic;
    m_input = input;
    return true;
}

void RemoteVideoSlot::CloseDecoder()
{
    if (m_hic == nullptr)
        return;
    ICDecompressEnd(m_hic);
    ICClose(m_hic);
    m_hic = nullptr;
    m_outputFormat.clear();
    memset(&m_input, 0, sizeof(m_input));
}

bool RemoteVideoSlot::DecodeFrame()
{
    if (m_hic == nullptr || m_outputFormat.empty())
        return false;
    // The decompressor reads as many bytes as the input format says: the
    // assembled length, never the size the stream was opened with.
    BITMAPINFOHEADER input = m_input;
    input.biSizeImage = static_cast<DWORD>(m_frameLength);
    BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(m_outputFormat.data());
    return ICDecompress(m_hic, 0, &input, m_frame.data(), out, m_decoded.data()) == ICERR_OK;
}

void RemoteVideoSlot::ProcessPacket(const VideoPacketView& packet, int waitingPackets)
{
    const VideoPacketHeader& header = packet.header;
    if (!m_inUse || header.source == VIDEO_SOURCE_IGNORED)
        return;
    const bool camera = header.source == VIDEO_SOURCE_CAMERA;
    DWORD imageSize = header.rawSize;
    bool changed = m_hic == nullptr || m_input.biBitCount != header.format.biBitCount ||
                   m_input.biWidth != header.format.biWidth || m_input.biHeight != header.format.biHeight ||
                   m_input.biCompression != header.format.biCompression || m_streamCamera != header.camera;
    if (changed) {
        if (camera && m_hic == nullptr)
            LogWriteln(0, L"Try video codec open");
        if (!OpenDecoder(header.format, imageSize)) {
            if (camera)
                LogWriteln(0, L"video codec open failed");
            return;
        }
        m_assembly.Reset();
        m_streamCamera = header.camera;
    }
    if (!m_assembly.AddChunk(header.frameSequence, packet.chunk, packet.chunkBytes, header.videoDataId))
        return;
    if (!m_assembly.Assemble(m_frame.data(), m_frame.size(), m_frameLength, g_video.videoDataId))
        return;

    if (!m_pictureCame) {
        // The peer sends to us, so it listens to us too: its first picture
        // is answered with a key frame (ours sent before it listened is
        // lost). So is one that cannot be shown, its key frame lost: else
        // each side waits for the other's key frame interval.
        m_pictureCame = true;
        --g_video.unheardPeers;
        g_video.keyFrameWanted = 1;
    }
    FrameAcceptance& acceptance = m_acceptance[camera ? 1 : 0];
    uint32_t last = acceptance.GetLast();
    switch (acceptance.Accept(header.frameKind, header.frameSequence, waitingPackets)) {
    case FrameAcceptance::Accepted:
        break;
    case FrameAcceptance::DroppedBacklog:
        LogWriteln(0, camera ? L"Reset Buffer ======================================"
                             : L"Reset Buffer ======================================1");
        return;
    case FrameAcceptance::DroppedGap:
        if (camera)
            LogWriteln(0, L"Reset Buffer2 ======================================");
        else
            LogWriteln(0, L"Reset Buffer2 ======================================1 %u, %u", last,
                       header.frameSequence);
        return;
    }
    Deliver(packet);
}

void RemoteVideoSlot::Deliver(const VideoPacketView& packet)
{
    VideoRemoteResolutionCallback resolution = g_video.remoteResolution;
    if (resolution != nullptr)
        resolution(m_input.biWidth, m_input.biHeight, packet.header.rotation);
    if (!DecodeFrame()) {
        if (packet.header.source == VIDEO_SOURCE_CAMERA)
            LogWriteln(0, L"Decompress failed");
        return;
    }
    if (!m_pictureShown) {
        // How long a participant who joins waits for the other's picture.
        m_pictureShown = true;
        LogWriteln(0, L"RemoteVideoSlot : first picture of %s", m_userId.c_str());
    }
    VideoFrameCallback remote = g_video.remoteFrame;
    if (remote == nullptr)
        return;
    BITMAPINFOHEADER* out = reinterpret_cast<BITMAPINFOHEADER*>(m_outputFormat.data());
    if (out->biBitCount != 32 || packet.header.source == VIDEO_SOURCE_CAMERA) {
        remote(m_userId.c_str(), out, m_decoded.data());
        return;
    }
    // Callers draw 24-bit pictures: drop byte 3 of every pixel, row by row.
    const LONG width = out->biWidth;
    const DWORD height = AbsHeight(out->biHeight);
    const DWORD from = StrideOf(width, 32), to = StrideOf(width, 24);
    for (DWORD y = 0; y < height; ++y) {
        const BYTE* source = m_decoded.data() + y * from;
        BYTE* target = m_decoded24.data() + y * to;
        for (LONG x = 0; x < width; ++x) {
            target[x * 3] = source[x * 4];
            target[x * 3 + 1] = source[x * 4 + 1];
            target[x * 3 + 2] = source[x * 4 + 2];
        }
    }
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = m_input.biWidth;
    header.biHeight = m_input.biHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = to * height;
    remote(m_userId.c_str(), &header, m_decoded24.data());
}
