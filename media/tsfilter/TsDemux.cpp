// Transport stream demultiplexer: packet alignment, PES reassembly and the
// PES header check. See TsDemux.h.
#include "media/tsfilter/TsDemux.h"

#include "media/tsfilter/TsLog.h"

#include <stdlib.h>
#include <string.h>

namespace {

enum
{
    PES_PREFIX_AND_LENGTH = 6,  // 00 00 01, stream_id, pesPacketLen
    PES_FIXED_HEADER = 3,       // the '10' byte, the flags, PES_header_data_length
};

// A fault in the optional header is reported as one line and fails the parse.
int PesFail(const char* line)
{
    TsLog("%s", line);
    return -1;
}

void ChannelFree(TsChannel* channel)
{
    if (channel->parser != NULL)
        channel->parser->release(channel->parser);
    free(channel->tsBuf.data);
    free(channel);
}

TsChannel* FindChannel(TsDemux* demux, uint32_t pid)
{
    for (TsChannel* channel = demux->channels; channel != NULL; channel = channel->next) {
        if (channel->pid == pid)
            return channel;
    }
    return NULL;
}

void Unlink(TsChannel* channel)
{
    *channel->link = channel->next;
    if (channel->next != NULL)
        channel->next->link = channel->link;
}

void PesDeliver(TsChannel* channel)
{
    PesPayload payload = { NULL, 0 };
    uint32_t pid = 0;
    if (channel->parser->parse(channel->parser, channel->pid, channel->tsBuf.data, channel->tsBuf.filled, &payload,
                               &pid) > 0 && channel->callback != NULL)
        channel->callback(&payload, pid, channel->user);
}

// A packet that continues an open-length PES with a whole payload, as
// nearly every packet of the camera's stream does: TsChannelPushPacket's
// steps reduced to their outcome (no error or adaptation field, the next
// continuity counter, room in the buffer), and the payload copied with a
// fixed length, which the compiler does inline. False, with nothing done,
// for any other packet.
inline bool AppendContinuation(TsChannel* channel, const uint8_t* packet)
{
    enum { WHOLE_PAYLOAD = TS_PACKET_SIZE - 4 };
    TsBuf* buf = &channel->tsBuf;
    uint32_t cc = packet[3] & 0x0F;
    // An assembly in progress means a packet was taken, so lastCC is set.
    if ((packet[1] & 0xC0) != 0 || (packet[3] & 0x30) != 0x10 || channel->kind != TS_CHANNEL_KIND_PES
        || buf->filled == 0 || buf->sectionLen != 0 || ((channel->lastCC + 1) & 0x0F) != cc
        || buf->capacity - buf->filled < WHOLE_PAYLOAD)
        return false;
    memcpy(buf->data + buf->filled, packet + 4, WHOLE_PAYLOAD);
    buf->filled += WHOLE_PAYLOAD;
    channel->lastCC = cc;
    return true;
}

void PesParserRelease(PesParserOps* table)
{
    free(table);
}

} // namespace

TsDemux* TsDemuxCreate()
{
    return static_cast<TsDemux*>(calloc(1, sizeof(TsDemux)));
}

PesParserOps* PesParserCreate()
{
    PesParserOps* table = static_cast<PesParserOps*>(calloc(1, sizeof(PesParserOps)));
    if (table == NULL)
        return NULL;
    table->readLength = PesReadLength;
    table->parse = PesParse;
    table->release = PesParserRelease;
    return table;
}

int TsDemuxAddChannel(TsDemux* demux, const TsChannelDesc* desc)
{
    if (demux == NULL || desc == NULL)
        return -1;
    if (FindChannel(demux, desc->pid) != NULL)
        return 0;
    PesParserOps* parser = NULL;
    if (desc->kind == TS_CHANNEL_KIND_PES) {
        parser = PesParserCreate();
        if (parser == NULL)
            return -1;
    }
    TsChannel* channel = static_cast<TsChannel*>(calloc(1, sizeof(TsChannel)));
    if (channel == NULL) {
        if (parser != NULL)
            parser->release(parser);
        return -1;
    }
    channel->pid = desc->pid;
    channel->kind = desc->kind;
    channel->lastCC = TS_LAST_CC_NONE;
    channel->parser = parser;
    channel->callback = desc->callback;
    channel->user = desc->user;

    channel->next = demux->channels;
    if (channel->next != NULL)
        channel->next->link = &channel->next;
    channel->link = &demux->channels;
    demux->channels = channel;
    return 0;
}

