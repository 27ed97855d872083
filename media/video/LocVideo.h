// The local camera of RuvoVideo: started and stopped through the camera
// library qelcam; every frame goes to the local frame callback and, for
// cameras other than the Qel camera, is encoded at the configured rate, cut
// into chunks and sent to the remote participants on relay channel 2.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/MultiThreadSync.h"
#include "media/video/CameraTable.h"
#include "media/video/ChunkSplitter.h"
#include "media/video/Encoder.h"

// The camera object; its class lock is the local video lock, which guards
// initialise and release, the handling of each frame and the splitter.
class CCamInterface : public CMultiThreadSync<CCamInterface>
{
public:
    virtual ~CCamInterface() {}
    virtual void OnVideoFrame(BITMAPINFOHEADER* header, BYTE* bits) = 0;
    int GetCameraIndex() const { return m_cameraIndex; }

protected:
    int m_cameraIndex = -1;  // device index of the camera the last capture start chose
    CCameraTable m_table;
};

class CLocVideo : public CCamInterface, public CEncoder
{
public:
    CLocVideo();

    // 1, or 0 when already initialised. Mode 0 binds the camera library and
    // loads the camera table from source.
    int Init(int mode, HWND parent, CameraSource& source);
    void Release();
    int GetMode() const { return m_mode; }

    void OnVideoFrame(BITMAPINFOHEADER* header, BYTE* bits) override;

    // The camera starts; device is a device index (-1: none known).
    int StartCapture(HWND parent, int device, int width, int height, int fps);
    int StartRecord(const wchar_t* videoCodec, const wchar_t* audioCodec, const wchar_t* file, HWND parent,
                    const RECT& rect, int device, int width, int height, int fps);
    // Stops the camera library and closes the compressor.
    void StopCameraCapture();
    void ResetSplitter();

    const CCameraTable& GetTable() const { return m_table; }
    // Reads the camera library's resolution texts into formats.
    void GetSupportedSize(CFormatTable& formats);

private:
    bool PaceFrame();
    // Opens the compressor for frames of header's format, with its log lines.
    bool OpenCompressor(const BITMAPINFOHEADER* header);
    void SendFrame(const BITMAPINFOHEADER* header, bool keyFrame, const BYTE* coded, DWORD codedLength);
    std::string SubtypeFor(int device, int width, int height) const;

    bool m_initialised;
    int m_mode;
    ChunkSplitter m_splitter;
    bool m_openTried = false;  // opened ahead once for this capture (under the lock)
};

// The frame callback handed to the camera library.
void __stdcall OnCameraFrame(BITMAPINFOHEADER* header, BYTE* bits);

// Sends one packet on relay channel 2; false (and a log line) when the relay refuses it.
bool SendVideoPacket(const BYTE* packet, int length);

// Where SendVideoPacket hands packets: the relay, or a test's loop back.
typedef bool (*VideoPacketSender)(const BYTE* packet, int length);
extern VideoPacketSender g_videoPacketSender;

// The format table of the process, filled by RuvoVideo_Init.
extern CFormatTable g_formats;
