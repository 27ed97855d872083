/*
 * Collects helpers for windows, drawing, text and pictures. The coordinate functions scale between
 * a window's client area and the fixed canvas or board size, and share ClientSize and
 * ScaleCoordinate: a missing window, or one without area, gives coordinates of 0 in both
 * directions. The others stand alone and turn values into text or back, draw text, digest it, look
 * for a window or load a picture file. The bitmap from LoadPictureBitmap belongs to the caller,
 * who frees it with DeleteObject.
 */
#include "foundation/Utils.h"

#include <ole2.h>
#include <olectl.h>
#include <wchar.h>

#include <vector>

#include "classlib/Handle.h"
#include "classlib/com/ComPtr.h"
#include "classlib/window/Gdi.h"
#include "foundation/MD5Checksum.h"
#include "foundation/PktParser.h"

// A divisor of 0 gives 0, as does a product that wraps to 0 in 32 bits, such as 65536 * 65536.
int ScaleCoordinate(int value, int multiplier, int divisor)
{
    if (divisor == 0)
        return 0;
    // The zero test follows 32-bit arithmetic, the division does not overflow.
    if (int(unsigned(value) * unsigned(multiplier)) == 0)
        return 0;
    // The cast cuts toward zero: 5 * 3 / 2 gives 7 and -5 * 3 / 2 gives -7. Scaling there and back
    // can therefore lose a unit.
    return int(double(value) * double(multiplier) / double(divisor));
}

namespace {

SIZE ClientSize(HWND window)
{
    RECT client = {0, 0, 0, 0};
    if (!window || !GetClientRect(window, &client))
        return SIZE{0, 0};
    return SIZE{client.right - client.left, client.bottom - client.top};
}

}  // namespace

void ClientToCanvasRect(HWND window, int left, int top, int right, int bottom, RECT* out)
{
    SIZE size = ClientSize(window);
    out->left = ScaleCoordinate(left, CANVAS_WIDTH, size.cx);
    out->right = ScaleCoordinate(right, CANVAS_WIDTH, size.cx);
    out->top = ScaleCoordinate(top, CANVAS_HEIGHT, size.cy);
    out->bottom = ScaleCoordinate(bottom, CANVAS_HEIGHT, size.cy);
}

void ClientToCanvasPoint(HWND window, int x, int y, POINT* out)
{
    SIZE size = ClientSize(window);
    out->x = ScaleCoordinate(x, CANVAS_WIDTH, size.cx);
    out->y = ScaleCoordinate(y, CANVAS_HEIGHT, size.cy);
}

void CanvasToClientRect(HWND window, int left, int top, int right, int bottom, RECT* out)
{
    SIZE size = ClientSize(window);
    out->left = ScaleCoordinate(left, size.cx, CANVAS_WIDTH);
    out->right = ScaleCoordinate(right, size.cx, CANVAS_WIDTH);
    out->top = ScaleCoordinate(top, size.cy, CANVAS_HEIGHT);
    out->bottom = ScaleCoordinate(bottom, size.cy, CANVAS_HEIGHT);
}

void CanvasToClientPoint(HWND window, int x, int y, POINT* out)
{
    SIZE size = ClientSize(window);
    out->x = ScaleCoordinate(x, size.cx, CANVAS_WIDTH);
    out->y = ScaleCoordinate(y, size.cy, CANVAS_HEIGHT);
}

// The scaled y comes back twice, in out and as the result.
int BoardToClientPoint(HWND window, int x, int y, POINT* out)
{
    SIZE size = ClientSize(window);
    out->x = ScaleCoordinate(x, size.cx, BOARD_WIDTH);
    out->y = ScaleCoordinate(y, size.cy, BOARD_HEIGHT);
    return out->y;
}

// Numbers the direction from the first point to the second: 1 right and down, 2 right and up, 3
// left and down, 4 left and up, with y growing downward. Equal x counts as left and equal y as up,
// so a drag that goes nowhere gives 4.
int GetDragQuadrant(int x1, int y1, int x2, int y2)
{
    if (x1 < x2)
        return y1 >= y2 ? 2 : 1;
    return y1 >= y2 ? 4 : 3;
}

void DrawTextWithFont(HDC dc, const wchar_t* text, RECT rect, COLORREF color, int points, BOOL bold,
                      UINT format)
{
    LOGFONTW font = {};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    wcscpy(font.lfFaceName, L"굴림");
    // 9 points at 96 pixels per inch give 9 * 96 / 72 = 12, stored as -12. The negative sign asks
    // for that character height instead of the cell height.
    font.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    if (bold)
        font.lfWeight = FW_BOLD;
    CFont created;
    if (!created.CreateFontIndirect(&font))
        return;
    HGDIOBJ previous = SelectObject(dc, created);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextW(dc, text, -1, &rect, format);
    // The old font goes back before created is destroyed, because a font still selected into a
    // device context cannot be deleted. The text colour and the transparent background mode stay
    // set in dc.
    SelectObject(dc, previous);
}

