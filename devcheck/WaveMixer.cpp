/*
 * Answers questions about wave devices by opening or querying them briefly, and builds the mono
 * formats and single-block buffers used with them. No device handle is kept after a call; only the
 * buffers from NewWaveBuffer pass to the caller, which must return them to DeleteWaveBuffer.
 */
#include "devcheck/WaveMixer.h"

MMRESULT FindWaveDeviceMixer(bool input, UINT device, const WAVEFORMATEX& format, UINT* mixerId,
                             WaveMixerStep* failedStep)
{
    MMRESULT result;
    if (input) {
        HWAVEIN handle = nullptr;
        result = waveInOpen(&handle, device, &format, 0, 0, CALLBACK_NULL);
        if (result != MMSYSERR_NOERROR) {
            *failedStep = WaveMixerOpenDevice;
            return result;
        }
        result = mixerGetID(reinterpret_cast<HMIXEROBJ>(handle), mixerId, MIXER_OBJECTF_HWAVEIN);
        waveInClose(handle);
    } else {
        HWAVEOUT handle = nullptr;
        result = waveOutOpen(&handle, device, &format, 0, 0, CALLBACK_NULL);
        if (result != MMSYSERR_NOERROR) {
            *failedStep = WaveMixerOpenDevice;
            return result;
        }
        result = mixerGetID(reinterpret_cast<HMIXEROBJ>(handle), mixerId, MIXER_OBJECTF_HWAVEOUT);
        waveOutClose(handle);
    }
    *failedStep = WaveMixerAskId;
    return result;
}

namespace {

bool Answers(bool input, UINT device)
{
    if (input) {
        WAVEINCAPSW caps;
        return waveInGetDevCapsW(device, &caps, sizeof(caps)) == MMSYSERR_NOERROR;
    }
    WAVEOUTCAPSW caps;
    return waveOutGetDevCapsW(device, &caps, sizeof(caps)) == MMSYSERR_NOERROR;
}

// With the query flag the device is checked but not opened, so there is no handle to receive or
// close.
bool Takes(bool input, UINT device, const WAVEFORMATEX& format)
{
    if (input)
        return waveInOpen(nullptr, device, &format, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
    return waveOutOpen(nullptr, device, &format, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
}

}  // namespace

bool WaveDeviceTakes(bool input, UINT device, const WAVEFORMATEX& format)
{
    if ((input ? waveInGetNumDevs() : waveOutGetNumDevs()) == 0)
        return false;
    if (!Answers(input, device) && !Answers(input, device))
        return false;
    return Takes(input, device, format) || Takes(input, device, format);
}

// For 8000 Hz and 16 bits a block is 2 bytes and a second 16000 bytes.
WAVEFORMATEX MonoPcmFormat(DWORD samplesPerSecond, WORD bitsPerSample)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = samplesPerSecond;
    format.wBitsPerSample = bitsPerSample;
    format.nBlockAlign = static_cast<WORD>(bitsPerSample / 8);
    format.nAvgBytesPerSec = samplesPerSecond * (bitsPerSample / 8);
    return format;
}

WAVEHDR* NewWaveBuffer(DWORD length, DWORD extra)
{
    // The parentheses zero the whole block, so the flags start at 0 as preparing a header
    // requires. dwBufferLength leaves out the extra bytes: 2000 and 4 allocate 2004 data bytes and
    // report 2000.
    char* block = new char[sizeof(WAVEHDR) + length + extra]();
    WAVEHDR* header = reinterpret_cast<WAVEHDR*>(block);
    header->lpData = block + sizeof(WAVEHDR);
    header->dwBufferLength = length;
    return header;
}

void DeleteWaveBuffer(WAVEHDR* header)
{
    // The cast matches the char array allocated in NewWaveBuffer; a prepared header must be
    // unprepared before it comes here.
    delete[] reinterpret_cast<char*>(header);
}
