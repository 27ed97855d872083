#include "outside/vcam/CameraSource.h"

#include "dshowbase/PinCategory.h"
#include "dshowbase/Register.h"
#include "outside/vcam/VcamInstances.h"
#include "outside/vcam/VcamLog.h"

namespace {

LONGLONG Now100ns()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<LONGLONG>(static_cast<double>(counter.QuadPart) * 10000000.0 /
                                 static_cast<double>(frequency.QuadPart));
}

} // namespace

std::wstring CameraName(REFCLSID clsid, const wchar_t* fallback)
{
    const VcamInstance* instance = FindVcamInstance(clsid);
    return GetClassValue(clsid, nullptr, instance != nullptr ? instance->friendlyName : fallback);
}

// ------------------------------------------------------------ CCameraSource

CCameraSource::CCameraSource(REFCLSID clsid, const wchar_t* fallbackName)
    : CSource(CameraName(clsid, fallbackName).c_str(), clsid)
{
}

// ------------------------------------------------------------ CCameraStream

CCameraStream::CCameraStream(CSource* filter) : CSourceStream(filter, L"Capture") {}

HRESULT CCameraStream::QueryPinInterface(REFIID iid, void** object)
{
    if (iid == IID_IKsPropertySet)
        return GiveInterface(static_cast<IKsPropertySet*>(this), object);
    return CSourceStream::QueryPinInterface(iid, object);
}

HRESULT CCameraStream::OnThreadStart()
{
    m_frame = 0;
    m_firstFrameTime = 0;
    return S_OK;
}

bool CCameraStream::WaitForFrame(REFERENCE_TIME frameTime)
{
    // A camera sends at its own pace: frame n leaves n frame times after the first.
    // The transcript gets the time every frame is due from (frame n is due
    // n frame times after the base), so that a benchmark can tell each
    // frame's latency from the counter in its picture.
    LONGLONG now = Now100ns();
    if (m_frame == 0) {
        m_firstFrameTime = now;
        VcamLog("frame base 0 %s", std::to_string(now).c_str());
    }
    LONGLONG due = m_firstFrameTime + static_cast<LONGLONG>(m_frame) * frameTime;
    if (now - due > frameTime) {
        // Behind by more than a frame (paused, or a slow consumer): go on from now.
        m_firstFrameTime = now - static_cast<LONGLONG>(m_frame) * frameTime;
        due = now;
        VcamLog("frame base %u %s", m_frame, std::to_string(now).c_str());
    }
    return due > now && WaitOrStop(static_cast<DWORD>((due - now) / 10000));
}

void CCameraStream::StampSample(IMediaSample* sample, uint32_t frame, REFERENCE_TIME frameTime, bool startsFrame)
{
    if (startsFrame) {
        REFERENCE_TIME start = static_cast<REFERENCE_TIME>(frame) * frameTime;
        REFERENCE_TIME stop = start + frameTime;
        sample->SetTime(&start, &stop);
    } else {
        sample->SetTime(nullptr, nullptr);
    }
    sample->SetSyncPoint(startsFrame ? TRUE : FALSE);
    sample->SetDiscontinuity(startsFrame && frame == 0 ? TRUE : FALSE);
}

STDMETHODIMP CCameraStream::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CCameraStream::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataSize, DWORD* returned)
{
    return GetPinCategoryProperty(set, id, data, dataSize, returned, PIN_CATEGORY_CAPTURE);
}

STDMETHODIMP CCameraStream::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    return QueryPinCategorySupport(set, id, support);
}
