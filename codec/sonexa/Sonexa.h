// Sonexa.dll: speech capture, coding, playback and two-way recording for
// outside callers. C calling convention, decorated (C++) names; strings are
// 8-bit in the thread's code page.
//
// One codec serves the process (Wave_SetCodec: 0 G.711 A-law, 1 mu-law,
// 2 G.722, 3 G.729 Annex A, 4 speex). A wave-in handle captures, codes and
// calls the caller's Sonexa_transport; a wave-out handle decodes queued
// blocks and plays them. The value -1 stands for every wave-out handle in
// WaveOut_Stop and WaveOut_IsStarted.
#pragma once

#include "codec/sonexa/SonexaCallbacks.h"

SONEXA_API void Wave_Initial();
SONEXA_API void Wave_Release();
SONEXA_API void Wave_SetCodec(int type);
SONEXA_API void Wave_SetVAD(int on);
SONEXA_API void Wave_SetAEC(int on);
SONEXA_API void Wave_Test(float a, float b);
SONEXA_API int Wave_RecordToFile(void* waveIn, void* waveOut, int on, const char* path);

SONEXA_API void* WaveIn_CreateHandle(Sonexa_transport& transport, Sonexa_error& errors);
SONEXA_API void WaveIn_DeleteHandle(void* handle);
SONEXA_API int WaveIn_Start(void* handle, unsigned long samplesPerSec, unsigned short bitsPerSample,
                            unsigned long samplesPerBuffer);
SONEXA_API void WaveIn_Stop(void* handle);
SONEXA_API int WaveIn_IsStarted(void* handle);
SONEXA_API unsigned int WaveIn_GetDeviceID(void* handle);
SONEXA_API void WaveIn_SetDeviceID(void* handle, unsigned int id);
SONEXA_API unsigned int WaveIn_GetDeviceName(void* handle, char* buffer, unsigned int length);

SONEXA_API void* WaveOut_CreateHandle();
SONEXA_API void WaveOut_DeleteHandle(void* handle);
SONEXA_API int WaveOut_Start(void* handle, unsigned long samplesPerSec, unsigned short bitsPerSample,
                             unsigned long samplesPerBuffer);
SONEXA_API void WaveOut_Stop(void* handle);
SONEXA_API int WaveOut_IsStarted(void* handle);
SONEXA_API unsigned int WaveOut_GetDeviceID(void* handle);
SONEXA_API void WaveOut_SetDeviceID(void* handle, unsigned int id);
SONEXA_API unsigned int WaveOut_GetDeviceName(void* handle, char* buffer, unsigned int length);
SONEXA_API void WaveOut_PutData(void* handle, const void* data, int length);
