// Resource identifiers of the main program. Text numbers are the program's
// own: every window asks for its texts by these numbers, so they never move.
#ifndef VISTELLE_RESOURCES_RESOURCE_H
#define VISTELLE_RESOURCES_RESOURCE_H

// Dialog templates.
#define IDD_BRIVANT_DIALOG      102   // the hidden main dialog
#define IDD_DLGCONFCEEX         130   // the conference window
#define IDD_DLGSETCAMERA        132   // camera settings
#define IDD_DLGLOGIN            135   // the login name
#define IDD_DLGUSERLIST         136   // the user list
#define IDD_DLGCHAT             137   // the chat of a conference
#define IDD_DLGMENUBAR          168   // the conference tool bar
#define IDD_DLGSETCONFIG        141   // options
#define IDD_CONFIG_GENERAL      142   // options page: language and group
#define IDD_CONFIG_RECORD       143   // options page: recording
#define IDD_CONFIG_H264         144   // options page: conference video
#define IDD_DLGWAIT             147   // the wait dialog
#define IDD_DLGDRAW             138   // the drawing window of an overlay
#define IDD_DLGDRAWBACK         139   // the layered back window of an overlay
#define IDD_DLGSETPEN           140   // pen size
#define IDD_DLGVIDEO            149   // a video frame and its pane
#define IDD_DLGFAX              145   // sending a picture as a fax
#define IDD_SNAPSHOT            134   // the snapshot viewer
#define IDD_SNAPSHOT_PANE       150   // the snapshot viewer's picture pane

// Icon of the main dialog and the program.
#define IDR_MAINFRAME           167

// The hand over skinned buttons.
#define IDC_CURSOR_HAND         129

// Cursors of the drawing overlay.
#define IDC_CURSOR_DRAGGING     154   // dragging a zoomed picture
#define IDC_CURSOR_DRAGGABLE    156   // ready to drag a zoomed picture
#define IDC_CURSOR_PEN          157
#define IDC_CURSOR_SHAPE        158

// Controls.
#define IDC_PEN_SIZE            1005
#define IDC_WAIT_TEXT           1019

// Conference tool bar, user list, chat.
#define IDB_ZOOM_LABEL          164
#define IDC_MENUBAR_SLIDER      1031
#define IDC_MENUBAR_PICTURE     1032
#define IDC_USERLIST_LIST       1003
#define IDC_USERLIST_SEARCH     1004
#define IDB_USERLIST_MARKS      149   // two 13 x 13 marks: in no room, in a room

// Login name dialog.
#define IDC_LOGIN_NAME          1001
#define IDC_LOGIN_PREVIEW       1028
#define IDC_LOGIN_AUTO          1030

// Snapshot viewer.
#define IDC_SNAPSHOT_SAVE       1000
#define IDC_SNAPSHOT_FAX        1014
#define IDC_SNAPSHOT_ROTATE     1015
#define IDC_SNAPSHOT_FIT        1016

// Fax dialog.
#define IDC_FAX_CONTROL         1012  // where the fax job control is placed
#define IDC_FAX_TITLE           1013
#define IDC_FAX_REGNO           1014
#define IDC_FAX_NUMBER          1015
#define IDC_FAX_CALLBACK        1016
#define IDC_FAX_FILE            1017
#define IDC_FAX_STATUS          1018

// Camera settings.
#define IDC_CAMERA_LIST         1000
#define IDC_RESOLUTION_LIST     1001
#define IDC_FRAME_LIST          1002

// Options dialog and its pages.
#define IDC_CONFIG_GENERAL      1006
#define IDC_CONFIG_RECORD       1007
#define IDC_CONFIG_H264         1008
#define IDC_CONFIG_PAGE_FRAME   1009
#define IDC_GENERAL_KOREAN      1024
#define IDC_GENERAL_ENGLISH     1025
#define IDC_GENERAL_GROUP       1029
#define IDC_RECORD_AUTO_SAVE    1019
#define IDC_RECORD_PATH         1020
#define IDC_RECORD_SELECT_FOLDER 1021
#define IDC_RECORD_RESOLUTION   1025
#define IDC_RECORD_FRAME        1026
#define IDC_RECORD_CODEC        1027
#define IDC_RECORD_SELECT_CODEC 1028
#define IDC_RECORD_QUALITY      1030
#define IDC_H264_RESOLUTION     1026
#define IDC_H264_QUALITY        1027
#define IDC_H264_LEVEL4         1033
#define IDC_H264_LEVEL3         1034
#define IDC_H264_LEVEL2         1035
#define IDC_H264_LEVEL1         1036

