/* A program that needs a library found nowhere: the loader ends it before
   its first line runs, with the status of a missing library. */
#include <windows.h>

__declspec(dllimport) int RuvoAbsentValue(void);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show)
{
    (void)instance;
    (void)previous;
    (void)line;
    (void)show;
    return RuvoAbsentValue();
}
