// Throughput of the transport stream demultiplexer on a 100 MB stream that
// this driver writes (H.264 access units on PID 0x401 as the camera sends
// them: one open-length PES per access unit, a PCR in its first packet, PAT
// and PMT before each key frame), beside the host's native ffmpeg demuxing
// the same file in the same run. ffmpeg does the same work as the
// demultiplexer: its H.264 parser is off (-fflags +noparse+nofillin, and
// -copyinkf so that nothing waits for a key frame), which gives the same
// bytes out; with its parser on it would also split and inspect every access
// unit, which the demultiplexer does not.
//
// Both sides are timed over their demuxing loop only, best of the same number
// of runs: the demultiplexer from its first block to its last reading the
// file, ffmpeg by its own -benchmark figure, which leaves out its start-up
// and the probing of the input; their ratio is the comparison. The
// demultiplexer from memory is timed too, as its own cost: ffmpeg has no
// such run, so it is given no ratio. Once, the bytes the
// demultiplexer delivers are compared with ffmpeg's elementary stream
// (-f h264, with the same options): where they part is printed, and the run
// ends with status 1, as it does when ffmpeg gives no figure. The ratio is
// printed beside its goal.
//
// The run writes its files into a folder of its own, made afresh and removed
// at its end.
//
//   TsDemux_bench.exe [file.ts]     (default: the stream is written into the run's folder)
#include "classlib/Handle.h"
#include "media/tsfilter/TsDemux.h"
#include "testsupport/TestFolders.h"

#include "bench/BenchClock.h"
#include "bench/BenchVerdict.h"
#include "testsupport/UnixShell.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

const uint16_t kVideoPid = 0x401;
const uint16_t kPmtPid = 0x100;
const int kBlock = 5120 * 188;          // the filter's input copy buffer
const long long kTarget = 100LL * 1000 * 1000;
// ffmpeg's seconds over the demultiplexer's, both reading the file.
const double kGoal = 1.5;

// --- H.264 access units ------------------------------------------------------

class BitWriter
{
public:
    void Bits(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1));
            if (++m_bits == 8)
                Flush();
        }
    }
    void Ue(uint32_t value)
    {
        uint32_t v = value + 1;
        int length = 0;
        while ((v >> length) > 1)
            ++length;
        Bits(0, length);
        Bits(v, length + 1);
    }
    void Se(int value) { Ue(value > 0 ? 2 * value - 1 : -2 * value); }
    // rbsp_trailing_bits
    Bytes Finish()
    {
        Bits(1, 1);
        while (m_bits != 0)
            Bits(0, 1);
        return m_out;
    }
    // Slice data follows the header without trailing bits.
    Bytes Align()
    {
        while (m_bits != 0)
            Bits(1, 1);
        return m_out;
    }

private:
    void Flush()
    {
        m_out.push_back(m_byte);
        m_byte = 0;
        m_bits = 0;
    }
    Bytes m_out;
    uint8_t m_byte = 0;
    int m_bits = 0;
};

void Nal(Bytes& au, uint8_t header, const Bytes& body)
{
    const uint8_t startCode[] = { 0, 0, 0, 1 };
    au.insert(au.end(), startCode, startCode + 4);
    au.push_back(header);
    au.insert(au.end(), body.begin(), body.end());
}

// Baseline 1280x720, picture order type 2: what the camera's encoder sends.
Bytes Sps()
{
    BitWriter w;
    w.Bits(66, 8);      // profile_idc
    w.Bits(0xC0, 8);    // constraint flags
    w.Bits(31, 8);      // level_idc
    w.Ue(0);            // seq_parameter_set_id
    w.Ue(0);            // log2_max_frame_num_minus4
    w.Ue(2);            // pic_order_cnt_type
    w.Ue(1);            // max_num_ref_frames
    w.Bits(0, 1);       // gaps_in_frame_num_value_allowed_flag
    w.Ue(79);           // pic_width_in_mbs_minus1
    w.Ue(44);           // pic_height_in_map_units_minus1
    w.Bits(1, 1);       // frame_mbs_only_flag
    w.Bits(1, 1);       // direct_8x8_inference_flag
    w.Bits(0, 1);       // frame_cropping_flag
    w.Bits(0, 1);       // vui_parameters_present_flag
    return w.Finish();
}

