/*
 * Exercises the bitmap class against BMP files that MakeBmp assembles byte by byte, so the
 * expected layout does not come from the code under test. The fixture gives each test a scratch
 * folder and one file path, through which images are written, loaded, saved and compared. Header
 * checks are tested twice, directly through bmp::CheckHeaders for the exact error and through
 * LoadFile for the refusal. Drawing is checked by reading back the pixels of a memory bitmap.
 */
#include "foundation/library/controlslib/DIBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/library/controlslib/BmpFormat.h"
#include "testsupport/TestFolders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixel byte i of a test image: a pattern that differs row to row.
uint8_t PixelByte(size_t i) { return uint8_t(i * 7 + 3); }

// A BMP file written byte by byte, as a file of the format is laid out.
Bytes MakeBmp(int bits, int width, int height, uint32_t coloursUsed = 0)
{
    // Zero colours used means the full table for the depth, the same reading of the field that the
    // format prescribes.
    const uint32_t entries = coloursUsed ? coloursUsed : bmp::PaletteEntries(bits);
    // Rounds the row up to whole 32-bit units: 24 bits by 5 pixels is 120 bits, which gives 4
    // units or 16 bytes.
    const uint32_t row = uint32_t((bits * width + 31) / 32 * 4);
    // The pixels follow the 14-byte file header, the 40-byte info header and 4 bytes per colour; 4
    // colours give 54 + 16 = 70.
    const uint32_t offset = 14 + 40 + 4 * entries;
    const uint32_t size = offset + row * uint32_t(height);
    Bytes b;
    // Both helpers push the low byte first, as BMP fields are little-endian whatever the host.
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    b.push_back('B'); b.push_back('M');
    u32(size); u16(0); u16(0); u32(offset);
    u32(40); u32(uint32_t(width)); u32(uint32_t(height)); u16(1); u16(uint32_t(bits));
    u32(0); u32(0); u32(2835); u32(2835); u32(coloursUsed); u32(0);
    // Entries are stored blue, green, red, reserved, so entry i has blue i, green 2i and red 3i.
    // The three differ for small nonzero i, so a mixed-up channel order shows.
    for (uint32_t i = 0; i < entries; ++i) { b.push_back(uint8_t(i)); b.push_back(uint8_t(i * 2)); b.push_back(uint8_t(i * 3)); b.push_back(0); }
    for (uint32_t i = 0; i < row * uint32_t(height); ++i)
        b.push_back(PixelByte(i));
    return b;
}

// Overwrites a field in place, low byte first. The offsets used below are 2 for file size, 10 for
// pixel offset, 14 for header size, 18 for width, 22 for height, 28 for bit count, 30 for
// compression and 46 for colours used.
void Put32(Bytes& b, size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); }
void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }

