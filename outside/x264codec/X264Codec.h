// One open instance of the 'X264' VfW codec (ICOpen): the ICM messages over
// the H.264 engine. DriverProc (X264Codec.cpp) creates one per DRV_OPEN.
#pragma once

#include "outside/x264codec/H264Decoder.h"
#include "outside/x264codec/H264Encoder.h"
#include "outside/x264codec/KeyFrameSchedule.h"

#include <windows.h>
#include <vfw.h>

#include <vector>

// The FourCCs of the coded format: the codec writes 'H264' and reads both.
const DWORD FOURCC_X264 = mmioFOURCC('X', '2', '6', '4');
const DWORD FOURCC_H264 = mmioFOURCC('H', '2', '6', '4');

class CX264Codec
{
public:
    LRESULT GetInfo(ICINFO* info, DWORD size) const;
    LRESULT GetDefaultQuality(DWORD* quality) const;
    LRESULT GetQuality(DWORD* quality) const;
    LRESULT SetQuality(DWORD quality);

    LRESULT CompressFramesInfo(const ICCOMPRESSFRAMES* frames, DWORD size);
    LRESULT CompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
    LRESULT CompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const;
    LRESULT CompressGetSize(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
    LRESULT CompressBegin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
    LRESULT Compress(ICCOMPRESS* compress, DWORD size);
    LRESULT CompressEnd();

    LRESULT DecompressQuery(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out) const;
    LRESULT DecompressGetFormat(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) const;
    LRESULT DecompressBegin(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out);
    LRESULT Decompress(const ICDECOMPRESS* decompress, DWORD size);
    LRESULT DecompressEnd();

    // Worst-case coded size of one frame; ICCompress gives no output size, so
    // the codec never writes more than this.
    static DWORD MaxCodedSize(LONG width, LONG height);

private:
    DWORD m_quality = 10000;

    // Compression: settings from ICM_COMPRESS_FRAMES_INFO, then the engine
    // opened by ICM_COMPRESS_BEGIN for one input format.
    float m_frameRate = 30.0f;
    int m_bitRate = 0;  // 0: chosen from the picture size
    CKeyFrameSchedule m_schedule;
    CH264Encoder m_encoder;
    LONG m_compressWidth = 0;
    LONG m_compressHeight = 0;
    WORD m_compressBitCount = 0;
    std::vector<uint8_t> m_picture;  // I420 planes of the frame being coded
    std::vector<uint8_t> m_coded;

    // Decompression: the engine opened by ICM_DECOMPRESS_BEGIN.
    CH264Decoder m_decoder;
    LONG m_decompressWidth = 0;
    LONG m_decompressHeight = 0;
    BITMAPINFOHEADER m_output = {};
};
