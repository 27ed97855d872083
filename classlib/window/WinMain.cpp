// The entry point of a program built on CWinApp (linked with -municode). A
// program compiles this file in: the C runtime refers to the entry only after
// the libraries on the link line, so a library copy would never be pulled.
#include <windows.h>

#include "classlib/window/WinApp.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show)
{
    return RunApplication(instance, commandLine, show);
}
