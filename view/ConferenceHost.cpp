/*
 * Holds a plain pointer to the host in use and puts the static stub back for null, so an installed
 * host must outlive its installation.
 */
#include "view/ConferenceHost.h"

#include "foundation/AppGlobals.h"

namespace {

CConferenceHost g_stubHost;
CConferenceHost* g_host = &g_stubHost;  // UI thread only

}  // namespace

CStringW CConferenceHost::GetDisplayName()
{
    return g_strConfUserName;
}

CConferenceHost& GetConferenceHost()
{
    return *g_host;
}

CConferenceHost* SetConferenceHost(CConferenceHost* host)
{
    CConferenceHost* previous = g_host;
    g_host = host != nullptr ? host : &g_stubHost;
    return previous;
}
