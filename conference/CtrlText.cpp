#include "conference/CtrlText.h"

#include "foundation/PktParser.h"

std::wstring CtrlPayload(std::initializer_list<long long> items)
{
    std::wstring payload;
    for (long long item : items)
        payload += std::to_wstring(item) + L',';
    return payload;
}

std::wstring BuildCtrlText(int code, std::initializer_list<long long> items)
{
    return std::to_wstring(code) + L',' + CtrlPayload(items);
}

std::vector<std::wstring> SplitCtrlText(const wchar_t* text)
{
    std::vector<std::wstring> tokens;
    if (text == nullptr)
        return tokens;
    CPktParserW parser(L',', L',');
    parser.Parse(text, static_cast<int>(std::char_traits<wchar_t>::length(text)));
    for (int i = 0; i < parser.GetCount(); ++i)
        tokens.push_back(parser.GetToken(i));
    return tokens;
}
