#include "conference/ConferenceObjects.h"

#include "foundation/AppGlobals.h"

CMngrConfce::CMngrConfce()
{
    // The room manager is constructed before the conference window exists.
    g_pConfceDlg = nullptr;
}
