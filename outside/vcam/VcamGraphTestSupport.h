// Test support for the cameras' own tests: the cameras as the system device
// enumerator lists them, and a graph that runs a camera into Wine's Sample
// Grabber and Null Renderer and keeps what reaches the grabber.
//
//   GrabberGraph graph;
//   ASSERT_NO_FATAL_FAILURE(graph.Build(camera, MEDIATYPE_Video, MEDIASUBTYPE_RGB24));
//   ASSERT_NO_FATAL_FAILURE(graph.ConnectDirectly());
//   ASSERT_NO_FATAL_FAILURE(graph.RunUntil(5));
//   for (const SampleCollector::Sample& sample : graph.Samples()) ...
#pragma once

#include <windows.h>

#include <strmif.h>
#include <control.h>
#include <qedit.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "classlib/Sync.h"
#include "classlib/com/ComPtr.h"
#include "dshowbase/DeviceList.h"
#include "dshowbase/MediaType.h"
#include "dshowbase/PinUtils.h"

// qedit.h in MinGW lacks the class identifiers.
constexpr CLSID kSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr CLSID kNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

struct ListedCamera
{
    std::wstring name;
    std::wstring devicePath;
    ComPtr<IMoniker> moniker;
};

// The devices of a category, in the enumerator's order, with the
// FriendlyName and DevicePath of their property bags.
inline std::vector<ListedCamera> ListCategory(REFCLSID category)
{
    std::vector<ListedCamera> cameras;
    std::vector<DeviceEntry> devices;
    ListDevices(category, devices);
    for (const DeviceEntry& device : devices)
        cameras.push_back(ListedCamera{device.friendlyName, device.devicePath, device.moniker});
    return cameras;
}

inline const ListedCamera* FindListed(const std::vector<ListedCamera>& cameras, const std::wstring& name)
{
    for (const ListedCamera& camera : cameras)
        if (camera.name == name)
            return &camera;
    return nullptr;
}

// The whole file (a transcript), empty when it cannot be read.
inline std::string ReadWholeFile(const wchar_t* path)
{
    std::string text;
    if (FILE* in = _wfopen(path, L"rb")) {
        char buffer[512];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), in)) > 0)
            text.append(buffer, got);
        fclose(in);
    }
    return text;
}

// Collects what reaches the Sample Grabber, on the streaming thread.
class SampleCollector : public ISampleGrabberCB
{
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
            *object = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP SampleCB(double, IMediaSample* sample) override
    {
        Sample collected{};
        collected.timeResult = sample->GetTime(&collected.start, &collected.stop);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        long length = sample->GetActualDataLength();
        collected.bytes.assign(data, data + length);
        CCriticalSectionLock hold(m_lock);
        m_samples.push_back(std::move(collected));
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    struct Sample
    {
        HRESULT timeResult;
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
        std::vector<BYTE> bytes;
    };
    size_t Count()
    {
        CCriticalSectionLock hold(m_lock);
        return m_samples.size();
    }
    std::vector<Sample> Samples()
    {
        CCriticalSectionLock hold(m_lock);
        return m_samples;
    }

private:
    CCriticalSection m_lock;   // guards m_samples
    std::vector<Sample> m_samples;
};

// camera → Sample Grabber → Null Renderer. Its steps fail the test with a
// fatal failure: call them through ASSERT_NO_FATAL_FAILURE.
class GrabberGraph
{
public:
    GrabberGraph() = default;
    GrabberGraph(const GrabberGraph&) = delete;
    GrabberGraph& operator=(const GrabberGraph&) = delete;
    ~GrabberGraph()
    {
        ComPtr<IMediaControl> control;
        if (m_graph && SUCCEEDED(m_graph.As(control, IID_IMediaControl)))
            control->Stop();
        if (m_grabber)
            m_grabber->SetCallback(nullptr, 0);
    }

    // The three filters in a new graph; the grabber takes only majorType/subtype.
    void Build(IBaseFilter* camera, const GUID& majorType, const GUID& subtype)
    {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         m_graph.AsOut()));
        m_camera = camera;
        ASSERT_EQ(S_OK, CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         m_grabberFilter.AsOut()));
        ASSERT_EQ(S_OK, CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         m_renderer.AsOut()));
        ASSERT_EQ(S_OK, m_grabberFilter->QueryInterface(IID_ISampleGrabber, m_grabber.AsOut()));
        CMediaType taken;
        taken.majortype = majorType;
        taken.subtype = subtype;
        ASSERT_EQ(S_OK, m_grabber->SetMediaType(&taken));
        ASSERT_EQ(S_OK, m_grabber->SetCallback(&m_collector, 0));
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_camera, L"camera"));
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_grabberFilter, L"grabber"));
        ASSERT_EQ(S_OK, m_graph->AddFilter(m_renderer, L"renderer"));
    }

    void ConnectDirectly()
    {
        ASSERT_EQ(S_OK, m_graph->ConnectDirect(FirstPin(m_camera, PINDIR_OUTPUT), FirstPin(m_grabberFilter, PINDIR_INPUT),
                                               nullptr));
        ASSERT_EQ(S_OK, m_graph->ConnectDirect(FirstPin(m_grabberFilter, PINDIR_OUTPUT),
                                               FirstPin(m_renderer, PINDIR_INPUT), nullptr));
    }

    // Runs until `samples` samples arrived (or a generous limit passed).
    void RunUntil(size_t samples)
    {
        ComPtr<IMediaControl> control;
        ASSERT_EQ(S_OK, m_graph.As(control, IID_IMediaControl));
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        for (int waited = 0; waited < 3000 && m_collector.Count() < samples; ++waited)
            Sleep(10);
        // Wine's graph may report VFW_S_CANT_CUE from the live source here.
        ASSERT_TRUE(SUCCEEDED(control->Stop()));
    }

    std::vector<SampleCollector::Sample> Samples() { return m_collector.Samples(); }

protected:
    // First, so that it outlives the grabber that calls it.
    SampleCollector m_collector;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IBaseFilter> m_camera, m_grabberFilter, m_renderer;
    ComPtr<ISampleGrabber> m_grabber;
};
