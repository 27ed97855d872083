// Relay identifiers are converted the same way whatever the thread's locale.
#include "media/proxy/RelayIdentity.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "testsupport/Prerequisite.h"

namespace {

// Three UTF-16 units in each name: if every character turned into '?', both would become the same
// text.
const wchar_t kKoreanA[] = L"\xAE40\xCCA0\xC218";   // 김철수
const wchar_t kKoreanB[] = L"\xC774\xC601\xD76C";   // 이영희, as long as A

class RelayIdentityTest : public ::testing::Test
{
protected:
    // The locale belongs to the thread, which the following tests share, so it is put back
    // afterwards.
    void SetUp() override { m_saved = GetThreadLocale(); }
    void TearDown() override { SetThreadLocale(m_saved); }

    LCID m_saved = 0;
};

TEST_F(RelayIdentityTest, ConversionIgnoresTheThreadLocale)
{
    // The UI thread runs in the UI language, the media threads do not.
    SetThreadLocale(MAKELCID(1033, SORT_DEFAULT));
    std::string english = RelayIdFromWide(kKoreanA);
    SetThreadLocale(MAKELCID(1042, SORT_DEFAULT));
    std::string korean = RelayIdFromWide(kKoreanA);
    std::string other;
    // A new thread has a locale setting of its own. The join comes before other is read, and the
    // thread ends with its locale, so nothing needs restoring.
    std::thread([&other] {
        SetThreadLocale(MAKELCID(1031, SORT_DEFAULT));
        other = RelayIdFromWide(kKoreanA);
    }).join();
    // Only sameness is required, so this holds even under a system code page that has no Korean
    // characters.
    EXPECT_EQ(english, korean);
    EXPECT_EQ(english, other);
    EXPECT_TRUE(RelayIdEquals(english, other));
}

TEST_F(RelayIdentityTest, KoreanNamesStayDistinctInTheKoreanSystemCodePage)
{
    SKIP_UNLESS_PRESENT(GetACP() == 949, "the Korean system code page (949; the host's ko_KR.UTF-8 locale), "
                                         "the code page is " << GetACP());
    SetThreadLocale(MAKELCID(1033, SORT_DEFAULT));
    std::string a = RelayIdFromWide(kKoreanA);
    std::string b = RelayIdFromWide(kKoreanB);
    // Code page 949 uses two bytes for each of these syllables: 3 x 2 = 6.
    EXPECT_EQ(6u, a.size());
    EXPECT_EQ(std::string::npos, a.find('?'));
    EXPECT_FALSE(RelayIdEquals(a, b));
    EXPECT_EQ(std::wstring(kKoreanA), RelayIdToWide(a));
}

TEST_F(RelayIdentityTest, TravelsAsFirst23BytesAndComparesWithoutCase)
{
    // 30 characters of one byte each are cut to 23.
    EXPECT_EQ(std::string(23, 'x'), RelayIdFromWide(std::wstring(30, L'x').c_str()));
    EXPECT_EQ("", RelayIdFromWide(nullptr));
    EXPECT_EQ("", RelayIdFromWide(L""));
    EXPECT_EQ(L"alice", RelayIdToWide("alice"));
    EXPECT_TRUE(RelayIdEquals("Alice", "aLICE"));
    EXPECT_FALSE(RelayIdEquals("alice", "alicia"));
    // One text is the beginning of the other, so the lengths have to count.
    EXPECT_FALSE(RelayIdEquals("alice", "alice2"));
    EXPECT_TRUE(RelayIdEquals("", ""));
}

} // namespace
