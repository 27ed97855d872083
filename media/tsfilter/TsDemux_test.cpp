/*
 * Checks the demultiplexer by building transport streams byte by byte, feeding them in and
 * comparing the payloads handed to the callbacks and the lines written to the debugger output.
 * Small builders make elementary bytes, PES packets and 188-byte transport packets, and a writer
 * class keeps the continuity counter of each PID between calls. Stream cases pair such input with
 * the expected deliveries and log lines, and run with several block sizes and with new and grown
 * buffers. Header cases call the parser on bytes that end at an inaccessible page. The log is
 * captured through one global pointer, so two captures must not overlap in time.
 */
#include "media/tsfilter/TsDemux.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const uint16_t kVideoPid = 0x401;
const uint16_t kSecondPid = 0x402;
// No test registers a channel for this PID, so its packets must pass without a delivery, a log
// line or a change of the feed result.
const uint16_t kForeignPid = 0x100;

// Neighbouring bytes differ by 7, so the pattern cannot contain 00 00 01 and imitate a PES start.
// A lost 184-byte payload also shows in the comparison: 184 * 7 is 1288, which moves each
// following value by 8 modulo 256.
Bytes Es(size_t length, uint8_t seed)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The elements of a braced list are evaluated from left to right, and the stream cases depend on
// it: each call of a TsWriter inside the braces takes the next continuity counters, so the order
// written is the order counted.
Bytes Join(std::initializer_list<Bytes> parts)
{
    // The explicit vector selects the overload above; passing the list on as it is would call this
    // function again.
    return Join(std::vector<Bytes>(parts));
}

// A PTS or DTS field: four prefix bits, the 33-bit value and its three marker bits.
Bytes Stamp(uint8_t prefix, uint64_t value)
{
    // The 33 bits are split 3, 8, 7, 8 and 7, with a marker bit of 1 closing the first, third and
    // fifth byte. Prefix 2 and value 90000 give 21 00 05 BF 21: 90000 >> 14 is 5, whose low bit is
    // replaced by the marker, 90000 >> 7 is 703 or 0x2BF, and the low seven bits, 16, become 0x21.
    return { static_cast<uint8_t>((prefix << 4) | ((value >> 29) & 0x0E) | 1), static_cast<uint8_t>(value >> 22),
             static_cast<uint8_t>(((value >> 14) & 0xFE) | 1), static_cast<uint8_t>(value >> 7),
             static_cast<uint8_t>(((value << 1) & 0xFE) | 1) };
}

// Holds just the marker bits that PesParse tests, 0x04 in bytes 0, 2 and 4 and 0x01 in byte 5; the
// other bits stay zero.
const Bytes kEscr = { 0x04, 0x00, 0x04, 0x00, 0x04, 0x01 };

// A PES packet: prefix, stream_id, pesPacketLen (0 = open), the '10' byte,
// the flags, PES_header_data_length (the fields' size unless given), the
// optional fields and the elementary stream bytes.
Bytes Pes(uint8_t streamId, uint8_t flags, const Bytes& fields, const Bytes& es, bool withLength = false,
          int headerLen = -1)
{
    // pesPacketLen counts what follows its own two bytes: the three fixed header bytes, the
    // optional fields and the payload. Five bytes of PTS and 300 of payload give 308, for a packet
    // of 314 bytes. The sum must fit in 16 bits, since only two bytes are stored.
    size_t length = withLength ? 3 + fields.size() + es.size() : 0;
    // A headerLen of 0 or more replaces the true size of the fields, which lets a case declare a
    // header that is too short for its contents.
    Bytes pes = { 0, 0, 1, streamId, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0x80, flags,
                  static_cast<uint8_t>(headerLen < 0 ? fields.size() : headerLen) };
    pes.insert(pes.end(), fields.begin(), fields.end());
    pes.insert(pes.end(), es.begin(), es.end());
    return pes;
}

// A video PES with a PTS, as the camera sends it.
Bytes VideoPes(const Bytes& es, bool withLength = false)
{
    // The header takes 14 bytes, 9 fixed and 5 for the PTS, so n bytes of payload become a PES of
    // n + 14. The packet counts in the cases below follow from this: 600 bytes make 614, cut into
    // 184, 184, 184 and 62.
    return Pes(0xE0, 0x80, Stamp(2, 90000), es, withLength);
}

// One transport packet. A payload shorter than 184 bytes is padded in front
// by an adaptation field of stuffing, with a PCR when asked.
Bytes TsPacket(uint16_t pid, bool start, uint8_t cc, const Bytes& payload, bool pcr = false)
{
    // The PID has 13 bits, the upper five in the second byte beside the start flag 0x40. PID 0x401
    // gives 0x44 0x01 on a start packet and 0x04 0x01 on the others.
    Bytes packet = { 0x47, static_cast<uint8_t>((start ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid), 0 };
    size_t room = 184;
    if (payload.size() < room || pcr) {
        // One of the 184 bytes is the length byte itself, hence 183. A payload of 100 bytes gets a
        // field of 83, and 4 + 1 + 83 + 100 is 188. With 183 bytes the field has length 0 and
        // consists of the length byte alone.
        size_t adaptation = 183 - payload.size();
        // 0x30 announces an adaptation field and a payload, while 0x10 below announces a payload
        // alone.
        packet[3] = 0x30;
        packet.push_back(static_cast<uint8_t>(adaptation));
        if (adaptation > 0) {
            packet.push_back(pcr ? 0x10 : 0x00);
            size_t stuffing = adaptation - 1;
            if (pcr) {
                Bytes clock = { 0x00, 0x00, 0x3A, 0x98, 0x7E, 0x00 };
                packet.insert(packet.end(), clock.begin(), clock.end());
                // With a PCR the payload may have at most 176 bytes: the field is then 7 long, the
                // flags byte and six clock bytes, and no stuffing remains. A longer payload would
                // make this unsigned subtraction wrap around.
                stuffing -= clock.size();
            }
            packet.insert(packet.end(), stuffing, 0xFF);
        }
    } else {
        packet[3] = 0x10;
    }
    packet[3] |= cc & 0x0F;
    packet.insert(packet.end(), payload.begin(), payload.end());
    // A non-fatal check, because the fatal ASSERT macros can be used only in functions that return
    // void.
    EXPECT_EQ(packet.size(), 188u);
    return packet;
}

// A packet that carries only an adaptation field (a PCR); its counter does not advance.
Bytes AdaptationOnly(uint16_t pid, uint8_t cc)
{
    // Control bits 0x20 without 0x10 mean that there is no payload, and a field length of 183
    // fills the packet: 4 + 1 + 183 is 188. The caller passes the counter explicitly, so TsWriter
    // does not advance for this packet.
    Bytes packet = { 0x47, static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid),
                     static_cast<uint8_t>(0x20 | (cc & 0x0F)), 183, 0x10, 0x00, 0x00, 0x3A, 0x98, 0x7E, 0x00 };
    packet.resize(188, 0xFF);
    return packet;
}

