// The 80-bit frame of G.729 Annex A: the eleven transmitted parameters of a
// 10 ms frame, most significant bit first, in the standard's order.
//
// Pure code: no Windows header.
#pragma once

#include <array>
#include <cstdint>

namespace sonexa {

constexpr int kG729Parameters = 11;
constexpr int kG729FrameBytes = 10;

// Widths in bits: L0-L1 line spectral pairs (8, 10), P1 pitch delay (8),
// P0 parity (1), C1 code (13), S1 signs (4), GA1 GB1 gains (7), P2 delay (5),
// C2 (13), S2 (4), GA2 GB2 (7).
constexpr std::array<int, kG729Parameters> kG729Widths = {8, 10, 8, 1, 13, 4, 7, 5, 13, 4, 7};

using G729Parameters = std::array<uint16_t, kG729Parameters>;

// Writes the parameters into 10 bytes; bits above each width are dropped.
void PackG729Frame(const G729Parameters& parameters, uint8_t* frame);

// Reads the parameters back out of 10 bytes.
G729Parameters UnpackG729Frame(const uint8_t* frame);

}  // namespace sonexa
