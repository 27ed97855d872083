// The end of the camera library's capture graph: a sink filter that takes
// the camera's RGB24 pictures and hands each one, as it comes, to the
// library's frame callback with a BITMAPINFOHEADER of the agreed format
// (image size filled in). It runs on the camera's streaming thread; the
// graph's stop returns only after that thread has left the callback.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <functional>

#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"

class CFrameGrabber;

class CFrameGrabberPin : public CBaseInputPin
{
public:
    explicit CFrameGrabberPin(CFrameGrabber* filter);

    // Bottom-up RGB24 of VIDEOINFOHEADER at the size the library asked for.
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

private:
    CFrameGrabber* m_grabber;
};

class CFrameGrabber : public CBaseFilter
{
public:
    using Deliver = std::function<void(BITMAPINFOHEADER* header, BYTE* bits)>;

    CFrameGrabber(LONG width, LONG height, Deliver deliver);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &m_pin : nullptr; }
    CFrameGrabberPin& Input() { return m_pin; }

    LONG Width() const { return m_width; }
    LONG Height() const { return m_height; }
    void Hand(BITMAPINFOHEADER* header, BYTE* bits) { m_deliver(header, bits); }

private:
    CFrameGrabberPin m_pin;
    LONG m_width;
    LONG m_height;
    Deliver m_deliver;
};
