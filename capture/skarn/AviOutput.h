// The recording's AVI file: a compressed video stream and an optional sound
// stream. Frames come from the writer thread and sound from the sound
// thread; AVIFile is not safe for two threads writing one file, so every
// write into the file goes through one lock.
//
// The file's first data chunk is always a picture. AVIFile indexes the file
// stream by stream, video first, with offsets from the 'movi' list, and its
// readers (and other players) take the first index entry for the first chunk
// of the list to tell relative from absolute offsets: a sound chunk ahead of
// the first picture made every picture read from the wrong place. Sound that
// comes before the first frame waits for it.
#pragma once

#include "capture/skarn/SkarnRules.h"
#include "classlib/Sync.h"

#include <windows.h>
#include <vfw.h>

#include <string>
#include <vector>

namespace skarn {

struct VideoSettings
{
    BITMAPINFOHEADER frame;  // the frames as grabbed
    int fps;
    AVICOMPRESSOPTIONS compression;
};

struct SoundSettings
{
    int codecType;      // the audio codec type: it decides the stream's time unit
    SoundFormat format;  // as the file holds it
};

class CAviOutput
{
public:
    CAviOutput() = default;
    ~CAviOutput() { Release(); }
    CAviOutput(const CAviOutput&) = delete;
    CAviOutput& operator=(const CAviOutput&) = delete;

    enum Result
    {
        kCreated,
        kFileFailed,    // the file cannot be created
        kCodecFailed,   // the compressor cannot be opened or refuses the frames' format
        kStreamFailed,  // a stream or the sound format was refused
    };
    // Replaces any file of that name. sound is null for a file with video
    // only. A file that cannot be made whole is not left behind.
    Result Create(const wchar_t* path, const VideoSettings& video, const SoundSettings* sound);

    // One frame at its index (never one index twice: AVIFile would append
    // it and shift every later frame).
    bool WriteFrame(LONG index, const void* bits, LONG bytes);
    // Sound bytes, appended after those written before; whole blocks of the
    // file's format (samples = bytes / block align). Before the first frame
    // they are held and written right after it.
    bool WriteSound(const void* bytes, LONG length);

    // Releases the streams and the file, whichever exist. Sound still held
    // (no frame was ever written) goes into the file first.
    void Release();
    enum Closed
    {
        kSaved,        // the file holds its pictures, headers and index
        kNoPicture,    // no frame was written: the file, which no player opens, is deleted
        kWriteFailed,  // the file was not written whole (a full disk): it is deleted
    };
    // Releases as Release does, then sees what the file holds on disk:
    // AVIFile reports no failure of its buffered writes, nor of the headers
    // and index it writes at the release, so a file that a full disk cut or
    // left empty is found only there.
    Closed Close();

private:
    // Writes sound blocks into the file; the caller holds the lock.
    bool AppendSound(const BYTE* bytes, LONG length);
    bool WriteHeldSound();

    // guards every AVIStreamWrite into the file, the sound position and the
    // sound held before the first frame
    CCriticalSection m_writeLock;
    bool m_libraryStarted = false;  // AVIFileInit was called
    PAVIFILE m_file = nullptr;
    PAVISTREAM m_video = nullptr;
    PAVISTREAM m_compressed = nullptr;
    PAVISTREAM m_sound = nullptr;
    LONG m_soundSamples = 0;  // the next sound sample to write
    DWORD m_soundBlockAlign = 0;
    std::wstring m_path;            // of the file Create made, until Close
    bool m_framesWritten = false;   // a frame is in the file
    std::vector<BYTE> m_heldSound;  // sound that came before the first frame
};

// The WAVEFORMATEX of a format, with its two extra bytes.
std::vector<BYTE> WaveFormatBytes(const SoundFormat& format);

}  // namespace skarn