int TsDemuxRemoveChannel(TsDemux* demux, const TsChannelDesc* desc)
{
    if (demux == NULL || desc == NULL)
        return -1;
    TsChannel* channel = FindChannel(demux, desc->pid);
    if (channel == NULL)
        return -1;
    Unlink(channel);
    ChannelFree(channel);
    return 0;
}

void TsDemuxDestroy(TsDemux* demux)
{
    if (demux == NULL)
        return;
    while (demux->channels != NULL) {
        TsChannel* channel = demux->channels;
        Unlink(channel);
        ChannelFree(channel);
    }
    free(demux);
}

int TsDemuxFeed(TsDemux* demux, const uint8_t* data, int length)
{
    int result = -1;
    if (demux == NULL || length < 0 || (data == NULL && length > 0))
        return result;
    int pos = 0;  // first unread block byte

    for (;;) {
        int pending = demux->carryLen - demux->carryPos;
        // Aligned with nothing carried, as nearly always: the block's whole
        // packets are examined in place, one after the other, up to its end
        // or to a packet that has lost its sync byte.
        if (demux->synced && pending == 0) {
            while (length - pos >= TS_PACKET_SIZE && data[pos] == TS_SYNC_BYTE) {
                const uint8_t* packet = data + pos;
                uint32_t pid = (uint32_t(packet[1] & 0x1F) << 8) | packet[2];
                TsChannel* channel = FindChannel(demux, pid);
                if (channel != NULL)
                    result = AppendContinuation(channel, packet) ? 0 : TsChannelPushPacket(channel, packet);
                pos += TS_PACKET_SIZE;
            }
            if (length - pos < TS_PACKET_SIZE)
                break;
            demux->synced = 0;
            continue;
        }
        int available = pending + (length - pos);

        // Alignment: a sync byte and another one a packet further.
        if (!demux->synced) {
            if (available < TS_PACKET_SIZE + 1)
                break;
            uint8_t first = pending > 0 ? demux->carry[demux->carryPos] : data[pos];
            uint8_t next = data[pos + TS_PACKET_SIZE - pending];  // pending is at most 188
            if (first == TS_SYNC_BYTE && next == TS_SYNC_BYTE) {
                demux->synced = 1;
            } else {
                if (pending > 0)
                    ++demux->carryPos;
                else
                    ++pos;
                continue;
            }
        }
        if (available < TS_PACKET_SIZE)
            break;

        // Aligned packets are examined in place; only a straddling one is joined.
        const uint8_t* packet;
        if (pending == 0) {
            packet = data + pos;
        } else {
            memcpy(demux->joined, demux->carry + demux->carryPos, pending);
            memcpy(demux->joined + pending, data + pos, TS_PACKET_SIZE - pending);
            packet = demux->joined;
        }
        if (packet[0] != TS_SYNC_BYTE) {
            demux->synced = 0;
            continue;
        }
        uint32_t pid = (uint32_t(packet[1] & 0x1F) << 8) | packet[2];
        TsChannel* channel = FindChannel(demux, pid);
        if (channel != NULL)
            result = TsChannelPushPacket(channel, packet);
        demux->carryPos = demux->carryLen;
        pos += TS_PACKET_SIZE - pending;
    }

    // Keep the rest, at most one packet, for the next block.
    int pending = demux->carryLen - demux->carryPos;
    memmove(demux->carry, demux->carry + demux->carryPos, pending);
    if (length > pos)
        memcpy(demux->carry + pending, data + pos, length - pos);
    demux->carryPos = 0;
    demux->carryLen = pending + (length - pos);
    return result;
}

int TsReadPacketHeader(const uint8_t* packet, TsPacketHeader* header)
{
    if (packet[0] != TS_SYNC_BYTE)
        return -1;
    if (packet[1] & 0x80) {
        TsLog("ts packet err : 0x%02x, 0x%02x\n", packet[0], packet[1]);
        return -1;
    }
    if (!(packet[3] & 0x10))
        return -1;
    const uint8_t* payload = packet + 4;
    int dataLen = TS_PACKET_SIZE - 4;
    if (packet[3] & 0x20) {
        int adaptationLen = packet[4];
        if (adaptationLen > 182) {
            TsLog("adoptFieldLen error\n");
            return -1;
        }
        payload += adaptationLen + 1;
        dataLen -= adaptationLen + 1;
    }
    header->payload = payload;
    header->dataLen = dataLen;
    header->startIndicator = (packet[1] & 0x40) != 0;
    return 0;
}

