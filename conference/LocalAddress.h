// This host's address as the login reports it to the server: the network
// information library's first text when it holds an address, else the
// address of the first network adapter that has one; and the library's
// second text when it is set.
#pragma once

#include <vector>

#include "classlib/String.h"

// A dotted address whose first and last numbers lie in 1 to 254 and the
// middle two in 0 to 255.
bool IsUsableAddress(const char* text);
// The network information library's first text names an address: at least
// seven characters and not "0.0.0.0".
bool IsLibraryAddress(const char* text);

struct CLocalAddress
{
    // False when the network information library fails.
    bool Read();

    CStringW local;
    CStringW second;
    std::vector<CStringW> logLines;  // the lines the login logs, in order
};