// Texts.
#define IDS_PROGRAM_STARTING    150
#define IDS_CHECKING_DEVICE     151
#define IDS_ALREADY_RUNNING     152
#define IDS_ROOM_FULL           159
#define IDS_ROOM_JOIN_FAILED    160
#define IDS_ROOM_ENTER_FAILED   170
#define IDS_ROOM_USERLIST_FAILED 171
#define IDS_LEAVE_PROGRAM       177
#define IDS_CAPTURE_FAILED      179
#define IDS_LOGIN_NAME_TOO_SHORT 180
#define IDS_LOGIN_NAME_TOO_LONG 289
#define IDS_LOGIN_NAME_CONTROL_CHAR 331   // no server field may hold one
#define IDS_SELECT_RECORD_FOLDER 200
#define IDS_FAX_NO_NUMBER       201
#define IDS_FAX_NO_CALLBACK     202
#define IDS_FAX_INIT_FAILED     203
#define IDS_FAX_NO_USER_ID      204
#define IDS_FAX_NO_PASSWORD     205
#define IDS_FAX_COMM_ERROR      206
#define IDS_FAX_OTHER_ERROR     207
#define IDS_FAX_COPY_FAILED     208
#define IDS_FAX_REQUEST_FAILED  209
#define IDS_FAX_SENDING         213
#define IDS_FAX_CONNECTED       214
#define IDS_FAX_CONNECT_FAILED  215
#define IDS_FAX_LOGGED_IN       216
#define IDS_FAX_LOGIN_FAILED    217
#define IDS_FAX_SENT            218
#define IDS_FAX_IN_PROGRESS     219
#define IDS_FAX_REPORT_DONE     220
#define IDS_FAX_REPORT_FAILED   221
#define IDS_FAX_SEND_DONE       222
#define IDS_FAX_SEND_FAILED     223
#define IDS_INITIALIZING        235
// Program title for the message boxes and the application name.
#define IDS_APP_TITLE           236
// Caption of the main dialog.
#define IDS_MAIN_CAPTION        237
#define IDS_SERVER_CONNECTION_LOST 238
#define IDS_LOGIN_FAILED        239
#define IDS_CHECK_USER_ID       240
#define IDS_CHECK_PASSWORD      241
// Answers to an invitation, with the answering user's name.
#define IDS_INVITE_REJECTED     190
#define IDS_INVITE_BUSY         192
#define IDS_INVITE_RECORDING    287
#define IDS_INVITE_NO_ANSWER    288
#define IDS_INVITE_INVITED      299
#define IDS_CAMERA_NOT_AVAILABLE 293
#define IDS_SKIN_LOAD_FAILED    295
#define IDS_MAIN_WINDOW_FAILED  330
#define IDS_DEVICE_CHECK_MISSING 332
#define IDS_GROUP_NOT_SAVED     311