int TsChannelPushPacket(TsChannel* channel, const uint8_t* packet)
{
    if (channel->kind != TS_CHANNEL_KIND_PES)
        return -1;
    TsBuf* buf = &channel->tsBuf;
    TsPacketHeader header;
    if (TsReadPacketHeader(packet, &header) < 0) {
        buf->filled = 0;
        return -1;
    }

    uint32_t cc = packet[3] & 0x0F;
    uint32_t expected = channel->lastCC == TS_LAST_CC_NONE ? cc : (channel->lastCC + 1) % 16;
    if (cc != expected) {
        TsLog("ts continuity error %u, %u\n", expected, cc);
        channel->lastCC = cc;
        buf->sectionLen = 0;
        buf->filled = 0;
        return -1;
    }
    channel->lastCC = cc;

    const uint8_t* payload = header.payload;
    int dataLen = header.dataLen;
    if (!header.startIndicator) {
        if (buf->filled == 0)
            return -1;
    } else {
        while (dataLen >= 3 && !(payload[0] == 0 && payload[1] == 0 && payload[2] == 1)) {
            ++payload;
            --dataLen;
        }
        if (buf->filled > 0)
            PesDeliver(channel);
        buf->filled = 0;
        // Without a prefix and its length bytes inside the payload the packet
        // starts nothing: the length would have to be read past the packet.
        int sectionLen = channel->parser->readLength(payload, dataLen);
        if (sectionLen < 0) {
            buf->sectionLen = 0;
            return -1;
        }
        buf->sectionLen = sectionLen;
    }
    if (dataLen <= 0) {
        TsLog("dataLen <=  0\n");
    } else if (PesAppend(buf, payload, dataLen) < 0) {
        // An access unit with a hole would reach the decoder as a whole one.
        // A PES past the bound gives its memory back: it is never reused.
        if ((long long)buf->filled + dataLen > TS_PES_MAX_BYTES) {
            TsLog("pes assembly over %d bytes, dropped\n", TS_PES_MAX_BYTES);
            free(buf->data);
            buf->data = NULL;
            buf->capacity = 0;
        }
        buf->filled = 0;
        return -1;
    }
    if (buf->sectionLen > 0 && buf->filled == buf->sectionLen + PES_PREFIX_AND_LENGTH) {
        PesDeliver(channel);
        buf->filled = 0;
    }
    return 0;
}

int PesAppend(TsBuf* buf, const uint8_t* bytes, int n)
{
    if (n <= 0)
        return 0;
    long long needed = (long long)buf->filled + n;
    if (needed > TS_PES_MAX_BYTES)
        return -1;
    if (buf->capacity < needed) {
        long long capacity = buf->data == NULL ? n : buf->capacity;
        while (capacity < needed)
            capacity *= 2;
        if (capacity > TS_PES_MAX_BYTES)
            capacity = TS_PES_MAX_BYTES;
        uint8_t* grown = static_cast<uint8_t*>(realloc(buf->data, (size_t)capacity));
        if (grown == NULL)
            return -1;
        buf->data = grown;
        buf->capacity = (int32_t)capacity;
    }
    int copy = n;
    if (buf->sectionLen != 0 && copy > buf->sectionLen + PES_PREFIX_AND_LENGTH - buf->filled)
        copy = buf->sectionLen + PES_PREFIX_AND_LENGTH - buf->filled;
    if (copy <= 0)
        return 0;
    memcpy(buf->data + buf->filled, bytes, copy);
    buf->filled += copy;
    return 0;
}

int PesReadLength(const uint8_t* prefix, int available)
{
    if (available < PES_PREFIX_AND_LENGTH)
        return -1;
    return (prefix[4] << 8) | prefix[5];
}

