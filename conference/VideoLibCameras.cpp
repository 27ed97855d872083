// The camera settings dialog's cameras from the video library.
#include "conference/DlgSetCamera.h"
#include "media/bindings/MngrVideoLib.h"

namespace {

// Keeps nothing of its own: each call goes on to g_mngrVideoLib and its result comes back
// unchanged.
class CVideoLibraryCameras : public CCameraSource
{
public:
    int GetCount() override { return g_mngrVideoLib.GetCount(); }
    int GetName(int camera, wchar_t* name) override { return g_mngrVideoLib.GetName(camera, name); }
    int GetFormatCount(int camera) override { return g_mngrVideoLib.GetFormatCount(camera); }
    int GetFormat(int camera, int format, int& width, int& height) override
    {
        return g_mngrVideoLib.GetFormat(camera, format, width, height);
    }
    int IsQelCamera(int camera) override { return g_mngrVideoLib.IsQelCamera(camera); }
};

}  // namespace

// One object for all callers, built on the first call and alive until the program ends; callers
// must not delete it.
CCameraSource& VideoLibraryCameras()
{
    static CVideoLibraryCameras cameras;
    return cameras;
}
