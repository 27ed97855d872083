#include "conference/ConferenceObjects.h"

#include "foundation/brivant/BrivantGlobals.h"

CMngrConfce::CMngrConfce()
{
    // The room manager is constructed before the conference window exists.
    g_pConfceDlg = nullptr;
}