int PesParse(PesParserOps* table, uint32_t pid, const uint8_t* data, int inLen, PesPayload* payload,
             uint32_t* payloadPid)
{
    if (inLen <= 0) {
        TsLog("pes length error\n");
        return -1;
    }
    // Every read below is checked against the bytes assembled and, for the
    // optional fields, against PES_header_data_length.
    if (inLen < PES_PREFIX_AND_LENGTH)
        return PesFail("pesHeaderDataLength error\n");
    uint8_t streamId = data[3];
    uint32_t pesPacketLen = (uint32_t(data[4]) << 8) | data[5];
    int remaining;
    if (pesPacketLen == 0) {
        remaining = inLen - PES_PREFIX_AND_LENGTH;
    } else {
        if (uint32_t(inLen - PES_PREFIX_AND_LENGTH) != pesPacketLen) {
            TsLog("inLen != pesPacketLen : %u, %u\n", uint32_t(inLen), pesPacketLen);
            return -1;
        }
        remaining = int(pesPacketLen);
    }

    switch (streamId) {
    case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
        return -1;  // stream kinds without the optional PES header
    default:
        break;
    }

    if (remaining < PES_FIXED_HEADER)
        return PesFail("pesHeaderDataLength error\n");
    if ((data[6] >> 6) != 2) {
        TsLog(" %u!= 0x02\n", uint32_t(data[6] >> 6));
        return -1;
    }
    uint8_t flags = data[7];
    int headerLeft = data[8];
    const uint8_t* p = data + PES_PREFIX_AND_LENGTH + PES_FIXED_HEADER;
    remaining -= PES_FIXED_HEADER;

    // Optional fields longer than the header, or than the PES, fail alike.
    int limit = headerLeft < remaining ? headerLeft : remaining;
    int used = 0;
#define PES_NEED(n) do { if ((n) > limit - used) return PesFail("pesHeaderDataLength error\n"); } while (0)

    int ptsDts = flags >> 6;
    if (ptsDts == 2) {
        PES_NEED(5);
        const uint8_t* q = p + used;
        if ((q[0] >> 4) != 0x2 || !(q[0] & 1) || !(q[2] & 1) || !(q[4] & 1))
            return PesFail("marker bit error\n");
        used += 5;
    } else if (ptsDts == 3) {
        PES_NEED(10);
        const uint8_t* q = p + used;
        if ((q[0] >> 4) != 0x3 || !(q[0] & 1) || !(q[2] & 1) || !(q[4] & 1))
            return PesFail("marker bit error1\n");
        if ((q[5] >> 4) != 0x1 || !(q[5] & 1) || !(q[7] & 1) || !(q[9] & 1))
            return PesFail("marker bit error2\n");
        used += 10;
    }
    if (flags & 0x20) {  // ESCR
        PES_NEED(6);
        const uint8_t* q = p + used;
        if (!(q[0] & 0x04) || !(q[2] & 0x04) || !(q[4] & 0x04) || !(q[5] & 0x01))
            return PesFail("escrFlag markerbit error\n");
        used += 6;
    }
    if (flags & 0x10) {  // ES rate
        PES_NEED(3);
        used += 3;
    }
    if (flags & 0x08) {  // DSM trick mode
        PES_NEED(1);
        used += 1;
    }
    if (flags & 0x04) {  // additional copy info
        PES_NEED(1);
        if (!(p[used] & 0x80))
            return PesFail("additionalCopyInfoflag markerbit error\n");
        used += 1;
    }
    if (flags & 0x02) {  // PES CRC
        PES_NEED(2);
        used += 2;
    }
    if (flags & 0x01) {  // PES extension
        PES_NEED(1);
        uint8_t extension = p[used];
        used += 1;
        if (extension & 0x80) {  // private data
            PES_NEED(16);
            used += 16;
        }
        if (extension & 0x40) {  // pack header field
            PES_NEED(1);
            int fieldLen = 1 + p[used];
            PES_NEED(fieldLen);
            used += fieldLen;
        }
        if (extension & 0x20) {  // program packet sequence counter
            PES_NEED(2);
            used += 2;
        }
        if (extension & 0x10) {  // P-STD buffer
            PES_NEED(2);
            used += 2;
        }
        if (extension & 0x01) {  // extension 2
            PES_NEED(1);
            if (!(p[used] & 0x80))
                return PesFail("pesExtFlag2 markerbit error\n");
            int fieldLen = 1 + (p[used] & 0x7F);
            PES_NEED(fieldLen);
            used += fieldLen;
        }
    }
#undef PES_NEED

    // The rest of the header is stuffing, and it must lie inside the PES.
    if (headerLeft > remaining)
        return PesFail("pesHeaderDataLength error\n");
    for (int i = used; i < headerLeft; ++i) {
        if (p[i] != 0xFF)
            return PesFail("pesHeaderDataLength error\n");
    }
    p += headerLeft;
    remaining -= headerLeft;

    if (remaining <= 0)
        return 0;
    payload->data = p;
    payload->length = remaining;
    *payloadPid = pid;
    (void)table;
    return 1;
}