Bytes Pps()
{
    BitWriter w;
    w.Ue(0);            // pic_parameter_set_id
    w.Ue(0);            // seq_parameter_set_id
    w.Bits(0, 1);       // entropy_coding_mode_flag
    w.Bits(0, 1);       // bottom_field_pic_order_in_frame_present_flag
    w.Ue(0);            // num_slice_groups_minus1
    w.Ue(0);            // num_ref_idx_l0_default_active_minus1
    w.Ue(0);            // num_ref_idx_l1_default_active_minus1
    w.Bits(0, 1);       // weighted_pred_flag
    w.Bits(0, 2);       // weighted_bipred_idc
    w.Se(0);            // pic_init_qp_minus26
    w.Se(0);            // pic_init_qs_minus26
    w.Se(0);            // chroma_qp_index_offset
    w.Bits(1, 1);       // deblocking_filter_control_present_flag
    w.Bits(0, 1);       // constrained_intra_pred_flag
    w.Bits(0, 1);       // redundant_pic_cnt_present_flag
    return w.Finish();
}

Bytes SliceHeader(bool idr, int frameNum)
{
    BitWriter w;
    w.Ue(0);                    // first_mb_in_slice
    w.Ue(idr ? 7 : 5);          // slice_type: I or P, all slices alike
    w.Ue(0);                    // pic_parameter_set_id
    w.Bits(frameNum & 15, 4);   // frame_num
    if (idr)
        w.Ue(0);                // idr_pic_id
    if (!idr) {
        w.Bits(0, 1);           // num_ref_idx_active_override_flag
        w.Bits(0, 1);           // ref_pic_list_modification_flag_l0
    }
    if (idr) {
        w.Bits(0, 1);           // no_output_of_prior_pics_flag
        w.Bits(0, 1);           // long_term_reference_flag
    } else {
        w.Bits(0, 1);           // adaptive_ref_pic_marking_mode_flag
    }
    w.Se(0);                    // slice_qp_delta
    w.Ue(1);                    // disable_deblocking_filter_idc
    return w.Align();
}

uint32_t g_seed = 12345;

uint32_t Random()
{
    g_seed = g_seed * 1103515245u + 12345u;
    return g_seed >> 8;
}

// Slice data without zero bytes, so no start code appears inside it.
Bytes AccessUnit(int index)
{
    bool key = index % 30 == 0;
    Bytes au;
    if (key) {
        Nal(au, 0x67, Sps());
        Nal(au, 0x68, Pps());
    }
    Bytes slice = SliceHeader(key, index % 30);
    size_t size = key ? 60000 : 15000 + Random() % 20000;
    while (slice.size() < size)
        slice.push_back(static_cast<uint8_t>(1 + Random() % 255));
    Nal(au, key ? 0x65 : 0x41, slice);
    return au;
}

// --- transport stream --------------------------------------------------------

uint32_t Crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

class TsWriter
{
public:
    explicit TsWriter(FILE* file) : m_file(file) {}

    void Tables()
    {
        const uint8_t pat[] = { 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                0x00, 0x01, 0xE0 | (kPmtPid >> 8), kPmtPid & 0xFF };
        Section(0, pat, sizeof(pat));
        const uint8_t pmt[] = { 0x02, 0xB0, 0x12, 0x00, 0x01, 0xC1, 0x00, 0x00,
                                0xE0 | (kVideoPid >> 8), kVideoPid & 0xFF, 0xF0, 0x00,
                                0x1B, 0xE0 | (kVideoPid >> 8), kVideoPid & 0xFF, 0xF0, 0x00 };
        Section(kPmtPid, pmt, sizeof(pmt));
    }

