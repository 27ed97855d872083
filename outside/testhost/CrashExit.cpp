// Faults in a thread of its own while its first thread waits for it: the
// program the test crashexit runs through ctest's emulator, which must end
// with a failing status and the fault's address in its output.
#include <windows.h>

#include <stdio.h>

static DWORD WINAPI Fault(void* target)
{
    *static_cast<volatile int*>(target) = 1;
    return 0;
}

int main()
{
    printf("CrashExit: faulting\n");
    fflush(stdout);
    HANDLE thread = CreateThread(nullptr, 0, Fault, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    printf("CrashExit: the fault did not end the program\n");
    return 0;
}
