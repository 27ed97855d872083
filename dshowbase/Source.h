// A push source: a filter whose output pins each run a streaming thread that
// fills buffers of the agreed allocator and delivers them downstream.
#pragma once

#include <windows.h>

#include <memory>
#include <thread>
#include <vector>

#include "classlib/Sync.h"
#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"

class CSourceStream;

class CSource : public CBaseFilter
{
public:
    CSource(const wchar_t* name, REFCLSID clsid);
    ~CSource() override;

    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP Pause() override;

    int GetPinCount() override { return static_cast<int>(m_streams.size()); }
    CBasePin* GetPin(int index) override;

protected:
    // The filter owns its streams; call from the derived constructor.
    void AddStream(CSourceStream* stream);

private:
    std::vector<std::unique_ptr<CSourceStream>> m_streams;
};

class CSourceStream : public CBaseOutputPin
{
public:
    CSourceStream(CSource* filter, const wchar_t* name);
    ~CSourceStream() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Fills one sample (data, length, times). S_OK delivers it, S_FALSE ends
    // the stream (end of stream is sent), an error aborts it (EC_ERRORABORT).
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    // Around the thread's life, on the streaming thread.
    virtual HRESULT OnThreadStart() { return S_OK; }
    virtual void OnThreadStop() {}

    // Called by the filter on every state change, so that a live stream that
    // waits for Run wakes up.
    void StateChanged();

protected:
    // Waits up to milliseconds; true when the stream must stop meanwhile.
    bool WaitOrStop(DWORD milliseconds);
    // Whether the stream should produce now: always, except that a live
    // filter produces only while running.
    bool ShouldDeliver() const;
    bool StopRequested() const;

private:
    void ThreadMain();

    std::thread m_thread;
    CManualResetEvent m_stop;       // set by Inactive
    CAutoResetEvent m_stateChanged; // a paused live stream re-checks the state
};