CStringW FormatDuration(int milliseconds)
{
    // 3723004 ms gives 3723 seconds, split into 1 hour, 2 minutes and 3 seconds, with 4 ms left
    // over.
    int seconds = milliseconds / 1000;
    int hours = 0;
    int minutes = 0;
    if (seconds >= 60) {
        hours = seconds / 3600;
        minutes = seconds % 3600 / 60;
        seconds = seconds % 60;
    }
    int rest = milliseconds - milliseconds / 1000 * 1000;
    // A negative duration leaves a negative rest, for example -500 from -1500, and is shown with 0
    // ms.
    if (rest < 0)
        rest = 0;
    CStringW text;
    text.Format(L"%d시간 %d분 %d초 %dms", hours, minutes, seconds, rest);
    return text;
}

RECT ParseRect(const wchar_t* text)
{
    RECT rect = {0, 0, 0, 0};
    if (!text)
        return rect;
    CPktParserT<wchar_t> parser(L',', L',');
    parser.Parse(text, int(wcslen(text)));
    // "10,20,30,40" fills left, top, right and bottom in this order. With fewer than four fields
    // the whole rectangle stays 0; further fields are ignored.
    if (parser.GetCount() > 3) {
        rect.left = wcstol(parser.GetAt(0), nullptr, 10);
        rect.top = wcstol(parser.GetAt(1), nullptr, 10);
        rect.right = wcstol(parser.GetAt(2), nullptr, 10);
        rect.bottom = wcstol(parser.GetAt(3), nullptr, 10);
    }
    return rect;
}

CStringW GetMD5OfText(const wchar_t* text)
{
    if (!text)
        text = L"";
    // Sized from the conversion itself: a long text no longer overruns a fixed buffer.
    int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // Holds at least one byte, so the pointer below is valid even when the conversion fails; the
    // digest is then that of an empty text.
    std::vector<char> converted(bytes > 0 ? size_t(bytes) : 1, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, text, -1, converted.data(), bytes, nullptr, nullptr);
    // The count includes the terminator, which must not enter the digest: "abc" converts to 4
    // bytes, of which 3 are digested.
    unsigned length = bytes > 0 ? unsigned(bytes - 1) : 0;
    const char* digest =
        CMD5Checksum::GetMD5OfBuffer(reinterpret_cast<const unsigned char*>(converted.data()), length);
    return CStringW::FromCodePage(digest, -1, CP_ACP);
}

HBITMAP LoadPictureBitmap(const wchar_t* path)
{
    if (!path)
        return nullptr;
    // Share mode 0: the open fails while another handle to the file is open.
    CHandle file(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid())
        return nullptr;
    DWORD size = GetFileSize(file, nullptr);
    // The block must be movable, as CreateStreamOnHGlobal requires. An empty file gets no block
    // and ends in nullptr below.
    HGLOBAL memory = size != INVALID_FILE_SIZE && size > 0 ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    bool read = false;
    if (memory) {
        void* data = GlobalLock(memory);
        DWORD got = 0;
        read = data && ReadFile(file, data, size, &got, nullptr) && got == size;
        GlobalUnlock(memory);
    }
    file.Close();
    if (!read) {
        if (memory)
            GlobalFree(memory);
        return nullptr;
    }

    ComPtr<IStream> stream;
    // TRUE hands the block to the stream, which frees it on its last release. Only when no stream
    // was made is it freed by hand; a GlobalFree further down would free it twice.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return nullptr;
    }
    ComPtr<IPicture> picture;
    HRESULT hr = OleLoadPicture(stream, LONG(size), FALSE, IID_IPicture, picture.AsOut());
    stream.Reset();
    if (FAILED(hr) || !picture)
        return nullptr;

    // The picture owns its bitmap and destroys it when released: keep a copy.
    HBITMAP copy = nullptr;
    OLE_HANDLE handle = 0;
    SHORT type = PICTYPE_NONE;
    // Icons and metafiles also load as pictures but have no bitmap handle to copy, so they give
    // nullptr.
    if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP && SUCCEEDED(picture->get_Handle(&handle)) &&
        handle)
        copy = static_cast<HBITMAP>(CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0,
                                              0, LR_CREATEDIBSECTION));
    return copy;
}

HWND WaitForWindow(const wchar_t* className, const wchar_t* windowName, DWORD timeLimit)
{
    // The unsigned differences below stay right when the tick count wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms. The search runs at least once, even with a limit of 0.
    DWORD start = GetTickCount();
    HWND found = nullptr;
    do {
        found = FindWindowW(className, windowName);
        if (GetTickCount() - start > timeLimit)
            break;
        Sleep(10);
    } while (GetTickCount() - start <= timeLimit);
    return found;
}
