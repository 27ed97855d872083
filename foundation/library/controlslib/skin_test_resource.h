// Identifiers of the skin test's templates.
#pragma once

#define IDD_SKIN_POPUP 101
#define IDD_SKIN_CHILD 102
#define IDC_SKIN_TEXT 1001
#define IDC_SKIN_SLIDER 1002