class DIBitmapFile : public ::testing::Test
{
protected:
    void WriteFile(const Bytes& data)
    {
        CFile f;
        ASSERT_TRUE(f.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
        f.Write(data.data(), unsigned(data.size()));
    }
    Bytes ReadFile()
    {
        CFile f;
        EXPECT_TRUE(f.Open(m_path.c_str(), CFile::modeRead));
        Bytes data(size_t(f.GetLength()));
        if (!data.empty())
            f.Read(data.data(), unsigned(data.size()));
        return data;
    }
    // For a palette GetObject yields just the entry count, as a WORD. The bitmap must have a
    // palette, since the pointer is used unchecked.
    static int PaletteCount(CDIBitmap& dib)
    {
        WORD n = 0;
        ::GetObjectW(dib.GetPalette()->m_hObject, sizeof(n), &n);
        return n;
    }

    testsupport::ScratchFolder m_scratch{L"dibitmap_test"};
    std::wstring m_path = m_scratch.File(L"picture.bmp");
};

struct ValidCase {
    int bits, width, height;
    uint32_t coloursUsed;
    int paletteEntries; // 0: no palette
};

// Covers widths that need padding and widths that do not, with full and reduced colour tables. At
// 1 bit, width 33 just passes one 32-bit unit and so needs rows of 8 bytes.
TEST_F(DIBitmapFile, LoadsValidFilesOfEveryDepth)
{
    const ValidCase cases[] = {
        {1, 5, 3, 0, 2},   {1, 33, 2, 0, 2},  {4, 3, 2, 0, 16},  {4, 9, 1, 5, 5},
        {8, 7, 3, 0, 256}, {8, 4, 4, 4, 4},   {24, 1, 1, 0, 0},  {24, 5, 2, 0, 0},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.width << "x" << c.height);
        const Bytes file = MakeBmp(c.bits, c.width, c.height, c.coloursUsed);
        WriteFile(file);
        CDIBitmap dib;
        ASSERT_TRUE(dib.LoadFile(m_path.c_str()));
        EXPECT_EQ(c.width, dib.GetWidth());
        EXPECT_EQ(c.height, dib.GetHeight());
        EXPECT_EQ(c.bits, dib.GetBitCount());
        const uint32_t offset = 14 + 40 + 4 * (c.coloursUsed ? c.coloursUsed : bmp::PaletteEntries(c.bits));
        const size_t pixels = size_t(CDIBitmap::PaddedRowBytes(c.bits, c.width)) * c.height;
        ASSERT_NE(nullptr, dib.GetBits());
        // The padding bytes are compared as well, because MakeBmp fills them with the pattern and
        // loading keeps whole rows.
        EXPECT_EQ(0, std::memcmp(dib.GetBits(), file.data() + offset, pixels));
        if (c.paletteEntries) {
            ASSERT_NE(nullptr, dib.GetPalette());
            EXPECT_EQ(c.paletteEntries, PaletteCount(dib));
            // Entry 1 was written with green 2, so this fails if the table is read from the wrong
            // place or in the wrong channel order.
            EXPECT_EQ(2 * 1, dib.GetColorTable()[1].rgbGreen);
        } else {
            EXPECT_EQ(nullptr, dib.GetPalette());
        }
    }
}

// The size field claims about 4 GB while the file holds 78 bytes: 54 of headers and two rows of
// 12. Loading has to succeed by going on the real length.
TEST_F(DIBitmapFile, FileSizeFieldLargerThanTheFileIsReadBounded)
{
    Bytes file = MakeBmp(24, 3, 2);
    Put32(file, 2, 0xFFFFFFFFu);
    WriteFile(file);
    CDIBitmap dib;
    ASSERT_TRUE(dib.LoadFile(m_path.c_str()));
    EXPECT_EQ(0, std::memcmp(dib.GetBits(), file.data() + 54, 12 * 2));
}

// Puts 37 filler bytes in front of the image. The two colours place the pixels at 62 within the
// BMP data, so they lie at 99 in the file, and a seek that ignored the start would miss them.
TEST_F(DIBitmapFile, ReadsAFileStoredAtANonzeroPosition)
{
    const Bytes bmpData = MakeBmp(8, 6, 3, 2);
    Bytes file = bmpData;
    file.insert(file.begin(), 37, uint8_t(0xEE));
    WriteFile(file);
    CFile f;
    ASSERT_TRUE(f.Open(m_path.c_str(), CFile::modeRead));
    f.Seek(37, CFile::begin);
    CDIBitmap dib;
    ASSERT_TRUE(dib.Read(&f));
    EXPECT_EQ(6, dib.GetWidth());
    // Six pixels at 8 bits are padded to rows of 8 bytes, three of them.
    EXPECT_EQ(0, std::memcmp(dib.GetBits(), bmpData.data() + 14 + 40 + 8, 8 * 3));
}

// One way to damage a good file, with the error that bmp::CheckHeaders should give for it.
struct HostileCase {
    const char* name;
    std::function<void(Bytes&)> spoil;
    bmp::Error expected;
};