    // One open-length PES with a PTS, its first packet carrying a PCR.
    void Pes(const Bytes& au, uint64_t pts)
    {
        Bytes pes = { 0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5,
                      static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
                      static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1), static_cast<uint8_t>(pts >> 7),
                      static_cast<uint8_t>(((pts << 1) & 0xFE) | 1) };
        pes.insert(pes.end(), au.begin(), au.end());
        uint64_t pcr = pts - 9000;
        size_t at = 0;
        bool first = true;
        while (at < pes.size()) {
            uint8_t packet[188];
            packet[0] = 0x47;
            packet[1] = static_cast<uint8_t>((first ? 0x40 : 0) | (kVideoPid >> 8));
            packet[2] = kVideoPid & 0xFF;
            size_t header = 4;
            size_t room = 184;
            size_t adaptation = 0;
            if (first) {
                adaptation = 8;  // length, flags, 6 bytes of PCR
            }
            size_t left = pes.size() - at;
            if (left < room - adaptation)
                adaptation = room - left;  // stuffing pads the last packet
            packet[3] = static_cast<uint8_t>((adaptation ? 0x30 : 0x10) | Next(kVideoPid));
            if (adaptation) {
                packet[4] = static_cast<uint8_t>(adaptation - 1);
                size_t a = 5;
                if (adaptation > 1) {
                    packet[a++] = first ? 0x10 : 0x00;
                    if (first) {
                        packet[a++] = static_cast<uint8_t>(pcr >> 25);
                        packet[a++] = static_cast<uint8_t>(pcr >> 17);
                        packet[a++] = static_cast<uint8_t>(pcr >> 9);
                        packet[a++] = static_cast<uint8_t>(pcr >> 1);
                        packet[a++] = static_cast<uint8_t>(((pcr & 1) << 7) | 0x7E);
                        packet[a++] = 0;
                    }
                }
                while (a < header + adaptation)
                    packet[a++] = 0xFF;
            }
            size_t take = room - adaptation;
            memcpy(packet + header + adaptation, pes.data() + at, take);
            at += take;
            first = false;
            Write(packet);
        }
    }

    long long Written() const { return m_written; }

private:
    void Section(uint16_t pid, const uint8_t* section, size_t length)
    {
        uint8_t packet[188];
        memset(packet, 0xFF, sizeof(packet));
        packet[0] = 0x47;
        packet[1] = static_cast<uint8_t>(0x40 | (pid >> 8));
        packet[2] = pid & 0xFF;
        packet[3] = static_cast<uint8_t>(0x10 | Next(pid));
        packet[4] = 0;  // pointer_field
        memcpy(packet + 5, section, length);
        uint32_t crc = Crc32(section, length);
        packet[5 + length] = static_cast<uint8_t>(crc >> 24);
        packet[6 + length] = static_cast<uint8_t>(crc >> 16);
        packet[7 + length] = static_cast<uint8_t>(crc >> 8);
        packet[8 + length] = static_cast<uint8_t>(crc);
        Write(packet);
    }

    uint8_t Next(uint16_t pid)
    {
        uint8_t& cc = pid == kVideoPid ? m_videoCc : pid == kPmtPid ? m_pmtCc : m_patCc;
        uint8_t now = cc;
        cc = (cc + 1) & 0x0F;
        return now;
    }

    void Write(const uint8_t* packet)
    {
        fwrite(packet, 1, 188, m_file);
        m_written += 188;
    }

    FILE* m_file;
    long long m_written = 0;
    uint8_t m_videoCc = 0, m_pmtCc = 0, m_patCc = 0;
};

// Returns the number of access units written, and the size of the last.
int WriteStream(const std::wstring& path, size_t& lastSize)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return -1;
    TsWriter writer(file);
    int units = 0;
    while (writer.Written() < kTarget) {
        if (units % 30 == 0)
            writer.Tables();
        Bytes au = AccessUnit(units);
        lastSize = au.size();
        writer.Pes(au, 90000 + uint64_t(units) * 3000);
        ++units;
    }
    fclose(file);
    return units;
}

// --- the demultiplexer ---------------------------------------------------------

struct Count
{
    long long units = 0;
    long long bytes = 0;
    Bytes* keep = nullptr;      // the delivered bytes, when asked for
    std::vector<size_t> starts; // where each unit begins in keep
};

int CountUnit(PesPayload* payload, uint32_t, intptr_t user)
{
    Count* count = reinterpret_cast<Count*>(user);
    ++count->units;
    count->bytes += payload->length;
    if (count->keep != nullptr) {
        count->starts.push_back(count->keep->size());
        count->keep->insert(count->keep->end(), payload->data, payload->data + payload->length);
    }
    return 0;
}

