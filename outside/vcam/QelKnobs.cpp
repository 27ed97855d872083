#include "outside/vcam/QelKnobs.h"

bool ParseQelKnobs(const std::wstring& text, QelKnobs& knobs)
{
    knobs = QelKnobs();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos)
            comma = text.size();
        std::wstring name = text.substr(start, comma - start);
        size_t first = name.find_first_not_of(L" \t");
        name = first == std::wstring::npos ? std::wstring() : name.substr(first, name.find_last_not_of(L" \t") - first + 1);
        if (name == L"late")
            knobs.lateStart = true;
        else if (name == L"noidr")
            knobs.noIdr = true;
        else if (name == L"big")
            knobs.bigUnit = true;
        else if (name == L"pcr")
            knobs.pcrPackets = true;
        else if (!name.empty())
            return false;
        start = comma + 1;
    }
    return true;
}