// Each case starts from a fresh valid image and spoils one aspect of it. The size cases sit right
// at the limit: a size field of 77 leaves 7 bytes after offset 70 where 8 are needed, and an
// offset of 79 lies one past the end. In the case with both fields raised, the offset is below the
// claimed size but far beyond the real one, so only the true length exposes it.
TEST_F(DIBitmapFile, RefusesHostileHeadersWithoutReadingPastTheData)
{
    // 8 bits, 4 x 2, 4 colours: pixel offset 70, rows of 4 bytes, file size 78.
    const HostileCase cases[] = {
        {"not BM", [](Bytes& b) { b[1] = 'A'; }, bmp::Error::NotBmp},
        {"12-byte header", [](Bytes& b) { Put32(b, 14, 12); }, bmp::Error::Os2Header},
        {"zero width", [](Bytes& b) { Put32(b, 18, 0); }, bmp::Error::BadWidth},
        {"zero height", [](Bytes& b) { Put32(b, 22, 0); }, bmp::Error::BadHeight},
        {"top-down", [](Bytes& b) { Put32(b, 22, uint32_t(-2)); }, bmp::Error::BadHeight},
        {"bit count 3", [](Bytes& b) { Put16(b, 28, 3); }, bmp::Error::BadBitCount},
        {"RLE8", [](Bytes& b) { Put32(b, 30, 1); }, bmp::Error::Compressed},
        {"257 colours", [](Bytes& b) { Put32(b, 46, 257); }, bmp::Error::TooManyColours},
        {"3 colours at 1 bit", [](Bytes& b) { Put16(b, 28, 1); Put32(b, 46, 3); }, bmp::Error::TooManyColours},
        {"offset past file size", [](Bytes& b) { Put32(b, 10, 79); }, bmp::Error::OffsetPastEnd},
        {"offset past the file", [](Bytes& b) { Put32(b, 2, 0x7FFFFFFF); Put32(b, 10, 0x7FFFFF00); }, bmp::Error::OffsetPastEnd},
        {"size field one short", [](Bytes& b) { Put32(b, 2, 77); }, bmp::Error::PixelsTooShort},
        {"file one byte short", [](Bytes& b) { b.pop_back(); }, bmp::Error::PixelsTooShort},
        {"huge height", [](Bytes& b) { Put32(b, 22, 0x7FFFFFFF); }, bmp::Error::PixelsTooShort},
        {"huge width", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF); }, bmp::Error::PixelsTooShort},
        {"huge width at 32 bits", [](Bytes& b) { Put16(b, 28, 32); Put32(b, 46, 0); Put32(b, 18, 0x7FFFFFFF); Put32(b, 22, 1); }, bmp::Error::PixelsTooShort},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = MakeBmp(8, 4, 2, 4);
        // The offsets and limits in the table hold only for this size, so a change to MakeBmp
        // should stop here first.
        ASSERT_EQ(78u, file.size());
        c.spoil(file);

        bmp::FileHeader fh;
        bmp::InfoHeader ih;
        // Copying avoids reading the structures through a pointer into the byte vector, where
        // their alignment is not assured.
        std::memcpy(&fh, file.data(), sizeof(fh));
        std::memcpy(&ih, file.data() + 14, sizeof(ih));
        // The vector's size stands in for the bytes available in a file; the null pointer says the
        // pixel size is not wanted.
        EXPECT_EQ(c.expected, bmp::CheckHeaders(fh, ih, file.size(), nullptr));

        WriteFile(file);
        CDIBitmap dib;
        EXPECT_FALSE(dib.LoadFile(m_path.c_str()));
        // Both pointers must be null after a refusal, so a caller cannot draw from a header that
        // was rejected.
        EXPECT_EQ(nullptr, dib.GetBits());
        EXPECT_EQ(nullptr, dib.GetColorTable());
    }
}