// Feeds the stream in blocks of the filter's size; returns seconds.
double Demux(const CBenchClock& clock, const uint8_t* data, long long length, HANDLE file, Count& count)
{
    TsDemux* demux = TsDemuxCreate();
    TsChannelDesc desc = { kVideoPid, TS_CHANNEL_KIND_PES, CountUnit, reinterpret_cast<intptr_t>(&count) };
    TsDemuxAddChannel(demux, &desc);
    std::vector<uint8_t> block(kBlock);
    if (file != nullptr)
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    LARGE_INTEGER a = clock.Now();
    if (file != nullptr) {
        DWORD got = 0;
        while (ReadFile(file, block.data(), kBlock, &got, nullptr) && got > 0)
            TsDemuxFeed(demux, block.data(), int(got));
    } else {
        for (long long at = 0; at < length; at += kBlock)
            TsDemuxFeed(demux, data + at, int(length - at < kBlock ? length - at : kBlock));
    }
    LARGE_INTEGER b = clock.Now();
    TsDemuxDestroy(demux);
    return clock.Seconds(a, b);
}

// Reads the file in the same blocks without demultiplexing: the part of the
// file path that ffmpeg pays too (its own reads); returns seconds.
double ReadAlone(const CBenchClock& clock, HANDLE file)
{
    std::vector<uint8_t> block(kBlock);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    LARGE_INTEGER a = clock.Now();
    DWORD got = 0;
    while (ReadFile(file, block.data(), kBlock, &got, nullptr) && got > 0) {
    }
    LARGE_INTEGER b = clock.Now();
    return clock.Seconds(a, b);
}

// --- ffmpeg ----------------------------------------------------------------------

using testsupport::UnixPath;

// ffmpeg without its H.264 parser: it hands on the PES payloads as they come,
// as the demultiplexer does.
const char kFfmpegInput[] = "-fflags +noparse+nofillin";
const char kFfmpegOutput[] = "-copyinkf";

// The real time of ffmpeg's own demuxing loop (-benchmark: from the end of
// opening and probing the input to the last packet), in seconds; negative
// when ffmpeg did not run.
double FfmpegLoop(const std::string& ts, const std::wstring& folder)
{
    std::wstring log = folder + L"tsdemux_bench_ffmpeg.log";
    std::string command = "ffmpeg -hide_banner -nostdin -loglevel info -benchmark " + std::string(kFfmpegInput) +
                          " -i '" + ts + "' -c copy " + kFfmpegOutput + " -f null - 2>'" + UnixPath(log) + "'";
    int code = testsupport::RunUnixCommand(command, folder + L"tsdemux_bench_ffmpeg.result", 300000);
    std::string text = testsupport::ReadBytes(log);
    DeleteFileW(log.c_str());
    size_t at = text.rfind("rtime=");
    if (code != 0 || at == std::string::npos)
        return -1;
    return atof(text.c_str() + at + 6);
}

