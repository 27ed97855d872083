/*
 * Codes one narrowband frame per captured buffer and decodes one per received block, with optional
 * echo cancelling between the two. Init builds the coders, echo canceller and preprocessor and has
 * to run before Encode or Decode, which return 0 without their coder. Decoded frames are fed to
 * the canceller as playback, and Encode takes their echo out of the captured frame before
 * denoising and coding it. Capture and playback may run on different threads, so each side has its
 * lock and the canceller a third, taken last.
 */
#include "codec/sonexa/WaveCodecSpeex.h"

#include <speex/speex.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cstring>

namespace sonexa {

namespace {

constexpr int kComplexity = 3;
constexpr int kQuality = 8;
constexpr int kEchoFilterFrames = 10;
constexpr unsigned long kShortestBlock = 10;

}  // namespace

CWaveCodecSpeex::CWaveCodecSpeex(CodecFlags& flags) : m_flags(flags) {}

CWaveCodecSpeex::~CWaveCodecSpeex()
{
    if (m_encoder != nullptr)
        speex_encoder_destroy(m_encoder);
    if (m_decoder != nullptr)
        speex_decoder_destroy(m_decoder);
    if (m_echo != nullptr)
        speex_echo_state_destroy(m_echo);
    if (m_preprocess != nullptr)
        speex_preprocess_state_destroy(m_preprocess);
    // The bit buffers are plain structs that own memory only after speex_bits_init, so an object
    // whose Init never ran must not destroy them.
    if (m_bitsReady) {
        speex_bits_destroy(&m_encodeBits);
        speex_bits_destroy(&m_decodeBits);
    }
}

void CWaveCodecSpeex::Init()
{
    m_encoder = speex_encoder_init(&speex_nb_mode);
    speex_encoder_ctl(m_encoder, SPEEX_GET_FRAME_SIZE, &m_frameSize);
    // Encode and Decode keep a frame in arrays of kMaxFrame samples, so the size must not exceed
    // that.
    m_frameSize = std::min(m_frameSize, kMaxFrame);
    int value = kComplexity;
    speex_encoder_ctl(m_encoder, SPEEX_SET_COMPLEXITY, &value);
    speex_encoder_ctl(m_encoder, SPEEX_SET_SAMPLING_RATE, &m_sampleRate);
    value = kQuality;
    speex_encoder_ctl(m_encoder, SPEEX_SET_QUALITY, &value);
    // SetVAD takes m_encodeLock itself, so Init must not hold it here.
    SetVAD(m_flags.vad);

    m_decoder = speex_decoder_init(&speex_nb_mode);
    value = 1;
    speex_decoder_ctl(m_decoder, SPEEX_SET_ENH, &value);
    speex_decoder_ctl(m_decoder, SPEEX_GET_FRAME_SIZE, &m_frameSize);
    m_frameSize = std::min(m_frameSize, kMaxFrame);
    speex_decoder_ctl(m_decoder, SPEEX_SET_SAMPLING_RATE, &m_sampleRate);

    // The echo tail is 10 frames long: with 160-sample frames that is 1600 samples, or 200 ms at 8
    // kHz.
    m_echo = speex_echo_state_init(m_frameSize, kEchoFilterFrames * m_frameSize);
    speex_echo_ctl(m_echo, SPEEX_ECHO_SET_SAMPLING_RATE, &m_sampleRate);
    SetAEC(m_flags.aec);

    m_preprocess = speex_preprocess_state_init(m_frameSize, m_sampleRate);
    value = 1;
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DENOISE, &value);
    // speexdsp 1.2 answers these two without writing: the values stay 0.
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_GET_DEREVERB_DECAY, &m_tuning1);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_GET_DEREVERB_LEVEL, &m_tuning2);
    value = 1;
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &value);

    speex_bits_init(&m_encodeBits);
    speex_bits_init(&m_decodeBits);
    m_bitsReady = true;
}

