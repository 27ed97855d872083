/*
 * Sets up OpenH264 for real-time coding and turns one I420 picture per call into one run of H.264
 * bytes. Open configures the engine and keeps the settings, which Encode needs to describe each
 * source picture and to advance the time stamp. Encode gathers the engine's layers in the caller's
 * vector, so the result does not depend on engine memory afterwards.
 */
#include "outside/x264codec/H264Encoder.h"

#include <wels/codec_api.h>

#include <cstring>

// The product is formed in double, since width times height times rate can pass the int range.
// 1280x720 at 30 gives 2,764,800 bits per second; 160x120 at 15 gives 28,800 and is raised to
// 64,000.
int CH264Encoder::DefaultBitRate(int width, int height, float frameRate)
{
    double rate = double(width) * double(height) * double(frameRate) * 0.1;
    if (rate < 64000.0)
        rate = 64000.0;
    if (rate > 20000000.0)
        rate = 20000000.0;
    return int(rate);
}

bool CH264Encoder::Open(const CH264EncoderSettings& settings)
{
    Close();
    if (WelsCreateSVCEncoder(&m_encoder) != 0 || !m_encoder) {
        m_encoder = nullptr;
        return false;
    }
    int quiet = WELS_LOG_QUIET;
    m_encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);

    SEncParamExt param;
    // The defaults must be loaded first, since this call would overwrite settings made before it.
    m_encoder->GetDefaultParams(&param);
    param.iUsageType = CAMERA_VIDEO_REAL_TIME;
    param.iPicWidth = settings.width;
    param.iPicHeight = settings.height;
    param.fMaxFrameRate = settings.frameRate;
    param.iTargetBitrate = settings.bitRate;
    param.iMaxBitrate = UNSPECIFIED_BIT_RATE;
    param.iRCMode = RC_BITRATE_MODE;
    param.iTemporalLayerNum = 1;
    param.iSpatialLayerNum = 1;
    // Key frames come from the codec's own schedule (ForceIntraFrame), never
    // from the engine's period or scene-change detection, so that the caller's
    // key-frame flag and the stream agree.
    param.uiIntraPeriod = 0;
    param.bEnableSceneChangeDetect = false;
    // A skipped frame would give the caller an empty "frame".
    param.bEnableFrameSkip = false;
    param.eSpsPpsIdStrategy = CONSTANT_ID;
    param.bPrefixNalAddingCtrl = false;
    param.bEnableSSEI = false;
    param.iEntropyCodingModeFlag = 0;
    param.iNumRefFrame = 1;
    param.bEnableLongTermReference = false;
    param.iMultipleThreadIdc = 1;
    // H.264 codes whole 16x16 macroblocks: a height of 1080 is coded as 1088, and the cropping
    // fields tell the decoder to show 1080.
    param.bEnableFrameCroppingFlag = true;

    SSpatialLayerConfig& layer = param.sSpatialLayers[0];
    layer.iVideoWidth = settings.width;
    layer.iVideoHeight = settings.height;
    layer.fFrameRate = settings.frameRate;
    layer.iSpatialBitrate = settings.bitRate;
    layer.iMaxSpatialBitrate = UNSPECIFIED_BIT_RATE;
    layer.uiProfileIdc = PRO_BASELINE;
    layer.uiLevelIdc = LEVEL_UNKNOWN;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;

    if (m_encoder->InitializeExt(&param) != cmResultSuccess) {
        Close();
        return false;
    }
    int format = videoFormatI420;
    m_encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
    m_settings = settings;
    m_timeStamp = 0;
    return true;
}

void CH264Encoder::Close()
{
    if (m_encoder) {
        m_encoder->Uninitialize();
        WelsDestroySVCEncoder(m_encoder);
        m_encoder = nullptr;
    }
}

// Whenever this returns false, out is empty, so bytes of an earlier picture cannot be taken for
// this one.
bool CH264Encoder::Encode(const CConstPlanes& picture, bool idr, std::vector<uint8_t>& out, bool& isIdr)
{
    out.clear();
    isIdr = false;
    if (!m_encoder)
        return false;
    // The request applies to the next picture encoded, so it has to come before EncodeFrame.
    if (idr && m_encoder->ForceIntraFrame(true) != cmResultSuccess)
        return false;

    SSourcePicture source;
    std::memset(&source, 0, sizeof(source));
    source.iColorFormat = videoFormatI420;
    source.iPicWidth = m_settings.width;
    source.iPicHeight = m_settings.height;
    source.iStride[0] = picture.strideY;
    source.iStride[1] = picture.strideUV;
    source.iStride[2] = picture.strideUV;
    source.pData[0] = const_cast<uint8_t*>(picture.y);
    source.pData[1] = const_cast<uint8_t*>(picture.u);
    source.pData[2] = const_cast<uint8_t*>(picture.v);
    source.uiTimeStamp = m_timeStamp;
    m_timeStamp += (long long)(1000.0f / (m_settings.frameRate > 0 ? m_settings.frameRate : 30.0f));

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof(info));
    if (m_encoder->EncodeFrame(&source, &info) != cmResultSuccess)
        return false;
    if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid)
        return false;

    // Parameter sets may come in a layer of their own, so all layers are joined. Within a layer
    // the NAL units lie back to back, and their lengths add up to the bytes to copy.
    for (int i = 0; i < info.iLayerNum; ++i) {
        const SLayerBSInfo& layer = info.sLayerInfo[i];
        size_t bytes = 0;
        for (int n = 0; n < layer.iNalCount; ++n)
            bytes += size_t(layer.pNalLengthInByte[n]);
        out.insert(out.end(), layer.pBsBuf, layer.pBsBuf + bytes);
    }
    isIdr = info.eFrameType == videoFrameTypeIDR;
    return !out.empty();
}
