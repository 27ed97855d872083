// A string array that sorts itself, ascending and without regard to case.
#pragma once

#include "classlib/StringArray.h"

class CSortString : public CStringArray
{
public:
    ~CSortString() override {}

    // Passes of neighbour swaps until one swaps nothing: equal neighbours
    // keep their order.
    void Sort();

private:
    // Exchanges elements i and i + 1 when i is greater; true when it did.
    bool SwapIfGreater(int i);
};