// Conference window: texts, skin images and tool button images.
#define IDS_PROGRAM_EXITING             153
#define IDS_SERVER_NO_RESPONSE          154
#define IDS_NETWORK_INFO_FAILED         155
#define IDS_UDP_NO_RESPONSE             156
#define IDS_USER_UPDATE_FAILED          158
#define IDS_INVITE_QUESTION             183
#define IDS_INVITE_SEND_FAILED          184
#define IDS_ROOM_NOT_ALLOCATED          185
#define IDS_INVITED                     186
#define IDS_INVITATION_QUESTION         187
#define IDS_ENTERED_ROOM                188
#define IDS_LEFT_ROOM                   189
#define IDS_IN_MEETING                  191
#define IDS_INVITE_FAILED               193
#define IDS_INVITATION_CAPTION          195
#define IDS_ID_IN_USE                   210
#define IDS_SKIN_MAIN                   244
#define IDS_BUTTON_FILE                 247
#define IDS_BUTTON_CAPTURE1             249
#define IDS_BUTTON_CAPTURE2             250
#define IDS_BUTTON_PEN                  251
#define IDS_BUTTON_ERASE                252
#define IDS_BUTTON_MY_RECORD_START      253
#define IDS_BUTTON_LOGIN                254
#define IDS_BUTTON_LOGOUT               255
#define IDS_BUTTON_MIN                  256
#define IDS_BUTTON_MAX                  257
#define IDS_BUTTON_QUIT                 258
#define IDS_BUTTON_CAPTURE0_1           259
#define IDS_BUTTON_CAPTURE0             260
#define IDS_BUTTON_CAPTURE1_1           261
#define IDS_BUTTON_CAPTURE2_1           262
#define IDS_BUTTON_MY_RECORD_STOP       263
#define IDS_BUTTON_EXIT_CONFERENCE      264
#define IDS_BUTTON_FULL_RECORD_START    284
#define IDS_BUTTON_FULL_RECORD_STOP     285
#define IDS_NO_INVITE_WHILE_RECORDING   286
#define IDS_BUTTON_ROTATE               290
#define IDS_MEETING_TERMINATED          292
#define IDS_NO_INTERNET                 294
#define IDS_BUTTON_DEVICECHECK          296
#define IDS_MEETING_TERMINATED_CAPTION  300
#define IDS_BUTTON_SHOWLIST0            301
#define IDS_BUTTON_SHOWLIST1            302
#define IDS_BUTTON_PREVIEW_PAUSE        303
#define IDS_BUTTON_SHOWMENU0            305
#define IDS_BUTTON_SHOWMENU1            306
#define IDS_SKIN_MENUBAR                308
#define IDS_BUTTON_PREVIEW_PLAY         309
#define IDS_BUTTON_AUTOFOCUS            310

// The chat and the user list of a conference (buttons 256-258 and 264 are
// the conference window's).
#define IDS_CHAT_SAYS           182
#define IDS_USERLIST_TITLE      199
#define IDS_INVITE_IMPOSSIBLE   234
#define IDS_SKIN_CHAT           242
#define IDS_SKIN_USERLIST       243
#define IDS_BUTTON_FONT         245
#define IDS_BUTTON_COLOR        246
#define IDS_BUTTON_SEARCH       265
#define IDS_BUTTON_CALL         266

// The conference window's menu: the "Local" pop-up and the two drawing-tool
// pop-ups; its commands; the texts of the login item and the recording question.
#define IDR_CONFCE_MENU         133
#define ID_LOCAL_CAMERA_SETTING 32771
#define ID_LOCAL_CONFIG         32772
#define ID_LOCAL_EXIT           32773
#define ID_DRAW_RECT            32774
#define ID_DRAW_RECT_FILL       32775
#define ID_DRAW_ELLIPSE         32776
#define ID_DRAW_ELLIPSE_FILL    32777
#define ID_DRAW_TRIANGLE1       32778
#define ID_DRAW_TRIANGLE2       32779
#define ID_DRAW_TRIANGLE3       32780
#define ID_DRAW_TRIANGLE4       32781
#define ID_DRAW_LINE            32782
#define ID_DRAW_ARROW           32783
#define ID_DRAW_PEN_SETUP       32784
#define ID_DRAW_PEN             32789
#define ID_LOCAL_LOGIN          32790
#define ID_LOCAL_DEVICE_CHECK   32791
#define ID_DRAW_NONE            32793
#define ID_LOCAL_USER_LIST      32794   // shows the user list again
#define IDS_MENU_LOGIN          196
#define IDS_MENU_LOGOUT         197
#define IDS_MENU_EXIT_CONFERENCE 198
#define IDS_RECORD_CAPTION      282
#define IDS_NO_VOICE_DATA       283
// What became of a recording at its stop, when it is not simply saved.
#define IDS_RECORD_NOTHING      340
#define IDS_RECORD_NO_SOUND     341
#define IDS_RECORD_KEPT         342
#define IDS_RECORD_NOT_JOINED   343
#define IDS_RECORD_WRITE_FAILED 344
// A snapshot the picture editor could not be started for, with its file.
#define IDS_SNAPSHOT_EDITOR_FAILED 345

#endif
