// Resource identifiers of the launcher RuvoRun.
#pragma once

#define IDR_RUVORUN_ICON       128
#define IDB_RUVORUN_BANNER     273
#define IDS_ABOUTBOX           101

// Numbers 102, 132 and 135 are also dialogs in resource.h, so the two sets cannot share one
// module.
#define IDD_ABOUTBOX           100
#define IDD_RUVORUN_DIALOG     102
#define IDD_DOWNLOAD           129
#define IDD_SERVER_IP          132
#define IDD_INSTALL            135
#define IDD_WAIT               307

#define IDC_DOWNLOAD_PROGRESS  1000
#define IDC_MESSAGE_TEXT       1001
#define IDC_INSTALL_PROGRESS   1003
#define IDC_SERVER_IP          1004

// A multiple of 16 fits a system menu: Windows uses the low four bits of WM_SYSCOMMAND numbers
// itself.
#define IDM_ABOUTBOX           16
