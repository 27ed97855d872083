// The H.264 encoder engine (OpenH264) as the codec uses it: one spatial
// layer, baseline profile, CAVLC, one slice, no access unit delimiter, SPS
// and PPS in front of every IDR picture, 4-byte start codes. No Windows header.
#pragma once

#include "outside/x264codec/ColourConvert.h"

#include <cstdint>
#include <vector>

class ISVCEncoder;

struct CH264EncoderSettings
{
    int width = 0;
    int height = 0;
    float frameRate = 30.0f;
    int bitRate = 0;  // bits per second
};

class CH264Encoder
{
public:
    CH264Encoder() = default;
    ~CH264Encoder() { Close(); }
    CH264Encoder(const CH264Encoder&) = delete;
    CH264Encoder& operator=(const CH264Encoder&) = delete;

    bool Open(const CH264EncoderSettings& settings);
    void Close();
    bool IsOpen() const { return m_encoder != nullptr; }

    // Encodes one picture of the opened size; idr forces an IDR picture.
    // The access unit replaces the contents of out; isIdr tells what came out.
    bool Encode(const CConstPlanes& picture, bool idr, std::vector<uint8_t>& out, bool& isIdr);

    // The bit rate for a picture size and rate when the caller names none:
    // about 0.1 bit per pixel, which keeps 1280x720 key frames far below the
    // callers' 220,000-byte frame limit.
    static int DefaultBitRate(int width, int height, float frameRate);

private:
    ISVCEncoder* m_encoder = nullptr;
    CH264EncoderSettings m_settings;
    long long m_timeStamp = 0;
};
