// The application object's start-up decisions that come from the
// configuration: UI language, skin folder, custom type and title. (The
// single-instance rule and the hook time-out are tested on the running
// program by the start-up test: done here, they would race with it.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "brivant/BrivantApp.h"
#include "resources/resource.h"

namespace {

// One row of the table below. userLanguage is written to the option configuration and
// expectedLanguage is what the thread locale must hold afterwards, so the two differ where the UI
// type overrides the user's choice.
struct UiCase {
    const char* name;
    int uiType, customType, userLanguage;
    LANGID expectedLanguage;
    const wchar_t* skinFolder;
    int expectedCustomType;
    BOOL customFlag;
    const wchar_t* title;   // null: text 236 in the resulting language
};

class AppSettingsTest : public ::testing::TestWithParam<UiCase>
{
protected:
    void SetUp() override
    {
        m_locale = GetThreadLocale();
        m_product = *theApp.m_config.GetProductConfig();
        m_language = theApp.m_config.GetOptionConfig()->general_lang_langid;
        // ApplyUiSettings writes these globals only on some paths and never sets the flag back to
        // FALSE. Without the reset, the row with custom type 2 would leave 2 and TRUE behind for
        // the rows that expect 0 and FALSE.
        g_strSkinFolder = L"\\skins";
        g_nUiType = UiType::Standard;
        g_nCustomType = 0;
        g_bCustomFlag = FALSE;
    }
    void TearDown() override
    {
        *theApp.m_config.GetProductConfig() = m_product;
        theApp.m_config.GetOptionConfig()->general_lang_langid = m_language;
        SetThreadLocale(m_locale);
    }

private:
    LCID m_locale = 0;
    CProductConfig m_product;
    unsigned short m_language = 0;
};

TEST_P(AppSettingsTest, ConfigurationDecidesLanguageSkinsCustomTypeAndTitle)
{
    const UiCase& c = GetParam();
    CProductConfig* product = theApp.m_config.GetProductConfig();
    product->option_ui_typeid = c.uiType;
    product->option_custom_typeid = c.customType;
    wcscpy(product->option_app_title, L"Korean title");
    wcscpy(product->option_app_title_e, L"English title");
    theApp.m_config.GetOptionConfig()->general_lang_langid = static_cast<unsigned short>(c.userLanguage);

    // The title comes second because ChooseTitle reads g_nUiType and loads its text in the
    // language that ApplyUiSettings has just set.
    theApp.ApplyUiSettings();
    theApp.ChooseTitle();

    EXPECT_EQ(c.expectedLanguage, LANGIDFROMLCID(GetThreadLocale()));
    EXPECT_EQ(CStringW(c.skinFolder), g_strSkinFolder);
    EXPECT_EQ(c.uiType, static_cast<int>(g_nUiType));
    EXPECT_EQ(c.expectedCustomType, g_nCustomType);
    EXPECT_EQ(c.customFlag, g_bCustomFlag);
    EXPECT_EQ(c.title != nullptr ? CStringW(c.title) : LoadResString(IDS_APP_TITLE), g_strAppTitle);
    // The literal texts are a second check: if the resource could not be loaded, both sides of the
    // comparison above could be equally empty and still match.
    if (c.title == nullptr) {
        EXPECT_EQ(c.expectedLanguage == 1033 ? CStringW(L"Vistelle Viewer - Tamsell") : CStringW(L"비스텔 뷰어 - 탐셀"),
                  g_strAppTitle);
    }
}

// In the third row type 1 turns the user's 1042 into 1033 and picks the second skin folder. In the
// last row custom type 2 is stored, but type 0 does not read it, so g_nCustomType stays 0 and the
// flag FALSE.
INSTANTIATE_TEST_SUITE_P(
    UiTypes, AppSettingsTest,
    ::testing::Values(
        UiCase{"Type0Korean", 0, 0, 1042, 1042, L"\\skins", 0, FALSE, nullptr},
        UiCase{"Type0English", 0, 0, 1033, 1033, L"\\skins", 0, FALSE, nullptr},
        UiCase{"Type1KoreanUserGetsEnglishAndSkins1", 1, 0, 1042, 1033, L"\\skins1", 0, FALSE, nullptr},
        UiCase{"Type2Custom2SetsTheFlag", 2, 2, 1042, 1042, L"\\skins", 2, TRUE, L"Korean title"},
        UiCase{"Type2EnglishUserGetsEnglishTitle", 2, 0, 1033, 1033, L"\\skins", 0, FALSE, L"English title"},
        UiCase{"Type0IgnoresCustomType", 0, 2, 1042, 1042, L"\\skins", 0, FALSE, nullptr}),
    [](const ::testing::TestParamInfo<UiCase>& info) { return info.param.name; });

}  // namespace
