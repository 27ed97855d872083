#include "conference/LoginSequence.h"

#include <windows.h>

#include "conference/LocalAddress.h"
#include "conference/MngrLoggedInUserList.h"
#include "conference/MngrServer.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "media/bindings/ModuleStarter.h"
#include "resources/resource.h"

namespace {

const wchar_t kRegistryKey[] = L"SOFTWARE\\Tamsell";

LoginOutcome Failed(LoginResult result, const CStringW& text)
{
    LoginOutcome outcome;
    outcome.result = result;
    outcome.text = text;
    return outcome;
}

// This host's address and the second address text of its primary network
// card; each output holds 24 characters. False when the network information
// library fails.
bool ReadLocalAddress(wchar_t* localIp, wchar_t* secondAddress)
{
    CLocalAddress address;
    if (!address.Read())
        return false;
    for (const CStringW& line : address.logLines)
        LogWriteln(0, L"%s", static_cast<const wchar_t*>(line));
    lstrcpynW(localIp, address.local, 24);
    lstrcpynW(secondAddress, address.second, 24);
    return true;
}

}  // namespace

LoginOutcome CLoginSequence::Run(const wchar_t* confirmedName)
{
    LogWriteln(1, L"CDlgConfceEx::Login 2");
    CStringW name = confirmedName;
    if (name.GetLength() > 39)
        name = name.Left(39);
    CUserConfig* user = g_pAppConfig->GetUserConfig();
    lstrcpynW(user->alias, name, CONFIG_ALIAS_CHARS);
    g_pAppConfig->SaveUserSettings();
    // REG_SZ with its terminating zero.
    RegWriteValue(kRegistryKey, L"Name", static_cast<const wchar_t*>(name),
                  static_cast<DWORD>((name.GetLength() + 1) * sizeof(wchar_t)), REG_SZ);

    LogWriteln(1, L"CDlgConfceEx::Login 3");
    g_strConfUserName.Format(L"%s(%s)", static_cast<const wchar_t*>(g_strGroup), static_cast<const wchar_t*>(name));
    g_strConfUserId = g_strConfUserName;

    const CServerConfig* server = g_pAppConfig->GetServerConfig();
    if (!g_mngrServer.Connect(server->host, static_cast<unsigned>(server->port)))
        return Failed(LoginResult::ServerUnreachable, LoadResString(IDS_SERVER_NO_RESPONSE));
    LogWriteln(1, L"CDlgConfceEx::Login 4");
    g_mngrLoggedInUserList.Load();
    if (g_mngrLoggedInUserList.Contains(g_strConfUserId)) {
        g_mngrServer.Disconnect();
        CStringW text;
        text.Format(LoadResString(IDS_ID_IN_USE), static_cast<const wchar_t*>(g_strConfUserId));
        return Failed(LoginResult::IdInUse, text);
    }
    LogWriteln(1, L"CDlgConfceEx::Login 5");
    // The user password of the configuration store: its digest is what the
    // server compares with its own.
    if (!g_mngrServer.Login(g_strConfUserId, user->passwd, g_strConfUserName, g_strConfUserName, L'F')) {
        g_mngrServer.Disconnect();
        CStringW text = g_mngrServer.GetErrorText();
        if (text.IsEmpty())
            text = LoadResString(IDS_LOGIN_FAILED);
        return Failed(LoginResult::Refused, text);
    }
    LogWriteln(1, L"CDlgConfceEx::Login 6");
    wchar_t localIp[24] = {}, secondAddress[24] = {};
    if (!ReadLocalAddress(localIp, secondAddress)) {
        g_mngrServer.Disconnect();
        return Failed(LoginResult::NoNetworkInfo, LoadResString(IDS_NETWORK_INFO_FAILED));
    }
    LogWriteln(1, L"CDlgConfceEx::Login 7");
    GetModuleStarter().ProxySetSelfInfo(g_strConfUserId);
    GetModuleStarter().ProxySetExchangeType(1);
    LogWriteln(1, L"CDlgConfceEx::Login 8");
    LogWriteln(1, L"CDlgConfceEx::Login 9-1 : %s", server->host);
    wchar_t publicIp[24] = {};
    unsigned publicPort = 0;
    if (!GetModuleStarter().ProxyGetNATInfo(server->host, publicIp, publicPort))
        return Failed(LoginResult::NoRelayAnswer, LoadResString(IDS_UDP_NO_RESPONSE));
    LogWriteln(1, L"CDlgConfceEx::Login 9-2");
    g_strPublicIp = publicIp;
    g_nPublicPort = static_cast<int>(publicPort);
    g_strSecondAddress = secondAddress;
    g_mngrServer.SetUserFlags(L'N', L'N', L'N', localIp);
    if (!g_mngrServer.SetNetAddress(publicIp, static_cast<int>(publicPort), secondAddress, localIp,
                                    static_cast<int>(publicPort)))
        return Failed(LoginResult::AddressRefused, LoadResString(IDS_USER_UPDATE_FAILED));
    // The list above was read before our login, and the server tells only
    // logged-in users of a login: a user who logged in between the two was
    // never heard of, one who logged out meanwhile is still listed. Read
    // again, it holds every user up to now; later logins come as events.
    g_mngrLoggedInUserList.Load();
    return LoginOutcome();
}
