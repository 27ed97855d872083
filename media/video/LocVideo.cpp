/*
 * Runs the local camera through the Qel library and sends its pictures as chunked video packets.
 * Frames enter at OnCameraFrame and pass in OnVideoFrame, under the lock, to the local callback,
 * then through pacing and compression to SendFrame. The settings in g_video steer that path:
 * whether data is sent at all, at what rate, and when a key frame is forced. Init must fill the
 * device table before a capture or recording can start, since both return 0 while it is empty.
 */
#include "media/video/LocVideo.h"

#include <string.h>

#include <string>

#include "foundation/LoggerBinding.h"
#include "interfaces/qelcam.h"
#include "media/video/FramePacer.h"
#include "media/proxy/RuvoProxy.h"
#include "media/video/MngrVideo.h"
#include "media/video/VideoPacket.h"
#include "media/video/VideoSettings.h"

namespace {

// The pacing clock lives for the process: a new capture start keeps it.
FramePacer g_pacer;

// Converts to the thread's ANSI code page in two passes, one to measure and one to write. The
// measured size includes the terminator, which is cut off again: three ASCII letters measure 4 and
// leave 3. Null, empty or unconvertible text gives an empty string.
std::string ToAnsi(const wchar_t* text, size_t maxBytes)
{
    if (text == nullptr || text[0] == L'\0')
        return std::string();
    int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes) - 1);
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    return out;
}

}  // namespace

void __stdcall OnCameraFrame(BITMAPINFOHEADER* header, BYTE* bits)
{
    g_manager.GetLocal().OnVideoFrame(header, bits);
}

namespace {

bool SendToRelay(const BYTE* packet, int length)
{
    return RuvoRUDProxy_SendUDPPacket(dfUPROXY_CH_VIDEO, reinterpret_cast<char*>(const_cast<BYTE*>(packet)), length) > 0;
}

}  // namespace

// SendVideoPacket sends through this pointer, so replacing it redirects the packets away from the
// proxy. A replacement must return true only for a packet that was sent, because false is logged
// and reported as a failure.
VideoPacketSender g_videoPacketSender = SendToRelay;

bool SendVideoPacket(const BYTE* packet, int length)
{
    if (g_videoPacketSender(packet, length))
        return true;
    LogWriteln(0, L"데이터 전송 오류");
    return false;
}

CLocVideo::CLocVideo() : m_initialised(false), m_mode(0)
{
}

// A second call without Release in between returns 0 and changes nothing. Only mode 0 touches the
// camera library and loads devices; with another mode the table stays empty, so later starts
// return 0.
int CLocVideo::Init(int mode, HWND parent, CameraSource& source)
{
    CSyncGuard guard;
    if (m_initialised)
        return 0;
    m_mode = mode;
    if (mode == 0) {
        Qel_FrameGrabMode(g_video.qelChosen ? 1 : 0);
        Qel_Initialize(parent, 555);
        m_table.Load(source);
    } else {
        m_table.Clear();
    }
    m_initialised = true;
    return 1;
}

void CLocVideo::Release()
{
    LogWriteln(0, L"CLocVideo:Release - 1");
    // The camera library returns once its frame thread has ended; that thread
    // may be waiting for the lock in OnVideoFrame, so the library is finalised
    // before the lock is taken.
    if (m_mode == 0)
        Qel_Finalize();
    LogWriteln(0, L"CLocVideo:Release - 2");
    CSyncGuard guard;
    m_initialised = false;
    m_table.Clear();
    LogWriteln(0, L"CLocVideo:Release - 3");
}

