// Wirelo.dll stand-in: the first adapter address the system reports.
//
// Knobs (environment):
//   OUTSIDE_WIRELO_FIRST   the first text instead of the adapter's address
//   OUTSIDE_WIRELO_SECOND  the second text (empty otherwise)
//   OUTSIDE_WIRELO_FAIL    "1": the call fails and writes nothing
//   OUTSIDE_WIRELO_LOG     transcript: one line per call
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <string.h>

#include <string>
#include <vector>

#include "interfaces/wirelo.h"
#include "outside/include/transcript.h"

namespace {

const wchar_t kTranscript[] = L"OUTSIDE_WIRELO_LOG";

bool Knob(const char* name, std::string& value)
{
    char buffer[256];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    if (n == 0 || n >= sizeof(buffer))
        return false;
    value.assign(buffer, n);
    return true;
}

// The first address of the adapter list that is set and not 0.0.0.0.
std::string FirstAdapterAddress()
{
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0)
        return std::string();
    std::vector<unsigned char> buffer(size);
    IP_ADAPTER_INFO* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(adapters, &size) != NO_ERROR)
        return std::string();
    for (IP_ADAPTER_INFO* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
        for (IP_ADDR_STRING* address = &adapter->IpAddressList; address != nullptr; address = address->Next) {
            const char* text = address->IpAddress.String;
            if (text[0] != '\0' && strcmp(text, "0.0.0.0") != 0)
                return text;
        }
    }
    return std::string();
}

void CopyText(char* destination, const std::string& text)
{
    size_t n = text.size() < WIRELO_TEXT_BYTES - 1 ? text.size() : WIRELO_TEXT_BYTES - 1;
    memcpy(destination, text.data(), n);
    destination[n] = '\0';
}

}  // namespace

OUTSIDE_API int Wirelo_GetPrimaryShortInfo(char* first, char* second)
{
    std::string fail;
    if (Knob("OUTSIDE_WIRELO_FAIL", fail) && fail == "1") {
        AppendTranscriptLineToEnv(kTranscript, "GetPrimaryShortInfo failed");
        return 0;
    }
    if (first == nullptr || second == nullptr)
        return 0;
    std::string firstText, secondText;
    if (!Knob("OUTSIDE_WIRELO_FIRST", firstText))
        firstText = FirstAdapterAddress();
    if (firstText.empty())
        firstText = "0.0.0.0";
    Knob("OUTSIDE_WIRELO_SECOND", secondText);
    CopyText(first, firstText);
    CopyText(second, secondText);
    AppendTranscriptLineToEnv(kTranscript, "GetPrimaryShortInfo %s|%s", first, second);
    return 1;
}
