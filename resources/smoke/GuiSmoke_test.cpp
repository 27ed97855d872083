// Windows, resources and Korean text on a real display: a dialog from the
// module's own template shows string-table texts in the thread's language,
// and an in-process capture shows that the text was drawn. The captures are
// kept as build/guismoke.png (Korean) and build/guismoke_en.png for a person
// to look at.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "classlib/String.h"
#include "classlib/window/Gdi.h"
#include "resources/resource.h"
#include "resources/smoke/smoke_resource.h"

namespace {

std::wstring WindowText(HWND window)
{
    wchar_t buffer[256] = {};
    GetWindowTextW(window, buffer, ARRAYSIZE(buffer));
    return buffer;
}

INT_PTR CALLBACK SmokeDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Runs the thread's messages until nothing arrives for a while, so that the
// display has mapped and painted the window before it is read back.
void PumpUntilIdle(HWND dialog)
{
    for (int round = 0; round < 100; ++round) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) == WAIT_TIMEOUT)
            return;
    }
}

bool FindEncoder(const wchar_t* mimeType, CLSID* clsid)
{
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(encoders[i].MimeType, mimeType) == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// A 32-bpp top-down picture in a DIB section, white when created.
class Picture {
public:
    Picture(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (bitmap_.m_hObject) {
            pixels_ = static_cast<uint32_t*>(bits);
            std::fill(pixels_, pixels_ + static_cast<size_t>(width) * height, 0xFFFFFFu);
        }
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool IsValid() const { return bitmap_.m_hObject != nullptr; }
    HBITMAP Handle() const { return bitmap_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFFu; }

    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> copy;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                copy.push_back(Pixel(x, y));
        return copy;
    }

    // How many pixels of the rectangle differ from its top-left pixel.
    int CountDiffering(const RECT& area) const
    {
        uint32_t background = Pixel(area.left, area.top);
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (Pixel(x, y) != background)
                    ++count;
        return count;
    }

    Gdiplus::Status SavePng(const wchar_t* path) const
    {
        CLSID png;
        if (!FindEncoder(L"image/png", &png))
            return Gdiplus::UnknownImageFormat;
        Gdiplus::Bitmap picture(width_, height_, width_ * 4, PixelFormat32bppRGB,
                                reinterpret_cast<BYTE*>(pixels_));
        return picture.Save(path, &png, nullptr);
    }

private:
    CBitmap bitmap_;
    uint32_t* pixels_ = nullptr;
    int width_;
    int height_;
};

// Copies what the window's client area shows. Wine's PrintWindow paints the
// dialog background only, without the controls, and under Xvfb without a
// window manager nobody draws the frame; the client DC has what counts.
bool CaptureClient(HWND window, Picture& picture)
{
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, picture.Handle());
    BOOL copied = BitBlt(memory, 0, 0, picture.Width(), picture.Height(), source, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, source);
    GdiFlush();
    return copied != FALSE;
}

// One character drawn black on white in the given font.
std::vector<uint32_t> DrawCharacter(HFONT font, wchar_t character)
{
    Picture picture(48, 48);
    if (!picture.IsValid())
        return {};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, picture.Handle());
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, 8, 8, &character, 1);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    GdiFlush();
    return picture.Pixels();
}

// Shows the smoke dialog; the thread's languages are put back after each test.
class SmokeDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::Ok, Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr));
    }
    static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(gdiplusToken_); }

    void SetUp() override
    {
        savedLocale_ = GetThreadLocale();
        savedUiLanguage_ = GetThreadUILanguage();
    }

    void TearDown() override
    {
        if (dialog_)
            DestroyWindow(dialog_);
        SetThreadLocale(savedLocale_);
        SetThreadUILanguage(savedUiLanguage_);
    }

    static bool UseLanguage(LANGID language)
    {
        // Windows picks resources by the UI language, Wine by the thread locale.
        SetThreadUILanguage(language);
        return SetThreadLocale(MAKELCID(language, SORT_DEFAULT)) != FALSE;
    }

    HWND ShowSmokeDialog()
    {
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_GUISMOKE),
                                     nullptr, SmokeDialogProc, 0);
        if (!dialog_)
            return nullptr;
        CStringW caption, text;
        caption.LoadString(IDS_MAIN_CAPTION);
        text.LoadString(IDS_SMOKE_TEXT);
        SetWindowTextW(dialog_, caption);
        SetDlgItemTextW(dialog_, IDC_SMOKE_TEXT, text);
        ShowWindow(dialog_, SW_SHOW);
        UpdateWindow(dialog_);
        PumpUntilIdle(dialog_);
        return dialog_;
    }

    // The text control's place in the dialog's client area.
    RECT TextArea() const
    {
        HWND text = GetDlgItem(dialog_, IDC_SMOKE_TEXT);
        RECT area;
        GetClientRect(text, &area);
        MapWindowPoints(text, dialog_, reinterpret_cast<POINT*>(&area), 2);
        return area;
    }

    static ULONG_PTR gdiplusToken_;
    HWND dialog_ = nullptr;
    LCID savedLocale_ = 0;
    LANGID savedUiLanguage_ = 0;
};

