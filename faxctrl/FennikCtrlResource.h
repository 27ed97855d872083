// Resource identifiers of FennikCtrl.ocx.
#pragma once

// String, dialog and bitmap identifiers; a number repeats only across resource kinds.
#define IDS_FENNIKCTRL 1
#define IDS_FENNIKCTRL_PPG 2
#define IDS_FENNIKCTRL_PPG_CAPTION 200

#define IDD_FENNIKCTRL_ABOUT 1
#define IDD_FENNIKCTRL_PROPPAGE 200
#define IDB_FENNIKCTRL 1
