// The mixer that controls a wave device, found through an open handle, and
// the formats and buffers the wizard opens wave devices with.
#pragma once

#include <windows.h>
#include <mmsystem.h>

// Which call of FindWaveDeviceMixer failed.
enum WaveMixerStep { WaveMixerOpenDevice, WaveMixerAskId };

// Opens the wave device (input or output) in the format without a callback,
// asks the mixer identifier of the open handle and closes the device again.
// MMSYSERR_NOERROR with the identifier, or the failing call's result with
// the step that failed.
MMRESULT FindWaveDeviceMixer(bool input, UINT device, const WAVEFORMATEX& format, UINT* mixerId,
                             WaveMixerStep* failedStep);

// Whether the system has devices of the direction, answers for this one and
// takes the format (each question asked twice, as drivers may fail once).
bool WaveDeviceTakes(bool input, UINT device, const WAVEFORMATEX& format);

// PCM, one channel, at the given rate and sample size.
WAVEFORMATEX MonoPcmFormat(DWORD samplesPerSecond, WORD bitsPerSample = 16);

// A wave header and its data block in one allocation: a buffer of length
// bytes with room for extra bytes more. DeleteWaveBuffer frees it (null too).
WAVEHDR* NewWaveBuffer(DWORD length, DWORD extra);
void DeleteWaveBuffer(WAVEHDR* header);
