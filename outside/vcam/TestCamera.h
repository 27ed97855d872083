// The test camera: a live source filter with one capture pin that delivers
// the test pattern in RGB24 at the size and frame rate asked through
// IAMStreamConfig (or agreed at connection). Its settings come from values
// under its CLSID key, written at registration.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <ocidl.h>

#include <memory>
#include <vector>

#include "classlib/Sync.h"
#include "dshowbase/MediaType.h"
#include "outside/vcam/CameraFormats.h"
#include "outside/vcam/CameraSource.h"
#include "outside/vcam/Crossbar.h"

class CTestCamera;

// With the setting PinPage=1 the capture pin offers the camera's property
// page too, as cameras whose pin has a format page do.
class CTestCameraStream : public CCameraStream, public IAMStreamConfig, public ISpecifyPropertyPages
{
public:
    CTestCameraStream(CTestCamera* filter, std::vector<CameraFormat> formats, bool hasPage);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return CCameraStream::QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return CCameraStream::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CCameraStream::Release(); }

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int index, CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT FillBuffer(IMediaSample* sample) override;

    // The format delivered next (a copy: SetFormat may change it).
    CMediaType CurrentFormat();

    static constexpr REFERENCE_TIME kDefaultFrameTime = 333333;      // 30 frames/s
    static constexpr REFERENCE_TIME kMinFrameTime = 166666;          // 60 frames/s
    static constexpr REFERENCE_TIME kMaxFrameTime = 10000000;        // 1 frame/s

protected:
    HRESULT QueryPinInterface(REFIID iid, void** object) override;

private:
    // The listed entry as a media type (VIH2, YUY2 and MJPG only listed).
    CMediaType TypeOf(const CameraFormat& format, REFERENCE_TIME frameTime) const;
    bool IsDeliverableSize(LONG width, LONG height) const;
    HRESULT ApplyFormat(AM_MEDIA_TYPE* type);

    const std::vector<CameraFormat> m_formats;
    const bool m_hasPage;
    CCriticalSection m_formatLock;   // guards m_format (SetFormat against the streaming thread)
    CMediaType m_format;
};

// With the setting Crossbar=1 the camera also has an analog video input,
// and joining a graph puts the crossbar stand-in in front of it.
class CTestCamera : public CCameraSource, public ISpecifyPropertyPages
{
public:
    explicit CTestCamera(REFCLSID clsid);

    COM_IUNKNOWN

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;

private:
    std::unique_ptr<CAnalogVideoInPin> m_analogInput;   // null without a crossbar
    bool m_hasPages = true;                             // Pages=0: no property page
};
