// RuvoTRelay: RuvoProxy's TCP relay client (used only when the relay switch
// is on). One relay connection per process.
#ifndef RUVOTRELAY_H
#define RUVOTRELAY_H

#include "interfaces/outside_abi.h"

// Called on the library's reader thread with each received piece of the
// relay stream, in order, and once with (NULL, 0) when the connection has
// closed, whoever closed it. Returns 1.
typedef int (OUTSIDE_CB *TRelayRecvCallback)(const char* data, int length);

// Connects to host:port (dotted IPv4 or a host name), closing any earlier
// connection first; nonzero when connected.
OUTSIDE_API int RuvoTRelay_ConnectTo(const char* host, const unsigned& port, TRelayRecvCallback cb);
// Writes one whole relay packet; packets of concurrent senders never
// interleave. 1 when written, 0 otherwise.
OUTSIDE_API int RuvoTRelay_SendPacket(const char* data, int length);
// Closes the connection and waits for the reader thread to finish (unless
// called from the callback itself).
OUTSIDE_API void RuvoTRelay_Disconnect(void);

#endif