// Cuts PES packets into transport packets and keeps each PID's counter.
class TsWriter
{
public:
    std::vector<Bytes> Packets(uint16_t pid, const Bytes& pes, bool pcr = false)
    {
        std::vector<Bytes> packets;
        size_t at = 0;
        // The second condition gives an empty PES one packet too. In every other case the loop
        // ends when the bytes are used up.
        while (at < pes.size() || packets.empty()) {
            bool first = packets.empty();
            // A PCR takes 8 of the 184 bytes: the field length, the flags and six clock bytes.
            // Only the first packet of the PES carries it.
            size_t room = first && pcr ? 176 : 184;
            size_t take = std::min(room, pes.size() - at);
            packets.push_back(TsPacket(pid, first, Next(pid), Bytes(pes.begin() + at, pes.begin() + at + take),
                                       first && pcr));
            at += take;
        }
        return packets;
    }

    Bytes Stream(uint16_t pid, const Bytes& pes, bool pcr = false) { return Join(Packets(pid, pes, pcr)); }

    // Each call uses up a counter value, modulo 16. A PID not seen before starts at 0, and after
    // Set(pid, 5) the next packet gets 6, because the map holds the last value used.
    uint8_t Next(uint16_t pid)
    {
        auto it = m_cc.find(pid);
        uint8_t cc = it == m_cc.end() ? 0 : static_cast<uint8_t>((it->second + 1) & 0x0F);
        m_cc[pid] = cc;
        return cc;
    }

    // The PID must already have been written or set; at() throws for an unknown one.
    uint8_t Current(uint16_t pid) const { return m_cc.at(pid); }
    void Set(uint16_t pid, uint8_t cc) { m_cc[pid] = cc; }

private:
    std::map<uint16_t, uint8_t> m_cc;
};

// What the callbacks and the log saw.
struct Delivery
{
    uint32_t pid;
    Bytes payload;
    bool operator==(const Delivery& other) const { return pid == other.pid && payload == other.payload; }
};

// GoogleTest prints a failed comparison through this operator, so a message names the PID and the
// size of a payload instead of listing its bytes.
std::ostream& operator<<(std::ostream& out, const Delivery& d)
{
    return out << "{pid 0x" << std::hex << d.pid << std::dec << ", " << d.payload.size() << " bytes}";
}

// The callback's user value carries the address of the vector. The bytes are copied because the
// payload points into the channel's assembly buffer, which the next PES overwrites.
int Record(PesPayload* payload, uint32_t pid, intptr_t user)
{
    reinterpret_cast<std::vector<Delivery>*>(user)->push_back(
        Delivery{ pid, Bytes(payload->data, payload->data + payload->length) });
    return 0;
}

// OutputDebugStringW raises DBG_PRINTEXCEPTION_WIDE_C, or hands the text to
// OutputDebugStringA, which raises DBG_PRINTEXCEPTION_C; a vectored handler
// sees either first, so the test reads the debugger output without a debugger.
std::vector<std::string>* g_log = nullptr;

// Every path returns EXCEPTION_CONTINUE_SEARCH: the handler only looks on, and the exception goes
// on to whoever would have handled it without the test.
LONG CALLBACK RecordDebugOutput(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (g_log == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    // Parameter 0 is the length of the text and parameter 1 its address, so the count is checked
    // before the address is read.
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C && record->NumberParameters >= 2) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
        // Each wide character is cut to one char, which preserves the text as long as it is ASCII,
        // as the expected lines are.
        g_log->push_back(std::string(text, text + wcslen(text)));
    } else if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        g_log->push_back(reinterpret_cast<const char*>(record->ExceptionInformation[1]));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Collects the lines from construction to destruction. A second object alive at the same time
// would take over g_log, and its destructor would leave the first one without a target.
class LogCapture
{
public:
    LogCapture()
    {
        // The pointer is set before the handler is registered and cleared after it is removed, so
        // the handler never runs for this object without a target.
        g_log = &lines;
        m_handler = ::AddVectoredExceptionHandler(1, RecordDebugOutput);
    }
    ~LogCapture()
    {
        ::RemoveVectoredExceptionHandler(m_handler);
        g_log = nullptr;
    }
    std::vector<std::string> lines;

private:
    PVOID m_handler;
};

// A demultiplexer with the camera's channel and a second one.
struct DemuxRun
{
    // Both channels append to this one vector, so the expected list also fixes the order of
    // deliveries across the two PIDs.
    std::vector<Delivery> delivered;
    std::vector<std::string> log;
};

