/*
 * Codes and decodes G.722 by calling the one function exported by a library loaded at run time.
 * Init fetches that function, starts it and creates an encoder and a decoder handle; Encode and
 * Decode return 0 as long as the function or their own handle is missing.
 */
#include "codec/sonexa/WaveCodecG722.h"

#include <windows.h>

namespace sonexa {

G722Library::Entry G722Library::Load()
{
    if (m_entry == nullptr) {
        // The module is kept apart from the entry, so when the export is missing a later call
        // repeats the lookup without loading again.
        if (m_module == nullptr)
            m_module = LoadLibraryA(m_fileName);
        if (m_module != nullptr)
            m_entry = reinterpret_cast<Entry>(
                reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_module), "g722codec")));
    }
    return m_entry;
}

G722Library& ProcessG722Library()
{
    static G722Library library("G722.dll");
    return library;
}

void CWaveCodecG722::Init()
{
    m_entry = m_library.Load();
    if (m_entry == nullptr)
        return;
    if (m_entry(0, kStart, 0, 0, nullptr, nullptr) != 0) {
        // A library that refuses to start codes nothing.
        m_entry = nullptr;
        return;
    }
    m_encoder = m_entry(0, kCreate, kEncoder, 0, nullptr, nullptr);
    if (m_encoder > 0)
        m_entry(m_encoder, kReset, 0, 0, nullptr, nullptr);
    m_decoder = m_entry(0, kCreate, kDecoder, 0, nullptr, nullptr);
    if (m_decoder > 0)
        m_entry(m_decoder, kReset, 0, 0, nullptr, nullptr);
}

int CWaveCodecG722::Encode(const void* pcm, unsigned long length, void* out)
{
    if (m_entry == nullptr || m_encoder <= 0)
        return 0;
    // The library counts in 16-bit units both ways: 640 bytes of PCM go in as 320, and its result
    // is doubled back into bytes.
    return 2 * m_entry(m_encoder, kCode, static_cast<int>(length / 2), 0, const_cast<void*>(pcm), out);
}

int CWaveCodecG722::Decode(const void* coded, unsigned long length, void* out, size_t capacity)
{
    if (m_entry == nullptr || m_decoder <= 0)
        return 0;
    // 64 kbit/s: every coded byte gives two 16-bit samples.
    if (4 * static_cast<size_t>(length) > capacity)
        return 0;
    return 2 * m_entry(m_decoder, kCode, static_cast<int>(length / 2), 0, const_cast<void*>(coded), out);
}

}  // namespace sonexa
