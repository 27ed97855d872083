/*
 * Turns a list of fault names into flags and stops at the first unknown name.
 */
#include "outside/vcam/QelKnobs.h"

#include "outside/vcam/NameList.h"

bool ParseQelKnobs(const std::wstring& text, QelKnobs& knobs)
{
    // Resets first, so nothing carries over; after a failure the flags set earlier remain.
    knobs = QelKnobs();
    for (const std::wstring& name : SplitNameList(text)) {
        if (name == L"late")
            knobs.lateStart = true;
        else if (name == L"noidr")
            knobs.noIdr = true;
        else if (name == L"big")
            knobs.bigUnit = true;
        else if (name == L"pcr")
            knobs.pcrPackets = true;
        else
            return false;
    }
    return true;
}
