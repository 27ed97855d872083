// Every object the main program constructs before it runs, in the order in
// which it must be constructed. One source file fixes the order: within a
// file, objects are constructed top to bottom and destroyed in reverse.
#include <windows.h>

#include "conference/ConferenceObjects.h"
#include "conference/DlgConfceEx.h"
#include "conference/MngrCtrlPacket.h"
#include "foundation/AppGlobals.h"
#include "foundation/CritSection.h"
#include "foundation/MultiThreadSync.h"
#include "brivant/BrivantApp.h"
#include "brivant/BrivantDlg.h"
#include "media/bindings/MngrAudioLib.h"
#include "media/bindings/MngrVideoLib.h"

// 1. The conference window's lock.
MULTITHREAD_SYNC_LOCK(CDlgConfceEx);
// 2 and 3: none; each video pane keeps its locks, and the pane hooks their
// drag (view/PaneHooks.h).
// 4. Titles and the conference identity: foundation/AppGlobals.cpp, read by
// no constructor or destructor here.
// 5 to 12. The conference client's objects.
CMngrServer g_mngrServer;
CMngrSubRoomList g_mngrSubRoomList;
CMngrLoggedInUserList g_mngrLoggedInUserList;
CMngrConfce g_mngrConfce;
CMngrVideoLib g_mngrVideoLib;
CMngrAudioLib g_mngrAudioLib;
CMngrConfUserList g_mngrConfUserList;
CMngrCtrlPacket g_mngrCtrlPacket;
// 13. The skin folder: foundation/AppGlobals.cpp, like 4.
// 14. The application object; its configuration store reads both files.
CBrivantApp theApp;
// 15 and 16. The main dialog's and the room manager's locks.
MULTITHREAD_SYNC_LOCK(CBrivantDlg);
MULTITHREAD_SYNC_LOCK(CMngrConfce);
// 17. The whiteboard's drawing history lock.
CCritSection g_drawHistoryLock;
