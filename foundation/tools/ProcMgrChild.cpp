// The program the process manager's test starts: "exit N" ends with code N,
// "sleep MS" waits that long and ends with 0.
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 3 && wcscmp(argv[1], L"exit") == 0)
        return _wtoi(argv[2]);
    if (argc >= 3 && wcscmp(argv[1], L"sleep") == 0)
        Sleep(DWORD(_wtoi(argv[2])));
    return 0;
}