// With grown buffers each channel starts as after a large access unit: its
// assembly buffer already has room, so whole packets take the short way in.
DemuxRun Demux(const Bytes& stream, size_t piece, bool grown)
{
    // Feeds the stream in blocks of at most piece bytes and tears the demultiplexer down before it
    // returns, so the address of run.delivered held by the channels is no longer used when the
    // result is handed back.
    DemuxRun run;
    LogCapture capture;
    TsDemux* demux = TsDemuxCreate();
    EXPECT_NE(demux, nullptr);
    TsChannelDesc video = { kVideoPid, TS_CHANNEL_KIND_PES, Record, reinterpret_cast<intptr_t>(&run.delivered) };
    TsChannelDesc second = { kSecondPid, TS_CHANNEL_KIND_PES, Record, reinterpret_cast<intptr_t>(&run.delivered) };
    EXPECT_EQ(TsDemuxAddChannel(demux, &video), 0);
    EXPECT_EQ(TsDemuxAddChannel(demux, &second), 0);
    if (grown) {
        // 65536 bytes leave room for a whole payload from the first continuation packet on. A new
        // buffer gets 184 bytes from the start packet, so the next packet does not fit and goes
        // through TsChannelPushPacket and PesAppend, which doubles it.
        const Bytes earlier(64 * 1024);
        for (TsChannel* channel = demux->channels; channel != nullptr; channel = channel->next) {
            EXPECT_EQ(PesAppend(&channel->tsBuf, earlier.data(), static_cast<int>(earlier.size())), 0);
            // Emptying the buffer while keeping its capacity leaves the state that follows a
            // delivery. Otherwise the first start packet would try to deliver these zero bytes as
            // a PES.
            channel->tsBuf.filled = 0;
        }
    }
    for (size_t at = 0; at < stream.size(); at += piece) {
        size_t n = std::min(piece, stream.size() - at);
        // Each piece in a buffer of its own size, so a read past it is a read past the block.
        Bytes block(stream.begin() + at, stream.begin() + at + n);
        TsDemuxFeed(demux, block.data(), static_cast<int>(block.size()));
        // The carry array holds exactly one packet, so a larger remainder would have been written
        // past its end.
        EXPECT_LE(demux->carryLen - demux->carryPos, TS_PACKET_SIZE);
    }
    // One channel is removed by hand and the other is left to TsDemuxDestroy, which exercises both
    // ways. Neither delivers a PES still in assembly, so a case must not expect its last open PES.
    EXPECT_EQ(TsDemuxRemoveChannel(demux, &video), 0);
    TsDemuxDestroy(demux);
    // Copied after the teardown, so a line logged while the channels are freed would count as
    // well.
    run.log = capture.lines;
    return run;
}

struct StreamCase
{
    // Becomes part of the test name, so it must be unique in the table and made of characters that
    // GoogleTest accepts there.
    const char* name;
    // Returns the stream and fills in the payloads and log lines expected from it, both in order.
    // A log left alone means that not a single line may appear.
    std::function<Bytes(std::vector<Delivery>& expected, std::vector<std::string>& log)> build;
};

Delivery Video(const Bytes& es) { return Delivery{ kVideoPid, es }; }