// ffmpeg's elementary stream of the file (-c copy -f h264, parser-free); empty when it did not run.
Bytes FfmpegStream(const std::string& ts, const std::wstring& folder)
{
    std::wstring out = folder + L"tsdemux_bench_ffmpeg.264";
    std::string command = "ffmpeg -hide_banner -nostdin -loglevel error -y " + std::string(kFfmpegInput) + " -i '" +
                          ts + "' -c copy " + kFfmpegOutput + " -f h264 '" + UnixPath(out) + "'";
    Bytes bytes;
    if (testsupport::RunUnixCommand(command, folder + L"tsdemux_bench_ffmpeg.result", 300000) == 0) {
        std::string text = testsupport::ReadBytes(out);
        bytes.assign(text.begin(), text.end());
    }
    DeleteFileW(out.c_str());
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int kRuns = 3;
    testsupport::ScratchFolder scratch(L"tsdemux_bench");
    if (!scratch.Created()) {
        fwprintf(stderr, L"cannot make a folder in the temporary folder\n");
        return 1;
    }
    const std::wstring folder = scratch.Path() + L"\\";
    std::wstring path = argc < 2 ? folder + L"tsdemux_bench.ts" : argv[1];
    CBenchVerdict verdict;

    size_t last = 0;
    int units = WriteStream(path, last);
    if (units < 0) {
        fwprintf(stderr, L"cannot write %s\n", path.c_str());
        return 1;
    }
    CHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    std::vector<uint8_t> data(size_t(size.QuadPart));
    DWORD got = 0;
    for (long long at = 0; at < size.QuadPart; at += got) {
        if (!ReadFile(file, data.data() + at, DWORD(std::min<long long>(size.QuadPart - at, 1 << 24)), &got, nullptr) ||
            got == 0)
            break;
    }

    const CBenchClock clock;
    const double megabytes = double(size.QuadPart) / 1e6;
    printf("stream: %.1f MB (10^6 bytes), %d access units on PID 0x401, blocks of %d bytes; best of %d runs each\n",
           megabytes, units, kBlock, kRuns);
    printf("%-44s %10s %10s %12s\n", "demuxer", "seconds", "MB/s", "units");

    double inMemory = 1e30, fromFile = 1e30;
    Count count;
    for (int round = 0; round < kRuns; ++round) {
        Count c;
        inMemory = std::min(inMemory, Demux(clock, data.data(), size.QuadPart, nullptr, c));
        count = c;
    }
    printf("%-44s %10.3f %10.1f %12lld\n", "TsDemux, in memory (its own cost, no peer)", inMemory,
           megabytes / inMemory, count.units);
    for (int round = 0; round < kRuns; ++round) {
        Count c;
        fromFile = std::min(fromFile, Demux(clock, nullptr, 0, file, c));
    }
    printf("%-44s %10.3f %10.1f %12lld\n", "TsDemux, read from the file", fromFile, megabytes / fromFile, count.units);
    double readAlone = 1e30;
    for (int round = 0; round < kRuns; ++round)
        readAlone = std::min(readAlone, ReadAlone(clock, file));
    printf("%-44s %10.3f %10.1f\n", "reading the file alone (no demultiplexing)", readAlone, megabytes / readAlone);

    // ffmpeg reads the file itself; its start-up and probing stay outside its timed loop.
    std::string ts = UnixPath(path);
    double ffmpeg = 1e30;
    for (int round = 0; round < kRuns && !ts.empty(); ++round) {
        double s = FfmpegLoop(ts, folder);
        if (s < 0) {
            ffmpeg = -1;
            break;
        }
        ffmpeg = std::min(ffmpeg, s);
    }
    if (ts.empty() || ffmpeg < 0) {
        verdict.Wrong("ffmpeg %s: no ratio, no comparison",
                      ts.empty() ? "cannot start: not under Wine" : "did not run (is it installed?)");
    } else {
        printf("%-44s %10.3f %10.1f\n", "ffmpeg, parser-free (its loop)", ffmpeg, megabytes / ffmpeg);
        // ffmpeg reads the file: only the demultiplexer reading it too is its like.
        verdict.AtLeast("ratio (ffmpeg seconds / TsDemux seconds), both reading the file:", ffmpeg / fromFile, kGoal);
        // Reading alone is what a demultiplexer that cost nothing would take from the file.
        printf("a demultiplexer that cost nothing would reach %.2fx read from the file\n", ffmpeg / readAlone);

        // The delivered bytes against ffmpeg's elementary stream, once.
        Bytes mine;
        Count keep;
        keep.keep = &mine;
        Demux(clock, data.data(), size.QuadPart, nullptr, keep);
        Bytes theirs = FfmpegStream(ts, folder);
        // The last access unit waits for a start that never comes; ffmpeg ends it at the end of the file.
        printf("bytes: TsDemux %zu in %lld units, ffmpeg parser-free -f h264 %zu in %d units\n", mine.size(),
               keep.units, theirs.size(), units);
        size_t at = FirstDifference(mine.data(), mine.size(), theirs.data(), theirs.size() < last ? 0 : theirs.size() - last);
        if (theirs.empty()) {
            verdict.Wrong("ffmpeg wrote no elementary stream");
        } else if (mine.empty()) {
            verdict.Wrong("the demultiplexer delivered nothing");
        } else if (at != kNoDifference) {
            size_t unit = size_t(std::upper_bound(keep.starts.begin(), keep.starts.end(), at) - keep.starts.begin());
            verdict.Wrong("the delivered bytes and ffmpeg's part at byte %zu: access unit %zu of %lld (from 1), "
                          "%zu bytes into it", at, unit, keep.units, at - keep.starts[unit - 1]);
        } else {
            printf("the same bytes (ffmpeg also ends the last unit, which has no successor here)\n");
        }
    }

    file.Close();
    return verdict.Status();
}
