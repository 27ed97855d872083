/*
 * Checks the adapter texts against this computer's own adapter, where only their form can be
 * known, and against a hand-made record with fixed values. A query function that fails on demand
 * then covers the statuses. The constructor runs the query, so that function has to be in place
 * before an object is made, and it is taken out again afterwards so that later objects reach the
 * platform.
 */
#include "foundation/class/XNetCardInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "testsupport/Prerequisite.h"

namespace {

bool IsDottedIPv4(const std::string& text)
{
    return std::regex_match(text, std::regex("(\\d{1,3}\\.){3}\\d{1,3}"));
}

TEST(CxNetCardInfo, FirstAdapterOfThisComputer)
{
    CxNetCardInfo info;
    std::wstring status = info.GetStatus();
    SKIP_UNLESS_PRESENT(status != L"No net device information!", "a network adapter");
    ASSERT_EQ(L"Success!", status);
    EXPECT_TRUE(std::regex_match(std::string(info.GetMacAddress()),
                                 std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")))
        << info.GetMacAddress();
    EXPECT_TRUE(std::regex_match(std::string(info.GetType()), std::regex("\\d+"))) << info.GetType();
    std::string addresses = info.GetIpAddresses();
    ASSERT_FALSE(addresses.empty());
    // Several addresses are joined by line breaks; without one, find returns npos and substr takes
    // the whole text.
    EXPECT_TRUE(IsDottedIPv4(addresses.substr(0, addresses.find("\r\n")))) << addresses;
    EXPECT_TRUE(IsDottedIPv4(info.GetSubnetMask())) << info.GetSubnetMask();
    std::string dhcp = info.GetDhcpServer();
    // Wine reports DHCP as enabled with an empty server address.
    EXPECT_TRUE(dhcp == "N/A" || dhcp.empty() || IsDottedIPv4(dhcp)) << "[" << dhcp << "]";
    std::string wins = info.GetWinsServer();
    EXPECT_TRUE(wins == "N/A" || wins.empty() || IsDottedIPv4(wins)) << "[" << wins << "]";
}

// A record as the platform fills it.
struct AdapterRecord
{
    IP_ADAPTER_INFO adapter;
    IP_ADDR_STRING second;
    IP_ADDR_STRING third;
    AdapterRecord()
    {
        // Zeroing makes the Next pointers null, so an address list ends unless a test links it
        // further.
        std::memset(this, 0, sizeof(*this));
        const BYTE mac[6] = {0x00, 0x1a, 0x2B, 0x3c, 0x4D, 0xfe};
        std::memcpy(adapter.Address, mac, 6);
        adapter.AddressLength = 6;
        std::strcpy(adapter.Description, "Test Ethernet Adapter");
        adapter.Type = MIB_IF_TYPE_ETHERNET;
        std::strcpy(adapter.IpAddressList.IpAddress.String, "192.168.0.10");
        std::strcpy(adapter.IpAddressList.IpMask.String, "255.255.255.0");
        std::strcpy(adapter.GatewayList.IpAddress.String, "192.168.0.1");
        std::strcpy(adapter.DhcpServer.IpAddress.String, "192.168.0.254");
        std::strcpy(adapter.PrimaryWinsServer.IpAddress.String, "192.168.0.2");
    }
};

TEST(CxNetCardInfo, ReadsOneRecord)
{
    AdapterRecord record;
    std::strcpy(record.second.IpAddress.String, "10.0.0.5");
    std::strcpy(record.third.IpAddress.String, "172.16.1.9");
    record.adapter.IpAddressList.Next = &record.second;
    record.second.Next = &record.third;
    record.adapter.DhcpEnabled = FALSE;  // an address in the record does not count
    record.adapter.HaveWins = TRUE;

    // The constructor queries the real computer first; ReadAdapter then replaces each text, so the
    // result does not depend on that computer.
    CxNetCardInfo info;
    info.ReadAdapter(&record.adapter);
    EXPECT_STREQ("00:1A:2B:3C:4D:FE", info.GetMacAddress());
    EXPECT_STREQ("Test Ethernet Adapter", info.GetDescription());
    EXPECT_STREQ("6", info.GetType());
    EXPECT_STREQ("192.168.0.10\r\n10.0.0.5\r\n172.16.1.9", info.GetIpAddresses());
    EXPECT_STREQ("255.255.255.0", info.GetSubnetMask());
    EXPECT_STREQ("192.168.0.1", info.GetGateway());
    EXPECT_STREQ("192.168.0.2", info.GetWinsServer());
    EXPECT_STREQ("N/A", info.GetDhcpServer());

    // The flags are swapped on the same object, so the second read must also replace the N/A and
    // the address left by the first.
    record.adapter.DhcpEnabled = TRUE;
    record.adapter.HaveWins = FALSE;
    info.ReadAdapter(&record.adapter);
    EXPECT_STREQ("192.168.0.254", info.GetDhcpServer());
    EXPECT_STREQ("N/A", info.GetWinsServer());
}

DWORD g_queryResult;
DWORD WINAPI FailingQuery(PIP_ADAPTER_INFO, PULONG size)
{
    // Plays the two-step query: the first call asks for 100000 bytes, more than the initial 4096,
    // so the buffer must grow; the changed g_queryResult then makes the second call fail.
    if (g_queryResult == ERROR_BUFFER_OVERFLOW) {
        *size = 100000;
        g_queryResult = ERROR_INVALID_DATA;  // the second query fails
        return ERROR_BUFFER_OVERFLOW;
    }
    return g_queryResult;
}

TEST(CxNetCardInfo, StatusOfEachQueryResult)
{
    struct Case { DWORD result; const wchar_t* status; };
    const Case cases[] = {
        {ERROR_NOT_SUPPORTED, L"The system not support GetAdaptersInfo API function!"},
        {ERROR_NO_DATA, L"No net device information!"},
        {ERROR_BUFFER_OVERFLOW, L"Unknow error!"},
        // Not one of the listed results: an error, not "Success!".
        {ERROR_INVALID_PARAMETER, L"GetAdaptersInfo failed with error 87!"},
    };
    CxNetCardInfo::SetAdaptersQuery(FailingQuery);
    for (const Case& c : cases) {
        // Set anew for each case, because the overflow case changes it.
        g_queryResult = c.result;
        CxNetCardInfo info;
        EXPECT_STREQ(c.status, info.GetStatus()) << c.result;
        // A failed query does not reach ReadAdapter, so the texts stay empty.
        EXPECT_STREQ("", info.GetMacAddress());
        EXPECT_STREQ("", info.GetIpAddresses());
    }
    CxNetCardInfo::SetAdaptersQuery(nullptr);
}

}  // namespace
