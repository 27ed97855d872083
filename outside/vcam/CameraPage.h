// The test camera's property page, of the camera or of its capture pin:
// shows the camera's name and the format it delivers. Callers that show a camera's pages treat a camera without any as
// unusable, so one page is enough.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "classlib/com/PropertyPage.h"

class CCameraPage : public CBasePropertyPage
{
public:
    CCameraPage();

protected:
    HRESULT OnConnect(IUnknown* object) override;
    void OnDisconnect() override;
    void OnActivate() override;

private:
    ComPtr<IBaseFilter> m_filter;
};

// The page list of every object of the test cameras that has pages (camera,
// capture pin, crossbar): this one page.
HRESULT CameraPageList(CAUUID* pages);
