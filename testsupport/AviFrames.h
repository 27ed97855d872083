// Reads pictures back from an AVI file through AVIFile and the installed
// decompressors, for tests that check what a recording shows.
//
//   AviFrameReader frames(path);
//   COLORREF pixel;
//   ASSERT_TRUE(frames.Pixel(frames.Length() - 1, 10, 20, &pixel));
#pragma once

#include <windows.h>
#include <vfw.h>

class AviFrameReader
{
public:
    explicit AviFrameReader(const wchar_t* path)
    {
        AVIFileInit();
        if (AVIFileOpenW(&m_file, path, OF_READ | OF_SHARE_DENY_NONE, nullptr) != AVIERR_OK) {
            m_file = nullptr;
            return;
        }
        if (AVIFileGetStream(m_file, &m_stream, streamtypeVIDEO, 0) != AVIERR_OK) {
            m_stream = nullptr;
            return;
        }
        m_frames = AVIStreamGetFrameOpen(m_stream, nullptr);
    }
    ~AviFrameReader()
    {
        if (m_frames != nullptr)
            AVIStreamGetFrameClose(m_frames);
        if (m_stream != nullptr)
            AVIStreamRelease(m_stream);
        if (m_file != nullptr)
            AVIFileRelease(m_file);
        AVIFileExit();
    }
    AviFrameReader(const AviFrameReader&) = delete;
    AviFrameReader& operator=(const AviFrameReader&) = delete;

    bool IsOpen() const { return m_frames != nullptr; }
    LONG Length() const { return m_stream != nullptr ? AVIStreamLength(m_stream) : 0; }

    // The colour at (x, y) from the top left of the frame at index.
    bool Pixel(LONG index, int x, int y, COLORREF* colour)
    {
        if (m_frames == nullptr)
            return false;
        const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(m_frames, index));
        if (header == nullptr || header->biCompression != BI_RGB || header->biBitCount < 24 || x < 0 || y < 0 ||
            x >= header->biWidth || y >= (header->biHeight < 0 ? -header->biHeight : header->biHeight))
            return false;
        int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        int bytesPerPixel = header->biBitCount / 8;
        size_t stride = (size_t(header->biWidth) * header->biBitCount + 31) / 32 * 4;
        const BYTE* bits = reinterpret_cast<const BYTE*>(header) + header->biSize + header->biClrUsed * sizeof(RGBQUAD);
        size_t row = header->biHeight < 0 ? size_t(y) : size_t(height - 1 - y);
        const BYTE* p = bits + row * stride + size_t(x) * bytesPerPixel;
        *colour = RGB(p[2], p[1], p[0]);
        return true;
    }

private:
    PAVIFILE m_file = nullptr;
    PAVISTREAM m_stream = nullptr;
    PGETFRAME m_frames = nullptr;
};

// Whether two colours differ by at most tolerance in each channel (the
// recording's codec is lossy).
inline bool NearColour(COLORREF a, COLORREF b, int tolerance = 24)
{
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) && close(GetBValue(a), GetBValue(b));
}
