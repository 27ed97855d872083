// Calling conventions and linkage shared by the outside components and their callers.
#ifndef OUTSIDE_ABI_H
#define OUTSIDE_ABI_H

#ifdef OUTSIDE_BUILDING                      // defined when building the stand-in itself
#  define OUTSIDE_DECL __declspec(dllexport)
#else
#  define OUTSIDE_DECL __declspec(dllimport)
#endif
#define OUTSIDE_API  extern "C" OUTSIDE_DECL __cdecl   // every outside C function; plain export names
#define OUTSIDE_CB   __stdcall                        // every callback type, outside or suite

#endif
