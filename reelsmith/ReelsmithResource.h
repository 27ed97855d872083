// Resource numbers of the assembling program.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDD_REELSMITH_DIALOG 102
#define IDC_HIDDEN_OK 1000
#define IDC_PROGRESS 1001
#define IDC_STATUS_AREA 1003
// 16 is 0x10, its low four bits clear, as a system-menu command needs: Windows uses those bits
// itself in WM_SYSCOMMAND.
#define IDM_ABOUTBOX 16

#define IDS_ABOUTBOX 101
#define IDS_STATUS_FONT 102
#define IDS_CAPTION 103
#define IDS_SAVE_FAILED 104
#define IDS_UPLOAD_FAILED 106
#define IDS_MERGING 107
#define IDS_UPLOADING 108
#define IDS_INPUTS_KEPT 109
