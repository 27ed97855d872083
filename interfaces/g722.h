// G722.dll: G.722 at 64 kbit/s behind one entry point.
//
//   g722codec(0, 11, 0, 0, 0, 0)            start: 0 = ready
//   g722codec(0, 12, 201 or 202, 0, 0, 0)   create an encoder (201) or a
//                                           decoder (202): a handle > 0
//   g722codec(h, 13, 0, 0, 0, 0)            reset the coder's state
//   g722codec(h, 15, n, 0, in, out)         code n 16-bit words of input:
//                                           the 16-bit words written to out
//
// An encoder reads 16 kHz samples and writes one code byte for every two of
// them, two codes to a word; samples past the last whole word are not coded.
// A decoder reads words of two code bytes and writes four samples a word.
#ifndef OUTSIDE_G722_H
#define OUTSIDE_G722_H

#include "interfaces/outside_abi.h"

enum G722Operation {
    G722_START = 11,
    G722_CREATE = 12,
    G722_RESET = 13,
    G722_CODE = 15,
};

enum G722Kind {
    G722_ENCODER = 201,
    G722_DECODER = 202,
};

OUTSIDE_API int g722codec(int handle, int op, int a, int b, void* in, void* out);

#endif
