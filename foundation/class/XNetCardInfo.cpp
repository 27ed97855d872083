/*
 * Asks the IP Helper for the adapter list during construction and turns its first record into
 * texts. Query picks the function to call, provides the buffer and sets the status; on success it
 * hands the record to ReadAdapter, which can also be called directly and then replaces the earlier
 * texts. A replacement query is shared by all objects and has to be set before an object is
 * constructed.
 */
#include "foundation/class/XNetCardInfo.h"

#include <stdio.h>

CxNetCardInfo::AdaptersQuery CxNetCardInfo::s_query = nullptr;

void CxNetCardInfo::SetAdaptersQuery(AdaptersQuery query)
{
    s_query = query;
}

CxNetCardInfo::CxNetCardInfo()
    : m_buffer(4096), m_size(0), m_current(nullptr), m_status(L"Success!")
{
    Query();
}

CxNetCardInfo::~CxNetCardInfo()
{
}

void CxNetCardInfo::Query()
{
    AdaptersQuery query = s_query ? s_query : GetAdaptersInfo;
    m_current = reinterpret_cast<const IP_ADAPTER_INFO*>(m_buffer.data());
    // m_size starts at 0, whatever the buffer holds, so GetAdaptersInfo first reports an overflow
    // together with the size it needs; the second call then fetches the records.
    DWORD result = query(reinterpret_cast<IP_ADAPTER_INFO*>(m_buffer.data()), &m_size);
    switch (result) {
    case ERROR_SUCCESS:
        ReadAdapter(m_current);
        break;
    case ERROR_NOT_SUPPORTED:
        m_status = L"The system not support GetAdaptersInfo API function!";
        break;
    case ERROR_NO_DATA:
        m_status = L"No net device information!";
        break;
    case ERROR_BUFFER_OVERFLOW:
        if (m_buffer.size() < m_size)
            m_buffer.resize(m_size);
        // Taken again because resize can move the buffer.
        m_current = reinterpret_cast<const IP_ADAPTER_INFO*>(m_buffer.data());
        if (query(reinterpret_cast<IP_ADAPTER_INFO*>(m_buffer.data()), &m_size) == ERROR_SUCCESS)
            ReadAdapter(m_current);
        else
            m_status = L"Unknow error!";
        break;
    default: {
        // Any other failure must not read as "Success!" with empty texts.
        wchar_t text[64];
        _snwprintf(text, 64, L"GetAdaptersInfo failed with error %lu!", result);
        // _snwprintf adds no terminator when the text fills the array.
        text[63] = L'\0';
        m_status = text;
        break;
    }
    }
}

void CxNetCardInfo::ReadAdapter(const IP_ADAPTER_INFO* adapter)
{
    if (!adapter)
        return;
    char work[256];
    const BYTE* a = adapter->Address;
    _snprintf(work, sizeof(work), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
    work[sizeof(work) - 1] = '\0';
    m_macAddress = work;
    m_description = adapter->Description;
    _snprintf(work, sizeof(work), "%d", int(adapter->Type));
    work[sizeof(work) - 1] = '\0';
    m_type = work;

    // Cleared because the loop appends; the first address gets no line break before it.
    m_ipAddresses.clear();
    for (const IP_ADDR_STRING* address = &adapter->IpAddressList; address; address = address->Next) {
        if (!m_ipAddresses.empty())
            m_ipAddresses += "\r\n";
        m_ipAddresses += address->IpAddress.String;
    }
    _snprintf(work, sizeof(work), "%s", adapter->IpAddressList.IpMask.String);
    work[sizeof(work) - 1] = '\0';
    m_subnetMask = work;
    _snprintf(work, sizeof(work), "%s", adapter->GatewayList.IpAddress.String);
    work[sizeof(work) - 1] = '\0';
    m_gateway = work;
    // The flag decides, not the address: a record with an address but HaveWins false gives N/A.
    m_winsServer = adapter->HaveWins ? adapter->PrimaryWinsServer.IpAddress.String : "N/A";
    m_dhcpServer = adapter->DhcpEnabled ? adapter->DhcpServer.IpAddress.String : "N/A";
    m_current = adapter->Next;
}
