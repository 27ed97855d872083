// The critical section of the system's classes (CMultiThreadSync and the
// locks the program constructs in a fixed order): the class layer's.
#pragma once

#include "classlib/Sync.h"

class CCritSection : public CCriticalSection
{
};

// Holds a critical section for a scope, so that an early return or a break
// never leaves it held.
typedef CCriticalSectionLock CCritGuard;
