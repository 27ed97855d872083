// The login's steps once the user has confirmed the login box: the name kept
// in the user file and the registry, the identifier made, the connection to
// the conference server, the check that no one uses the identifier, the
// login, this host's addresses, the relay's view of them and the address
// update, and the logged-in users read again. Without a window: the steps'
// outcome is what the conference window turns into its box and its login
// state.
//
// UI thread; it waits for each of the server's and the relay's answers.
#pragma once

#include "classlib/String.h"

// After the first four failures the connection to the server is closed
// again; after the last two the user is logged in at the server and known to
// the relay, and the caller logs out.
enum class LoginResult {
    LoggedIn,
    ServerUnreachable,  // no connection to the conference server
    IdInUse,            // a user of that identifier is logged in
    Refused,            // the server refused the login (or its connection went)
    NoNetworkInfo,      // the network information library failed
    NoRelayAnswer,      // the relay told no public address of this host
    AddressRefused,     // the server refused the addresses (or its connection went)
};

struct LoginOutcome
{
    LoginResult result = LoginResult::LoggedIn;
    CStringW text;  // what the user is told; empty once logged in
};

class CLoginSequence
{
public:
    // name: as the login box confirmed it; only its first 39 characters are used.
    LoginOutcome Run(const wchar_t* name);
};
