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
std::wstring_view Key(const wchar_t* id)
{
    size_t length = 0;
    while (length < kIdLength - 1 && id[length] != L'\0')
        ++length;
    return std::wstring_view(id, length);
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
    // A second voice of the same identifier is found only once the first goes.
    m_index.emplace(Key(voice->id), voice.get());
    m_voices.push_back(std::move(voice));
}

void CMixerHandler::RemoveVoice(const wchar_t* id)
{
    std::lock_guard<std::recursive_mutex> guard(m_mixerLock);
    MixVoice* voice = Find(id);
    if (voice == nullptr)
        return;
    m_index.erase(Key(voice->id));
    auto found = std::find_if(m_voices.begin(), m_voices.end(),
                              [voice](const std::unique_ptr<MixVoice>& v) { return v.get() == voice; });
    m_voices.erase(found);
    for (const std::unique_ptr<MixVoice>& next : m_voices) {
        if (Key(next->id) == Key(id)) {
            m_index.emplace(Key(next->id), next.get());
            break;
        }
    }
}

void CMixerHandler::RemoveAllVoices()
{
    std::lock_guard<std::recursive_mutex> guard(m_mixerLock);
    m_index.clear();
    m_voices.clear();
}

MixVoice* CMixerHandler::Find(const wchar_t* id) const
{
    if (id == nullptr)
        return nullptr;
    auto found = m_index.find(Key(id));
    return found != m_index.end() ? found->second : nullptr;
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
    bool first = true;
    for (const std::unique_ptr<MixVoice>& voice : m_voices) {
        // Each frame is decoded where it waits, the first into the sum, the
        // others beside it and then added (one loop the compiler vectorises).
        size_t length = 0;
        const uint8_t* frame = voice->frames.Front(length);
        if (frame != nullptr && length > kShortestMixed) {
            CMixer& into = first ? m_mixed : m_voice;
            into.SetLength(g711::DecodeBlock(g711::Law::ALaw, frame, static_cast<unsigned long>(length), into.Data(),
                                             kFrameBytes));
            if (!first)
                m_mixed += m_voice;
            first = false;
        }
        voice->frames.Pop();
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
