/*
 * Accepts one exact picture format on the input pin and passes each complete sample to the
 * callback as a header and pixel pointer. CheckMediaType compares offers with the filter's size;
 * Receive works from the pin's m_type.
 */
#include "outside/qelcam/FrameGrabber.h"

#include <uuids.h>

#include "dshowbase/MediaType.h"

CFrameGrabberPin::CFrameGrabberPin(CFrameGrabber* filter) : CBaseInputPin(filter, L"In"), m_grabber(filter) {}

HRESULT CFrameGrabberPin::CheckMediaType(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB24 ||
        type.formattype != FORMAT_VideoInfo || type.pbFormat == nullptr || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    // Height is compared with its sign, so a top-down picture (negative biHeight) does not match a
    // positive Height().
    if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biWidth != m_grabber->Width() ||
        header.biHeight != m_grabber->Height())
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CFrameGrabberPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE also counts as success, so testing against S_OK keeps such a sample from the
    // callback.
    if (hr != S_OK)
        return hr;
    const VIDEOINFOHEADER* info = m_type.VideoInfo();
    BYTE* bits = nullptr;
    if (info == nullptr || FAILED(sample->GetPointer(&bits)))
        return E_UNEXPECTED;
    BITMAPINFOHEADER header = info->bmiHeader;
    // Computed because BI_RGB formats may leave biSizeImage zero; 176x144 gives 528 * 144 = 76032.
    header.biSizeImage = static_cast<DWORD>(DibStride(header.biWidth, 24) * header.biHeight);
    if (sample->GetActualDataLength() < static_cast<long>(header.biSizeImage))
        return S_OK;   // a short picture is not handed on
    // The callback gets a local header copy, so changing it leaves m_type intact.
    m_grabber->Hand(&header, bits);
    return S_OK;
}

CFrameGrabber::CFrameGrabber(LONG width, LONG height, Deliver deliver)
    : CBaseFilter(L"Frame grabber", GUID_NULL), m_pin(this), m_width(width), m_height(height),
      m_deliver(std::move(deliver))
{
}
