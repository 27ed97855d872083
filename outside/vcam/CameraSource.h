// What the test cameras have in common: a live source filter named as its
// instance was registered, whose capture pin sends frames at the camera's own
// pace and tells capture graph builders its category.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>
#include <string>

#include "dshowbase/Source.h"

// The instance's name as registered, or `fallback` for a CLSID no instance has.
std::wstring CameraName(REFCLSID clsid, const wchar_t* fallback);

class CCameraSource : public CSource
{
public:
    CCameraSource(REFCLSID clsid, const wchar_t* fallbackName);

protected:
    bool IsLive() const override { return true; }
};

class CCameraStream : public CSourceStream, public IKsPropertySet
{
public:
    explicit CCameraStream(CSource* filter);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override { return CBasePin::QueryInterface(iid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return CBasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CBasePin::Release(); }

    // IKsPropertySet: the pin category, which RenderStream looks for.
    STDMETHODIMP Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD dataSize,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // Every run starts again at frame 0.
    HRESULT OnThreadStart() override;

protected:
    HRESULT QueryPinInterface(REFIID iid, void** object) override;

    // Waits until frame m_frame is due; true when the stream must stop meanwhile.
    // Times are the performance counter in 100 ns units.
    bool WaitForFrame(REFERENCE_TIME frameTime);
    // The sample that starts frame `frame` carries its time and is a sync
    // point; the samples that carry the rest of a frame carry neither.
    static void StampSample(IMediaSample* sample, uint32_t frame, REFERENCE_TIME frameTime, bool startsFrame);

    // Streaming thread only.
    uint32_t m_frame = 0;   // the next frame to produce

private:
    // Streaming thread only.
    LONGLONG m_firstFrameTime = 0;   // in 100 ns units of the performance counter
};
