/*
 * Builds an AVI file through AVIFile: Create opens it with its streams, WriteFrame and WriteSound
 * fill it, and Close ends it and decides whether it is kept. The two write methods share one lock
 * and the flag m_framesWritten, which says whether sound may go straight into the file or has to
 * be held. Held sound leaves with the first frame written, or at the release when none came. Close
 * relies on the same flag, so it stays as it is until the next Create.
 */
#include "capture/skarn/AviOutput.h"

#include "foundation/AviWhole.h"
#include "foundation/LoggerBinding.h"

#include <cstring>

namespace skarn {

std::vector<BYTE> WaveFormatBytes(const SoundFormat& format)
{
    WAVEFORMATEX wave = {};
    wave.wFormatTag = format.formatTag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSec;
    wave.nAvgBytesPerSec = format.avgBytesPerSec;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    wave.cbSize = format.extraSize;
    std::vector<BYTE> bytes(sizeof(WAVEFORMATEX) + 2, 0);
    std::memcpy(bytes.data(), &wave, sizeof(wave));
    std::memcpy(bytes.data() + sizeof(WAVEFORMATEX), &format.samplesPerBlock, 2);
    return bytes;
}

CAviOutput::Result CAviOutput::Create(const wchar_t* path, const VideoSettings& video, const SoundSettings* sound)
{
    // Ends a file still open from an earlier Create. It must come before the resets, since it
    // still writes that file's held sound.
    Release();
    m_soundSamples = 0;
    m_soundBlockAlign = 0;
    m_framesWritten = false;
    m_heldSound.clear();
    AVIFileInit();
    m_libraryStarted = true;
    DeleteFileW(path);
    // Set before the open, so that Close can delete whatever a failed open or stream leaves on
    // disk.
    m_path = path;
    HRESULT hr = AVIFileOpenW(&m_file, path, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE, nullptr);
    if (hr != AVIERR_OK) {
        LogWriteln(0, L"CAviOutput::Create : AVIFileOpen failed (0x%08lx)", (unsigned long)hr);
        m_file = nullptr;
        Close();
        return kFileFailed;
    }

    AVISTREAMINFOW info = {};
    info.fccType = streamtypeVIDEO;
    // Rate divided by scale is the frames per second, so a frame's index fixes its time: at 10
    // fps, index 25 is shown at 2.5 s.
    info.dwScale = 1;
    info.dwRate = DWORD(video.fps);
    info.dwSuggestedBufferSize = video.frame.biSizeImage;
    // The file states the quality its pictures were compressed at.
    info.dwQuality = video.compression.dwQuality;
    SetRect(&info.rcFrame, 0, 0, video.frame.biWidth, video.frame.biHeight);
    const wchar_t* failed = nullptr;
    Result result = kStreamFailed;
    // Copies, because AVIFile takes these structures through non-const pointers.
    AVICOMPRESSOPTIONS compression = video.compression;
    BITMAPINFOHEADER frame = video.frame;
    // The chain stops at the first refusal. Frames are later written to m_compressed only, which
    // compresses them into m_video.
    if ((hr = AVIFileCreateStreamW(m_file, &m_video, &info)) != AVIERR_OK) {
        failed = L"AVIFileCreateStream (video)";
    } else if ((hr = AVIMakeCompressedStream(&m_compressed, m_video, &compression, nullptr)) != AVIERR_OK) {
        failed = L"AVIMakeCompressedStream";
        result = kCodecFailed;
    } else if ((hr = AVIStreamSetFormat(m_compressed, 0, &frame, sizeof(frame))) != AVIERR_OK) {
        // The compressed stream hands the format to the compressor, which may refuse it.
        failed = L"AVIStreamSetFormat (video)";
        result = kCodecFailed;
    }

    if (failed == nullptr && sound != nullptr) {
        SoundStreamHeader header = SoundStreamHeaderFor(sound->codecType, sound->format);
        AVISTREAMINFOW soundInfo = {};
        soundInfo.fccType = streamtypeAUDIO;
        soundInfo.dwScale = header.scale;
        soundInfo.dwRate = header.rate;
        soundInfo.dwQuality = DWORD(-1);
        soundInfo.dwSampleSize = header.sampleSize;
        soundInfo.dwSuggestedBufferSize = sound->format.bufferBytes;
        std::vector<BYTE> format = WaveFormatBytes(sound->format);
        if ((hr = AVIFileCreateStreamW(m_file, &m_sound, &soundInfo)) != AVIERR_OK)
            failed = L"AVIFileCreateStream (sound)";
        else if ((hr = AVIStreamSetFormat(m_sound, 0, format.data(), LONG(header.formatBytes))) != AVIERR_OK)
            failed = L"AVIStreamSetFormat (sound)";
        // Sound is counted in these blocks. Without a sound stream the value stays 0.
        m_soundBlockAlign = sound->format.blockAlign;
    }
    if (failed != nullptr) {
        LogWriteln(0, L"CAviOutput::Create : %s failed (0x%08lx)", failed, (unsigned long)hr);
        // No frame is in the file yet, so Close deletes it.
        Close();
        return result;
    }
    return kCreated;
}

bool CAviOutput::WriteFrame(LONG index, const void* bits, LONG bytes)
{
    CCriticalSectionLock lock(m_writeLock);
    if (m_compressed == nullptr)
        return false;
    if (AVIStreamWrite(m_compressed, index, 1, const_cast<void*>(bits), bytes, 0, nullptr, nullptr) != AVIERR_OK)
        return false;
    // Set only after a successful write: if the first frame fails, the sound stays held for the
    // next one.
    m_framesWritten = true;
    // The sound held for the first frame follows it; a failure there is the
    // sound's, which the next sound write reports.
    WriteHeldSound();
    return true;
}

bool CAviOutput::WriteSound(const void* bytes, LONG length)
{
    CCriticalSectionLock lock(m_writeLock);
    if (m_sound == nullptr || m_soundBlockAlign == 0)
        return false;
    const BYTE* data = static_cast<const BYTE*>(bytes);
    if (!m_framesWritten) {
        // The bytes are copied, so the caller may reuse its buffer. True means here that the sound
        // is kept, not yet that it is in the file.
        m_heldSound.insert(m_heldSound.end(), data, data + length);
        return true;
    }
    return WriteHeldSound() && AppendSound(data, length);
}

// Nothing held counts as success, so that WriteSound goes on to its new block. Both this and
// AppendSound expect the caller to hold m_writeLock.
bool CAviOutput::WriteHeldSound()
{
    if (m_heldSound.empty() || m_sound == nullptr)
        return true;
    bool written = AppendSound(m_heldSound.data(), LONG(m_heldSound.size()));
    m_heldSound.clear();
    return written;
}

bool CAviOutput::AppendSound(const BYTE* bytes, LONG length)
{
    // Rounds down to whole blocks: with a block align of 2, 3201 bytes give 1600 samples, and 3200
    // bytes are written.
    LONG samples = length / LONG(m_soundBlockAlign);
    if (samples == 0)
        return true;
    // Start -1 appends: an explicit sample position is refused by AVIFile
    // implementations that count the stream's length in chunks.
    HRESULT hr = AVIStreamWrite(m_sound, -1, samples, const_cast<BYTE*>(bytes), samples * LONG(m_soundBlockAlign),
                                AVIIF_KEYFRAME, nullptr, nullptr);
    if (hr != AVIERR_OK) {
        LogWriteln(0, L"CAviOutput::WriteSound : AVIStreamWrite of %ld samples at %ld failed (0x%08lx)", samples,
                   m_soundSamples, (unsigned long)hr);
        return false;
    }
    // The count serves the failure message above; the write itself needs no position.
    m_soundSamples += samples;
    return true;
}

// The lock covers only the held sound, so the threads that write must have ended before this is
// called. Streams go before the file and the file before the library. The cleared pointers and
// flag make a second call harmless.
void CAviOutput::Release()
{
    {
        CCriticalSectionLock lock(m_writeLock);
        WriteHeldSound();
    }
    if (m_compressed != nullptr)
        AVIStreamRelease(m_compressed);
    if (m_video != nullptr)
        AVIStreamRelease(m_video);
    if (m_sound != nullptr)
        AVIStreamRelease(m_sound);
    if (m_file != nullptr)
        AVIFileRelease(m_file);
    m_compressed = m_video = m_sound = nullptr;
    m_file = nullptr;
    if (m_libraryStarted)
        AVIFileExit();
    m_libraryStarted = false;
}

CAviOutput::Closed CAviOutput::Close()
{
    Release();
    Closed closed = m_framesWritten ? kSaved : kNoPicture;
    if (m_framesWritten && !m_path.empty() && !aviwhole::IsWholeAviFile(m_path.c_str())) {
        LogWriteln(0, L"CAviOutput::Close : %s was not written whole (error %lu); it is removed", m_path.c_str(),
                   GetLastError());
        closed = kWriteFailed;
    }
    // Reached only after Release, when AVIFile no longer has the file open.
    if (closed != kSaved && !m_path.empty())
        DeleteFileW(m_path.c_str());
    // With the path gone, a second Close neither checks nor deletes the file.
    m_path.clear();
    return closed;
}

}  // namespace skarn
