// Block coding of the speech libraries: a buffer of 16-bit PCM to one law
// byte a sample and back, with their length rules.
//
// Encoding goes through a 14-bit table: the sample divided by 4 (truncated
// toward zero) picks the code of 4 x i, or of 4 x i - 1 for negative i, so
// that -3..3 all code as silence (and -32768 as itself). Encoding takes buffers whose length is a
// multiple of 80 bytes, decoding blocks whose length is a multiple of 40;
// anything else gives 0 bytes and leaves the output untouched.
//
// Pure code: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace g711 {

enum class Law : uint8_t { ALaw = 0, ULaw = 1 };

// The code of one 16-bit sample through the 14-bit table.
uint8_t TableCode(Law law, int16_t sample);

// Codes length bytes of PCM into out; the number of bytes written (length / 2)
// or 0 when length is not a multiple of 80.
int EncodeBlock(Law law, const void* pcm, unsigned long length, void* out);

// Decodes length law bytes into out when 2 x length bytes fit in capacity;
// the number of bytes written, or 0 when length is not a multiple of 40 or
// the PCM would not fit.
int DecodeBlock(Law law, const void* codes, unsigned long length, void* out, size_t capacity);

}  // namespace g711