ULONG_PTR SmokeDialog::gdiplusToken_ = 0;

// Wine has no Korean faces. Unless the prefix maps them to an installed Korean
// font, every Hangul syllable is drawn as the same empty box.
TEST_F(SmokeDialog, KoreanFacesDrawHangulNotBoxes)
{
    ASSERT_TRUE(UseLanguage(1042));
    HWND dialog = ShowSmokeDialog();
    ASSERT_NE(nullptr, dialog);
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    ASSERT_NE(nullptr, dialogFont);

    struct FaceCase {
        const char* name;
        const wchar_t* face;  // null: the dialog template's font
    };
    const FaceCase faces[] = {
        {"dialog font MS Shell Dlg", nullptr},
        {"Gulim by its Korean name", L"굴림"},
        {"Dotum by its Korean name", L"돋움"},
    };
    for (const FaceCase& c : faces) {
        SCOPED_TRACE(c.name);
        HFONT font = dialogFont;
        CFont made;
        if (c.face) {
            // Made as the program makes its fonts: the default GUI font with another face.
            LOGFONTW description = {};
            ASSERT_NE(0, GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description));
            lstrcpynW(description.lfFaceName, c.face, LF_FACESIZE);
            description.lfHeight = -16;
            ASSERT_TRUE(made.CreateFontIndirect(&description));
            font = made;
        }
        std::vector<uint32_t> bi = DrawCharacter(font, L'비');
        std::vector<uint32_t> ka = DrawCharacter(font, L'카');
        std::vector<uint32_t> blank(bi.size(), 0xFFFFFFu);
        made.DeleteObject();
        ASSERT_FALSE(bi.empty());
        EXPECT_TRUE(bi != blank) << "nothing drawn";
        EXPECT_TRUE(bi != ka) << "two syllables drawn alike: missing-glyph boxes";
    }
}

struct LanguageCase {
    const char* name;
    LANGID language;
    const wchar_t* caption;
    const wchar_t* text;
    const wchar_t* pngPath;  // relative to build/bin/tests
};

void PrintTo(const LanguageCase& languageCase, std::ostream* out)
{
    *out << languageCase.name;
}

const LanguageCase kLanguages[] = {
    {"Korean", 1042, L"비스텔 뷰어", L"비스텔 카메라 스모크 시험", L"..\\..\\guismoke.png"},
    // The template exists in Korean only: this case also needs the loader's fallback.
    {"English", 1033, L"Vistelle Viewer", L"Vistelle camera smoke test", L"..\\..\\guismoke_en.png"},
};

class GuiSmoke : public SmokeDialog, public ::testing::WithParamInterface<LanguageCase> {
protected:
    void SetUp() override
    {
        SmokeDialog::SetUp();
        ASSERT_TRUE(UseLanguage(GetParam().language));
    }
};

TEST_P(GuiSmoke, ShowsTheStringTableTextsOfTheThreadLanguage)
{
    HWND dialog = ShowSmokeDialog();
    ASSERT_NE(nullptr, dialog) << "the dialog template was not found";
    EXPECT_TRUE(IsWindowVisible(dialog));

    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, IDC_SMOKE_TEXT, text, ARRAYSIZE(text));
    EXPECT_EQ(std::wstring(GetParam().text), text);
    EXPECT_EQ(std::wstring(GetParam().caption), WindowText(dialog));
}

TEST_P(GuiSmoke, DrawsTheTextAndSavesAScreenshot)
{
    HWND dialog = ShowSmokeDialog();
    ASSERT_NE(nullptr, dialog) << "the dialog template was not found";

    RECT client;
    GetClientRect(dialog, &client);
    Picture capture(client.right, client.bottom);
    ASSERT_TRUE(capture.IsValid());
    ASSERT_TRUE(CaptureClient(dialog, capture));
    RECT area = TextArea();
    ASSERT_LT(area.left, area.right);
    ASSERT_LE(area.right, capture.Width());
    ASSERT_LE(area.bottom, capture.Height());
    // A blank control is one colour; drawn text leaves other pixels in it.
    EXPECT_GT(capture.CountDiffering(area), 0) << "the text control was captured blank";

    const wchar_t* path = GetParam().pngPath;
    DeleteFileW(path);
    ASSERT_EQ(Gdiplus::Ok, capture.SavePng(path));

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &attributes));
    EXPECT_GT(attributes.nFileSizeLow, 100u);
    // Read back: a PNG of the captured size, not merely some bytes.
    Gdiplus::Bitmap saved(path);
    ASSERT_EQ(Gdiplus::Ok, saved.GetLastStatus());
    GUID format = {};
    saved.GetRawFormat(&format);
    EXPECT_TRUE(IsEqualGUID(format, Gdiplus::ImageFormatPNG));
    EXPECT_EQ(static_cast<UINT>(capture.Width()), saved.GetWidth());
    EXPECT_EQ(static_cast<UINT>(capture.Height()), saved.GetHeight());
}

INSTANTIATE_TEST_SUITE_P(Languages, GuiSmoke, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