void CLocVideo::GetSupportedSize(CFormatTable& formats)
{
    int count = m_table.GetCount();
    LogWriteln(0, L"1==> GetSupportedSize : %d", count);
    std::vector<char> text(QEL_RESOLUTION_TEXT_BYTES);
    for (int device = 0; device < count && device < CFormatTable::Cameras; ++device) {
        memset(text.data(), 0, text.size());
        if (Qel_EnumVideoResolution(device, text.data()) <= 0)
            continue;
        text.back() = '\0';  // the library's text ends within its 4,096 bytes whatever it wrote
        // The length of -1 makes the count include the terminator, which the resize below removes
        // before the text is parsed.
        int chars = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), -1, nullptr, 0);
        if (chars <= 0)
            continue;
        std::wstring wide(static_cast<size_t>(chars), L'\0');
        MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), -1, &wide[0], chars);
        wide.resize(static_cast<size_t>(chars) - 1);
        CResolutionList list;
        list.AddPacket(wide);
        for (const ResolutionEntry& entry : list.GetEntries())
            LogWriteln(0, L"1==> CResolutionList::AddPacket => %d, %d, %s", entry.width, entry.height,
                       entry.name.c_str());
        LogWriteln(0, L"%d==> CResolutionList Count : %d", device, list.GetCount());
        formats.Add(device, list);
    }
}

// Picks the format name in order of precedence: MJPG for a device marked as Qel, then the name
// listed for this device and size, then RGB24 when none is listed.
std::string CLocVideo::SubtypeFor(int device, int width, int height) const
{
    if (g_video.qelChosen)
        return "MEDIASUBTYPE_MJPG";
    std::wstring name = g_formats.FindName(device, width, height);
    if (!name.empty())
        return ToAnsi(name.c_str(), 255);
    return "MEDIASUBTYPE_RGB24";
}

int CLocVideo::StartCapture(HWND parent, int device, int width, int height, int fps)
{
    const CamTableEntry* entry = m_table.Find(device);
    // Settled before SubtypeFor and the first frame read it: it selects the MJPG format and makes
    // OnVideoFrame stop after the local callback.
    g_video.qelChosen = 0;
    if (entry != nullptr && entry->kind == CamKindQel) {
        LogWriteln(0, L"Qel 비디오 장치이다.");
        g_video.qelChosen = 1;
    }
    StopCameraCapture();
    if (m_table.GetCount() == 0 || device < 0)
        return 0;
    char names[QEL_DEVICE_NAMES_BYTES] = {};
    if (Qel_SelectDevices(device, -1, names) < 1)
        return 0;
    Qel_SetPreviewParent(parent);
    Qel_SetVideoFormat(width, height, SubtypeFor(device, width, height).c_str());
    Qel_SetPreviewRect(0, 0, 0, 0);
    Qel_StartPreview(0, static_cast<double>(fps), OnCameraFrame);
    m_cameraIndex = device;
    return 1;
}

int CLocVideo::StartRecord(const wchar_t* videoCodec, const wchar_t* audioCodec, const wchar_t* file, HWND parent,
                           const RECT& rect, int device, int width, int height, int fps)
{
    StopCameraCapture();
    if (m_table.GetCount() == 0 || device < 0)
        return 0;
    std::string video = ToAnsi(videoCodec, 255);
    std::string audio = ToAnsi(audioCodec, 255);
    std::string path = ToAnsi(file, 255);
    char names[QEL_DEVICE_NAMES_BYTES] = {};
    if (Qel_SelectDevices(device, -1, names) < 1)
        return 0;
    Qel_SetPreviewParent(parent);
    Qel_SetVideoFormat(width, height, SubtypeFor(device, width, height).c_str());
    // The preview takes a position and a size, not two corners: a rectangle from (10, 20) to (330,
    // 260) is passed as 10, 20, 320, 240.
    Qel_SetPreviewRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    Qel_SetCapFile(path.c_str());
    Qel_StartCaptureEx(video.c_str(), audio.c_str(), static_cast<double>(fps), OnCameraFrame);
    return 1;
}

void CLocVideo::StopCameraCapture()
{
    // The camera library returns once its frame thread has left the
    // callback, so the compressor can be closed under the lock afterwards.
    Qel_StopPreview();
    Qel_ReleaseDevices();
    Qel_UnselectDevices();
    CSyncGuard guard;
    Close();
    // Lets the next capture try to open the compressor ahead of sending once more, also when the
    // last attempt failed.
    m_openTried = false;
}

void CLocVideo::ResetSplitter()
{
    CSyncGuard guard;
    m_splitter.Reset();
}

bool CLocVideo::PaceFrame()
{
    return g_pacer.Take(GetTickCount(), g_video.fps);
}

