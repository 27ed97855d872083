// G.711 (ITU-T) A-law and mu-law companding of 16-bit linear PCM.
//
// Pure code: no Windows header. One byte codes one sample; the 16-bit input
// is reduced to the law's 13 (A-law) or 14 (mu-law) significant bits first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace g711 {

uint8_t LinearToALaw(int16_t sample);
int16_t ALawToLinear(uint8_t code);
uint8_t LinearToULaw(int16_t sample);
int16_t ULawToLinear(uint8_t code);
// The 256 linear values of the codes, indexed by code.
const int16_t* ALawLinearTable();
const int16_t* ULawLinearTable();

// count samples from pcm into count bytes at out, and back.
void EncodeALaw(const int16_t* pcm, size_t count, uint8_t* out);
void DecodeALaw(const uint8_t* codes, size_t count, int16_t* out);
void EncodeULaw(const int16_t* pcm, size_t count, uint8_t* out);
void DecodeULaw(const uint8_t* codes, size_t count, int16_t* out);

}  // namespace g711
