#include "conference/MngrAudioLib.h"
#include "conference/MngrVideoLib.h"

#include "conference/ModuleStarter.h"
#include "foundation/AppGlobals.h"

int CMngrVideoLib::Init(HWND window, int mode)
{
    return GetModuleStarter().VideoInit(window, mode, GetUserLanguage());
}

void CMngrVideoLib::Release()
{
    GetModuleStarter().VideoRelease();
}

int CMngrVideoLib::GetCount()
{
    return GetModuleStarter().VideoGetCount();
}

int CMngrVideoLib::GetName(int camera, wchar_t* name)
{
    return GetModuleStarter().VideoGetName(camera, name);
}

int CMngrVideoLib::GetFormatCount(int camera)
{
    return GetModuleStarter().VideoGetFormatCount(camera);
}

int CMngrVideoLib::GetFormat(int camera, int format, int& width, int& height)
{
    return GetModuleStarter().VideoGetFormat(camera, format, width, height);
}

int CMngrAudioLib::Init()
{
    return GetModuleStarter().AudioInit();
}

void CMngrAudioLib::Release()
{
    GetModuleStarter().AudioRelease();
}