const StreamCase kStreamCases[] = {
    { "OpenAndFixedLengthsOnTwoPidsBesideAForeignPid",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          // The PES with b has a fixed length and is delivered before a, although a was sent
          // first: a is open and has to wait for the start of c. The order is therefore b, a, c,
          // d.
          Bytes a = Es(1000, 1), b = Es(500, 2), c = Es(184 * 3, 3), d = Es(5, 4), e = Es(300, 5);
          Bytes stream = Join({ w.Stream(kVideoPid, VideoPes(a), true), w.Stream(kForeignPid, VideoPes(Es(400, 9))),
                                w.Stream(kSecondPid, Pes(0xE1, 0xC0, Join({ Stamp(3, 1), Stamp(1, 2) }), b, true)),
                                w.Stream(kVideoPid, VideoPes(c, true)), w.Stream(kVideoPid, VideoPes(d)),
                                w.Stream(kVideoPid, VideoPes(e)) });
          // A fixed length is delivered at its last byte, an open one when the
          // next PES of its PID starts: e waits for a start that never comes.
          expected = { Delivery{ kSecondPid, b }, Video(a), Video(c), Video(d) };
          return stream;
      } },
    { "GarbageBeforeTheFirstPacketIsSkipped",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          Bytes garbage(300);
          // These values stay below 0x40, so none is a sync byte. The two set below have 0x06 and
          // 0x2E 188 bytes further on, and alignment is found at offset 300, where the real
          // packets begin.
          for (size_t i = 0; i < garbage.size(); ++i)
              garbage[i] = static_cast<uint8_t>(i % 0x40);
          garbage[10] = garbage[50] = 0x47;  // sync bytes without a second one a packet further
          Bytes a = Es(400, 1), b = Es(10, 2);
          expected = { Video(a) };
          return Join({ garbage, w.Stream(kVideoPid, VideoPes(a)), w.Stream(kVideoPid, VideoPes(b)) });
      } },
    { "GarbageBetweenPacketsLosesNothing",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          // The 614 bytes of the first PES make four packets, and the 50 foreign bytes go between
          // the second and the third. Alignment is lost and found again at the third, so no
          // counter is skipped and no line is logged.
          Bytes a = Es(600, 1), b = Es(10, 2);
          std::vector<Bytes> packets = w.Packets(kVideoPid, VideoPes(a));
          packets.insert(packets.begin() + 2, Bytes(50, 0x11));
          expected = { Video(a) };
          return Join({ Join(packets), w.Stream(kVideoPid, VideoPes(b)) });
      } },
    { "CutPacketLosesItsPesAndTheNextOneArrives",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          // The first PES has 914 bytes in five packets, counters 0 to 4. The shortened packet 2
          // keeps its header and is accepted together with 88 bytes of packet 3. What is left of
          // packet 3 is skipped while searching, so 4 arrives where 3 is expected.
          Bytes a = Es(900, 1), b = Es(300, 2), c = Es(10, 3);
          std::vector<Bytes> packets = w.Packets(kVideoPid, VideoPes(a));
          packets[2].resize(100);  // its tail and the next packet's head read as one packet
          expected = { Video(b) };
          log = { "ts continuity error 3, 4\n" };
          return Join({ Join(packets), w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "ContinuityGapDropsThePesAndItsRest",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          // Counters 0, 2 and 3 remain. The gap at 2 empties the assembly and makes 2 the last
          // counter, so 3 is in order again but is ignored without a line, because no PES is open.
          Bytes a = Es(600, 1), b = Es(200, 2), c = Es(10, 3);
          std::vector<Bytes> packets = w.Packets(kVideoPid, VideoPes(a));
          packets.erase(packets.begin() + 1);
          expected = { Video(b) };
          log = { "ts continuity error 1, 2\n" };
          return Join({ Join(packets), w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "GapOnAStartPacketDropsThatPesToo",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          Bytes a = Es(300, 1), b = Es(300, 2), c = Es(100, 3);
          Bytes first = w.Stream(kVideoPid, VideoPes(a, true));
          w.Set(kVideoPid, 5);  // the next counter is 6 where 2 is expected
          Bytes second = w.Stream(kVideoPid, VideoPes(b, true));
          Bytes third = w.Stream(kVideoPid, VideoPes(c, true));
          expected = { Video(a), Video(c) };
          log = { "ts continuity error 2, 6\n" };
          return Join({ first, second, third });
      } },
    { "RepeatedCounterCountsAsAGap",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          // The counters read 0, 1, 1, 2. The repeat clears the assembly and leaves 1 as the last
          // counter, so 2 causes no second line.
          Bytes a = Es(500, 1), b = Es(100, 2), c = Es(10, 3);
          std::vector<Bytes> packets = w.Packets(kVideoPid, VideoPes(a));
          packets.insert(packets.begin() + 1, packets[1]);
          expected = { Video(b) };
          log = { "ts continuity error 2, 1\n" };
          return Join({ Join(packets), w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "FirstPacketIsAcceptedWhateverItsCounter",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          w.Set(kVideoPid, 8);
          Bytes a = Es(400, 1), b = Es(10, 2);
          expected = { Video(a) };
          return Join({ w.Stream(kVideoPid, VideoPes(a)), w.Stream(kVideoPid, VideoPes(b)) });
      } },
    { "AdaptationOnlyPacketDiscardsThePesBeingAssembled",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          // A packet without a payload is refused before its counter is looked at: the assembly is
          // emptied, but the last counter stays 0 and the following 1 is no gap. This is why no
          // log line is expected.
          Bytes a = Es(500, 1), b = Es(100, 2), c = Es(10, 3);
          std::vector<Bytes> packets = w.Packets(kVideoPid, VideoPes(a));
          packets.insert(packets.begin() + 1, AdaptationOnly(kVideoPid, 0));
          expected = { Video(b) };
          return Join({ Join(packets), w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "AdaptationOnlyPacketsBetweenPesPacketsCostNothing",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          Bytes a = Es(500, 1), b = Es(100, 2), c = Es(10, 3);
          // The fixed length matters here: the PES has been delivered before the PCR packet
          // arrives, so there is nothing left to discard.
          Bytes first = w.Stream(kVideoPid, VideoPes(a, true));
          Bytes pcr = Join({ AdaptationOnly(kVideoPid, w.Current(kVideoPid)),
                             AdaptationOnly(kForeignPid, 0) });
          expected = { Video(a), Video(b) };
          return Join({ first, pcr, w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "AdaptationFieldLongerThan182IsRefused",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          Bytes a = Es(500, 1), b = Es(100, 2), c = Es(10, 3);
          std::vector<Bytes> packets = w.Packets(kVideoPid, VideoPes(a));
          packets[1][3] |= 0x20;
          // 183 is one more than the accepted maximum of 182, the length that still leaves one
          // byte of payload.
          packets[1][4] = 183;
          expected = { Video(b) };
          // The refused packet does not count, so the next one is a gap.
          log = { "adoptFieldLen error\n", "ts continuity error 1, 2\n" };
          return Join({ Join(packets), w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "TransportErrorIndicatorDropsThePes",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          Bytes a = Es(500, 1), b = Es(100, 2), c = Es(10, 3);
          std::vector<Bytes> packets = w.Packets(kVideoPid, VideoPes(a));
          packets[1][1] |= 0x80;
          expected = { Video(b) };
          // 0x84 is the error bit 0x80 together with 0x04, the upper bits of PID 0x401.
          log = { "ts packet err : 0x47, 0x84\n", "ts continuity error 1, 2\n" };
          return Join({ Join(packets), w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "FixedLengthPesArrivesAtItsLastByteAndIgnoresWhatFollows",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          Bytes a = Es(300, 1);
          Bytes pes = VideoPes(a, true);
          // The PES is 314 bytes and the two payloads hold 368. PesAppend stops at pesPacketLen +
          // 6, here 308 + 6, so the last 54 bytes never enter the buffer.
          pes.resize(184 * 2, 0xAA);  // bytes after the length in the last packet
          expected = { Video(a) };
          return w.Stream(kVideoPid, pes);
      } },
    { "OpenLengthPesWaitsForTheNextStart",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          expected = {};
          return w.Stream(kVideoPid, VideoPes(Es(1000, 1)));
      } },
    { "FixedLengthPesCutShortByTheNextStartIsDropped",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          Bytes b = Es(100, 2);
          Bytes cut = VideoPes(Es(1000, 1), true);
          // The header still declares 1008 bytes while only 300 exist. The next start packet hands
          // the 300 to PesParse, which compares 294 with 1008 and refuses them.
          cut.resize(300);
          expected = { Video(b) };
          log = { "inLen != pesPacketLen : 300, 1008\n" };
          return Join({ w.Stream(kVideoPid, cut), w.Stream(kVideoPid, VideoPes(b, true)) });
      } },
    { "StartPacketWithoutWholePrefixStartsNothing",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          // The broken start still closes the first PES, because delivery comes before the length
          // is read. Its four bytes are fewer than the six needed, so nothing is opened and the
          // 184 bytes after it are ignored.
          Bytes a = Es(300, 1), c = Es(100, 3), d = Es(10, 4);
          Bytes first = w.Stream(kVideoPid, VideoPes(a));
          // The prefix and stream_id in the last four payload bytes, then the rest of a PES.
          Bytes broken = Join({ TsPacket(kVideoPid, true, w.Next(kVideoPid), { 0, 0, 1, 0xE0 }),
                                TsPacket(kVideoPid, false, w.Next(kVideoPid), Es(184, 7)) });
          expected = { Video(a), Video(c) };
          return Join({ first, broken, w.Stream(kVideoPid, VideoPes(c)), w.Stream(kVideoPid, VideoPes(d)) });
      } },
    { "BytesBeforeThePrefixInAStartPacketAreSkipped",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          Bytes a = Es(300, 1), b = Es(10, 2);
          // 00 00 02 resembles a prefix but is none, so the search moves on to offset 4. The first
          // packet then contributes 180 bytes and the second 134, together the 314 of the PES.
          Bytes pes = Join({ Bytes{ 0xFF, 0x00, 0x00, 0x02 }, VideoPes(a, true) });
          expected = { Video(a) };
          return Join({ w.Stream(kVideoPid, pes), w.Stream(kVideoPid, VideoPes(b)) });
      } },
    { "OpenLengthPesPastTheBoundIsDropped",
      [](std::vector<Delivery>& expected, std::vector<std::string>& log) {
          TsWriter w;
          Bytes b = Es(100, 2), c = Es(10, 3);
          // A PES of open length whose next start never came.
          Bytes endless = w.Stream(kVideoPid, VideoPes(Es(TS_PES_MAX_BYTES, 1)));
          expected = { Video(b) };
          log = { "pes assembly over 16777216 bytes, dropped\n" };
          return Join({ endless, w.Stream(kVideoPid, VideoPes(b)), w.Stream(kVideoPid, VideoPes(c)) });
      } },
    { "PaddingStreamIsDroppedWithoutALine",
      [](std::vector<Delivery>& expected, std::vector<std::string>&) {
          TsWriter w;
          Bytes b = Es(100, 2);
          // The declared 50 bytes and the 6 before them make 56, so the packet is assembled
          // completely and handed to PesParse, which rejects this stream_id without logging.
          Bytes padding = { 0, 0, 1, 0xBE, 0, 50 };
          padding.resize(56, 0xFF);
          expected = { Video(b) };
          return Join({ w.Stream(kVideoPid, padding), w.Stream(kVideoPid, VideoPes(b, true)) });
      } },
};

class TsStream : public ::testing::TestWithParam<StreamCase>
{
};

// Every case is fed whole and in pieces that cut packets everywhere, to new
// channels and to channels whose buffers have grown: the callbacks and the
// log lines must not depend on either.
TEST_P(TsStream, GivesTheSameCallbacksWhateverThePieceSize)
{
    std::vector<Delivery> expected;
    std::vector<std::string> log;
    Bytes stream = GetParam().build(expected, log);
    for (bool grown : { false, true }) {
        // Pieces of 1 byte put a block boundary at every position, 187 and 189 move the cut by one
        // byte from packet to packet, 188 keeps to the packet size, and 1316 is seven packets.
        for (size_t piece : { size_t(1), size_t(187), size_t(188), size_t(189), size_t(1316), stream.size() }) {
            SCOPED_TRACE(std::string(grown ? "grown buffers, " : "new buffers, ") + "pieces of " +
                         std::to_string(piece));
            DemuxRun run = Demux(stream, piece, grown);
            EXPECT_EQ(run.delivered, expected);
            EXPECT_EQ(run.log, log);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TsStream, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

} // namespace

namespace {

// Bytes placed flush against an inaccessible page: a read past the end
// faults instead of passing unnoticed.
class GuardedBytes
{
public:
    explicit GuardedBytes(const Bytes& bytes)
    {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        // Access protection applies to whole pages, so the size has to come from the system. The
        // bytes must fit in one page.
        m_page = info.dwPageSize;
        m_base = static_cast<uint8_t*>(::VirtualAlloc(nullptr, m_page * 2, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        ::VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
        // The bytes are pushed to the end of the first page. With a page of 4096, 15 bytes start
        // at offset 4081, and reading a sixteenth touches the second page and faults.
        m_data = m_base + m_page - bytes.size();
        std::copy(bytes.begin(), bytes.end(), m_data);
    }
    // MEM_RELEASE requires the address that VirtualAlloc returned and a size of 0; it frees both
    // pages.
    ~GuardedBytes() { ::VirtualFree(m_base, 0, MEM_RELEASE); }
    // A copy would release the same pages a second time.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const uint8_t* data() const { return m_data; }

private:
    size_t m_page;
    uint8_t* m_base;
    uint8_t* m_data;
};

struct ParseCase
{
    const char* name;
    Bytes pes;
    // 1 for a payload to hand out, 0 for a PES that is well formed but empty, -1 for one that is
    // refused.
    int result;
    Bytes payload;      // when result is 1
    const char* log;    // "" for none
};

// Stands before the case table on purpose: objects in one file are initialised in the order of
// their definitions, and the table copies these bytes while it is being built.
const Bytes kEs = { 0x00, 0x00, 0x00, 0x01, 0x67, 0x42 };

// Has a single signature, unlike Join, so a nested list such as { 0x12 } in the table can only be
// read as Bytes.
Bytes Fields(std::initializer_list<Bytes> parts) { return Join(parts); }

// With pesPacketLen 0 the parse runs to the end of the bytes, so each case's
// last byte lies against the guard page.
const ParseCase kParseCases[] = {
    { "NoOptionalFields", Pes(0xE0, 0x00, {}, kEs), 1, kEs, "" },
    { "PtsOnly", Pes(0xE0, 0x80, Stamp(2, 123456), kEs), 1, kEs, "" },
    { "PtsAndDts", Pes(0xE0, 0xC0, Fields({ Stamp(3, 9), Stamp(1, 8) }), kEs), 1, kEs, "" },
    { "FixedLengthMatchingTheBytes", Pes(0xE0, 0x80, Stamp(2, 1), kEs, true), 1, kEs, "" },
    { "Escr", Pes(0xE0, 0x20, kEscr, kEs), 1, kEs, "" },
    { "EsRateSkipsThreeBytes", Pes(0xE0, 0x10, { 0x80, 0x00, 0x01 }, kEs), 1, kEs, "" },
    { "DsmTrickMode", Pes(0xE0, 0x08, { 0x12 }, kEs), 1, kEs, "" },
    { "AdditionalCopyInfo", Pes(0xE0, 0x04, { 0x81 }, kEs), 1, kEs, "" },
    { "PesCrc", Pes(0xE0, 0x02, { 0xAB, 0xCD }, kEs), 1, kEs, "" },
    { "ExtensionPrivateData", Pes(0xE0, 0x01, Fields({ { 0x80 }, Bytes(16, 0x55) }), kEs), 1, kEs, "" },
    { "ExtensionPackHeaderField", Pes(0xE0, 0x01, { 0x40, 3, 0xA, 0xB, 0xC }, kEs), 1, kEs, "" },
    { "ExtensionSequenceCounterAndPStd", Pes(0xE0, 0x01, { 0x30, 0x81, 0x01, 0x60, 0x10 }, kEs), 1, kEs, "" },
    { "Extension2", Pes(0xE0, 0x01, { 0x01, 0x82, 0x00, 0x00 }, kEs), 1, kEs, "" },
    { "EveryFieldThenStuffing",
      Pes(0xE0, 0xFF,
          Fields({ Stamp(3, 9), Stamp(1, 8), kEscr, { 0x80, 0, 1 }, { 0x12 }, { 0x81 }, { 0xAB, 0xCD },
                   { 0xF1 }, Bytes(16, 0x55), { 1, 0x99 }, { 0x81, 0x01 }, { 0x60, 0x10 }, { 0x81, 0x00 },
                   { 0xFF, 0xFF, 0xFF } }),
          kEs),
      1, kEs, "" },
    { "EmptyPayloadIsNotHandedOut", Pes(0xE0, 0x80, Stamp(2, 1), {}), 0, {}, "" },
    { "PaddingStreamWithoutALine", Bytes{ 0, 0, 1, 0xBE, 0, 0, 0xFF, 0xFF }, -1, {}, "" },
    { "PrivateStream2WithoutALine", Bytes{ 0, 0, 1, 0xBF, 0, 0, 0x80, 0x00, 0x00, 1 }, -1, {}, "" },
    { "WrongFixedBits", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x40, 0x00, 0x00, 1 }, -1, {}, " 1!= 0x02\n" },
    { "PtsMarkerBit", Pes(0xE0, 0x80, { 0x21, 0, 0, 0, 1 }, kEs), -1, {}, "marker bit error\n" },
    { "PtsPrefixBits", Pes(0xE0, 0x80, Stamp(3, 1), kEs), -1, {}, "marker bit error\n" },
    { "PtsOfAPairMarkerBit", Pes(0xE0, 0xC0, Fields({ { 0x31, 1, 0, 0, 1 }, Stamp(1, 8) }), kEs), -1, {},
      "marker bit error1\n" },
    { "DtsPrefixBits", Pes(0xE0, 0xC0, Fields({ Stamp(3, 9), Stamp(2, 8) }), kEs), -1, {}, "marker bit error2\n" },
    { "EscrMarkerBit", Pes(0xE0, 0x20, { 0x04, 0x00, 0x04, 0x00, 0x04, 0x00 }, kEs), -1, {},
      "escrFlag markerbit error\n" },
    { "CopyInfoMarkerBit", Pes(0xE0, 0x04, { 0x01 }, kEs), -1, {}, "additionalCopyInfoflag markerbit error\n" },
    { "Extension2MarkerBit", Pes(0xE0, 0x01, { 0x01, 0x02, 0x00, 0x00 }, kEs), -1, {},
      "pesExtFlag2 markerbit error\n" },
    { "StuffingOtherThanFF", Pes(0xE0, 0x80, Fields({ Stamp(2, 1), { 0xFF, 0x00 } }), kEs), -1, {},
      "pesHeaderDataLength error\n" },
    { "FieldsLongerThanTheHeader", Pes(0xE0, 0x80, Stamp(2, 1), kEs, false, 4), -1, {},
      "pesHeaderDataLength error\n" },
    { "FixedLengthOtherThanTheBytes", Bytes{ 0, 0, 1, 0xE0, 0, 9, 0x80, 0, 0, 1 }, -1, {},
      "inLen != pesPacketLen : 10, 9\n" },
    // Hostile lengths: every field that would pass the end of the PES.
    { "OnlyThePrefix", Bytes{ 0, 0, 1 }, -1, {}, "pesHeaderDataLength error\n" },
    { "HeaderBytesCut", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x80, 0x80 }, -1, {}, "pesHeaderDataLength error\n" },
    { "PtsPastTheEnd", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x21, 0 }, -1, {},
      "pesHeaderDataLength error\n" },
    { "DtsPastTheEnd", Fields({ { 0, 0, 1, 0xE0, 0, 0, 0x80, 0xC0, 10 }, Stamp(3, 1), { 0x11 } }), -1, {},
      "pesHeaderDataLength error\n" },
    { "EscrPastTheEnd", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x80, 0x20, 6, 0x04, 0x00, 0x04 }, -1, {},
      "pesHeaderDataLength error\n" },
    { "CopyInfoPastTheEnd", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x80, 0x04, 1 }, -1, {}, "pesHeaderDataLength error\n" },
    { "ExtensionFlagsPastTheEnd", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x80, 0x01, 1 }, -1, {},
      "pesHeaderDataLength error\n" },
    { "PackHeaderFieldLongerThanThePes", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x80, 0x01, 255, 0x40, 255, 1, 2 }, -1, {},
      "pesHeaderDataLength error\n" },
    { "Extension2LongerThanThePes", Bytes{ 0, 0, 1, 0xE0, 0, 0, 0x80, 0x01, 255, 0x01, 0xFF, 1, 2 }, -1, {},
      "pesHeaderDataLength error\n" },
    { "PrivateDataPastTheEnd", Fields({ { 0, 0, 1, 0xE0, 0, 0, 0x80, 0x01, 17, 0x80 }, Bytes(10, 0) }), -1, {},
      "pesHeaderDataLength error\n" },
    { "StuffingPastTheEnd", Fields({ { 0, 0, 1, 0xE0, 0, 0, 0x80, 0x00, 200 }, Bytes(20, 0xFF) }), -1, {},
      "pesHeaderDataLength error\n" },
    { "FixedLengthWithAHeaderLongerThanIt", Bytes{ 0, 0, 1, 0xE0, 0, 4, 0x80, 0x00, 200, 0xFF }, -1, {},
      "pesHeaderDataLength error\n" },
};

class PesHeader : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(PesHeader, ParsesWithinTheBytesItIsGiven)
{
    const ParseCase& c = GetParam();
    // The declared lengths must be checked before they are followed. In the case with a pack
    // header field of 255 the 13 bytes leave 4 after the fixed header. One goes to the extension
    // flags, and the field's 256 bytes are compared with the remaining 3 and refused, so the guard
    // page is not touched.
    GuardedBytes bytes(c.pes);
    PesParserOps* table = PesParserCreate();
    ASSERT_NE(table, nullptr);
    PesPayload payload = { nullptr, 0 };
    uint32_t pid = 0;
    LogCapture capture;
    int result = table->parse(table, kVideoPid, bytes.data(), static_cast<int>(c.pes.size()), &payload, &pid);
    // The payload points into the guarded bytes and not into the table, so it can still be
    // compared after the release.
    table->release(table);
    EXPECT_EQ(result, c.result);
    // PesParse writes the payload and the PID only when it returns 1, so for the other results
    // there is nothing to compare.
    if (c.result > 0) {
        EXPECT_EQ(Bytes(payload.data, payload.data + payload.length), c.payload);
        EXPECT_EQ(pid, kVideoPid);
    }
    std::vector<std::string> log;
    // An empty text expects no line at all; otherwise exactly this one line must have been
    // written.
    if (*c.log)
        log.push_back(c.log);
    EXPECT_EQ(capture.lines, log);
}

INSTANTIATE_TEST_SUITE_P(Cases, PesHeader, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(PesHeader, EmptyAssemblyIsALengthError)
{
    LogCapture capture;
    PesPayload payload = { nullptr, 0 };
    uint32_t pid = 0;
    // The null data is acceptable here because the length is tested before the first byte is read.
    EXPECT_EQ(PesParse(nullptr, kVideoPid, nullptr, 0, &payload, &pid), -1);
    EXPECT_EQ(capture.lines, std::vector<std::string>{ "pes length error\n" });
}

// A start packet whose prefix lies in its last bytes: the length bytes would
// be read past the packet.
TEST(TsPacketEdges, PrefixAtTheEndOfAStartPacketIsNotReadPast)
{
    // The first two tails contain the prefix but not the six bytes up to the end of the length.
    // The last two are shorter than the prefix, so the search stops at once.
    for (const Bytes& tail : { Bytes{ 0, 0, 1 }, Bytes{ 0, 0, 1, 0xE0, 0 }, Bytes{ 0, 0 }, Bytes{ 0x12 } }) {
        GuardedBytes packet(TsPacket(kVideoPid, true, 0, tail));
        std::vector<Delivery> delivered;
        // Each tail needs a new channel. All packets have counter 0, and a second one on the same
        // channel would return -1 as a continuity error without reaching the prefix check.
        TsDemux* demux = TsDemuxCreate();
        TsChannelDesc desc = { kVideoPid, TS_CHANNEL_KIND_PES, Record, reinterpret_cast<intptr_t>(&delivered) };
        ASSERT_EQ(TsDemuxAddChannel(demux, &desc), 0);
        // Called directly because TsDemuxFeed would need a 189th byte to find alignment.
        EXPECT_EQ(TsChannelPushPacket(demux->channels, packet.data()), -1);
        EXPECT_EQ(demux->channels->tsBuf.filled, 0);
        TsDemuxDestroy(demux);
        EXPECT_TRUE(delivered.empty());
    }
}

TEST(TsPacketEdges, AdaptationFieldOf182LeavesOnePayloadByte)
{
    Bytes bytes = TsPacket(kVideoPid, false, 0, { 0x5A });
    ASSERT_EQ(bytes[4], 182);
    GuardedBytes packet(bytes);
    TsPacketHeader header;
    ASSERT_EQ(TsReadPacketHeader(packet.data(), &header), 0);
    EXPECT_EQ(header.dataLen, 1);
    // The payload starts at 4 + 182 + 1, offset 187, which is the last byte of the packet.
    EXPECT_EQ(header.payload[0], 0x5A);
    EXPECT_EQ(header.startIndicator, 0);
}

// The assembly buffer grows by doubling and is kept; a fixed length never
// lets it fill past pesPacketLen + 6.
TEST(TsPacketEdges, AppendKeepsWithinTheFixedLength)
{
    TsBuf buf = {};
    buf.sectionLen = 10;
    Bytes bytes = Es(184, 1);
    // The capacity follows the 184 bytes offered, although only 10 + 6 of them are copied.
    PesAppend(&buf, bytes.data(), 184);
    EXPECT_EQ(buf.filled, 16);
    EXPECT_EQ(buf.capacity, 184);
    // Nothing is copied, yet the buffer grows: the need is reckoned before the fixed length is
    // applied, and 16 + 184 is 200, so 184 doubles to 368. The open-length append below then finds
    // room already.
    PesAppend(&buf, bytes.data(), 184);
    EXPECT_EQ(buf.filled, 16);
    buf.sectionLen = 0;
    PesAppend(&buf, bytes.data(), 184);
    EXPECT_EQ(buf.filled, 200);
    EXPECT_EQ(buf.capacity, 368);
    EXPECT_EQ(Bytes(buf.data + 16, buf.data + 200), bytes);
    // This buffer belongs to no channel, so the test frees what PesAppend allocated.
    free(buf.data);
}

class Demultiplexer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_demux = TsDemuxCreate();
        // A fatal failure in SetUp keeps the test body from running with a null pointer. TearDown
        // still runs, and TsDemuxDestroy accepts null.
        ASSERT_NE(m_demux, nullptr);
    }
    void TearDown() override { TsDemuxDestroy(m_demux); }

    TsChannelDesc Desc(uint32_t pid, uint32_t kind = TS_CHANNEL_KIND_PES)
    {
        return TsChannelDesc{ pid, kind, Record, reinterpret_cast<intptr_t>(&m_delivered) };
    }

    int Count() const
    {
        int n = 0;
        for (TsChannel* c = m_demux->channels; c != nullptr; c = c->next)
            ++n;
        return n;
    }

    TsDemux* m_demux = nullptr;
    std::vector<Delivery> m_delivered;
};

TEST_F(Demultiplexer, ChannelsAreAddedOncePerPidAndRemovedFromAnyPlace)
{
    TsChannelDesc a = Desc(0x401), b = Desc(0x402), c = Desc(0x403);
    EXPECT_EQ(TsDemuxAddChannel(m_demux, &a), 0);
    EXPECT_EQ(TsDemuxAddChannel(m_demux, &b), 0);
    EXPECT_EQ(TsDemuxAddChannel(m_demux, &c), 0);
    // Adding a known PID succeeds and leaves the existing channel as it is, so the count stays at
    // 3.
    EXPECT_EQ(TsDemuxAddChannel(m_demux, &b), 0);
    EXPECT_EQ(Count(), 3);
    // The middle node, then the newest, then the last one.
    EXPECT_EQ(TsDemuxRemoveChannel(m_demux, &b), 0);
    EXPECT_EQ(TsDemuxRemoveChannel(m_demux, &b), -1);
    EXPECT_EQ(TsDemuxRemoveChannel(m_demux, &c), 0);
    EXPECT_EQ(m_demux->channels->pid, 0x401u);
    // The list ran c, b, a from the newest. With the two in front of it gone, the remaining node
    // must point back to the head itself, or its own removal would write through the address of a
    // freed node.
    EXPECT_EQ(m_demux->channels->link, &m_demux->channels);
    EXPECT_EQ(TsDemuxRemoveChannel(m_demux, &a), 0);
    EXPECT_EQ(m_demux->channels, nullptr);
    TsDemuxDestroy(nullptr);
}

TEST_F(Demultiplexer, FeedReportsTheLastPacketOfARegisteredPid)
{
    TsChannelDesc video = Desc(kVideoPid);
    ASSERT_EQ(TsDemuxAddChannel(m_demux, &video), 0);
    TsWriter w;
    Bytes start = w.Stream(kVideoPid, VideoPes(Es(100, 1)));
    Bytes foreign = w.Stream(kForeignPid, VideoPes(Es(100, 1)));
    Bytes next = w.Stream(kVideoPid, VideoPes(Es(100, 2)));

    EXPECT_EQ(TsDemuxFeed(m_demux, start.data(), 0), -1);        // an empty block changes nothing
    EXPECT_EQ(m_demux->carryLen, 0);
    EXPECT_EQ(TsDemuxFeed(m_demux, start.data(), 188), -1);      // kept: alignment needs 189 bytes
    EXPECT_EQ(m_demux->carryLen, 188);
    // The first byte of this block is the sync byte that confirms the carried packet. That packet
    // sets the result to 0, and the foreign one after it leaves the result unchanged.
    EXPECT_EQ(TsDemuxFeed(m_demux, foreign.data(), 188), 0);     // the carried packet is accepted
    EXPECT_EQ(m_demux->carryLen, 0);
    Bytes tail = Join({ next, next });
    // Alignment is established by now, so 188 bytes are enough and the packet is taken in the same
    // call.
    EXPECT_EQ(TsDemuxFeed(m_demux, tail.data(), 188), 0);        // a PES start...
    EXPECT_EQ(TsDemuxFeed(m_demux, tail.data() + 188, 188), -1); // ...and its repeat, a continuity error
    EXPECT_EQ(TsDemuxFeed(m_demux, foreign.data(), 188), -1);    // no registered packet in the block
}

TEST_F(Demultiplexer, ChannelOfAnotherKindDeliversNothing)
{
    TsChannelDesc other = Desc(kVideoPid, 2);
    ASSERT_EQ(TsDemuxAddChannel(m_demux, &other), 0);
    // Without a parser the kind must be tested before anything calls through this pointer;
    // TsChannelPushPacket returns -1 for it as its first step.
    EXPECT_EQ(m_demux->channels->parser, nullptr);
    TsWriter w;
    Bytes stream = Join({ w.Stream(kVideoPid, VideoPes(Es(100, 1), true)), w.Stream(kVideoPid, VideoPes(Es(9, 1))) });
    TsDemuxFeed(m_demux, stream.data(), static_cast<int>(stream.size()));
    EXPECT_TRUE(m_delivered.empty());
}

// Each delivered payload is exactly the elementary stream bytes, inside the
// channel's buffer, for a camera-sized access unit across many blocks.
TEST_F(Demultiplexer, LargeAccessUnitsArriveWholeAndTheBufferIsReused)
{
    TsChannelDesc video = Desc(kVideoPid);
    ASSERT_EQ(TsDemuxAddChannel(m_demux, &video), 0);
    TsWriter w;
    // The third unit is there to push out the second, which has an open length, and stays
    // undelivered itself.
    Bytes au1 = Es(200000, 1), au2 = Es(150000, 2), au3 = Es(10, 3);
    Bytes stream = Join({ w.Stream(kVideoPid, VideoPes(au1)), w.Stream(kVideoPid, VideoPes(au2)),
                          w.Stream(kVideoPid, VideoPes(au3)) });
    for (size_t at = 0; at < stream.size(); at += 188 * 7000) {
        int n = static_cast<int>(std::min<size_t>(188 * 7000, stream.size() - at));
        TsDemuxFeed(m_demux, stream.data() + at, n);
    }
    ASSERT_EQ(m_delivered.size(), 2u);
    EXPECT_EQ(m_delivered[0].payload, au1);
    EXPECT_EQ(m_delivered[1].payload, au2);
    // The PES is assembled with its header, so 200000 bytes need 14 more. Growth starts at 184 and
    // doubles, and as 188416 is too small it ends at 376832, which the shorter second unit reuses.
    EXPECT_GE(m_demux->channels->tsBuf.capacity, 200014);
}

// The assembly never holds more than the bound, and a PES dropped there gives
// its memory back at once instead of keeping it for the channel's life.
TEST_F(Demultiplexer, PesPastTheBoundGivesItsBufferBack)
{
    TsChannelDesc video = Desc(kVideoPid);
    ASSERT_EQ(TsDemuxAddChannel(m_demux, &video), 0);
    TsWriter w;
    // The bound is crossed at packet 91181 of 91281, so 100 packets follow the drop. They must not
    // start a new assembly.
    Bytes endless = w.Stream(kVideoPid, VideoPes(Es(TS_PES_MAX_BYTES + 184 * 100, 1)));
    TsBuf& buf = m_demux->channels->tsBuf;
    bool dropped = false;
    for (size_t at = 0; at < endless.size(); at += 188 * 1000) {
        int n = static_cast<int>(std::min<size_t>(188 * 1000, endless.size() - at));
        TsDemuxFeed(m_demux, endless.data() + at, n);
        // Doubling from 184 reaches 12058624, and the next step, 24117248, is cut to the bound of
        // 16777216.
        ASSERT_LE(buf.capacity, TS_PES_MAX_BYTES);
        dropped = dropped || buf.data == nullptr;
        if (dropped) {
            EXPECT_EQ(buf.capacity, 0);  // the rest of that PES is not assembled again
        }
    }
    EXPECT_TRUE(dropped);
    // The ignored packets still advanced the channel's last counter, so this start packet follows
    // without a gap.
    Bytes next = Join({ w.Stream(kVideoPid, VideoPes(Es(500, 2))), w.Stream(kVideoPid, VideoPes(Es(10, 3))) });
    TsDemuxFeed(m_demux, next.data(), static_cast<int>(next.size()));
    ASSERT_EQ(m_delivered.size(), 1u);
    EXPECT_EQ(m_delivered[0].payload, Es(500, 2));
    // The assembly begins again with a small buffer: 514 bytes take it from 184 through 368 to
    // 736.
    EXPECT_LT(buf.capacity, 4096);
}

} // namespace
