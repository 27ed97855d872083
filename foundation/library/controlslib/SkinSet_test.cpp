// The skin set in the program folder: every frame bitmap and button strip
// the skinned windows ask for is there, in both skin folders, and loads the
// way the windows use it.
#include <gtest/gtest.h>

#include <string>

#include "foundation/library/controlslib/DIBitmap.h"
#include "foundation/library/controlslib/SkinCommon.h"
#include "testsupport/TestFolders.h"

namespace {

using testsupport::ProgramFolder;

struct FrameCase {
    const wchar_t* folder;
    const wchar_t* name;
    int width, height;  // the extent of the frame rectangles the window cuts
};

class SkinSetFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SkinSetFrames, FrameBitmapFitsTheWindowsFrameRectangles)
{
    const FrameCase& c = GetParam();
    for (const wchar_t* suffix : {L"", L"_e"}) {
        const std::wstring path = ProgramFolder() + L"\\" + c.folder + L"\\skin\\" + c.name + suffix + L".bmp";
        CDIBitmap skin;
        ASSERT_TRUE(skin.LoadPicture(path.c_str())) << std::string(path.begin(), path.end());
        EXPECT_EQ(c.width, skin.GetWidth());
        EXPECT_EQ(c.height, skin.GetHeight());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SkinSetFrames,
    // UI type 0 cuts the conference window's frame up to column 184, UI type 2 up to 224; the
    // tool bar's up to 184 x 32 and 224 x 78.
    ::testing::Values(FrameCase{L"skins", L"main", 224, 264}, FrameCase{L"skins1", L"main", 406, 264},
                      FrameCase{L"skins", L"chat", 234, 233}, FrameCase{L"skins1", L"chat", 234, 233},
                      FrameCase{L"skins", L"userlist", 234, 223}, FrameCase{L"skins1", L"userlist", 144, 223},
                      FrameCase{L"skins", L"menubar", 224, 78}, FrameCase{L"skins1", L"menubar", 184, 32}),
    [](const ::testing::TestParamInfo<FrameCase>& info) {
        std::string name;
        for (const wchar_t* p = info.param.folder; *p; ++p)
            name += char(*p);
        name += "_";
        for (const wchar_t* p = info.param.name; *p; ++p)
            name += char(*p);
        return name;
    });

class SkinSetButtons : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(SkinSetButtons, StripHasFourShapedImagesInBothFolders)
{
    const std::wstring name = GetParam();
    // min, max and quit keep one name in English too.
    const bool english = name != L"min" && name != L"max" && name != L"quit";
    for (const wchar_t* folder : {L"skins", L"skins1"}) {
        for (const wchar_t* suffix : {L"", L"_e"}) {
            if (!english && suffix[0])
                continue;
            const std::wstring path = ProgramFolder() + L"\\" + folder + L"\\buttons\\" + name + suffix + L".bmp";
            CSkinCommon skin;
            CBitmap strip;
            ASSERT_TRUE(skin.LoadImageFile(path.c_str(), &strip)) << std::string(path.begin(), path.end());
            BITMAP info = {};
            strip.GetBitmap(&info);
            EXPECT_EQ(0, info.bmWidth % 4);
            CRgn outline;
            outline.Attach(skin.CreateRegionFromBitmap(strip, kSkinKeyColour));
            ASSERT_NE(nullptr, outline.m_hObject);
            EXPECT_FALSE(::PtInRegion(outline, 0, 0)) << "rounded corners are key-coloured";
            EXPECT_TRUE(::PtInRegion(outline, info.bmWidth / 8, info.bmHeight / 2));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strips, SkinSetButtons,
    ::testing::Values(L"file", L"rotate", L"preview_pause", L"preview_play", L"capture0", L"capture0_1", L"capture1",
                      L"capture1_1", L"capture2", L"capture2_1", L"pen", L"erase", L"my_record_start",
                      L"my_record_stop", L"full_record_start", L"full_record_stop", L"autofocus", L"login",
                      L"logout", L"devicecheck", L"showlist0", L"showlist1", L"showmenu0", L"showmenu1", L"min",
                      L"max", L"quit", L"search", L"call", L"exitconference", L"font", L"color"),
    [](const ::testing::TestParamInfo<const wchar_t*>& info) {
        std::string name;
        for (const wchar_t* p = info.param; *p; ++p)
            name += char(*p);
        return name;
    });

} // namespace
