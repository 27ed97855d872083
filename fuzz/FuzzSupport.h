// Helpers the fuzzing harnesses share.
//
// A harness feeds one input to a parser and checks the result against a
// small model of its own; a disagreement is reported like a crash, so that
// libFuzzer keeps the input and stops.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            fprintf(stderr, "%s:%d: the model disagrees: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                           \
        }                                                                                      \
    } while (0)

// The input as one block of its own size, so that a read past its end is a
// read past the allocation the address sanitizer watches.
inline std::vector<uint8_t> Exact(const uint8_t* data, size_t size)
{
    return std::vector<uint8_t>(data, data + size);
}

// Cuts size bytes into pieces whose lengths the input chooses (from the end
// of the input, where FuzzedDataProvider takes its numbers), each between 1
// and most bytes; the last piece takes what is left.
inline std::vector<size_t> PieceLengths(FuzzedDataProvider& choices, size_t size, size_t most)
{
    std::vector<size_t> pieces;
    size_t left = size;
    while (left > 0) {
        size_t piece = choices.remaining_bytes() > 0 ? choices.ConsumeIntegralInRange<size_t>(1, most) : left;
        if (piece > left)
            piece = left;
        pieces.push_back(piece);
        left -= piece;
    }
    return pieces;
}
