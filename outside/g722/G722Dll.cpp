// G722.dll: the G.722 coder behind "g722codec". Knob: OUTSIDE_G722_FAILSTART=1
// makes the start fail; OUTSIDE_G722_LOG names the transcript, read at each
// start: a caller codes every 10 ms, and a search of the environment on each
// call would cost a third of the decoding time.
#include "classlib/Sync.h"
#include "interfaces/g722.h"
#include "outside/g722/G722Codec.h"
#include "outside/include/transcript.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Coder
{
    int kind;
    CCriticalSection lock;  // guards the coder: a handle may be shared by threads
    g722::Encoder encoder;
    g722::Decoder decoder;
};

CCriticalSection g_coderLock;  // guards g_coders
std::vector<std::unique_ptr<Coder>> g_coders;

CCriticalSection g_transcriptLock;  // guards g_transcript
std::wstring g_transcript;          // the transcript file named at the last start; empty: none

void Transcript(const char* format, ...)
{
    std::wstring path;
    {
        CCriticalSectionLock guard(g_transcriptLock);
        if (g_transcript.empty())
            return;
        path = g_transcript;
    }
    va_list args;
    va_start(args, format);
    AppendTranscriptLineV(path.c_str(), format, args);
    va_end(args);
}

bool StartFails()
{
    char value[8];
    DWORD n = GetEnvironmentVariableA("OUTSIDE_G722_FAILSTART", value, sizeof value);
    return n > 0 && n < sizeof value && value[0] == '1';
}

Coder* Find(int handle)
{
    CCriticalSectionLock guard(g_coderLock);
    if (handle <= 0 || static_cast<size_t>(handle) > g_coders.size())
        return nullptr;
    return g_coders[static_cast<size_t>(handle) - 1].get();
}

int Create(int kind)
{
    if (kind != G722_ENCODER && kind != G722_DECODER)
        return 0;
    auto coder = std::make_unique<Coder>();
    coder->kind = kind;
    CCriticalSectionLock guard(g_coderLock);
    g_coders.push_back(std::move(coder));
    return static_cast<int>(g_coders.size());
}

int Code(Coder& coder, int words, void* in, void* out)
{
    if (words <= 0 || in == nullptr || out == nullptr)
        return 0;
    CCriticalSectionLock guard(coder.lock);
    if (coder.kind == G722_ENCODER) {
        // Whole output words only: four samples make one word.
        size_t samples = static_cast<size_t>(words) / 4 * 4;
        size_t bytes = coder.encoder.Encode(static_cast<const int16_t*>(in), samples, static_cast<uint8_t*>(out));
        return static_cast<int>(bytes / 2);
    }
    size_t samples = coder.decoder.Decode(static_cast<const uint8_t*>(in), 2 * static_cast<size_t>(words),
                                          static_cast<int16_t*>(out));
    return static_cast<int>(samples);
}

}  // namespace

OUTSIDE_API int g722codec(int handle, int op, int a, int b, void* in, void* out)
{
    switch (op) {
    case G722_START: {
        {
            CCriticalSectionLock guard(g_transcriptLock);
            g_transcript = TranscriptPathFromEnv(L"OUTSIDE_G722_LOG");
        }
        int result = StartFails() ? -1 : 0;
        Transcript("start %d", result);
        return result;
    }
    case G722_CREATE: {
        int created = Create(a);
        Transcript("create %d -> %d", a, created);
        return created;
    }
    case G722_RESET: {
        Coder* coder = Find(handle);
        if (coder == nullptr)
            return -1;
        CCriticalSectionLock guard(coder->lock);
        coder->encoder.Reset();
        coder->decoder.Reset();
        Transcript("reset %d", handle);
        return 0;
    }
    case G722_CODE: {
        Coder* coder = Find(handle);
        int written = coder != nullptr ? Code(*coder, a, in, out) : 0;
        Transcript("code %d %d -> %d", handle, a, written);
        return written;
    }
    default:
        Transcript("unknown operation %d", op);
        return -1;
    }
}
