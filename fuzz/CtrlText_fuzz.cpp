// Control texts between participants: the split into comma-closed tokens
// against a plain split, and a text built from numbers splits back into them.
#include "conference/CtrlText.h"

#include "foundation/PktParser.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider choices(data, size);
    int code = choices.ConsumeIntegral<int>();
    long long a = choices.ConsumeIntegral<long long>();
    long long b = choices.ConsumeIntegral<long long>();
    std::vector<std::wstring> built = SplitCtrlText(BuildCtrlText(code, { a, b }).c_str());
    FUZZ_CHECK(built.size() == 3 && built[0] == std::to_wstring(code) && built[1] == std::to_wstring(a)
               && built[2] == std::to_wstring(b));
    FUZZ_CHECK(CtrlPayload({ a, b }) == std::to_wstring(a) + L',' + std::to_wstring(b) + L',');

    // Wide text from byte pairs, little-endian as UTF-16 arrives; it ends at
    // its first null like the text the peer's event carries.
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += wchar_t(data[i] | data[i + 1] << 8);
    text = text.substr(0, text.find(L'\0'));
    std::vector<std::wstring> expected;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L',')
            continue;
        if (i - start > size_t(CPktParserW::MaxTokenLength))
            break;
        expected.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    FUZZ_CHECK(SplitCtrlText(text.c_str()) == expected);
    FUZZ_CHECK(SplitCtrlText(nullptr).empty());
    return 0;
}
