/*
 * Sorts the array in place by comparing neighbours, pass after pass.
 */
#include "foundation/SortString.h"

#include <utility>

void CSortString::Sort()
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // The call stands before ||, so a pair is compared even after an earlier swap.
        for (int i = 0; i + 1 < GetSize(); ++i)
            swapped = SwapIfGreater(i) || swapped;
    }
}

bool CSortString::SwapIfGreater(int i)
{
    CStringW& first = ElementAt(i);
    CStringW& second = ElementAt(i + 1);
    // Equal strings must not count as greater, or Sort would swap them forever.
    if (first.CompareNoCase(second) <= 0)
        return false;
    std::swap(first, second);
    return true;
}
