// MPEG-2 transport stream demultiplexer of the VxMpeg2TS filter.
//
// Takes a transport stream (ISO/IEC 13818-1) in blocks of any length, keeps
// packet alignment across block boundaries, reassembles the PES packets of
// the registered PIDs and hands each PES payload to the PID's callback. The
// filter registers one channel: PID 0x401, the camera's H.264 elementary
// stream, one access unit per PES packet.
//
// Plain procedural code without a Windows header: no lock, no thread; every
// callback runs inside TsDemuxFeed on the caller's thread. Integer results are
// 0 or positive for success and -1 for failure; each fault of the stream
// writes one line through TsLog and never stops the stream.
#pragma once

#include <stdint.h>

enum
{
    TS_PACKET_SIZE = 188,
    TS_SYNC_BYTE = 0x47,
    TS_LAST_CC_NONE = 255,      // lastCC before the channel's first packet
    TS_CHANNEL_KIND_PES = 1,
    // The most one PES may assemble: far above any access unit the cameras
    // send, so only a PES of open length that never ends reaches it.
    TS_PES_MAX_BYTES = 16 * 1024 * 1024,
};

struct PesPayload
{
    const uint8_t* data;        // inside the channel's assembly buffer
    int32_t length;
};

// Valid only during the call; the result is ignored.
typedef int (*PesCallback)(PesPayload* payload, uint32_t pid, intptr_t user);

struct PesParserOps
{
    // The 16-bit pesPacketLen after the 00 00 01 prefix at prefix[0], or -1
    // when fewer than the 6 bytes up to and including it are available.
    int (*readLength)(const uint8_t* prefix, int available);
    // Positive when *payload holds a payload to hand out, 0 for an empty
    // one, -1 when the PES is malformed (one log line says why).
    int (*parse)(PesParserOps* table, uint32_t pid, const uint8_t* data, int inLen, PesPayload* payload,
                 uint32_t* payloadPid);
    void (*release)(PesParserOps* table);
};

struct TsBuf
{
    uint8_t* data;
    int32_t capacity;
    int32_t sectionLen;         // pesPacketLen read at the start code; 0 = open length
    int32_t filled;
};

struct TsChannel
{
    TsChannel* next;
    TsChannel** link;           // the pointer that points to this node, for unlinking without a search
    uint32_t pid;
    uint32_t kind;
    uint32_t lastCC;
    TsBuf tsBuf;
    PesParserOps* parser;
    PesCallback callback;
    intptr_t user;
};

struct TsChannelDesc
{
    uint32_t pid;
    uint32_t kind;
    PesCallback callback;
    intptr_t user;
};

struct TsDemux
{
    uint8_t carry[TS_PACKET_SIZE];  // bytes of an incomplete packet, or kept while not aligned
    int32_t carryLen;
    int32_t carryPos;               // pending carried bytes: carryLen - carryPos
    int32_t synced;
    TsChannel* channels;            // newest first
    uint8_t joined[TS_PACKET_SIZE]; // a packet that straddles two blocks
};

TsDemux* TsDemuxCreate();
int TsDemuxAddChannel(TsDemux* demux, const TsChannelDesc* desc);
int TsDemuxRemoveChannel(TsDemux* demux, const TsChannelDesc* desc);
int TsDemuxFeed(TsDemux* demux, const uint8_t* data, int length);
void TsDemuxDestroy(TsDemux* demux);

// The steps of TsDemuxFeed, open to tests.

struct TsPacketHeader
{
    const uint8_t* payload;
    int dataLen;
    int startIndicator;
};

// 0 and the payload of one 188-byte packet, or -1.
int TsReadPacketHeader(const uint8_t* packet, TsPacketHeader* header);
int TsChannelPushPacket(TsChannel* channel, const uint8_t* packet);
// -1 when the buffer cannot grow, or would grow past TS_PES_MAX_BYTES; the
// bytes are then not appended.
int PesAppend(TsBuf* buf, const uint8_t* bytes, int n);
int PesReadLength(const uint8_t* prefix, int available);
int PesParse(PesParserOps* table, uint32_t pid, const uint8_t* data, int inLen, PesPayload* payload,
             uint32_t* payloadPid);
PesParserOps* PesParserCreate();
