// Stand-in for the system's Colour Space Converter, which Wine lacks
// (test prefix only): RGB24 passes through unchanged, RGB32 becomes RGB24,
// at the same size and orientation.
#pragma once

#include <windows.h>

#include "dshowbase/TransformFilter.h"

class CColourConverter : public CTransformFilter
{
public:
    explicit CColourConverter(REFCLSID clsid);

    HRESULT CheckInputType(const AM_MEDIA_TYPE& input) override;
    HRESULT CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output) override;
    HRESULT GetOutputType(int index, CMediaType& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;
};
