#include "foundation/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Base64, Rfc4648Vectors)
{
    const char* vectors[][2] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        std::string plain = v[0];
        std::wstring encoded(v[1], v[1] + strlen(v[1]));
        EXPECT_EQ(encoded, Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()));
        std::vector<unsigned char> decoded;
        ASSERT_TRUE(Base64Decode(encoded.c_str(), decoded)) << v[1];
        EXPECT_EQ(plain, std::string(decoded.begin(), decoded.end()));
    }
}

TEST(Base64, AllByteValuesRoundTrip)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back((unsigned char)i);
    std::vector<unsigned char> decoded;
    ASSERT_TRUE(Base64Decode(Base64Encode(bytes.data(), bytes.size()).c_str(), decoded));
    EXPECT_EQ(bytes, decoded);
}

// A stored password that is not Base64 is taken as plain text, so the decoder must refuse it.
TEST(Base64, RefusesWhatIsNotBase64)
{
    const wchar_t* texts[] = {
        L"abc",        // length not a multiple of four
        L"ab cd efg",  // blank
        L"pass word!",
        L"ab=c",       // padding inside
        L"=abc",
        L"Zg==Zm8=",   // padding before the end
        L"Zm9v\r\n",
        L"비밀번호",
    };
    for (const wchar_t* text : texts) {
        std::vector<unsigned char> decoded;
        EXPECT_FALSE(Base64Decode(text, decoded)) << text;
    }
    std::vector<unsigned char> decoded;
    EXPECT_FALSE(Base64Decode(nullptr, decoded));
}

}  // namespace
