/*
 * Settles one address text for this host by trying sources in turn and keeping the first that
 * passes its test. Read asks the network information library, walks the Windows adapter list only
 * when that text fails IsLibraryAddress, and holds the adapter's answer to the stricter
 * IsUsableAddress. Each choice is noted in logLines, which the caller writes out. Read returns
 * false only when the library call fails, and the members are then untouched.
 */
#include "conference/LocalAddress.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <stdio.h>
#include <string.h>

#include "interfaces/wirelo.h"

namespace {

CStringW Wide(const char* text)
{
    // The conversion may fill at most 63 characters, so the last zero stays and ends the text.
    wchar_t buffer[64] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, 63);
    return CStringW(buffer);
}

CStringW Line(const wchar_t* format, const char* text)
{
    CStringW line;
    line.Format(format, static_cast<const wchar_t*>(Wide(text)));
    return line;
}

// The last address of the first adapter whose list holds a set address not
// beginning with "0.0.0.0"; empty when there is none.
std::string AdapterAddress()
{
    ULONG size = 0;
    // Asked for its result alone: an overflow is the normal answer to a size of 0, and the size it
    // gives is thrown away.
    DWORD result = GetNetworkParams(nullptr, &size);
    if (result != ERROR_SUCCESS && result != ERROR_BUFFER_OVERFLOW)
        return std::string();
    size = 0;
    result = GetAdaptersInfo(nullptr, &size);
    if ((result != ERROR_SUCCESS && result != ERROR_BUFFER_OVERFLOW) || size == 0)
        return std::string();
    std::vector<unsigned char> buffer(size);
    IP_ADAPTER_INFO* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    // Fails too when the list has outgrown the buffer since its size was asked; the result is then
    // empty.
    if (GetAdaptersInfo(adapters, &size) != ERROR_SUCCESS)
        return std::string();
    for (IP_ADAPTER_INFO* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
        std::string found;
        for (IP_ADDR_STRING* address = &adapter->IpAddressList; address != nullptr; address = address->Next) {
            const char* text = address->IpAddress.String;
            if (text[0] != '\0' && strncmp(text, "0.0.0.0", 7) != 0)
                found = text;
        }
        if (!found.empty())
            return found;
    }
    return std::string();
}

}  // namespace

bool IsUsableAddress(const char* text)
{
    if (text == nullptr)
        return false;
    unsigned a, b, c, d;
    char rest;
    if (sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4)
        return false;
    return a >= 1 && a <= 254 && b <= 255 && c <= 255 && d >= 1 && d <= 254;
}

bool IsLibraryAddress(const char* text)
{
    return text != nullptr && strlen(text) >= 7 && strcmp(text, "0.0.0.0") != 0;
}

bool CLocalAddress::Read()
{
    char first[WIRELO_TEXT_BYTES] = {}, secondText[WIRELO_TEXT_BYTES] = {};
    if (!Wirelo_GetPrimaryShortInfo(first, secondText))
        return false;
    first[WIRELO_TEXT_BYTES - 1] = secondText[WIRELO_TEXT_BYTES - 1] = '\0';
    logLines.push_back(Line(L"Get LocalIP 1 : %s", first));
    if (IsLibraryAddress(first)) {
        local = Wide(first);
        logLines.push_back(Line(L"Get LocalIP 1-1 : %s", first));
    } else {
        std::string adapter = AdapterAddress();
        if (IsUsableAddress(adapter.c_str())) {
            local = Wide(adapter.c_str());
            logLines.push_back(Line(L"Get LocalIP 2 : %s", adapter.c_str()));
        } else {
            // No address passes: the loopback address stands in, so that the
            // server and the peers get a valid address text.
            local = L"127.0.0.1";
            // Logs the adapter text that was refused, possibly empty, not the loopback address.
            logLines.push_back(Line(L"Get LocalIP 3 : %s", adapter.c_str()));
        }
    }
    if (secondText[0] != '\0' && strcmp(secondText, "0.0.0.0") != 0)
        second = Wide(secondText);
    return true;
}
