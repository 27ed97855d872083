// Probenix.dll: the device test wizard as an in-process COM server. Its one
// class, ComDlgFactory, answers IComDlgFactory (dual) from the embedded type
// library. The class is registered with the keys of a control, as callers
// of old expect, but is served only through IDispatch.
#include <windows.h>
#include <olectl.h>

#include "classlib/com/ClassFactory.h"
#include "classlib/com/Dispatch.h"
#include "classlib/window/GdiplusSession.h"
#include "interfaces/ComDlgFactory.h"
#include "devcheck/DevicePack.h"
#include "devcheck/SkinLayoutTable.h"
#include "devcheck/WizardCall.h"
#include "devcheck/resource.h"
#include "foundation/LoggerBinding.h"

namespace {

// Set client site first, inside-out, activate when visible, cannot link
// inside, recompose on resize.
const DWORD kMiscStatus = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
                          OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;

// Objects alive: the logging library and the skin are shared by them.
LONG g_liveObjects = 0;

class CComDlgFactory : public CDispatchImpl<IComDlgFactory>, public CUnknown
{
public:
    CComDlgFactory()
    {
        // The logging library beside this module, whatever program hosts it.
        if (InterlockedIncrement(&g_liveObjects) == 1)
            LoadLoggerLibrary();
    }
    ~CComDlgFactory() override
    {
        if (InterlockedDecrement(&g_liveObjects) == 0) {
            // Nothing of the wizard may outlive the module once no object holds it.
            CDevicePack::UnregisterWindowClasses();
            g_skinLayout.Free();
            FreeLoggerLibrary();
        }
    }

    COM_IUNKNOWN

    STDMETHODIMP CheckDevice(LONG* cameraIndex, BSTR* cameraName, LONG* cameraWidth, LONG* cameraHeight,
                             LONG* soundInput, LONG* soundOutput, LONG* micVolume, LONG* speakerVolume,
                             SHORT* autoOption, SHORT, SHORT language) override
    {
        const WizardCallValues values = {cameraIndex, cameraName, cameraWidth, cameraHeight, nullptr,
                                         soundInput, soundOutput, micVolume, speakerVolume, autoOption};
        return RunWizardCall(WizardKind::CheckDevice, values, static_cast<LANGID>(language));
    }
    STDMETHODIMP CheckDevice2(LONG* cameraIndex, BSTR* cameraName, LONG* cameraWidth, LONG* cameraHeight,
                              LONG* cameraFrame, LONG* soundInput, LONG* soundOutput, LONG* micVolume,
                              LONG* speakerVolume, SHORT* autoOption, SHORT, SHORT language) override
    {
        const WizardCallValues values = {cameraIndex, cameraName, cameraWidth, cameraHeight, cameraFrame,
                                         soundInput, soundOutput, micVolume, speakerVolume, autoOption};
        return RunWizardCall(WizardKind::CheckDevice2, values, static_cast<LANGID>(language));
    }

protected:
    HRESULT QueryOwnInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IComDlgFactory)
            return GiveInterface(static_cast<IComDlgFactory*>(this), object);
        return E_NOINTERFACE;
    }

private:
    CGdiplusSession m_gdiplus;
};

const ComControlKeys kControlKeys = {kMiscStatus, IDB_TOOLBOX, true};

const ComClassEntry kClasses[] = {
    {L"ComDlgFactory Class", &CLSID_ComDlgFactory, &CreateInstance<CComDlgFactory>, nullptr, L"Apartment",
     &kControlKeys},
};

const ComServer kServer = {kClasses, 1, true};

}  // namespace

const ComServer& ThisComServer()
{
    return kServer;
}
