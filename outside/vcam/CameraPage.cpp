/*
 * Shows a camera's name and format on a property page, and builds the page list that names this
 * page. Connecting resolves the object, a filter or a pin, to the filter and keeps a reference
 * until disconnecting. Activating asks that filter for the values and fills the dialog; a field
 * whose query fails is left as it is.
 */
#include "outside/vcam/CameraPage.h"

#include <stdio.h>

#include "dshowbase/MediaType.h"
#include "outside/vcam/VcamInstances.h"
#include "outside/vcam/VcamResource.h"

HRESULT CameraPageList(CAUUID* pages)
{
    if (pages == nullptr)
        return E_POINTER;
    // The array comes from the COM task allocator because the caller frees it with CoTaskMemFree.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (pages->pElems == nullptr) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->cElems = 1;
    pages->pElems[0] = CLSID_VcamPropertyPage;
    return S_OK;
}

CCameraPage::CCameraPage() : CBasePropertyPage(L"Camera", IDD_CAMERA_PAGE, SIZE{CAMERA_PAGE_WIDTH, CAMERA_PAGE_HEIGHT}) {}

HRESULT CCameraPage::OnConnect(IUnknown* object)
{
    if (object == nullptr)
        return E_POINTER;
    if (SUCCEEDED(object->QueryInterface(IID_IBaseFilter, m_filter.AsOut())))
        return S_OK;
    // The capture pin's page shows the camera the pin belongs to.
    ComPtr<IPin> pin;
    PIN_INFO info{};
    if (FAILED(object->QueryInterface(IID_IPin, pin.AsOut())) || FAILED(pin->QueryPinInfo(&info)))
        return E_NOINTERFACE;
    // QueryPinInfo hands over a counted reference, so the filter is attached without another
    // AddRef. It is null for a pin without a filter.
    m_filter.Attach(info.pFilter);
    return m_filter ? S_OK : E_NOINTERFACE;
}

void CCameraPage::OnDisconnect()
{
    m_filter.Reset();
}

void CCameraPage::OnActivate()
{
    if (!m_filter)
        return;
    FILTER_INFO info{};
    if (SUCCEEDED(m_filter->QueryFilterInfo(&info))) {
        SetDlgItemTextW(Dialog(), IDC_CAMERA_NAME, info.achName);
        ComPtr<IFilterGraph> graph;
        graph.Attach(info.pGraph);  // the reference the call handed over
    }
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(m_filter->EnumPins(&pins)) || pins->Next(1, &pin, nullptr) != S_OK ||
        FAILED(pin->QueryInterface(IID_IAMStreamConfig, config.AsOut())))
        return;
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(config->GetFormat(&type)) || type == nullptr)
        return;
    // format is read after the returned type is freed, so it has to be built first.
    CMediaType format(*type);
    DeleteMediaType(type);
    const VIDEOINFOHEADER* video = format.VideoInfo();
    if (video == nullptr)
        return;
    wchar_t text[96];
    // Frame times are in 100 ns units: 333333 gives 30.00 frames/s. Zero or less shows 0.00
    // instead of dividing by zero.
    double rate = video->AvgTimePerFrame > 0 ? 10000000.0 / static_cast<double>(video->AvgTimePerFrame) : 0.0;
    // _snwprintf writes no terminator when the text fills the count, hence the one set by hand
    // below.
    _snwprintf(text, 95, L"%ld x %ld RGB24, %.2f frames/s", video->bmiHeader.biWidth, video->bmiHeader.biHeight, rate);
    text[95] = L'\0';
    SetDlgItemTextW(Dialog(), IDC_CAMERA_FORMAT, text);
}
