#include "codec/blendor/MixerHandler.h"

#include "codec/g711/G711Block.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <system_error>

namespace blendor {

namespace {

// Frames this short carry no speech (comfort-noise and keep-alive blocks).
constexpr int kShortestMixed = 16;
constexpr DWORD kSleepStepMs = 16;

void CopyId(wchar_t (&to)[kIdLength], const wchar_t* from)
{
    if (from != nullptr)
        wcsncpy(to, from, kIdLength - 1);
    to[kIdLength - 1] = L'\0';
}

// Identifiers are kept cut to 63 characters; a longer one given later finds
// the voice it was cut to.
bool SameId(const wchar_t (&id)[kIdLength], const wchar_t* other)
{
    return other != nullptr && std::wcsncmp(id, other, kIdLength - 1) == 0;
}

}  // namespace

CMixerHandler::CMixerHandler(const wchar_t* name, CBlendor_transport& transport, unsigned periodMs)
    : m_transport(&transport), m_periodMs(periodMs)
{
    CopyId(m_name, name);
}

CMixerHandler::~CMixerHandler()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_stopLock);
            m_stop = true;
        }
        m_stopSignal.notify_all();
        m_thread.join();
    }
}

bool CMixerHandler::Start()
{
    try {
        m_thread = std::thread(&CMixerHandler::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CMixerHandler::StopAskedWithin(DWORD milliseconds)
{
    std::unique_lock<std::mutex> guard(m_stopLock);
    return m_stopSignal.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_stop; });
}

void CMixerHandler::AddVoice(const wchar_t* id)
{
    auto voice = std::make_unique<MixVoice>();
    CopyId(voice->id, id);
    std::lock_guard<std::recursive_mutex> guard(m_mixerLock);
    m_voices.push_back(std::move(voice));
}

void CMixerHandler::RemoveVoice(const wchar_t* id)
{
    std::lock_guard<std::recursive_mutex> guard(m_mixerLock);
    auto found = std::find_if(m_voices.begin(), m_voices.end(),
                              [id](const std::unique_ptr<MixVoice>& v) { return SameId(v->id, id); });
    if (found != m_voices.end())
        m_voices.erase(found);
}

void CMixerHandler::RemoveAllVoices()
{
    std::lock_guard<std::recursive_mutex> guard(m_mixerLock);
    m_voices.clear();
}

MixVoice* CMixerHandler::Find(const wchar_t* id) const
{
    for (const std::unique_ptr<MixVoice>& voice : m_voices)
        if (SameId(voice->id, id))
            return voice.get();
    return nullptr;
}

void CMixerHandler::PutData(const wchar_t* id, const char* data, int length)
{
    if (data == nullptr || length < 0 || static_cast<size_t>(length) > kLongestFrame)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mixerLock);
    MixVoice* voice = Find(id);
    if (voice == nullptr)
        return;
    voice->frames.Push(data, static_cast<size_t>(length));
    voice->hasData = true;
}

bool CMixerHandler::Ready() const
{
    // A voice counts once it has been fed: then every tick waits for it.
    bool anyFed = false;
    for (const std::unique_ptr<MixVoice>& voice : m_voices) {
        if (!voice->hasData)
            continue;
        anyFed = true;
        if (voice->frames.Size() == 0)
            return false;
    }
    return anyFed;
}

bool CMixerHandler::MixOnce()
{
    // The readiness walk and the mix hold the mixer lock together, so no
    // voice goes away in between.
    std::lock_guard<std::recursive_mutex> guard(m_mixerLock);
    if (!Ready())
        return false;
    m_mixed.Clear();
    m_voice.Clear();
    bool first = true;
    for (const std::unique_ptr<MixVoice>& voice : m_voices) {
        const int length = voice->frames.Take(m_frame);
        if (length <= kShortestMixed)
            continue;
        CMixer& into = first ? m_mixed : m_voice;
        into.SetLength(g711::DecodeBlock(g711::Law::ALaw, m_frame, static_cast<unsigned long>(length), into.Data(),
                                         kFrameBytes));
        if (!first)
            m_mixed += m_voice;
        first = false;
    }
    if (m_mixed.Length() <= 0)
        return false;
    int coded = g711::EncodeBlock(g711::Law::ALaw, m_mixed.Data(), static_cast<unsigned long>(m_mixed.Length()), m_coded);
    if (coded <= 0)
        return false;
    m_transport->OnMixedData(reinterpret_cast<char*>(m_coded), coded);
    return true;
}

void CMixerHandler::Run()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const long long periodTicks = frequency.QuadPart * m_periodMs / 1000;
    const double threshold = 0.8 * static_cast<double>(periodTicks);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    while (!StopAskedWithin(1)) {
        // Sleep in steps until 80 % of the period has passed, then poll.
        LARGE_INTEGER now;
        for (;;) {
            QueryPerformanceCounter(&now);
            long long elapsed = now.QuadPart - start.QuadPart;
            if (elapsed >= periodTicks)
                break;
            if (static_cast<double>(elapsed) < threshold)
                Sleep(kSleepStepMs);
        }
        start = now;
        MixOnce();
    }
}

}  // namespace blendor
