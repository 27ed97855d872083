// RuvoUSM: the stream from RuvoProxy to the relay server, called as UDT::.
//
// C++ linkage in namespace UDT, cdecl, GCC-mangled exports: only code built
// with the suite's MinGW toolchain can call it. The stand-in is plain TCP.
#ifndef RUVOUSM_H
#define RUVOUSM_H

#include <winsock2.h>
#include <windows.h>
// <wingdi.h> defines ERROR as 0, which would turn UDT::ERROR into UDT::0.
#undef ERROR

#include "interfaces/outside_abi.h"

namespace UDT {

typedef int UDTSOCKET;      // 0 is never a valid socket: callers use 0 for "none"
const int ERROR = -1;
enum UDTOpt { UDT_MSS = 0 };

// Starts Winsock 2.2 and counts; cleanup ends one pending startup and is
// harmless without one.
OUTSIDE_DECL int startup();
OUTSIDE_DECL int cleanup();
// (AF_INET, SOCK_STREAM, 0): a new socket, or ERROR.
OUTSIDE_DECL UDTSOCKET socket(int af, int type, int protocol);
// UDT_MSS is accepted and ignored.
OUTSIDE_DECL int setsockopt(UDTSOCKET u, int level, UDTOpt opt, const void* val, int len);
OUTSIDE_DECL int connect(UDTSOCKET u, const sockaddr* name, int namelen);
// Writes the whole buffer; concurrent sends on one socket never interleave.
// Returns len, or ERROR.
OUTSIDE_DECL int send(UDTSOCKET u, const char* buf, int len, int flags);
// Bytes of one received piece of the stream (never 0), or ERROR when the
// stream ended, broke or the socket was closed.
OUTSIDE_DECL int recv(UDTSOCKET u, char* buf, int len, int flags);
// Closes the socket; a recv blocked on it in another thread returns ERROR.
OUTSIDE_DECL int close(UDTSOCKET u);

} // namespace UDT

#endif
