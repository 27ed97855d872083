// The five exports of an in-process server, answered from the server's one
// class table. A server module defines ThisComServer() and adds this file
// with vistelle_com_server(<target>); its .def file names the exports it
// offers (a server without per-user registration leaves DllInstall out).
#include <windows.h>

#include "classlib/com/ClassFactory.h"
#include "classlib/com/Registration.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return ServerGetClassObject(ThisComServer(), clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return ServerCanUnloadNow();
}

STDAPI DllRegisterServer()
{
    return ServerRegister(ThisComServer());
}

STDAPI DllUnregisterServer()
{
    return ServerUnregister(ThisComServer());
}

STDAPI DllInstall(BOOL install, LPCWSTR commandLine)
{
    return ServerInstall(ThisComServer(), install, commandLine);
}
