// An array of wide strings, the base of the program's sortable string lists.
#pragma once

#include "classlib/Array.h"
#include "classlib/String.h"

class CStringArray : public CArray<CStringW>
{
public:
    virtual ~CStringArray() {}
};
