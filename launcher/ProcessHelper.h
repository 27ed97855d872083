// Looks for a running program by its executable name.
#pragma once

class CProcessHelper
{
public:
    // 1 when a process of that executable name (letter case ignored; any
    // folder part of name is dropped) runs and can be opened with full
    // access; a process of another user that cannot be opened does not count.
    static int FindProcess(const wchar_t* name);
};
