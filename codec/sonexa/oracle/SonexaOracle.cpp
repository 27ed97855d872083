// Native reference for the speech codec tests and benchmark, built for this
// machine (not for Windows): G.722 of spandsp, G.729 Annex A and speex of
// the same library sources that Sonexa links, each through its own API.
//
//   sonexa_oracle g722-encode|g722-decode IN OUT
//   sonexa_oracle g729-encode|g729-decode IN OUT
//   sonexa_oracle speex-decode FRAMES OUT     FRAMES: 16-bit length, bytes, ...
//   sonexa_oracle snr A B                     prints the SNR of B against A in dB
//   sonexa_oracle bench CODEC PCM [PASSES] [OUT]
//                                             prints "encode X decode Y" real-time factors, the
//                                             best of PASSES (5) passes
//                                             (CODEC alaw, ulaw, g722 (PCM at 16 kHz), g729, speex);
//                                             OUT gets the last pass's decoded samples
//
// PCM files are 16-bit little-endian mono.
#include <spandsp.h>
#include <speex/speex.h>
#include <speex/speex_preprocess.h>
extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const char* path)
{
    Bytes bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

bool WriteFile(const char* path, const void* data, size_t size)
{
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::vector<int16_t> Samples(const Bytes& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

Bytes G722Encode(const std::vector<int16_t>& pcm)
{
    g722_encode_state_t* state = g722_encode_init(nullptr, 64000, 0);
    Bytes out(pcm.size() / 2 + 1);
    int n = g722_encode(state, out.data(), pcm.data(), static_cast<int>(pcm.size()));
    g722_encode_free(state);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::vector<int16_t> G722Decode(const Bytes& coded)
{
    g722_decode_state_t* state = g722_decode_init(nullptr, 64000, 0);
    std::vector<int16_t> out(coded.size() * 2);
    int n = g722_decode(state, out.data(), coded.data(), static_cast<int>(coded.size()));
    g722_decode_free(state);
    out.resize(static_cast<size_t>(n));
    return out;
}

Bytes G729Encode(const std::vector<int16_t>& pcm)
{
    bcg729EncoderChannelContextStruct* encoder = initBcg729EncoderChannel(0);
    Bytes out;
    for (size_t at = 0; at + 80 <= pcm.size(); at += 80) {
        uint8_t frame[10];
        uint8_t length = 0;
        bcg729Encoder(encoder, &pcm[at], frame, &length);
        out.insert(out.end(), frame, frame + 10);
    }
    closeBcg729EncoderChannel(encoder);
    return out;
}

std::vector<int16_t> G729Decode(const Bytes& coded)
{
    bcg729DecoderChannelContextStruct* decoder = initBcg729DecoderChannel();
    std::vector<int16_t> out;
    for (size_t at = 0; at + 10 <= coded.size(); at += 10) {
        int16_t frame[80];
        bcg729Decoder(decoder, &coded[at], 10, 0, 0, 0, frame);
        out.insert(out.end(), frame, frame + 80);
    }
    closeBcg729DecoderChannel(decoder);
    return out;
}

// Frames as Sonexa's test writes them: a 16-bit length before each.
std::vector<int16_t> SpeexDecode(const Bytes& frames, int* failures)
{
    void* decoder = speex_decoder_init(&speex_nb_mode);
    int on = 1;
    speex_decoder_ctl(decoder, SPEEX_SET_ENH, &on);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> out;
    *failures = 0;
    for (size_t at = 0; at + 2 <= frames.size();) {
        size_t length = frames[at] | (frames[at + 1] << 8);
        at += 2;
        if (at + length > frames.size())
            break;
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(&frames[at]), static_cast<int>(length));
        at += length;
        int16_t frame[160];
        if (speex_decode_int(decoder, &bits, frame) != 0)
            ++*failures;
        out.insert(out.end(), frame, frame + 160);
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    return out;
}

Bytes SpeexEncode(const std::vector<int16_t>& pcm)
{
    void* encoder = speex_encoder_init(&speex_nb_mode);
    int value = 3;
    speex_encoder_ctl(encoder, SPEEX_SET_COMPLEXITY, &value);
    value = 8;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &value);
    SpeexBits bits;
    speex_bits_init(&bits);
    Bytes out;
    for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
        int16_t frame[160];
        std::memcpy(frame, &pcm[at], sizeof frame);
        speex_bits_reset(&bits);
        speex_encode_int(encoder, frame, &bits);
        char coded[200];
        int n = speex_bits_write(&bits, coded, sizeof coded);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(0);
        out.insert(out.end(), coded, coded + n);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return out;
}

double Snr(const std::vector<int16_t>& reference, const std::vector<int16_t>& test)
{
    size_t n = std::min(reference.size(), test.size());
    double signal = 0, error = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(reference[i]) - test[i];
        signal += static_cast<double>(reference[i]) * reference[i];
        error += d * d;
    }
    if (error == 0)
        return 200.0;
    return 10.0 * std::log10(signal / error);
}

// Sonexa codes G.711 through a 14-bit table: a sample stands for 4 x i, i the
// sample / 4 truncated toward zero, or for 4 x i - 1 when i is negative
// (-32768 for itself), and its mu-law coder reads that value in 14 bits,
// shifted down by two (toward minus infinity). spandsp codes the 16 bits it
// is given, so the native side codes the value Sonexa's coder sees, prepared
// before the clock: both sides then code and decode the same.
std::vector<int16_t> AsG711Table(const std::vector<int16_t>& pcm, bool ulaw)
{
    std::vector<int16_t> values(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        const int index = pcm[i] / 4;
        int value = index >= 0 ? 4 * index : 4 * index - 1;
        value = value < -32768 ? -32768 : value;
        if (ulaw)
            value = value >= 0 ? value & ~3 : -((-value + 3) & ~3);
        values[i] = static_cast<int16_t>(value);
    }
    return values;
}

// Times coding as Sonexa does it: buffers of 160 samples (G.711, G.722,
// speex: one frame a buffer, with the preprocessor in front of the speex
// encoder) or 80-sample frames (G.729), and decoding block by block. Each
// pass encodes the whole sound and then decodes it, as the Sonexa side's
// passes do, and the fastest encode and decode of the passes count. Each
// block decodes into its place in the whole sound, as on Sonexa's side, so
// that the last pass's samples can be compared with Sonexa's.
int Bench(const std::string& codec, const std::vector<int16_t>& pcm, int sampleRate, int passes, const char* outPath)
{
    using Clock = std::chrono::steady_clock;
    const size_t chunk = codec == "g729" ? 80 : 160;
    const size_t chunks = pcm.size() / chunk;
    std::vector<Bytes> coded(chunks);
    std::vector<int16_t> decoded(chunks * chunk);
    size_t check = 0;
    std::function<void()> encodeAll, decodeAll, finish;

    g711_state_t* g711 = nullptr;
    g722_encode_state_t* g722Encoder = nullptr;
    g722_decode_state_t* g722Decoder = nullptr;
    bcg729EncoderChannelContextStruct* g729Encoder = nullptr;
    bcg729DecoderChannelContextStruct* g729Decoder = nullptr;
    void* speexEncoder = nullptr;
    void* speexDecoder = nullptr;
    SpeexPreprocessState* preprocess = nullptr;
    SpeexBits bits;
    std::vector<int16_t> tableValues;
    if (codec == "alaw" || codec == "ulaw") {
        g711 = g711_init(nullptr, codec == "alaw" ? G711_ALAW : G711_ULAW);
        tableValues = AsG711Table(pcm, codec == "ulaw");
        encodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c) {
                coded[c].resize(chunk);
                g711_encode(g711, coded[c].data(), &tableValues[c * chunk], static_cast<int>(chunk));
            }
        };
        decodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c)
                check += static_cast<size_t>(
                    g711_decode(g711, &decoded[c * chunk], coded[c].data(), static_cast<int>(chunk)));
        };
        finish = [&] { g711_free(g711); };
    } else if (codec == "g722") {
        g722Encoder = g722_encode_init(nullptr, 64000, 0);
        g722Decoder = g722_decode_init(nullptr, 64000, 0);
        encodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c) {
                coded[c].resize(chunk / 2);
                g722_encode(g722Encoder, coded[c].data(), &pcm[c * chunk], static_cast<int>(chunk));
            }
        };
        decodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c)
                check += static_cast<size_t>(
                    g722_decode(g722Decoder, &decoded[c * chunk], coded[c].data(), static_cast<int>(chunk / 2)));
        };
        finish = [&] {
            g722_encode_free(g722Encoder);
            g722_decode_free(g722Decoder);
        };
    } else if (codec == "g729") {
        g729Encoder = initBcg729EncoderChannel(0);
        g729Decoder = initBcg729DecoderChannel();
        encodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c) {
                coded[c].resize(10);
                uint8_t length = 0;
                bcg729Encoder(g729Encoder, &pcm[c * chunk], coded[c].data(), &length);
            }
        };
        decodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c) {
                bcg729Decoder(g729Decoder, coded[c].data(), 10, 0, 0, 0, &decoded[c * chunk]);
                check += 80;
            }
        };
        finish = [&] {
            closeBcg729EncoderChannel(g729Encoder);
            closeBcg729DecoderChannel(g729Decoder);
        };
    } else if (codec == "speex") {
        speexEncoder = speex_encoder_init(&speex_nb_mode);
        int value = 3;
        speex_encoder_ctl(speexEncoder, SPEEX_SET_COMPLEXITY, &value);
        value = 8;
        speex_encoder_ctl(speexEncoder, SPEEX_SET_QUALITY, &value);
        preprocess = speex_preprocess_state_init(160, 8000);
        value = 1;
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DENOISE, &value);
        speex_preprocess_ctl(preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &value);
        speexDecoder = speex_decoder_init(&speex_nb_mode);
        speex_decoder_ctl(speexDecoder, SPEEX_SET_ENH, &value);
        speex_bits_init(&bits);
        encodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c) {
                int16_t frame[160];
                std::memcpy(frame, &pcm[c * chunk], sizeof frame);
                speex_preprocess_run(preprocess, frame);
                speex_bits_reset(&bits);
                speex_encode_int(speexEncoder, frame, &bits);
                coded[c].resize(320);
                coded[c].resize(
                    static_cast<size_t>(speex_bits_write(&bits, reinterpret_cast<char*>(coded[c].data()), 320)));
            }
        };
        decodeAll = [&] {
            for (size_t c = 0; c < chunks; ++c) {
                speex_bits_read_from(&bits, reinterpret_cast<const char*>(coded[c].data()),
                                     static_cast<int>(coded[c].size()));
                if (speex_decode_int(speexDecoder, &bits, &decoded[c * chunk]) == 0)
                    check += 160;
            }
        };
        finish = [&] {
            speex_bits_destroy(&bits);
            speex_encoder_destroy(speexEncoder);
            speex_decoder_destroy(speexDecoder);
            speex_preprocess_state_destroy(preprocess);
        };
    } else {
        std::fprintf(stderr, "unknown codec %s\n", codec.c_str());
        return 2;
    }
    double encodeSeconds = 1e30, decodeSeconds = 1e30;
    for (int pass = 0; pass < passes; ++pass) {
        auto t0 = Clock::now();
        encodeAll();
        auto t1 = Clock::now();
        decodeAll();
        auto t2 = Clock::now();
        encodeSeconds = std::min(encodeSeconds, std::chrono::duration<double>(t1 - t0).count());
        decodeSeconds = std::min(decodeSeconds, std::chrono::duration<double>(t2 - t1).count());
    }
    finish();
    double seconds = static_cast<double>(chunks * chunk) / sampleRate;
    std::printf("encode %.1f decode %.1f samples %zu\n", seconds / encodeSeconds, seconds / decodeSeconds,
                check / static_cast<size_t>(passes));
    if (outPath != nullptr && !WriteFile(outPath, decoded.data(), decoded.size() * 2)) {
        std::fprintf(stderr, "bench: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: sonexa_oracle MODE IN OUT\n");
        return 2;
    }
    std::string mode = argv[1];
    Bytes in = ReadFile(argv[2]);
    if (mode == "g722-encode") {
        Bytes out = G722Encode(Samples(in));
        return WriteFile(argv[3], out.data(), out.size()) ? 0 : 1;
    }
    if (mode == "g722-decode") {
        std::vector<int16_t> out = G722Decode(in);
        return WriteFile(argv[3], out.data(), out.size() * 2) ? 0 : 1;
    }
    if (mode == "g729-encode") {
        Bytes out = G729Encode(Samples(in));
        return WriteFile(argv[3], out.data(), out.size()) ? 0 : 1;
    }
    if (mode == "g729-decode") {
        std::vector<int16_t> out = G729Decode(in);
        return WriteFile(argv[3], out.data(), out.size() * 2) ? 0 : 1;
    }
    if (mode == "speex-decode") {
        int failures = 0;
        std::vector<int16_t> out = SpeexDecode(in, &failures);
        if (failures != 0)
            std::fprintf(stderr, "%d frames failed to decode\n", failures);
        return WriteFile(argv[3], out.data(), out.size() * 2) && failures == 0 ? 0 : 1;
    }
    if (mode == "snr") {
        std::printf("%.2f\n", Snr(Samples(in), Samples(ReadFile(argv[3]))));
        return 0;
    }
    if (mode == "bench") {
        std::string codec = argv[2];
        int passes = argc > 4 ? std::atoi(argv[4]) : 5;
        if (passes < 1) {
            std::fprintf(stderr, "bench: at least one pass\n");
            return 2;
        }
        return Bench(codec, Samples(ReadFile(argv[3])), codec == "g722" ? 16000 : 8000, passes,
                     argc > 5 ? argv[5] : nullptr);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
