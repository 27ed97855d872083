// The C++ side of base.idl, which widl's headers include: the system's own
// declarations of the automation types and interfaces.
#pragma once

#include <ocidl.h>
#include <oleauto.h>