// The local callback comes before every check, so it sees frames that are neither paced nor sent,
// and may be handed a null header or null bits.
void CLocVideo::OnVideoFrame(BITMAPINFOHEADER* header, BYTE* bits)
{
    CSyncGuard guard;
    VideoFrameCallback local = g_video.localFrame;
    if (local != nullptr)
        local(g_video.selfId, header, bits);
    if (g_video.qelChosen || header == nullptr || bits == nullptr)
        return;
    if (!g_video.dataSend) {
        // The compressor is opened with the camera's frames, before anyone
        // listens: opening it takes a few hundred milliseconds, which a
        // participant who joins would otherwise wait for the first picture.
        if (!IsOpen() && !m_openTried) {
            // Set before the attempt, so a compressor that fails to open is not retried with each
            // frame while nothing is sent. Once sending is on, the open below is tried again with
            // each paced frame.
            m_openTried = true;
            OpenCompressor(header);
        }
        return;
    }
    // Pacing comes before the key-frame request is taken, so a skipped frame does not use the
    // request up.
    if (!PaceFrame())
        return;
    if (!IsOpen() && !OpenCompressor(header))
        return;
    bool keyFrame = false;
    const BYTE* coded = nullptr;
    DWORD codedLength = 0;
    // A peer whose first picture has just arrived listens now: it gets a
    // frame it can decode at once, not the rest of the key frame interval.
    const bool forceKey = g_video.keyFrameWanted.exchange(0) != 0 ||
                          (g_video.unheardPeers > 0 &&
                           static_cast<LONG>(GetTickCount() - g_video.keyFramesUntil) < 0);
    // The deadline in forceKey is tested by signed difference so that it survives the tick
    // counter's wrap: at 0xFFFFFFF0 with a deadline of 0x10 the difference is -32, still before
    // it.
    if (!Compress(header, bits, forceKey, keyFrame, coded, codedLength))
        return;
    SendFrame(header, keyFrame, coded, codedLength);
}

bool CLocVideo::OpenCompressor(const BITMAPINFOHEADER* header)
{
    LogWriteln(0, L"코덱(인코딩) 오프해야지 ");
    if (Open(header))
        return true;
    LogWriteln(0, L"코덱(인코딩) 오프 실패");
    return false;
}

void CLocVideo::SendFrame(const BITMAPINFOHEADER* header, bool keyFrame, const BYTE* coded, DWORD codedLength)
{
    int count = m_splitter.Split(codedLength, coded);
    if (count == 0)
        return;
    VideoPacketHeader packet = {};
    packet.frameKind = keyFrame ? VIDEO_FRAME_KEY : VIDEO_FRAME_DELTA;
    // Cameras are numbered from 1 in the packet: device 0 is sent as 1.
    packet.camera = static_cast<uint8_t>(m_cameraIndex + 1);
    packet.source = VIDEO_SOURCE_ENCODER;
    packet.rotation = static_cast<uint8_t>(g_video.rotation & 0xFF);
    packet.videoDataId = g_video.videoDataId;
    packet.rawSize = header->biSizeImage;
    // Rows are padded to four bytes: 322 pixels of 24 bits are 966 bytes and take 968, so 240 rows
    // give 232,320. A negative height, which marks a top-down picture, counts by its absolute
    // value.
    if (packet.rawSize == 0 && header->biCompression == BI_RGB) {
        // BI_RGB frames may leave the size out; the receiver needs it.
        DWORD stride = ((static_cast<DWORD>(header->biWidth) * header->biBitCount + 31) / 32) * 4;
        packet.rawSize = stride * static_cast<DWORD>(header->biHeight < 0 ? -header->biHeight : header->biHeight);
    }
    memcpy(&packet.format, GetOutputFormat(), sizeof(BITMAPINFOHEADER));
    packet.frameSequence = GetFrameCounter();
    // With no remote user the frame has still been compressed, but nothing goes out. The result of
    // SendChunks is not used here; SendVideoPacket logs a failed packet.
    if (g_video.remoteUsers > 0)
        m_splitter.SendChunks(packet, [](const uint8_t* data, size_t length) {
            return SendVideoPacket(data, static_cast<int>(length));
        });
}
