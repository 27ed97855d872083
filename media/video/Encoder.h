// CEncoder: the H.264 Video for Windows compressor ('vidc' / 'X264') of the
// local camera path.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <vector>

class CEncoder
{
public:
    CEncoder();
    ~CEncoder();
    CEncoder(const CEncoder&) = delete;
    CEncoder& operator=(const CEncoder&) = delete;

    // Opens the compressor for frames of this format; true when it is open.
    bool Open(const BITMAPINFOHEADER* input);
    void Close();
    bool IsOpen() const { return m_hic != nullptr; }

    // Compresses one frame. False when the compressor reports a failure or a
    // coded frame larger than its own buffer: the frame is dropped, so the
    // previous frame is never sent again under a new sequence number.
    // forceKey asks the compressor for a key frame.
    bool Compress(const BITMAPINFOHEADER* input, const void* bits, bool forceKey, bool& keyFrame, const BYTE*& coded,
                  DWORD& codedLength);

    // The compressor's output format (the first 40 bytes travel in every packet).
    const BITMAPINFOHEADER* GetOutputFormat() const { return m_output; }
    DWORD GetFrameCounter() const { return m_frameCounter; }

private:
    HIC m_hic;
    COMPVARS m_settings;
    HGLOBAL m_outputMemory;
    BITMAPINFOHEADER* m_output;
    std::vector<BYTE> m_coded;  // as large as the compressor says a frame can be
    DWORD m_frameCounter;
};
