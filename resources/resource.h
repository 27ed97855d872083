// Resource identifiers of the main program. Text numbers are the program's
// own: every window asks for its texts by these numbers, so they never move.
#ifndef VISTELLE_RESOURCES_RESOURCE_H
#define VISTELLE_RESOURCES_RESOURCE_H

// Dialog templates.
#define IDD_BRIVANT_DIALOG      102   // the hidden main dialog
#define IDD_DLGCONFCEEX         130   // the conference window
#define IDD_DLGWAIT             147   // the wait dialog

// Icon of the main dialog and the program.
#define IDR_MAINFRAME           167

// Controls.
#define IDC_WAIT_TEXT           1019

// Texts.
#define IDS_PROGRAM_STARTING    150
#define IDS_CHECKING_DEVICE     151
#define IDS_ALREADY_RUNNING     152
#define IDS_LEAVE_PROGRAM       177
#define IDS_INITIALIZING        235
// Program title for the message boxes and the application name.
#define IDS_APP_TITLE           236
// Caption of the main dialog.
#define IDS_MAIN_CAPTION        237
#define IDS_SERVER_CONNECTION_LOST 238
#define IDS_SKIN_LOAD_FAILED    295
#define IDS_MAIN_WINDOW_FAILED  310

#endif
