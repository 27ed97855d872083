// Codec 2: G.722 through the outside library G722.dll and its one export
// "g722codec"(handle, operation, a, b, in, out).
#pragma once

#include "codec/sonexa/WaveCodec.h"

namespace sonexa {

// The loaded library: found once and never unloaded, shared by every G.722
// codec object of the process.
class G722Library
{
public:
    using Entry = int(__cdecl*)(int handle, int op, int a, int b, void* in, void* out);

    explicit G722Library(const char* fileName) : m_fileName(fileName) {}

    // The entry point, loading the library on first use; null when the
    // library or its export is missing.
    Entry Load();

private:
    const char* m_fileName;
    void* m_module = nullptr;
    Entry m_entry = nullptr;
};

// The library of the process, "G722.dll" by name.
G722Library& ProcessG722Library();

class CWaveCodecG722 : public CWaveCodec
{
public:
    explicit CWaveCodecG722(G722Library& library = ProcessG722Library()) : m_library(library) {}

    void Init() override;
    int Encode(const void* pcm, unsigned long length, void* out) override;
    int Decode(const void* coded, unsigned long length, void* out, size_t capacity) override;

private:
    // Operations of "g722codec".
    enum { kStart = 11, kCreate = 12, kReset = 13, kCode = 15 };
    enum { kEncoder = 201, kDecoder = 202 };

    G722Library& m_library;
    G722Library::Entry m_entry = nullptr;
    int m_encoder = 0;
    int m_decoder = 0;
};

}  // namespace sonexa
