// A library that an upgrade archive carries: signed, or unsigned for the
// refusal tests. It does nothing.
#include <windows.h>

extern "C" __declspec(dllexport) int PluginVersion() { return 1; }
