// The transport stream demultiplexer on any stream: the PES payloads handed
// out must not depend on how the stream is cut into blocks, each must lie
// inside its channel's assembly buffer, which stays within its bound, and the
// PES header parser must stay inside the bytes it is given.
#include "media/tsfilter/TsDemux.h"

#include "fuzz/FuzzSupport.h"

#include <utility>

// The demultiplexer's log line goes nowhere here.
void TsLog(const char*, ...)
{
}

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::vector<std::pair<uint32_t, Bytes>> Deliveries;

const uint32_t kPids[] = { 0x401, 0x402 };

struct Run
{
    TsDemux* demux;
    Deliveries delivered;
};

int Record(PesPayload* payload, uint32_t pid, intptr_t user)
{
    Run* run = reinterpret_cast<Run*>(user);
    TsChannel* channel = run->demux->channels;
    while (channel != nullptr && channel->pid != pid)
        channel = channel->next;
    FUZZ_CHECK(channel != nullptr && payload->length > 0);
    FUZZ_CHECK(payload->data >= channel->tsBuf.data
               && payload->data + payload->length <= channel->tsBuf.data + channel->tsBuf.filled);
    run->delivered.emplace_back(pid, Bytes(payload->data, payload->data + payload->length));
    return 0;
}

Deliveries Demultiplex(const Bytes& stream, const std::vector<size_t>& pieces)
{
    Run run;
    run.demux = TsDemuxCreate();
    for (uint32_t pid : kPids) {
        TsChannelDesc desc = { pid, TS_CHANNEL_KIND_PES, Record, reinterpret_cast<intptr_t>(&run) };
        FUZZ_CHECK(TsDemuxAddChannel(run.demux, &desc) == 0);
    }
    size_t at = 0;
    for (size_t piece : pieces) {
        // Each block in an allocation of its own size.
        Bytes block(stream.begin() + at, stream.begin() + at + piece);
        TsDemuxFeed(run.demux, block.data(), int(block.size()));
        at += piece;
        FUZZ_CHECK(run.demux->carryLen - run.demux->carryPos <= TS_PACKET_SIZE);
        for (TsChannel* channel = run.demux->channels; channel != nullptr; channel = channel->next)
            FUZZ_CHECK(channel->tsBuf.capacity <= TS_PES_MAX_BYTES && channel->tsBuf.filled <= channel->tsBuf.capacity);
    }
    TsDemuxDestroy(run.demux);
    return run.delivered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes stream = Exact(data, size);
    FuzzedDataProvider choices(data, size);
    Deliveries whole = Demultiplex(stream, std::vector<size_t>(size > 0 ? 1 : 0, size));
    FUZZ_CHECK(Demultiplex(stream, PieceLengths(choices, size, 2 * TS_PACKET_SIZE + 1)) == whole);

    PesPayload payload = { nullptr, 0 };
    uint32_t pid = 0;
    if (PesParse(nullptr, kPids[0], stream.data(), int(size), &payload, &pid) > 0) {
        FUZZ_CHECK(pid == kPids[0] && payload.length > 0);
        FUZZ_CHECK(payload.data >= stream.data() && payload.data + payload.length == stream.data() + size);
    }
    return 0;
}
