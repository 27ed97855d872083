/*
 * Creates codecs by type number and forwards coding calls and settings to the one currently held.
 * SetCodec fills the slot, and until then, or after Release, coding returns 0 and settings do
 * nothing. The lock is not recursive, so a codec must not call back into its slot from within a
 * call.
 */
#include "codec/sonexa/CodecSlot.h"

#include "codec/sonexa/WaveCodecG711.h"
#include "codec/sonexa/WaveCodecG722.h"
#include "codec/sonexa/WaveCodecG729A.h"
#include "codec/sonexa/WaveCodecSpeex.h"

#include <mutex>

namespace sonexa {

std::unique_ptr<CWaveCodec> CreateWaveCodec(int type, CodecFlags& flags, G722Library* g722)
{
    switch (type) {
    case kCodecG711ALaw:
        return std::make_unique<CWaveCodecG711>(g711::Law::ALaw);
    case kCodecG711ULaw:
        return std::make_unique<CWaveCodecG711>(g711::Law::ULaw);
    case kCodecG722:
        // A library handed in by the caller takes precedence over the one shared by the process.
        return std::make_unique<CWaveCodecG722>(g722 != nullptr ? *g722 : ProcessG722Library());
    case kCodecG729A:
        return std::make_unique<CWaveCodecG729A>();
    case kCodecSpeex:
        return std::make_unique<CWaveCodecSpeex>(flags);
    default:
        return nullptr;
    }
}

void CodecSlot::SetCodec(int type)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // Destroys the old codec before the new one is constructed; assignment alone would have both
    // alive for a moment.
    m_codec.reset();
    m_codec = CreateWaveCodec(type, m_flags, m_g722);
    // Still under the exclusive lock, so no thread can code with a codec that has not been
    // initialised.
    if (m_codec)
        m_codec->Init();
}

void CodecSlot::Release()
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_codec.reset();
}

bool CodecSlot::HasCodec() const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_codec != nullptr;
}

void CodecSlot::SetVAD(int on)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // A setting made while the slot is empty is dropped, not kept for the next codec.
    if (m_codec)
        m_codec->SetVAD(on);
}

void CodecSlot::SetAEC(int on)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (m_codec)
        m_codec->SetAEC(on);
}

void CodecSlot::Test(float a, float b)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (!m_codec)
        return;
    // ApplyTuning takes no arguments, so both values must be stored first.
    m_codec->m_tuning1 = a;
    m_codec->m_tuning2 = b;
    m_codec->ApplyTuning();
}

void CodecSlot::SetFormat(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (m_codec)
        m_codec->SetFormat(samplesPerSec, bitsPerSample, samplesPerBuffer);
}

int CodecSlot::Encode(const void* pcm, unsigned long length, void* out)
{
    // Shared with other Encode and Decode calls: several threads may be inside the same codec,
    // which gets no mutual exclusion from this lock.
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_codec ? m_codec->Encode(pcm, length, out) : 0;
}

int CodecSlot::Decode(const void* coded, unsigned long length, void* out, size_t capacity)
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_codec ? m_codec->Decode(coded, length, out, capacity) : 0;
}

CodecFlags CodecSlot::Flags() const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_flags;
}

}  // namespace sonexa
