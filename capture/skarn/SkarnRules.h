// The screen recorder's rules that need no Windows: states, error texts,
// frame timing, buffer counts, logo places and sound formats. Pure core,
// tested by tables.
#pragma once

#include <cstdint>

namespace skarn {

// Capture states, as SkarnGetCaptureState reports them.
enum CaptureState
{
    kStarting = 1,
    kRecording = 2,
    kPaused = 3,
    kPausedReserved = 4,  // entered by nothing; resume accepts it
    kStopping = 5,
    kStopped = 6,
};

// Last error codes (SkarnGetLastError).
enum ErrorCode
{
    kNoError = 0,
    kErrorScreenDepth = 1,
    kErrorNoCapture = 3,
    kErrorAudioOpen = 12,
    kErrorAudioWrite = 14,
    kErrorVideoWrite = 15,
    kErrorUnsupported = 16,
    kErrorAviOpen = 17,
    kErrorAviWrite = 18,
    kErrorVfwVersion = 19,
    kErrorNoPicture = 20,  // a stop before any picture was recorded: no file is left
};

// The text of an error code, or null for codes without one.
const wchar_t* ErrorText(int code);

inline bool CanPause(int state) { return state == kRecording; }
// Whether a recording runs: it was started, and is not paused or ending. Its
// clock runs from the start, also while a busy machine has not yet run its
// capture thread (state 1), so its sound and its picture at the stop count.
inline bool IsUnderWay(int state) { return state == kRecording || state == kStarting; }
inline bool CanResume(int state) { return state == kPaused || state == kPausedReserved; }

// Frame buffers (and as many sound buffers) made at start: 2 below 2 frames
// per second, else half the rate, at most 5.
int BufferPairs(int fps);

// The frame index that wall-clock time gives now: whole frames since start.
uint32_t FramesDue(uint32_t elapsedMs, int fps);

// The index of the frame the recording stops in, so that the pictures last
// at least elapsedMs: at elapsedMs = 1000 and 15 frames a second, index 14
// (the 15th frame ends at the stop). 0 for a stop at the start.
uint32_t FrameAtStop(uint32_t elapsedMs, int fps);

// Whether the frame at framesDue is still to be grabbed. lastIndex is the
// index of the last frame handed to the writer, -1 before the first: every
// index is written once (a second write at one index would shift every later
// frame by one).
inline bool IsFrameDue(uint32_t framesDue, int64_t lastIndex) { return int64_t(framesDue) > lastIndex; }

// The index a due frame is written at: the clock's, except that the first
// frame opens the video at index 0 however late the capture thread first
// ran (a video that starts at a later index has no picture, and no key
// frame, at its start).
inline uint32_t FrameIndexFor(uint32_t framesDue, int64_t lastIndex) { return lastIndex < 0 ? 0u : framesDue; }

// The capture thread's sleep after a grab that took grabMs of an interval.
uint32_t WaitAfterGrab(uint32_t intervalMs, uint32_t grabMs);

// Milliseconds from elapsedMs until frame comes due (FramesDue reaches it);
// 0 when it is due. The capture thread's sleep when it woke before its next
// frame: the interval is whole milliseconds and a sleep ends early or late,
// so a whole interval more would end after the frame's successor was due
// and pass over the frame.
uint32_t WaitUntilDue(uint32_t elapsedMs, uint32_t frame, int fps);

// Bytes of one bottom-up RGB frame: rows padded to 4 bytes.
uint32_t FrameImageBytes(int width, int height, int bitsPerPixel);

struct Place
{
    int x;
    int y;
};

// Where a logo of logoWidth x logoHeight sits in a region of
// regionWidth x regionHeight: position 1 to 9 reads like a phone's keypad
// (1 top left, 5 centre, 9 bottom right); any other position is 3. An axis
// where the logo is not smaller than the region gives 0.
Place LogoPlace(int position, int regionWidth, int regionHeight, int logoWidth, int logoHeight);

// A sound format (the fields of a WAVEFORMATEX and its two extra bytes) with
// the bytes of one wave-in buffer.
struct SoundFormat
{
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    uint16_t samplesPerBlock = 0;  // the extra value of GSM 6.10
    uint32_t bufferBytes = 0;
};

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatGsm610 = 0x31;

// Audio codec types 2, 3 and 4 record PCM; every other type GSM 6.10.
inline bool IsPcmCodec(int type) { return type == 2 || type == 3 || type == 4; }

// SkarnSetAviAudioCodec(type).
SoundFormat SoundFormatOfCodec(int type);
// SkarnSetAviAudioCodecs(type, a, b, c): PCM with a channels of b bits at c
// samples per second; GSM 6.10 at a samples and b bytes per second.
SoundFormat SoundFormatOfCodecs(int type, int a, int b, int c);

// The PCM format the device records when the file holds another format: the
// target's rate and channels at 16 bits, with buffers of ten of the target's
// blocks (a GSM 6.10 block is 320 samples). A PCM target is recorded as it is.
SoundFormat CaptureFormatFor(const SoundFormat& target);

// The sound stream's header: time unit (scale / rate seconds) and the bytes
// of one sample, and the bytes of its format (18, or 20 with the extra value).
struct SoundStreamHeader
{
    uint32_t scale;
    uint32_t rate;
    uint32_t sampleSize;
    uint32_t formatBytes;
};
SoundStreamHeader SoundStreamHeaderFor(int codecType, const SoundFormat& format);

}  // namespace skarn
