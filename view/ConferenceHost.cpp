#include "view/ConferenceHost.h"

#include "conference/MngrConfUserList.h"
#include "conference/MngrConfce.h"
#include "foundation/AppGlobals.h"

namespace {

CConferenceHost g_stubHost;
CConferenceHost* g_host = &g_stubHost;  // UI thread only

}  // namespace

BOOL CConferenceHost::IsInRoom()
{
    return g_mngrConfce.IsInRoom() ? TRUE : FALSE;
}

BOOL CConferenceHost::FindParticipant(const wchar_t* userId, CRoomParticipant* participant)
{
    const CConfUserInfo* user = g_mngrConfUserList.FindById(userId);
    if (user == nullptr)
        return FALSE;
    participant->name = user->name;
    participant->localAddress = user->localAddress;
    participant->publicAddress = user->publicAddress;
    participant->publicPort = static_cast<unsigned>(user->publicPort);
    return TRUE;
}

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
