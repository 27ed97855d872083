/*
 * Fetches a string-table text by number; the caller owns the copy.
 */
#include "foundation/LoadResString.h"

CStringW LoadResString(unsigned id)
{
    CStringW text;
    text.LoadString(id);
    return text;
}
