/*
 * Computes the recorder's timing, sizes, positions and sound formats from plain arguments, keeping
 * no state between calls. The frame functions share one clock, milliseconds since the start, and
 * their rounding must stay matched. For sound, a codec type becomes the file's format first; that
 * format then yields both the device's PCM format and the stream header.
 */
#include "capture/skarn/SkarnRules.h"

namespace skarn {

// The texts are string literals, so the caller must not free them. Codes 1 and 3 have no case and
// give null.
const wchar_t* ErrorText(int code)
{
    switch (code) {
    case kNoError:
        return L"No errors";
    case kErrorAudioOpen:
        return L"Can't open audio device with current audio format";
    case kErrorAudioWrite:
        return L"Can't write audio data to the AVI File";
    case kErrorVideoWrite:
        return L"Can't write video data to the AVI File";
    case kErrorUnsupported:
        return L"Unsupported";
    case kErrorAviOpen:
        return L"Can't open the AVI File";
    case kErrorAviWrite:
        return L"Can't write data to the AVI File";
    case kErrorVfwVersion:
        return L"Video for Windows version too old";
    case kErrorNoPicture:
        return L"No picture was recorded";
    default:
        return nullptr;
    }
}

// The first test keeps 1 frame per second from halving to 0 buffers. 5 gives 2, and 15 gives 7,
// cut to 5.
int BufferPairs(int fps)
{
    if (fps < 2)
        return 2;
    int pairs = fps / 2;
    return pairs > 5 ? 5 : pairs;
}

uint32_t FramesDue(uint32_t elapsedMs, int fps)
{
    if (fps <= 0)
        return 0;
    // The product is taken in 64 bits because at 15 frames a second it would pass 32 bits after
    // about 80 hours. Rounds down: 66 ms gives 0, 67 ms gives 1.
    return uint32_t(uint64_t(elapsedMs) * uint64_t(fps) / 1000u);
}

uint32_t FrameAtStop(uint32_t elapsedMs, int fps)
{
    // Zero time must leave here, or the subtraction of 1 below would wrap around.
    if (fps <= 0 || elapsedMs == 0)
        return 0;
    // Rounds up, then steps back one: at 15 frames a second, 1001 ms gives index 15, where 1000 ms
    // still gives 14.
    return uint32_t((uint64_t(elapsedMs) * uint64_t(fps) + 999u) / 1000u - 1u);
}

uint32_t WaitAfterGrab(uint32_t intervalMs, uint32_t grabMs)
{
    // The test also prevents an unsigned wrap: of a 66 ms interval, a 20 ms grab leaves 46, while
    // an 80 ms grab gets the fixed 10.
    return grabMs >= intervalMs ? 10u : intervalMs - grabMs;
}

// Rounding up matches the rounding down in FramesDue: at 15 frames a second frame 1 is due at 67
// ms, so 60 ms elapsed gives 7. Waking at 66 would find it not yet due.
uint32_t WaitUntilDue(uint32_t elapsedMs, uint32_t frame, int fps)
{
    if (fps <= 0)
        return 0;
    // The first whole millisecond at which frame x 1000 / fps has passed.
    const uint64_t dueMs = (uint64_t(frame) * 1000u + uint64_t(fps) - 1u) / uint64_t(fps);
    return dueMs > elapsedMs ? uint32_t(dueMs - elapsedMs) : 0u;
}

uint32_t FrameImageBytes(int width, int height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return 0;
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 12 bytes
    // rather than 9.
    uint64_t stride = (uint64_t(bitsPerPixel) * uint64_t(width) + 31u) / 32u * 4u;
    uint64_t bytes = stride * uint64_t(height);
    // A size beyond 32 bits is held at the maximum instead of wrapping to a small number.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
}

Place LogoPlace(int position, int regionWidth, int regionHeight, int logoWidth, int logoHeight)
{
    int column = 2, row = 0;
    if (position >= 1 && position <= 9) {
        column = (position - 1) % 3;
        row = (position - 1) / 3;
    }
    // Places one axis: step 0 is the near edge, 1 the middle, 2 the far edge. Position 6 with a
    // 100 x 50 logo in 800 x 600 gives x 700, y 275.
    auto along = [](int step, int region, int logo) {
        if (logo >= region || step == 0)
            return 0;
        return step == 1 ? (region - logo) / 2 : region - logo;
    };
    return Place{ along(column, regionWidth, logoWidth), along(row, regionHeight, logoHeight) };
}

namespace {

SoundFormat Gsm610(uint32_t samplesPerSec, uint32_t bytesPerSec)
{
    SoundFormat format;
    format.formatTag = kFormatGsm610;
    format.channels = 1;
    format.samplesPerSec = samplesPerSec;
    format.avgBytesPerSec = bytesPerSec;
    format.blockAlign = 65;
    format.bitsPerSample = 0;
    format.extraSize = 2;
    format.samplesPerBlock = 320;
    // Ten blocks of 65 bytes; CaptureFormatFor divides this back into blocks to size the PCM
    // buffer.
    format.bufferBytes = 650;
    return format;
}

}  // namespace

SoundFormat SoundFormatOfCodec(int type)
{
    if (!IsPcmCodec(type))
        return Gsm610(44100, 8957);
    SoundFormat format;
    format.formatTag = kFormatPcm;
    format.channels = 1;
    format.samplesPerSec = 8000;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    format.avgBytesPerSec = 16000;
    format.bufferBytes = 960;
    return format;
}

SoundFormat SoundFormatOfCodecs(int type, int a, int b, int c)
{
    if (!IsPcmCodec(type))
        return Gsm610(uint32_t(a), uint32_t(b));
    SoundFormat format;
    format.formatTag = kFormatPcm;
    format.channels = uint16_t(a);
    format.bitsPerSample = uint16_t(b);
    format.samplesPerSec = uint32_t(c);
    format.blockAlign = uint16_t(b / 8 * a);
    format.avgBytesPerSec = uint32_t(format.blockAlign) * uint32_t(c);
    // This is a byte count taken from the rate alone, so it may split a sample frame: 11025 gives
    // 441 bytes, which CaptureFormatFor trims to 440 for 16-bit mono.
    format.bufferBytes = uint32_t(c / 25);
    return format;
}

SoundFormat CaptureFormatFor(const SoundFormat& target)
{
    if (target.formatTag == kFormatPcm) {
        SoundFormat format = target;
        // The device takes whole sample frames.
        if (format.blockAlign != 0) {
            format.bufferBytes -= format.bufferBytes % format.blockAlign;
            // A buffer smaller than one sample frame was just trimmed to nothing, so it gets one
            // whole frame.
            if (format.bufferBytes == 0)
                format.bufferBytes = format.blockAlign;
        }
        return format;
    }
    SoundFormat format;
    format.formatTag = kFormatPcm;
    format.channels = target.channels;
    format.samplesPerSec = target.samplesPerSec;
    format.bitsPerSample = 16;
    format.blockAlign = uint16_t(2 * target.channels);
    format.avgBytesPerSec = uint32_t(format.blockAlign) * target.samplesPerSec;
    uint32_t blocks = target.blockAlign != 0 ? target.bufferBytes / target.blockAlign : 0;
    if (blocks == 0)
        blocks = 1;
    // For the mono GSM 6.10 format above: 10 blocks x 320 samples x 2 bytes is 6400 bytes, which
    // matches 650 bytes in the file.
    format.bufferBytes = blocks * target.samplesPerBlock * format.blockAlign;
    return format;
}

SoundStreamHeader SoundStreamHeaderFor(int codecType, const SoundFormat& format)
{
    if (codecType == 2)
        return SoundStreamHeader{ 1, format.samplesPerSec, format.blockAlign, 18 };
    // One unit is one block: 2 / 16000 for 8000 Hz 16-bit mono PCM is the same time as 1 / 8000.
    return SoundStreamHeader{ format.blockAlign, format.avgBytesPerSec, format.blockAlign, 20 };
}

}  // namespace skarn