// Pins what a failed load leaves behind: header and pixels are gone, yet the palette of the
// previous image is still there.
TEST_F(DIBitmapFile, FailedReadKeepsTheOldPaletteAndEmptiesTheRest)
{
    WriteFile(MakeBmp(8, 2, 2, 4));
    CDIBitmap dib;
    ASSERT_TRUE(dib.LoadFile(m_path.c_str()));
    ASSERT_NE(nullptr, dib.GetPalette());
    Bytes bad = MakeBmp(8, 2, 2, 4);
    bad[0] = 'X';
    WriteFile(bad);
    EXPECT_FALSE(dib.LoadFile(m_path.c_str()));
    EXPECT_EQ(nullptr, dib.GetBits());
    EXPECT_NE(nullptr, dib.GetPalette());
}

TEST_F(DIBitmapFile, MissingFileIsRefused)
{
    CDIBitmap dib;
    EXPECT_FALSE(dib.LoadFile(L"Z:\\no\\such\\folder\\x.bmp"));
}

struct RoundTripCase {
    int bits, width, height;
    uint32_t coloursUsed;
    uint32_t pixelOffset;
};

// Loads, saves over the same path, then checks the saved bytes and a second load. The expected
// offsets are 54 plus the full table: 1078 for 256 entries, 118 for 16 and 62 for 2, so the image
// loaded with 4 colours grows when saved.
TEST_F(DIBitmapFile, SaveWritesTheLayoutAndLoadsBackTheSame)
{
    const RoundTripCase cases[] = {
        {24, 641, 2, 0, 54},   // rows of 1923 pixel bytes and one pad byte
        {8, 3, 3, 4, 1078},    // all 256 entries written whatever colours used says
        {4, 5, 2, 0, 118},
        {1, 9, 2, 0, 62},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.width << "x" << c.height);
        const Bytes original = MakeBmp(c.bits, c.width, c.height, c.coloursUsed);
        WriteFile(original);
        CDIBitmap dib;
        ASSERT_TRUE(dib.LoadFile(m_path.c_str()));
        ASSERT_TRUE(dib.SaveFile(m_path.c_str()));

        const Bytes saved = ReadFile();
        const uint32_t row = uint32_t(CDIBitmap::PaddedRowBytes(c.bits, c.width));
        ASSERT_EQ(c.pixelOffset + row * c.height, saved.size());
        bmp::FileHeader fh;
        std::memcpy(&fh, saved.data(), sizeof(fh));
        EXPECT_EQ(bmp::kTypeBM, fh.type);
        EXPECT_EQ(saved.size(), fh.fileSize);
        EXPECT_EQ(c.pixelOffset, fh.pixelOffset);
        // Compares at the new offset, which for the 8-bit case differs from the one in the
        // original file.
        EXPECT_EQ(0, std::memcmp(saved.data() + c.pixelOffset, dib.GetBits(), row * c.height));

        CDIBitmap again;
        ASSERT_TRUE(again.LoadFile(m_path.c_str()));
        EXPECT_EQ(c.width, again.GetWidth());
        EXPECT_EQ(c.bits, again.GetBitCount());
        EXPECT_EQ(0, std::memcmp(again.GetBits(), dib.GetBits(), row * c.height));
    }
}

