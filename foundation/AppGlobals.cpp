#include "foundation/AppGlobals.h"

#include "foundation/ConfigStore.h"

// Plain values: set before any code runs.
CWnd* g_pVideoPane[2] = {nullptr, nullptr};
std::atomic<HWND> g_hMainDlgWnd{nullptr};
std::atomic<HWND> g_hConfceWnd{nullptr};
UiType g_nUiType = UiType::Standard;
int g_nCustomType = 0;
BOOL g_bCustomFlag = FALSE;
CConfigStore* g_pAppConfig = nullptr;
int g_nVideoDataId = 0;
LoginState g_nLoginState = LoginState::LoggedOut;
LoginState g_nPrevLoginState = LoginState::LoggedOut;
int g_nPublicPort = 0;
int g_bConferenceCamera = 0;
int g_bCameraRecording = 0;
int g_bUserListTopmost = 0;
int g_nZoomMin = 120;
int g_nZoomStep = 50;
int g_nZoomMax = 500;

// No constructor or destructor of another static object reads these, so
// their place among the program's static objects does not matter.
CStringW g_strAppTitle;
CStringW g_strGroup;
CStringW g_strSkinFolder(L"\\skins");
CStringW g_strConfUserId(L"Qel");
CStringW g_strConfUserName;
CStringW g_strConfPassword;
CStringW g_strPublicIp;
CStringW g_strSecondAddress;

int GetUserLanguage()
{
    return g_pAppConfig->GetOptionConfig()->general_lang_langid;
}

int GetRelayPort()
{
    return g_pAppConfig->GetFtpServer()->port;
}
