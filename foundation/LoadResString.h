// Texts of the program's string table.
#pragma once

#include "classlib/String.h"

// Text number id in the calling thread's UI language, as a new string; empty
// when the table has no such text.
CStringW LoadResString(unsigned id);
