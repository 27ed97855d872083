// The assembling program's one application object.
#include "reelsmith/ReelsmithApp.h"

CReelsmithApp theApp;
