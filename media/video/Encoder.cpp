/*
 * Runs video frames through a Video for Windows compressor. Open agrees on the output format,
 * sizes the buffers and starts the compressor, Compress reuses those buffers for each frame, and
 * Close undoes it. A non-null m_hic marks the encoder as open and is set only after the whole of
 * Open has succeeded. The coded data handed out lies in m_coded, so a caller must use it before
 * the next Compress.
 */
#include "media/video/Encoder.h"

#include <string.h>

namespace {

const DWORD KeyFrameFlag = 0x10;  // AVIIF_KEYFRAME as the compressor returns it
// No frame of any camera the suite supports codes to more; a compressor that
// asks for more is not trusted.
const DWORD MaxCodedBytes = 64u * 1024 * 1024;

}  // namespace

CEncoder::CEncoder() : m_hic(nullptr), m_outputMemory(nullptr), m_output(nullptr), m_frameCounter(0)
{
    memset(&m_settings, 0, sizeof(m_settings));
    m_settings.cbSize = sizeof(m_settings);
}

CEncoder::~CEncoder()
{
    Close();
}

bool CEncoder::Open(const BITMAPINFOHEADER* input)
{
    // An open compressor keeps its first format and the new input is not looked at. To change the
    // format, call Close first.
    if (m_hic != nullptr)
        return true;
    if (input == nullptr)
        return false;
    memset(&m_settings, 0, sizeof(m_settings));
    m_settings.cbSize = sizeof(m_settings);
    m_settings.dwFlags = ICMF_COMPVARS_VALID;
    m_settings.fccType = ICTYPE_VIDEO;
    m_settings.fccHandler = mmioFOURCC('X', '2', '6', '4');
    m_settings.lKey = 30;
    m_settings.lDataRate = 10;
    m_settings.lQ = 10000;

    HIC hic = ICOpen(ICTYPE_VIDEO, m_settings.fccHandler, ICMODE_COMPRESS);
    if (hic == nullptr)
        return false;
    BITMAPINFO* in = reinterpret_cast<BITMAPINFO*>(const_cast<BITMAPINFOHEADER*>(input));
    // Kept signed because the library's error codes are negative and then fall below the minimum
    // size.
    LONG formatSize = static_cast<LONG>(ICCompressGetFormatSize(hic, in));
    if (formatSize < static_cast<LONG>(sizeof(BITMAPINFOHEADER)) || formatSize > 64 * 1024) {
        ICClose(hic);
        return false;
    }
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, formatSize);
    BITMAPINFOHEADER* output = memory ? static_cast<BITMAPINFOHEADER*>(GlobalLock(memory)) : nullptr;
    DWORD codedSize = 0;
    bool ok = output != nullptr &&
              ICCompressGetFormat(hic, in, reinterpret_cast<BITMAPINFO*>(output)) == ICERR_OK;
    if (ok) {
        // An error code becomes a huge unsigned number here, -1 turning into 4,294,967,295, and
        // fails the upper limit.
        codedSize = ICCompressGetSize(hic, in, reinterpret_cast<BITMAPINFO*>(output));
        ok = codedSize > 0 && codedSize <= MaxCodedBytes;
    }
    if (ok) {
        // A failed allocation has to reach the cleanup below, or the compressor handle and the
        // format memory would leak.
        try {
            m_coded.assign(codedSize, 0);
        } catch (...) {
            ok = false;
        }
    }
    if (ok)
        ok = ICCompressBegin(hic, in, reinterpret_cast<BITMAPINFO*>(output)) == ICERR_OK;
    // Starting the compressor is the last step that can fail, so this path has nothing to end with
    // ICCompressEnd.
    if (!ok) {
        if (output != nullptr)
            GlobalUnlock(memory);
        if (memory != nullptr)
            GlobalFree(memory);
        ICClose(hic);
        m_coded.clear();
        return false;
    }
    m_hic = hic;
    m_settings.hic = hic;
    m_outputMemory = memory;
    m_output = output;
    m_frameCounter = 0;
    return true;
}

void CEncoder::Close()
{
    if (m_hic == nullptr)
        return;
    // The compression is ended while its format memory and handle still exist; both are released
    // afterwards.
    ICCompressEnd(m_hic);
    GlobalUnlock(m_outputMemory);
    GlobalFree(m_outputMemory);
    ICClose(m_hic);
    m_hic = nullptr;
    m_outputMemory = nullptr;
    m_output = nullptr;
    memset(&m_settings, 0, sizeof(m_settings));
    m_settings.cbSize = sizeof(m_settings);
}

bool CEncoder::Compress(const BITMAPINFOHEADER* input, const void* bits, bool forceKey, bool& keyFrame,
                        const BYTE*& coded, DWORD& codedLength)
{
    keyFrame = false;
    coded = nullptr;
    codedLength = 0;
    if (m_hic == nullptr || input == nullptr || bits == nullptr)
        return false;
    DWORD flags = 0;
    DWORD chunkId = 0;
    // The compressor writes the coded length here; its buffer size tells it the room it has.
    m_output->biSizeImage = static_cast<DWORD>(m_coded.size());
    DWORD result = ICCompress(m_hic, forceKey ? ICCOMPRESS_KEYFRAME : 0, m_output, m_coded.data(), const_cast<BITMAPINFOHEADER*>(input),
                              const_cast<void*>(bits), &chunkId, &flags, static_cast<LONG>(m_frameCounter), 0,
                              10000, nullptr, nullptr);
    // Counts failed frames too, so a frame number is not given to the compressor twice while it
    // stays open.
    ++m_frameCounter;
    if (result != ICERR_OK || m_output->biSizeImage > m_coded.size())
        return false;
    keyFrame = flags == KeyFrameFlag;
    coded = m_coded.data();
    codedLength = m_output->biSizeImage;
    return true;
}
