// RuvoAudio.dll: the voice library of the conference media stack.
//
// The one header of its callers (the main program). Exports are extern "C"
// cdecl with plain names (RuvoAudio.def). The library writes no log lines.
//
// It starts with what the main program's start-up calls; the voice engine,
// the users and the switches grow here.
#ifndef RUVOAUDIO_H
#define RUVOAUDIO_H

#ifdef RUVOAUDIO_BUILDING
#  define RUVOAUDIO_DECL __declspec(dllexport)
#else
#  define RUVOAUDIO_DECL __declspec(dllimport)
#endif
#define RUVOAUDIO_API extern "C" RUVOAUDIO_DECL __cdecl

// Always 1: the voice engine is started later, by RuvoAudio_Start.
RUVOAUDIO_API int  RuvoAudio_Init(void);
// Nothing to release: RuvoAudio_Stop ends the engine.
RUVOAUDIO_API void RuvoAudio_Release(void);

#endif
