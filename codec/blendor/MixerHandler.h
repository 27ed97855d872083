// The object behind a Blendor handle: its voices, the mixing pass and the
// thread that runs a pass once per period.
#pragma once

#include "codec/blendor/Blendor.h"
#include "codec/blendor/Mixer.h"

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace blendor {

constexpr size_t kIdLength = 64;  // UTF-16 characters with the terminator

// A voice's state is guarded by its handler's mixer lock, which every hand-in
// and every pass holds (a lock of each voice's own besides cost three lock
// round trips per voice and frame, and guarded nothing more).
struct MixVoice
{
    wchar_t id[kIdLength] = {};
    bool hasData = false;
    FrameQueue frames;
};

class CMixerHandler
{
public:
    CMixerHandler(const wchar_t* name, CBlendor_transport& transport, unsigned periodMs);
    virtual ~CMixerHandler();
    CMixerHandler(const CMixerHandler&) = delete;
    CMixerHandler& operator=(const CMixerHandler&) = delete;

    // Starts the mixing thread; false when it cannot run.
    bool Start();

    void AddVoice(const wchar_t* id);
    void RemoveVoice(const wchar_t* id);
    void RemoveAllVoices();
    void PutData(const wchar_t* id, const char* data, int length);

    // One tick: when the voices are ready, takes a frame from each, mixes
    // them and hands the result to the transport. True when it did.
    bool MixOnce();

    // A frame that decodes to more than the mixer's frame is refused.
    static constexpr size_t kLongestFrame = kFrameBytes / 2;

private:
    void Run();
    // Waits up to milliseconds for the stop; true once it is asked for.
    bool StopAskedWithin(DWORD milliseconds);
    bool Ready() const;
    MixVoice* Find(const wchar_t* id) const;

    wchar_t m_name[kIdLength] = {};
    CBlendor_transport* m_transport;
    unsigned m_periodMs;
    // Guards m_voices; recursive, since the transport may call back into
    // the handle while a pass holds it.
    mutable std::recursive_mutex m_mixerLock;
    std::vector<std::unique_ptr<MixVoice>> m_voices;
    // Each identifier's first voice in m_voices (the one a walk finds), so
    // that a hand-in finds its voice without walking them all; the keys view
    // the voices' own identifiers. Guarded by m_mixerLock.
    std::unordered_map<std::wstring_view, MixVoice*> m_index;
    std::mutex m_stopLock;  // guards m_stop
    std::condition_variable m_stopSignal;
    bool m_stop = false;
    std::thread m_thread;
    // The pass's buffers: used by one pass at a time.
    CMixer m_mixed;
    CMixer m_voice;
    uint8_t m_coded[kFrameBytes] = {};
};

}  // namespace blendor
