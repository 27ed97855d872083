/*
 * Checks the shared helper functions with fixed inputs and expected results, plus
 * ResetDrawingDefaults, which works on program globals. The pure conversions and text functions
 * run through tables or short lists of calls. The canvas conversions need a window to measure, so
 * small message-only windows of chosen sizes supply the client area. Picture loading goes through
 * a real BMP file written to the temporary folder and a bitmap wrapper that counts releases, and
 * text drawing goes into a bitmap in memory whose pixels are then read directly.
 */
#include "foundation/Utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/window/Gdi.h"
#include "foundation/AppGlobals.h"
#include "foundation/DrawingState.h"
#include "testsupport/TestFolders.h"

namespace {

// One row of the table; the name is printed when the row fails, since the numbers alone would not
// tell which rule broke.
struct ScaleCase
{
    const char* name;
    int value, multiplier, divisor, expected;
};

TEST(ScaleCoordinate, Table)
{
    // The rows pin truncation, the zero rules and the width of the arithmetic. 999 * 1024 / 1000
    // is 1022.976 and gives 1022. (1 << 22) * 1024 is 2^32, which wraps to 0 in 32 bits, so the
    // result is 0. 3000000 * 1024 also exceeds 32-bit int but does not wrap to 0, so the full
    // quotient 3072000 is expected.
    const ScaleCase cases[] = {
        {"client 100 of 512 to canvas", 100, 1024, 512, 200},
        {"client 50 of 384 to canvas", 50, 768, 384, 100},
        {"client 999 of 1000 truncates", 999, 1024, 1000, 1022},
        {"client 699 of 700 truncates", 699, 768, 700, 766},
        {"canvas 1023 to 640 wide", 1023, 640, 1024, 639},
        {"canvas 767 to 480 high", 767, 480, 768, 479},
        {"zero stays zero", 0, 640, 1024, 0},
        {"negative truncates toward zero", -1, 1024, 1000, -1},
        {"negative -3 of 1000", -3, 1024, 1000, -3},
        {"zero-width client (minimised) gives 0", 100, 1024, 0, 0},
        {"zero-height target gives 0", 500, 0, 768, 0},
        {"32-bit product of zero is not divided", 1 << 22, 1024, 3, 0},
        {"large product does not overflow", 3000000, 1024, 1000, 3072000},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(c.expected, ScaleCoordinate(c.value, c.multiplier, c.divisor)) << c.name;
}

// A message-only window needs no display and has the client area it was made with.
class ClientWindow
{
public:
    ClientWindow(int width, int height)
    {
        // STATIC is a system class, so nothing has to be registered, and WS_POPUP without a border
        // makes the client area equal to the full width and height.
        m_hwnd = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, width, height, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    }
    ~ClientWindow() { DestroyWindow(m_hwnd); }
    HWND m_hwnd;
};

TEST(CanvasConversions, UseTheWindowsClientArea)
{
    // Half the canvas in both directions, so client coordinates double: 100 * 1024 / 512 = 200 and
    // 50 * 768 / 384 = 100.
    ClientWindow small(512, 384);
    ASSERT_NE(nullptr, small.m_hwnd);
    POINT point;
    ClientToCanvasPoint(small.m_hwnd, 100, 50, &point);
    EXPECT_EQ(200, point.x);
    EXPECT_EQ(100, point.y);
    RECT rect;
    // Top lies below bottom on purpose: each edge is converted by itself and the rectangle is not
    // normalised, so 384 becomes 768 and 192 becomes 384.
    ClientToCanvasRect(small.m_hwnd, 0, 384, 512, 192, &rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(768, rect.top);
    EXPECT_EQ(1024, rect.right);
    EXPECT_EQ(384, rect.bottom);

    ClientWindow vga(640, 480);
    // The last canvas unit must stay inside the client area: 1023 * 640 / 1024 is 639.375 and 767
    // * 480 / 768 is 479.375, cut to 639 and 479.
    CanvasToClientPoint(vga.m_hwnd, 1023, 767, &point);
    EXPECT_EQ(639, point.x);
    EXPECT_EQ(479, point.y);
    CanvasToClientRect(vga.m_hwnd, 512, 384, 1024, 768, &rect);
    EXPECT_EQ(320, rect.left);
    EXPECT_EQ(240, rect.top);
    EXPECT_EQ(640, rect.right);
    EXPECT_EQ(480, rect.bottom);
    // Board units scale by 6100 x 4800 instead of the canvas size: y is 2400 * 480 / 4800 = 240,
    // which is also the return value, and x reaches the full width of 640.
    EXPECT_EQ(240, BoardToClientPoint(vga.m_hwnd, 6100, 2400, &point));
    EXPECT_EQ(640, point.x);

    // A minimised window has an empty client area: no division by zero.
    ClientWindow empty(0, 0);
    ClientToCanvasPoint(empty.m_hwnd, 100, 50, &point);
    EXPECT_EQ(0, point.x);
    EXPECT_EQ(0, point.y);
}

TEST(GetDragQuadrant, Table)
{
    // The four calls cover the strict comparisons: an equal coordinate counts as not right or not
    // below, so the level drag to (20, 10) is 2 and the vertical one to (10, 20) is 3.
    EXPECT_EQ(1, GetDragQuadrant(10, 10, 20, 20));
    EXPECT_EQ(2, GetDragQuadrant(10, 10, 20, 10));
    EXPECT_EQ(3, GetDragQuadrant(10, 10, 10, 20));
    EXPECT_EQ(4, GetDragQuadrant(10, 10, 5, 5));
}

TEST(FormatDuration, Table)
{
    struct Case { int ms; const wchar_t* text; };
    // The first row is 3600000 + 2 * 60000 + 3 * 1000 + 4. For -1500 the seconds keep their sign
    // and the milliseconds are expected as 0.
    const Case cases[] = {
        {3723004, L"1시간 2분 3초 4ms"},
        {59999, L"0시간 0분 59초 999ms"},
        {-1500, L"0시간 0분 -1초 0ms"},
        {0, L"0시간 0분 0초 0ms"},
        {90061000, L"25시간 1분 1초 0ms"},  // hours are not folded into days
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, FormatDuration(c.ms)) << c.ms;
}

TEST(ParseRect, Table)
{
    struct Case { const wchar_t* text; RECT rect; };
    // The third row shows what a field tolerates: a leading space, a plus sign and trailing
    // characters after the digits, while the fifth field is ignored. Fields without digits count
    // as fields but read as 0.
    const Case cases[] = {
        {L"10,20,30,40,", {10, 20, 30, 40}},
        {L"10,20,30,40", {0, 0, 0, 0}},  // the last field needs its comma
        {L" -5,+7,3x,40,99,", {-5, 7, 3, 40}},
        {L"", {0, 0, 0, 0}},
        {L"a,b,c,d,", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        RECT r = ParseRect(c.text);
        EXPECT_EQ(c.rect.left, r.left) << c.text;
        EXPECT_EQ(c.rect.top, r.top) << c.text;
        EXPECT_EQ(c.rect.right, r.right) << c.text;
        EXPECT_EQ(c.rect.bottom, r.bottom) << c.text;
    }
    EXPECT_EQ(0, ParseRect(nullptr).left);
}

TEST(GetMD5OfText, MatchesRfc1321)
{
    EXPECT_STREQ(L"d41d8cd98f00b204e9800998ecf8427e", GetMD5OfText(L""));
    EXPECT_STREQ(L"900150983cd24fb0d6963f7d28e17f72", GetMD5OfText(L"abc"));
    EXPECT_STREQ(L"c3fcd3d76192e4007dfb496cca67e13b", GetMD5OfText(L"abcdefghijklmnopqrstuvwxyz"));
    // Longer than the 99 bytes the converted text once had to fit.
    std::wstring a1000(1000, L'a');
    EXPECT_STREQ(L"cabe45dcc9ae5b66ba86600cca6b8ba8", GetMD5OfText(a1000.c_str()));
}

// Writes a 24-bit BMP file of the given size, every pixel the given colour.
void WriteBmp(const std::wstring& path, int width, int height, COLORREF color)
{
    // BMP rows are padded to a multiple of four bytes: 7 pixels take 21 bytes, so the stride is
    // 24.
    int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = stride * height;
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at byte 14 + 40 = 54.
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + info.biSizeImage;
    // The vector starts zeroed, which also fills the padding bytes at the end of each row.
    std::vector<BYTE> pixels(info.biSizeImage);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A 24-bit BMP stores each pixel as blue, green, red, the reverse of the order in
            // RGB().
            pixels[y * stride + x * 3] = GetBValue(color);
            pixels[y * stride + x * 3 + 1] = GetGValue(color);
            pixels[y * stride + x * 3 + 2] = GetRValue(color);
        }
    // Share mode 0 refuses other opens while this handle is open, so it must be closed before the
    // caller loads the picture.
    CHandle handle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written;
    WriteFile(handle, &file, sizeof(file), &written, nullptr);
    WriteFile(handle, &info, sizeof(info), &written, nullptr);
    WriteFile(handle, pixels.data(), DWORD(pixels.size()), &written, nullptr);
}

// The class layer's bitmap object, as far as LoadPictureFile uses it.
struct TestBitmap
{
    CBitmap owned;
    int deletes = 0;
    BOOL DeleteObject()
    {
        // Counted before forwarding, so a call shows up even when no bitmap is held.
        ++deletes;
        return owned.DeleteObject();
    }
    BOOL Attach(HGDIOBJ object) { return owned.Attach(object); }
};

TEST(LoadPictureFile, KeepsAValidBitmapAfterThePictureIsReleased)
{
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    std::wstring path = testsupport::TempPath(L"vistelle_utils_picture.bmp");
    WriteBmp(path, 7, 5, RGB(10, 200, 30));

    TestBitmap bitmap;
    // A 1 x 1 placeholder gives the load an earlier bitmap to release.
    bitmap.owned.Attach(CreateBitmap(1, 1, 1, 1, nullptr));
    ASSERT_TRUE(LoadPictureFile(path.c_str(), &bitmap));
    EXPECT_EQ(1, bitmap.deletes);  // the previous bitmap went
    BITMAP info = {};
    // GetObjectW returns the bytes it filled in, so a full BITMAP size shows that the handle still
    // names a bitmap.
    ASSERT_EQ(int(sizeof(info)), GetObjectW(bitmap.owned, sizeof(info), &info));
    EXPECT_EQ(7, info.bmWidth);
    EXPECT_EQ(5, info.bmHeight);

    // The pixels are still there: the handle is not the picture's own.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap.owned);
    COLORREF pixel = GetPixel(dc, 3, 2);
    // The bitmap has to leave the device context before that is deleted, and before the bitmap
    // itself can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(RGB(10, 200, 30), pixel);

    EXPECT_FALSE(LoadPictureFile(L"C:\\no\\such\\picture.bmp", &bitmap));
    // The template argument is spelled out because nullptr gives the compiler no type to deduce it
    // from.
    EXPECT_FALSE(LoadPictureFile<TestBitmap>(path.c_str(), nullptr));
    EXPECT_NE(nullptr, bitmap.owned.m_hObject);  // a failed load keeps what was held
    DeleteFileW(path.c_str());
    OleUninitialize();
}

TEST(DrawTextWithFont, DrawsInTheColourGiven)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 100;
    // A negative height makes the rows run top-down. At 32 bits per pixel they need no padding, so
    // the count below can walk the pixels as 100 * 30 consecutive DWORDs.
    info.bmiHeader.biHeight = -30;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    CBitmap dib;
    dib.Attach(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_NE(nullptr, dib.m_hObject);
    HGDIOBJ old = SelectObject(dc, dib);
    RECT rect = {0, 0, 100, 30};
    // On an all-black ground, any pixel with a colour afterwards comes from the text.
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HGDIOBJ fontBefore = GetCurrentObject(dc, OBJ_FONT);
    DrawTextWithFont(dc, L"WWW", rect, RGB(255, 255, 255), 10, TRUE, DT_SINGLELINE | DT_LEFT | DT_TOP);
    EXPECT_EQ(fontBefore, GetCurrentObject(dc, OBJ_FONT));  // the previous font is back
    int lit = 0;
    const DWORD* pixels = static_cast<const DWORD*>(bits);
    for (int i = 0; i < 100 * 30; ++i)
        lit += (pixels[i] & 0xFFFFFF) != 0;
    // Only some lit pixels are required, because the exact number depends on the font and its
    // smoothing.
    EXPECT_GT(lit, 0);
    SelectObject(dc, old);
    dib.DeleteObject();
    DeleteDC(dc);
}

TEST(WaitForWindow, ZeroLimitLooksUpOnceAndGivesNullForAMissingWindow)
{
    // With a limit of 0 the call still makes one lookup, and its null result is what comes back.
    EXPECT_EQ(nullptr, WaitForWindow(L"VistelleNoSuchClass", nullptr, 0));
}

TEST(ResetDrawingDefaults, SetsToolColoursAndClearsPanes)
{
    // Values unlike the expected defaults, so the checks below cannot pass unless the reset writes
    // them.
    g_drawingState.drawType = DRAW_PEN;
    g_drawingState.penWidth = 9;
    // Any non-null address serves here. It does not point to a CWnd, so the reset may clear these
    // entries but must not follow them.
    g_pVideoPane[0] = reinterpret_cast<CWnd*>(&g_drawingState);
    g_pVideoPane[1] = reinterpret_cast<CWnd*>(&g_drawingState);
    ResetDrawingDefaults();
    EXPECT_EQ(DRAW_NONE, g_drawingState.drawType);
    EXPECT_EQ(RGB(237, 28, 36), g_drawingState.penColor);
    EXPECT_EQ(RGB(237, 28, 36), g_drawingState.lineColor);
    EXPECT_EQ(RGB(140, 198, 63), g_drawingState.lineColor2);
    EXPECT_EQ(2, g_drawingState.penWidth);
    EXPECT_EQ(255, g_drawingState.alpha);
    EXPECT_EQ(nullptr, g_pVideoPane[0]);
    EXPECT_EQ(nullptr, g_pVideoPane[1]);
}

}  // namespace
