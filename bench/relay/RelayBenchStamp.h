// The head of every payload the relay benchmark sends: which phase, which
// packet, and when it left (QueryPerformanceCounter, which is the same clock
// in every process of the machine). The rest of the payload is filler, which
// the receiver checks byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

#pragma pack(push, 1)
struct RelayBenchStamp
{
    uint8_t phase;      // RelayBenchBurst or RelayBenchPaced
    uint32_t sequence;
    int64_t sentAt;     // performance counter
};
#pragma pack(pop)
static_assert(sizeof(RelayBenchStamp) == 13, "stamp is 13 bytes on the wire");

enum { RelayBenchBurst = 0, RelayBenchPaced = 1 };

// The packets measured: channel and payload size.
struct RelayBenchKind
{
    const char* name;
    int channel;
    int size;
};

const RelayBenchKind RelayBenchKinds[] = {
    {"voice", 1, 58},
    {"video", 2, 3198},
    {"chat", 4, 1200},
};
const int RelayBenchKindCount = 3;

// The room both participants of the relay path join; the reference path's
// packets name it too.
const unsigned long RelayBenchRoom = 77;

// Paced packets leave one at a time with this pause, so that their latency
// is the path's and not the queue's.
const unsigned RelayBenchPaceMs = 2;

inline void RelayBenchFill(char* payload, int size, uint8_t phase, uint32_t sequence, int64_t sentAt)
{
    std::memset(payload, 'x', size_t(size));
    RelayBenchStamp stamp = {phase, sequence, sentAt};
    std::memcpy(payload, &stamp, sizeof(stamp));
}

inline bool RelayBenchRead(const void* payload, size_t length, RelayBenchStamp& stamp)
{
    if (!payload || length < sizeof(stamp))
        return false;
    std::memcpy(&stamp, payload, sizeof(stamp));
    return true;
}

const size_t RelayBenchIntact = static_cast<size_t>(-1);

// Where a delivered payload of a packet of size bytes departs from what
// RelayBenchFill sent: the offset of the first byte that differs (its phase
// byte when that names no phase), or its length when it is cut short or runs
// on; RelayBenchIntact when every byte is as sent.
inline size_t RelayBenchMismatch(const void* payload, size_t length, int size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(payload);
    const size_t expected = size_t(size);
    if (!payload || length < sizeof(RelayBenchStamp))
        return 0;
    if (bytes[0] != RelayBenchBurst && bytes[0] != RelayBenchPaced)
        return 0;
    const size_t common = length < expected ? length : expected;
    for (size_t i = sizeof(RelayBenchStamp); i < common; ++i) {
        if (bytes[i] != 'x')
            return i;
    }
    return length == expected ? RelayBenchIntact : common;
}
