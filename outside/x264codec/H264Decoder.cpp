/*
 * Wraps OpenH264 so that one call takes compressed bytes and gives a picture, nothing yet, or an
 * error. Open must succeed before Decode can work; the engine pointer they share is also the sign
 * of being open. Decoded planes are handed out as pointers, without a copy.
 */
#include "outside/x264codec/H264Decoder.h"

#include <wels/codec_api.h>

#include <climits>
#include <cstring>

bool CH264Decoder::Open()
{
    // Reopening drops the old engine, so no reference pictures carry over into the new stream.
    Close();
    if (WelsCreateDecoder(&m_decoder) != 0 || !m_decoder) {
        m_decoder = nullptr;
        return false;
    }
    int quiet = WELS_LOG_QUIET;
    m_decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);

    SDecodingParam param;
    std::memset(&param, 0, sizeof(param));
    param.eEcActiveIdc = ERROR_CON_DISABLE;
    param.sVideoProperty.size = sizeof(param.sVideoProperty);
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    if (m_decoder->Initialize(&param) != cmResultSuccess) {
        Close();
        return false;
    }
    return true;
}

void CH264Decoder::Close()
{
    if (m_decoder) {
        m_decoder->Uninitialize();
        WelsDestroyDecoder(m_decoder);
        m_decoder = nullptr;
    }
}

CH264Decoder::Result CH264Decoder::Decode(const uint8_t* data, size_t length, CDecodedPicture& picture)
{
    // The engine takes the length as an int, so a larger one is refused before the cast.
    if (!m_decoder || !data || length == 0 || length > size_t(INT_MAX))
        return Error;

    unsigned char* planes[3] = { nullptr, nullptr, nullptr };
    SBufferInfo info;
    std::memset(&info, 0, sizeof(info));
    DECODING_STATE state = m_decoder->DecodeFrameNoDelay(data, int(length), planes, &info);
    if (state != dsErrorFree)
        return Error;
    // An error-free call may still yield no picture, for instance when the data holds only
    // parameter sets.
    if (info.iBufferStatus != 1 || !planes[0] || !planes[1] || !planes[2])
        return NoPicture;

    picture.width = info.UsrData.sSystemBuffer.iWidth;
    picture.height = info.UsrData.sSystemBuffer.iHeight;
    picture.planes.y = planes[0];
    picture.planes.u = planes[1];
    picture.planes.v = planes[2];
    picture.planes.strideY = info.UsrData.sSystemBuffer.iStride[0];
    picture.planes.strideUV = info.UsrData.sSystemBuffer.iStride[1];
    return Picture;
}
