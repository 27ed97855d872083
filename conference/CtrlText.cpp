/*
 * Turns control codes and their items into comma-closed texts and reads two of those codes back.
 * Building appends each item with its comma; the builders for further codes first check the item
 * kind against one constant table and give an empty text on a mismatch. Reading splits the text
 * into tokens, then demands the exact token count, the expected code and whole decimal numbers.
 * Nothing is kept between calls.
 */
#include "conference/CtrlText.h"

#include <stdlib.h>
#include <wchar.h>

#include "conference/RequestText.h"
#include "foundation/PktParser.h"

namespace {

struct FurtherCode {
    int code;
    CtrlItems items;
};

// Codes 1 and 2 have no row, so the further builders refuse them. A code added here is at once
// accepted by the builder for its kind.
const FurtherCode kFurtherCodes[] = {
    {10, CtrlOneNumber}, {11, CtrlOneNumber}, {13, CtrlOneNumber}, {14, CtrlOneNumber}, {15, CtrlOneNumber},
    {16, CtrlOneNumber}, {17, CtrlOneNumber}, {18, CtrlOneNumber}, {19, CtrlOneText},   {20, CtrlOneText},
    {21, CtrlFourNumbers}, {30, CtrlOneText}, {31, CtrlOneText},   {40, CtrlRefresh},   {42, CtrlOneNumber},
    {43, CtrlOneNumber}, {44, CtrlOneNumber}, {45, CtrlOneNumber}, {50, CtrlRequest},   {51, CtrlOneNumber},
    {60, CtrlOneNumber}, {61, CtrlOneNumber}, {62, CtrlOneNumber}, {63, CtrlTwoNumbers}, {64, CtrlOneNumber},
    {65, CtrlOneNumber}, {66, CtrlOneNumber}, {70, CtrlOneText},   {71, CtrlOneText},
};

bool Carries(int code, CtrlItems items)
{
    // Left unset for an unknown code; the && keeps it from being read then.
    CtrlItems carried;
    return FurtherCtrlItems(code, carried) && carried == items;
}

// The number of a token; false unless the whole token is a decimal number.
bool TokenNumber(const std::wstring& token, int& value)
{
    // wcstol would stop at the end of an empty token and yield 0, so "2,," would pass as the
    // answer 0.
    if (token.empty())
        return false;
    wchar_t* end = nullptr;
    const long number = wcstol(token.c_str(), &end, 10);
    if (end == nullptr || *end != L'\0')
        return false;
    value = static_cast<int>(number);
    return true;
}

// The item numbers of a text of code, which has count items.
bool ReadItems(const wchar_t* text, int code, int* items, size_t count)
{
    const std::vector<std::wstring> tokens = SplitCtrlText(text);
    int read = 0;
    // The count includes the code: "1,12,5000," gives three tokens for two items, while
    // "1,12,5000" gives only two and is refused.
    if (tokens.size() != count + 1 || !TokenNumber(tokens[0], read) || read != code)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!TokenNumber(tokens[i + 1], items[i]))
            return false;
    return true;
}

}  // namespace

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

bool ReadInviteText(const wchar_t* text, int& room, int& tick)
{
    // Read into a local array first, so a bad tick leaves the caller's room and tick unchanged.
    int items[2] = {};
    if (!ReadItems(text, 1, items, 2))
        return false;
    room = items[0];
    tick = items[1];
    return true;
}

bool ReadInviteReplyText(const wchar_t* text, int& value)
{
    return ReadItems(text, 2, &value, 1);
}

bool FurtherCtrlItems(int code, CtrlItems& items)
{
    for (const FurtherCode& entry : kFurtherCodes) {
        if (entry.code == code) {
            items = entry.items;
            return true;
        }
    }
    // items stays unwritten here; callers may use it only after true.
    return false;
}

std::wstring BuildFurtherCtrlText(int code, std::initializer_list<long long> numbers)
{
    // The count of numbers picks the kind to look for: 63 with 640 and 480 gives "63,640,480,",
    // but 63 with 640 alone gives an empty text, as does any list of three.
    const bool fits = (numbers.size() == 1 && Carries(code, CtrlOneNumber)) ||
                      (numbers.size() == 2 && Carries(code, CtrlTwoNumbers)) ||
                      (numbers.size() == 4 && Carries(code, CtrlFourNumbers));
    return fits ? BuildCtrlText(code, numbers) : std::wstring();
}

std::wstring BuildFurtherCtrlText(int code, const wchar_t* text)
{
    if (text == nullptr || !Carries(code, CtrlOneText))
        return std::wstring();
    if (wcschr(text, L',') != nullptr || HasControlCharacter(text))
        return std::wstring();
    return std::to_wstring(code) + L',' + text + L',';
}

std::wstring BuildFurtherCtrlText(int code)
{
    if (Carries(code, CtrlRefresh))
        return std::to_wstring(code) + L",Refresh,";
    if (Carries(code, CtrlRequest))
        return std::to_wstring(code) + L",Request,";
    return std::wstring();
}
