/*
 * Cuts a list at its commas and trims each piece, dropping those that are blank.
 */
#include "outside/vcam/NameList.h"

std::vector<std::wstring> SplitNameList(const std::wstring& text)
{
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos)
            comma = text.size();
        std::wstring name = text.substr(start, comma - start);
        size_t first = name.find_first_not_of(L" \t");
        size_t last = name.find_last_not_of(L" \t");
        if (first != std::wstring::npos)
            names.push_back(name.substr(first, last - first + 1));
        // After the last piece this is size() + 1, which ends the loop.
        start = comma + 1;
    }
    return names;
}