int CWaveCodecSpeex::Encode(const void* pcm, unsigned long length, void* out)
{
    // One frame from the start of the buffer, coded from a copy: a shorter
    // buffer holds no whole frame, and the caller's samples stay as they are.
    size_t frameBytes = 2 * static_cast<size_t>(m_frameSize);
    if (m_encoder == nullptr || length < frameBytes)
        return 0;
    std::lock_guard<std::mutex> coderGuard(m_encodeLock);
    int16_t frame[kMaxFrame];
    std::memcpy(frame, pcm, frameBytes);
    if (m_flags.aec != 0) {
        std::lock_guard<std::mutex> guard(m_echoLock);
        std::memset(m_echoOutput, 0, sizeof m_echoOutput);
        speex_echo_capture(m_echo, frame, m_echoOutput);
        std::memcpy(frame, m_echoOutput, frameBytes);
    }
    speex_preprocess_run(m_preprocess, frame);
    // Without the reset the bits of the previous frame would be sent again in front of this one.
    speex_bits_reset(&m_encodeBits);
    speex_encode_int(m_encoder, frame, &m_encodeBits);
    // The output limit is the PCM length, which WaveInDevice meets by making its coded buffer as
    // large as a capture buffer.
    return speex_bits_write(&m_encodeBits, static_cast<char*>(out), static_cast<int>(length));
}

int CWaveCodecSpeex::Decode(const void* coded, unsigned long length, void* out, size_t capacity)
{
    size_t frameBytes = 2 * static_cast<size_t>(m_frameSize);
    // A block under 10 bytes is dropped before the decoder sees it; with 160-sample frames the
    // output needs 320 bytes.
    if (m_decoder == nullptr || length < kShortestBlock || capacity < frameBytes)
        return 0;
    std::lock_guard<std::mutex> coderGuard(m_decodeLock);
    speex_bits_read_from(&m_decodeBits, static_cast<const char*>(coded), static_cast<int>(length));
    int16_t frame[kMaxFrame];
    int failed = speex_decode_int(m_decoder, &m_decodeBits, frame);
    // A failed decode writes nothing: the echo canceller hears silence for
    // this frame, which keeps its playback side in step with capture.
    if (failed != 0)
        std::memset(frame, 0, frameBytes);
    if (m_flags.aec != 0) {
        std::lock_guard<std::mutex> guard(m_echoLock);
        speex_echo_playback(m_echo, frame);
    }
    if (failed != 0)
        return 0;
    std::memcpy(out, frame, frameBytes);
    return static_cast<int>(frameBytes);
}

void CWaveCodecSpeex::SetFormat(unsigned long samplesPerSec, unsigned short bitsPerSample, unsigned long samplesPerBuffer)
{
    // Kept for the record: the coder stays at the rate it was made for.
    m_sampleRate = static_cast<int>(samplesPerSec);
    m_bitsPerSample = bitsPerSample;
    m_samplesPerBuffer = samplesPerBuffer;
}

// The flag is stored even without an encoder, so a value set early is applied by Init.
void CWaveCodecSpeex::SetVAD(int on)
{
    if (m_encoder != nullptr) {
        std::lock_guard<std::mutex> guard(m_encodeLock);
        speex_encoder_ctl(m_encoder, SPEEX_SET_VAD, &on);
    }
    m_flags.vad = on;
}

void CWaveCodecSpeex::SetAEC(int on)
{
    if (on != 0 && m_echo != nullptr) {
        std::lock_guard<std::mutex> guard(m_echoLock);
        // A fresh state keeps the filter and queued playback of an earlier spell from being
        // applied to new sound.
        speex_echo_state_reset(m_echo);
    }
    m_flags.aec = on;
}

void CWaveCodecSpeex::ApplyTuning()
{
    if (m_preprocess == nullptr)
        return;
    // Encode runs the preprocessor under this same lock, so the values cannot change in the middle
    // of a frame.
    std::lock_guard<std::mutex> guard(m_encodeLock);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DEREVERB_DECAY, &m_tuning1);
    speex_preprocess_ctl(m_preprocess, SPEEX_PREPROCESS_SET_DEREVERB_LEVEL, &m_tuning2);
}

}  // namespace sonexa
