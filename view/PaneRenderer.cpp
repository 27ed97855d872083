/*
 * Draws video frames into a window in two steps: Prepare picks the pixels (the frame, its frozen
 * copy or the turned picture) and opens DrawDib for their format, and Draw puts them on the
 * window. Draw may follow only a Prepare that returned true, and while the frame's memory still
 * stands, since m_header and m_bits point into the caller's frame or this object's buffers. Open
 * comes first, because Prepare refuses without a device context. After Release the renderer can be
 * opened again, after Close it cannot.
 */
#include "view/PaneRenderer.h"

#include <cstdlib>

#include "foundation/Utils.h"
#include "view/VideoTurn.h"

namespace {

// DrawDib flags: the same drawing parameters as the last call; and for
// drawing, a background palette as well.
const UINT kBeginFlags = 0x0008;
const UINT kDrawFlags = 0x0208;

}  // namespace

void CPaneRenderer::Open(HWND window)
{
    if (m_closed)
        return;
    m_window = window;
    if (m_dc == nullptr)
        m_dc = ::GetDC(window);
}

// The frozen copy is kept, so a pane still paused at the next Open shows the same picture.
void CPaneRenderer::Release()
{
    CloseDrawDib();
    if (m_dc != nullptr) {
        ::ReleaseDC(m_window, m_dc);
        m_dc = nullptr;
    }
    m_lastWidth = m_lastHeight = 0;
    m_picture.SetRectEmpty();
}

void CPaneRenderer::Close()
{
    m_closed = true;
    DropFrozenCopy();
    Release();
}

// The format is remembered only once DrawDib has begun. On failure the handle is null again, so
// the next Prepare makes a new attempt.
bool CPaneRenderer::OpenDrawDib(const BITMAPINFOHEADER* header)
{
    m_drawDib = DrawDibOpen();
    if (m_drawDib == nullptr)
        return false;
    HDC dc = ::GetDC(m_window);
    BOOL begun = DrawDibBegin(m_drawDib, dc, 0, 0, const_cast<BITMAPINFOHEADER*>(header), header->biWidth,
                              std::abs(header->biHeight), kBeginFlags);
    ::ReleaseDC(m_window, dc);
    if (!begun) {
        CloseDrawDib();
        return false;
    }
    m_lastWidth = header->biWidth;
    m_lastHeight = header->biHeight;
    m_lastBitCount = header->biBitCount;
    m_resetPending = false;
    return true;
}

void CPaneRenderer::CloseDrawDib()
{
    if (m_drawDib == nullptr)
        return;
    DrawDibStop(m_drawDib);
    DrawDibClose(m_drawDib);
    m_drawDib = nullptr;
}

void CPaneRenderer::TakeFrozenCopy(const BITMAPINFOHEADER* header, const BYTE* bits)
{
    DropFrozenCopy();
    // Marked before the checks: a frame that cannot be copied is not tried again, and Prepare
    // draws nothing until the pause ends.
    m_frozenTaken = true;
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > sizeof(BITMAPV5HEADER) || bits == nullptr)
        return;
    const bool uncompressed = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS;
    uint32_t imageBytes = FrameImageBytes(header->biWidth, header->biHeight, header->biBitCount, uncompressed,
                                          header->biSizeImage);
    if (imageBytes == 0)
        return;
    uint32_t headerBytes = FrameHeaderBytes(header->biSize, header->biCompression == BI_BITFIELDS,
                                            header->biBitCount, header->biClrUsed);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(header);
    m_frozenHeader.assign(block, block + headerBytes);
    m_frozenBits.assign(bits, bits + imageBytes);
    // The copy states its own size, whatever the frame said.
    reinterpret_cast<BITMAPINFOHEADER*>(m_frozenHeader.data())->biSizeImage = imageBytes;
}

void CPaneRenderer::DropFrozenCopy()
{
    m_frozenHeader.clear();
    m_frozenBits.clear();
    m_frozenTaken = false;
}

