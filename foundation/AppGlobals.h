// Program-wide values of the main program, read and written by the start-up,
// the conference client and the camera view. They are defined in
// AppGlobals.cpp; the objects that need a fixed construction order are the
// program's own (brivant/BrivantStatics.cpp).
#pragma once

#include <windows.h>

#include <atomic>

#include "classlib/String.h"
#include "foundation/AppStates.h"

class CConfigStore;
class CWnd;

extern CWnd* g_pVideoPane[2];           // the two video panes' windows, null when absent

// The windows that the server library's thread posts to. They are stored as
// handles, cleared before their windows go away, so that thread never reads
// an object the UI thread is deleting; a post to a window that has just gone
// fails harmlessly.
extern std::atomic<HWND> g_hMainDlgWnd;
extern std::atomic<HWND> g_hConfceWnd;

extern CStringW g_strAppTitle;
extern CStringW g_strGroup;
// The UI type (foundation/AppStates.h).

extern CStringW g_strSkinFolder;       // "\\skins", or "\\skins1" for UI type 1
extern UiType g_nUiType;
extern int g_nCustomType;
extern BOOL g_bCustomFlag;

// The conference client's identity, filled at login.
extern CStringW g_strConfUserId;        // starts as "Qel"
extern CStringW g_strConfUserName;
extern CStringW g_strConfPassword;

// The login state, and the state before the last change. Written by the
// conference window. UI thread.
extern LoginState g_nLoginState;
extern LoginState g_nPrevLoginState;
// This host as the relay library sees it, and the second address text of
// its primary network card; set at login.
extern CStringW g_strPublicIp;
extern int g_nPublicPort;
extern CStringW g_strSecondAddress;
// The camera was set up for a conference; a camera recording started from
// the tool bar runs; the user list window is topmost.
extern int g_bConferenceCamera;
extern int g_bCameraRecording;
extern int g_bUserListTopmost;

// The conference's video data identifier: the inviter's tick at the
// invitation, taken by the invitee when it accepts. UI thread only.
extern int g_nVideoDataId;

// The video frames' zoom range in percent: 120, 50, 500, or 100, 100, 600
// for a camera of the Zed kind; set by the conference window, read by the
// video frames and the tool bar.
extern int g_nZoomMin;
extern int g_nZoomStep;
extern int g_nZoomMax;

// The application object's configuration store; the application object sets
// it when it is constructed, before any window or module runs.
extern CConfigStore* g_pAppConfig;

// Values of the configuration the main dialog starts the modules with.
int GetUserLanguage();
int GetRelayPort();
