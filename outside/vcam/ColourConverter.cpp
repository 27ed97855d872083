/*
 * Converts uncompressed RGB24 or RGB32 video into RGB24 of the same size and orientation. One
 * header check, RgbHeader, decides what counts as a usable picture, both while types are
 * negotiated and again for each sample. The output type and the buffer size are derived from the
 * connected types, so the input has to be connected before an output type can be offered.
 */
#include "outside/vcam/ColourConverter.h"

#include "outside/vcam/RgbConvert.h"

#include <uuids.h>
#include "dshowbase/Allocator.h"


namespace {

// The uncompressed RGB picture a type describes, or nullptr.
const BITMAPINFOHEADER* RgbHeader(const AM_MEDIA_TYPE& type)
{
    // The block's size and pointer are checked before the cast below reads a VIDEOINFOHEADER out
    // of it.
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo ||
        type.cbFormat < sizeof(VIDEOINFOHEADER) || type.pbFormat == nullptr)
        return nullptr;
    const BITMAPINFOHEADER* header = &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    // A negative height is allowed, as it marks a top-down picture; a zero height or a width below
    // 1 is not.
    if (header->biCompression != BI_RGB || header->biWidth <= 0 || header->biHeight == 0)
        return nullptr;
    // Subtype and bit count must agree, because the bit count alone later sets the stride and the
    // conversion.
    if (type.subtype == MEDIASUBTYPE_RGB24 && header->biBitCount == 24)
        return header;
    if (type.subtype == MEDIASUBTYPE_RGB32 && header->biBitCount == 32)
        return header;
    return nullptr;
}

} // namespace

CColourConverter::CColourConverter(REFCLSID clsid) : CTransformFilter(L"Color Space Converter", clsid) {}

HRESULT CColourConverter::CheckInputType(const AM_MEDIA_TYPE& input)
{
    return RgbHeader(input) != nullptr ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourConverter::CheckTransform(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output)
{
    const BITMAPINFOHEADER* in = RgbHeader(input);
    const BITMAPINFOHEADER* out = RgbHeader(output);
    // The input may have 24 or 32 bits, the output only 24.
    if (in == nullptr || out == nullptr || out->biBitCount != 24)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Neither scaling nor turning the picture over.
    if (out->biWidth != in->biWidth || out->biHeight != in->biHeight)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CColourConverter::GetOutputType(int index, CMediaType& type)
{
    if (index != 0)
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = m_input.CurrentMediaType();
    const VIDEOINFOHEADER* info = input.VideoInfo();
    if (info == nullptr)
        return VFW_S_NO_MORE_ITEMS;
    // The height keeps its sign, so the offered type passes the orientation test in
    // CheckTransform.
    type = MakeRgbVideoType(info->bmiHeader.biWidth, info->bmiHeader.biHeight, 24, info->AvgTimePerFrame);
    return S_OK;
}

HRESULT CColourConverter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    const VIDEOINFOHEADER* info = m_output.CurrentMediaType().VideoInfo();
    if (info == nullptr)
        return VFW_E_NOT_CONNECTED;
    LONG height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    // Two buffers at least; a larger count already asked for is kept.
    props->cBuffers = props->cBuffers > 2 ? props->cBuffers : 2;
    // One whole frame: 640x480 takes 1920 bytes a row and 921600 in all. The height's sign is
    // dropped above, or the size would be negative for a top-down picture.
    props->cbBuffer = DibStride(info->bmiHeader.biWidth, 24) * height;
    return SetAllocatorProperties(allocator, props, 1, props->cbBuffer);
}

HRESULT CColourConverter::Transform(IMediaSample* input, IMediaSample* output)
{
    const BITMAPINFOHEADER* header = RgbHeader(m_input.CurrentMediaType());
    if (header == nullptr)
        return VFW_E_NOT_CONNECTED;
    int width = header->biWidth;
    int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // For RGB32 at 640x480 need is 2560 * 480 = 1228800 bytes and give 921600. Both are checked
    // against the samples before a pixel is touched.
    long need = DibStride(width, header->biBitCount) * height;
    long give = DibStride(width, 24) * height;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    if (FAILED(input->GetPointer(&from)) || FAILED(output->GetPointer(&to)))
        return E_UNEXPECTED;
    // A short sample would be read past its end.
    if (input->GetActualDataLength() < need || output->GetSize() < give)
        return VFW_E_BUFFER_OVERFLOW;
    // The height goes in without its sign: input and output have the same orientation, so the rows
    // keep their order.
    ConvertToRgb24(from, header->biBitCount, to, width, height);
    // The buffer may be larger than the frame, so the length in use is set explicitly.
    return output->SetActualDataLength(give);
}