// The layout size comes from the frame as it arrived: 640x480 is laid out as 640x640 at 90 or 270
// degrees and as 640x480 otherwise.
bool CPaneRenderer::Prepare(const BITMAPINFOHEADER* header, const BYTE* bits, bool paused, int rotation,
                            int* layoutWidth, int* layoutHeight)
{
    // A free pane has no drawing context, and a dying one draws nothing.
    if (m_closed || m_dc == nullptr)
        return false;

    if (paused) {
        // Taken at the first paused frame; later paused calls ignore the header and bits they are
        // given.
        if (!m_frozenTaken)
            TakeFrozenCopy(header, bits);
        if (m_frozenBits.empty())
            return false;
        header = reinterpret_cast<const BITMAPINFOHEADER*>(m_frozenHeader.data());
        bits = m_frozenBits.data();
    } else if (m_frozenTaken) {
        DropFrozenCopy();
    }
    if (bits == nullptr)
        return false;

    ::GetClientRect(m_window, &m_client);

    // The turned picture is drawn upright; DrawDib keeps one format while the rotation stays.
    m_frameWidth = header->biWidth;
    m_frameHeight = header->biHeight;
    m_rotation = rotation;
    m_header = header;
    m_bits = bits;
    m_isTurned = false;
    int32_t turnedWidth = 0, turnedHeight = 0;
    // Only BI_RGB frames are turned. Any other, or one TurnFrame refuses, is drawn as it came and
    // fills the client area.
    if (rotation != 0 && header->biCompression == BI_RGB &&
        TurnFrame(bits, m_frameWidth, m_frameHeight, header->biBitCount, rotation, &m_turned, &turnedWidth,
                  &turnedHeight)) {
        m_turnedHeader = *header;
        m_turnedHeader.biSize = sizeof(BITMAPINFOHEADER);
        m_turnedHeader.biWidth = turnedWidth;
        m_turnedHeader.biHeight = turnedHeight;
        m_turnedHeader.biSizeImage = static_cast<DWORD>(m_turned.size());
        m_header = &m_turnedHeader;
        m_bits = m_turned.data();
        m_isTurned = true;
    }

    if (m_drawDib == nullptr || m_resetPending || m_header->biWidth != m_lastWidth ||
        m_header->biHeight != m_lastHeight || m_header->biBitCount != m_lastBitCount) {
        // Only DrawDib is opened again; the drawing context stays.
        CloseDrawDib();
        if (!OpenDrawDib(m_header))
            return false;
    }

    // Judged before the last values are overwritten. When DrawDib could not be opened this point
    // is not reached, so the next frame that gets here still sees the change.
    m_rotationChanged = rotation != m_lastRotation;
    m_clientChanged = m_client != m_lastClient;
    m_lastRotation = rotation;
    m_lastClient = m_client;

    *layoutWidth = m_frameWidth;
    *layoutHeight = (rotation == 90 || rotation == 270) ? m_frameWidth : std::abs(m_frameHeight);
    return true;
}

void CPaneRenderer::Draw(HWND frame, const wchar_t* caption)
{
    const CRect& client = m_client;
    TurnPlacement place = m_isTurned ? PlaceTurnedPicture(m_rotation, client.Width(), client.Height(), m_frameWidth,
                                                          m_frameHeight)
                                     : TurnPlacement{0, 0, client.Width(), client.Height()};
    // Repaints the strips beside the upright picture: with place.left 140 and place.width 360 in a
    // client 640 wide, they run from 0 to 140 and from 500 to 640.
    if (m_isTurned && (m_rotation == 90 || m_rotation == 270) && m_clientChanged) {
        const RECT left = {0, 0, place.left, client.Height()};
        const RECT right = {place.left + place.width, 0, client.Width(), client.Height()};
        ::InvalidateRect(m_window, &left, TRUE);
        ::InvalidateRect(m_window, &right, TRUE);
    }
    DrawDibDraw(m_drawDib, m_dc, client.left + place.left, client.top + place.top, place.width, place.height,
                const_cast<BITMAPINFOHEADER*>(m_header), const_cast<BYTE*>(m_bits), 0, 0, m_header->biWidth,
                std::abs(m_header->biHeight), kDrawFlags);
    m_picture.SetRect(client.left + place.left, client.top + place.top, client.left + place.left + place.width,
                      client.top + place.top + place.height);

    if (m_rotationChanged) {
        ::InvalidateRect(m_window, nullptr, TRUE);
        if (frame != nullptr)
            ::InvalidateRect(frame, nullptr, TRUE);
    }

    // Black first, then white one pixel further in (insets of 3 and 4), so that a dark edge sets
    // the caption off from a bright picture.
    if (caption != nullptr) {
        CRect line(client);
        line.InflateRect(-3, -3);
        DrawTextWithFont(m_dc, caption, line, RGB(0, 0, 0), 10, FALSE, DT_SINGLELINE);
        line.InflateRect(-1, -1);
        DrawTextWithFont(m_dc, caption, line, RGB(255, 255, 255), 10, FALSE, DT_SINGLELINE);
    }
}
