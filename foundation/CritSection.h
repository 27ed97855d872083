// The critical section of the system's classes (CMultiThreadSync and the
// locks the program constructs in a fixed order): the class layer's.
#pragma once

#include "classlib/Sync.h"

class CCritSection : public CCriticalSection
{
};
