// The first network adapter of the computer, read through the IP Helper when
// the object is constructed, offered as texts.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <string>
#include <vector>

class CxNetCardInfo
{
public:
    CxNetCardInfo();
    virtual ~CxNetCardInfo();

    const wchar_t* GetStatus() const { return m_status.c_str(); }
    const char* GetMacAddress() const { return m_macAddress.c_str(); }
    const char* GetDescription() const { return m_description.c_str(); }
    const char* GetType() const { return m_type.c_str(); }
    const char* GetIpAddresses() const { return m_ipAddresses.c_str(); }
    const char* GetSubnetMask() const { return m_subnetMask.c_str(); }
    const char* GetGateway() const { return m_gateway.c_str(); }
    const char* GetWinsServer() const { return m_winsServer.c_str(); }
    const char* GetDhcpServer() const { return m_dhcpServer.c_str(); }

    // Fills the texts from one adapter record; used by the query and by tests.
    void ReadAdapter(const IP_ADAPTER_INFO* adapter);

    // The adapter query the constructor calls: GetAdaptersInfo unless a test
    // puts another in its place (null restores it).
    typedef DWORD (WINAPI* AdaptersQuery)(PIP_ADAPTER_INFO adapters, PULONG size);
    static void SetAdaptersQuery(AdaptersQuery query);

private:
    void Query();

    static AdaptersQuery s_query;

    std::vector<unsigned char> m_buffer;  // the platform's adapter records
    ULONG m_size;                         // the size announced to the platform
    const IP_ADAPTER_INFO* m_current;     // the adapter being read
    std::wstring m_status;
    std::string m_macAddress;
    std::string m_description;
    std::string m_type;
    std::string m_subnetMask;
    std::string m_ipAddresses;
    std::string m_gateway;
    std::string m_winsServer;
    std::string m_dhcpServer;
};
