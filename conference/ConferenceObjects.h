// The conference client's program-wide objects, constructed by the program
// (brivant/BrivantStatics.cpp) in the order it fixes.
#pragma once

#include "conference/MngrConfce.h"
#include "conference/MngrConfUserList.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "conference/MngrSubRoomList.h"
