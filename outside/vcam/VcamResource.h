// Resource identifiers of the test camera DLL.
#pragma once

#define IDD_CAMERA_PAGE 101
#define IDC_CAMERA_NAME 1001
#define IDC_CAMERA_FORMAT 1002

// The page's size in dialog units, as in Vcam.rc.
#define CAMERA_PAGE_WIDTH 200
#define CAMERA_PAGE_HEIGHT 60