// Covers three separate refusals: a write that fails on an open file, a file that cannot be
// created, and a bitmap with nothing in it.
TEST_F(DIBitmapFile, ShortOrFailedWritesAreReportedAsFailure)
{
    WriteFile(MakeBmp(24, 4, 4));
    CDIBitmap dib;
    ASSERT_TRUE(dib.LoadFile(m_path.c_str()));

    // A file the system refuses to write to fails the first write.
    CFile readOnly;
    // The handle is open for reading only, so the first write throws and Write turns that into
    // FALSE.
    ASSERT_TRUE(readOnly.Open(m_path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    EXPECT_FALSE(dib.Write(&readOnly));
    readOnly.Close();

    EXPECT_FALSE(dib.SaveFile(L"Z:\\no\\such\\folder\\x.bmp"));

    CDIBitmap empty;
    EXPECT_FALSE(empty.SaveFile(m_path.c_str()));
}

// Every row carries its own number in red, so a source offset counted from the wrong end gives
// wrong values and not merely a shifted picture. Rows 10 to 19 must arrive as target rows 0 to 9.
TEST(DIBitmapDraw, DrawPartTakesRowsCountedFromTheTop)
{
    // 24 bits, 1 x 100: the row r from the top has red r.
    Bytes file = MakeBmp(24, 1, 100);
    for (int r = 0; r < 100; ++r) {
        // The file is bottom-up, so row r from the top is stored at index 99 - r. A row is 3 bytes
        // of pixel and one of padding.
        const size_t at = 54 + size_t(99 - r) * 4;
        file[at] = 0; file[at + 1] = 0; file[at + 2] = uint8_t(r);
    }
    testsupport::ScratchFolder scratch(L"dibitmap_draw");
    const std::wstring name = scratch.File(L"rows.bmp");
    {
        // The inner block ends the writer's lifetime before LoadFile opens the same path.
        CFile f;
        ASSERT_TRUE(f.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite));
        f.Write(file.data(), unsigned(file.size()));
    }
    CDIBitmap dib;
    ASSERT_TRUE(dib.LoadFile(name.c_str()));

    HDC dc = ::CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    // The negative height makes the target top-down, so px[0] is its top row and needs no
    // conversion.
    info.bmiHeader.biHeight = -10;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    CBitmap target;
    target.Attach(::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    ASSERT_NE(nullptr, target.m_hObject);
    HGDIOBJ old = ::SelectObject(dc, target);

    EXPECT_GT(dib.DrawPart(dc, 0, 0, CRect(0, 10, 1, 20)), 0);
    ::GdiFlush();
    // GDI may batch drawing calls, so the memory is read only after the flush.
    const DWORD* px = static_cast<const DWORD*>(pixels);
    // A 32-bit pixel holds red in bits 16 to 23, hence the shift.
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(DWORD(10 + y), (px[y] >> 16) & 0xFF) << "row " << y;

    CDIBitmap empty;
    EXPECT_EQ(0, empty.DrawPart(dc, 0, 0, CRect(0, 0, 1, 1)));

    ::SelectObject(dc, old);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    target.DeleteObject();
    ::DeleteDC(dc);
}

// Checks both sizes where they differ, and a width of 4 at 24 bits where 12 bytes need no padding.
// Nine pixels at 1 bit take 2 packed bytes and 4 padded ones.
TEST(DIBitmapRows, RowSizes)
{
    EXPECT_EQ(1923, CDIBitmap::PackedRowBytes(24, 641));
    EXPECT_EQ(1924, CDIBitmap::PaddedRowBytes(24, 641));
    EXPECT_EQ(2, CDIBitmap::PackedRowBytes(1, 9));
    EXPECT_EQ(4, CDIBitmap::PaddedRowBytes(1, 9));
    EXPECT_EQ(12, CDIBitmap::PaddedRowBytes(24, 4));
}

} // namespace

namespace {

// Uses a BMP as the picture, then text that is no picture and a path that does not exist; both of
// those must be refused.
TEST_F(DIBitmapFile, LoadPictureGoesThroughThePictureLoader)
{
    WriteFile(MakeBmp(24, 6, 5));
    CDIBitmap dib;
    ASSERT_TRUE(dib.LoadPicture(m_path.c_str()));
    EXPECT_EQ(6, dib.GetWidth());
    EXPECT_EQ(5, dib.GetHeight());
    EXPECT_NE(nullptr, dib.GetBits());

    WriteFile(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    CDIBitmap bad;
    EXPECT_FALSE(bad.LoadPicture(m_path.c_str()));
    EXPECT_FALSE(bad.LoadPicture(L"Z:\\no\\such\\folder\\x.bmp"));
}

} // namespace
