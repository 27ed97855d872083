// Wirelo.dll: the primary network address of this machine.
//
//   Wirelo_GetPrimaryShortInfo(first, second)
//
// first (60 bytes): the first IPv4 address, dotted, of an adapter whose
// address is not 0.0.0.0; second (60 bytes): a second address text, empty
// when there is none. "0.0.0.0" or an empty text means no address. Each text
// holds at most 59 characters and its terminator. Non-zero on success.
#ifndef OUTSIDE_WIRELO_H
#define OUTSIDE_WIRELO_H

#include "interfaces/outside_abi.h"

enum { WIRELO_TEXT_BYTES = 60 };

OUTSIDE_API int Wirelo_GetPrimaryShortInfo(char* first, char* second);

#endif
