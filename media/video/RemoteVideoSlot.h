// One remote participant's video: who it is, the chunks of the frame being
// put together, and the decompressor with its buffers. Used under the slot
// lock.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <string>
#include <vector>

#include "media/video/FrameAssembly.h"
#include "media/video/VideoPacket.h"

class RemoteVideoSlot
{
public:
    enum { UserIdChars = 39 };
    // How long a new participant gets key frames while none of its pictures came.
    enum { KeyFramesForANewPeerMs = 2000 };

    RemoteVideoSlot();
    ~RemoteVideoSlot();
    RemoteVideoSlot(const RemoteVideoSlot&) = delete;
    RemoteVideoSlot& operator=(const RemoteVideoSlot&) = delete;

    void Attach(const wchar_t* userId, HWND window, int value);
    void Detach();
    bool IsInUse() const { return m_inUse; }
    // The user identifier exactly as it was attached.
    bool HasUserId(const wchar_t* userId) const;
    // The relay's sender field: the first 23 bytes of the identifier in the
    // system ANSI code page, compared without case, as the relay and voice
    // compare them.
    bool HasSender(const std::string& sender) const;
    const wchar_t* GetUserId() const { return m_userId.c_str(); }

    // Handles one packet of this slot's sender (encoder or camera path).
    void ProcessPacket(const VideoPacketView& packet, int waitingPackets);
    void ResetAssembly() { m_assembly.Reset(); }

    // Opens the decompressor for a stream format whose image size is
    // imageSize. Refuses formats whose decoded picture would not fit the
    // largest picture the library decodes.
    bool OpenDecoder(const VideoStreamFormat& format, DWORD imageSize);
    void CloseDecoder();
    bool IsDecoderOpen() const { return m_hic != nullptr; }

private:
    bool DecodeFrame();
    void Deliver(const VideoPacketView& packet);

    HIC m_hic;
    BITMAPINFOHEADER m_input;
    std::vector<BYTE> m_outputFormat;  // BITMAPINFO of the size the decompressor asks for
    bool m_inUse;
    bool m_pictureCame;                // a picture of this user came since the slot was attached
    bool m_pictureShown;               // and one was shown
    std::wstring m_userId;
    std::string m_sender;
    HWND m_window;
    int m_value;
    FrameAssembly m_assembly;
    FrameAcceptance m_acceptance[2];   // per path: encoder, camera
    int m_streamCamera;
    std::vector<BYTE> m_frame;         // the assembled frame
    size_t m_frameLength;
    std::vector<BYTE> m_decoded;       // sized from the output format
    std::vector<BYTE> m_decoded24;
};
