// Templates of the window layer's tests, far above the program's numbers.
#ifndef CLASSLIB_WINDOW_TEST_RESOURCE_H
#define CLASSLIB_WINDOW_TEST_RESOURCE_H

#define IDD_WINDOW_TEST    9100
#define IDC_WINDOW_TEXT    9101

#endif
