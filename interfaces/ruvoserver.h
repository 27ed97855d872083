// The conference server's client library RuvoServer.dll.
//
// The program links it by import. Requests are synchronous calls on the
// caller's thread; server events arrive on the library's own thread through
// the one registered callback. Unregistering (a null callback) waits for a
// callback that is running, and none starts after it returns. A connection
// that the server ends or loses is reported once, as event 0xFFFF; one that
// the program ends with RuvoServer_DisconnectFromServer is not.
//
// The export prefix VantServer_ of the request function differs from the
// library's name on purpose: it is the name callers link against.
#ifndef OUTSIDE_RUVOSERVER_H
#define OUTSIDE_RUVOSERVER_H

#include "interfaces/outside_abi.h"

// Called on the library's event thread with a terminated text of lengthChars
// (at most 38,399) characters. Only the low 16 bits of sub carry the
// sub-value. Code 0xFFFF (text L"", length 0) says the connection was lost.
typedef int (OUTSIDE_CB *ServerCommandProc)(unsigned short command,
        unsigned long sub,
        const wchar_t* text, int lengthChars);

OUTSIDE_API int  RuvoServer_Init(void);                                   // result unused
OUTSIDE_API void RuvoServer_SetCallbackFunc(void* callback);              // NULL = unregister
OUTSIDE_API int  RuvoServer_ConnectToServer(const wchar_t* host, const unsigned& port); // !=0 connected
OUTSIDE_API void RuvoServer_DisconnectFromServer(void);
OUTSIDE_API int  VantServer_SendPacket(unsigned short command, unsigned short one /*always 1*/,
        const wchar_t* text, int lengthChars /*0 = up to the terminator*/,
        unsigned short& extra, unsigned short& status,
        wchar_t* reply /*caller: 38,400 chars, no capacity passed*/, int& replyLengthChars,
        int one2 /*always 1*/, int timeoutMs /*always 20000*/);           // 0 = not completed

// Test hooks (not part of the server library's contract).
//
// RuvoServer_TestInjectEvents queues count events at once, as a burst, for
// the event thread, which delivers them in order to the registered callback
// (events that find no callback are discarded). A null text is delivered as
// null, so callers can check how they treat it. Returns the number queued.
// Events received from a server go through the same thread.
struct RuvoServerTestEvent {
    unsigned short command;
    unsigned long sub;
    const wchar_t* text;   // copied at injection; may be null
    int lengthChars;       // characters of text to copy and to report
};
OUTSIDE_API int RuvoServer_TestInjectEvents(const RuvoServerTestEvent* events, int count);
// 1 once every queued event has been delivered or discarded and no callback
// runs; 0 when that did not happen within timeoutMs.
OUTSIDE_API int RuvoServer_TestWaitIdle(unsigned timeoutMs);
// Events delivered to a callback since the library was loaded.
OUTSIDE_API unsigned RuvoServer_TestDeliveredCount(void);

// The in-process mock. While it is on, VantServer_SendPacket does not touch
// the connection: it records each request (command, the text it would send,
// the length argument as passed) and answers from the replies scripted for
// the command, in order; the last one scripted for a command answers every
// later request of it. A command without a scripted reply is not completed
// (result 0). Switching the mock on or off forgets the script and the
// records.
OUTSIDE_API void RuvoServer_TestUseMock(int on);
// result is what VantServer_SendPacket returns (0: not completed, status and
// reply untouched). A null reply is an empty one; replyLengthChars -1 takes
// reply up to its terminator.
OUTSIDE_API void RuvoServer_TestScriptReply(unsigned short command, int result, unsigned short status,
                                            const wchar_t* reply, int replyLengthChars);
OUTSIDE_API int RuvoServer_TestRequestCount(void);
// Request index (from 0): its command, its text (cut to capacityChars - 1
// and terminated) and the length argument the caller passed. Returns the
// text's length, 0 for an index out of range.
OUTSIDE_API int RuvoServer_TestGetRequest(int index, unsigned short* command, wchar_t* text, int capacityChars,
                                          int* lengthArgument);

#endif
