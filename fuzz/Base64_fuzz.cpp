// Base64 both ways: any bytes encode to text that decodes back to them, and
// text the strict decoder accepts is four characters of the alphabet per
// three bytes, which encode back to text decoding the same.
#include "foundation/Base64.h"

#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes = Exact(data, size);
    std::wstring text = Base64Encode(bytes.data(), bytes.size());
    FUZZ_CHECK(text.size() == (size + 2) / 3 * 4);
    std::vector<unsigned char> back;
    FUZZ_CHECK(Base64Decode(text.c_str(), back) && back == bytes);

    // The input as text: one character a byte, and one a byte pair (UTF-16).
    std::wstring narrow(bytes.begin(), bytes.end());
    std::wstring wide;
    for (size_t i = 0; i + 1 < size; i += 2)
        wide += wchar_t(data[i] | data[i + 1] << 8);
    for (const std::wstring& input : { narrow, wide }) {
        std::vector<unsigned char> decoded;
        if (!Base64Decode(input.c_str(), decoded))
            continue;
        // A zero ends the text the decoder reads.
        size_t length = wcslen(input.c_str());
        FUZZ_CHECK(length % 4 == 0);
        FUZZ_CHECK(decoded.size() <= length / 4 * 3 && decoded.size() + 2 >= length / 4 * 3);
        std::wstring again = Base64Encode(decoded.data(), decoded.size());
        FUZZ_CHECK(again.size() == length);
        std::vector<unsigned char> twice;
        FUZZ_CHECK(Base64Decode(again.c_str(), twice) && twice == decoded);
    }
    return 0;
}
