// The test camera: a live source filter with one capture pin that delivers
// the test pattern in RGB24 at the size and frame rate asked through
// IAMStreamConfig (or agreed at connection). Its settings come from values
// under its CLSID key, written at registration.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <ocidl.h>

#include <mutex>
#include <vector>

#include "dshowbase/MediaType.h"
#include "dshowbase/Source.h"
#include "outside/vcam/CameraFormats.h"

class CTestCamera;

class CTestCameraStream : public CSourceStream, public IAMStreamConfig, public IKsPropertySet
{
public:
    CTestCameraStream(CTestCamera* filter, std::vector<CameraFormat> formats);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IKsPropertySet: the pin category, which RenderStream looks for.
    STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override;
    HRESULT GetMediaType(int index, CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;
    HRESULT OnThreadStart() override;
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

    const std::vector<CameraFormat> m_formats;
    std::mutex m_formatLock;   // guards m_format (SetFormat against the streaming thread)
    CMediaType m_format;
    // Streaming thread only.
    uint32_t m_frame = 0;
    LONGLONG m_firstFrameTime = 0;   // in 100 ns units of the performance counter
};

class CTestCamera : public CSource, public ISpecifyPropertyPages
{
public:
    explicit CTestCamera(REFCLSID clsid);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return RefQuery(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return RefAdd(); }
    STDMETHODIMP_(ULONG) Release() override { return RefRelease(); }

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    CTestCameraStream* Stream() { return m_stream; }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override;
    bool IsLive() const override { return true; }

private:
    CTestCameraStream* m_stream;
};
