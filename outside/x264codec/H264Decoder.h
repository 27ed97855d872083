// The H.264 decoder engine (OpenH264) as the codec uses it: no error
// concealment (a picture that cannot be decoded whole is an error, never a
// patched guess), no output delay. No Windows header.
#pragma once

#include "outside/x264codec/ColourConvert.h"

#include <cstddef>
#include <cstdint>

class ISVCDecoder;

struct CDecodedPicture
{
    CConstPlanes planes;
    int width = 0;
    int height = 0;
};

class CH264Decoder
{
public:
    enum Result { Picture, NoPicture, Error };

    CH264Decoder() = default;
    ~CH264Decoder() { Close(); }
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_decoder != nullptr; }

    // Decodes one access unit (Annex B). The picture's planes belong to the
    // decoder and stay valid until the next call.
    Result Decode(const uint8_t* data, size_t length, CDecodedPicture& picture);

private:
    ISVCDecoder* m_decoder = nullptr;
};
