// The update server's reply as the launcher reads it, on to the package it
// fetches: the reply's fields against a plain split, then the package name
// against the model of the system's path handling (fuzz/WindowsPathModel.h).
// A name the launcher takes must stay the one plain file of that spelling in
// the Upgrade folder on both system classes, be run exactly when its disk
// name ends in ".exe", and reach the server percent-encoded as itself. The
// header and the version query are checked on the same bytes.
#include "launcher/PackageName.h"
#include "launcher/UpdateProtocol.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/WindowsPathModel.h"

#include <cstring>
#include <string>

using namespace windows_model;

namespace {

// Each 0x01 or 0x02 ends a field, text after the last one is none, a zero
// byte ends a field's text, and a field over 38,399 bytes ends the reading.
std::vector<std::string> PlainFields(const std::string& payload)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i < payload.size(); ++i) {
        if (payload[i] != '\x01' && payload[i] != '\x02')
            continue;
        if (i - start > 38399)
            break;
        fields.push_back(std::string(payload, start, i - start).c_str());
        start = i + 1;
    }
    return fields;
}

bool EndsWithExe(const std::wstring& name)
{
    return name.size() >= 4 && AsciiUpper(name.substr(name.size() - 4)) == L".EXE";
}

// The URL's last part, its escapes undone, as bytes.
bool Unescape(const std::wstring& encoded, std::string& bytes)
{
    static const std::wstring hex = L"0123456789ABCDEF";
    for (size_t i = 0; i < encoded.size(); ++i) {
        wchar_t c = encoded[i];
        bool unreserved = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                          c == L'.' || c == L'_' || c == L'-' || c == L'~';
        if (unreserved) {
            bytes += char(c);
            continue;
        }
        if (c != L'%' || i + 2 >= encoded.size() || hex.find(encoded[i + 1]) == std::wstring::npos ||
            hex.find(encoded[i + 2]) == std::wstring::npos)
            return false;
        bytes += char(hex.find(encoded[i + 1]) * 16 + hex.find(encoded[i + 2]));
        i += 2;
    }
    return true;
}

std::string Utf8(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text) {
        unsigned u = unsigned(c);
        if (u < 0x80) {
            bytes += char(u);
        } else {
            bytes += char(0xC0 | (u >> 6));
            bytes += char(0x80 | (u & 0x3F));
        }
    }
    return bytes;
}

void CheckPackage(const std::wstring& name)
{
    const std::wstring server = L"update.example";
    const std::wstring prefix = L"http://" + server + L"/Admintool/software/";
    // Whatever the name, the URL carries it escaped and nothing else.
    std::wstring url = BuildPackageUrl(server, name);
    FUZZ_CHECK(url.compare(0, prefix.size(), prefix) == 0);
    std::string unescaped;
    FUZZ_CHECK(Unescape(url.substr(prefix.size()), unescaped));
    FUZZ_CHECK(unescaped == Utf8(name));

    bool plainCharacters = true;
    for (wchar_t c : name)
        plainCharacters = plainCharacters && ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                                              (c >= L'0' && c <= L'9') || c == L'.' || c == L'_' || c == L'-');
    bool taken = IsPlainPackageName(name);
    FUZZ_CHECK(taken == (plainCharacters && TakenAsOneFile(name) && name.find(L"..") == std::wstring::npos));
    if (!taken)
        return;
    SystemVersion seven{true, 6, 1}, xp{true, 5, 1};
    for (const SystemVersion& system : {seven, xp}) {
        std::wstring fetched = name;
        AdjustPackageName(fetched, system);
        // The local file "<Upgrade folder>\<fetched>" is that one file.
        FUZZ_CHECK(TakenAsOneFile(fetched));
        FUZZ_CHECK((IsExePackage(fetched) == 1) == EndsWithExe(fetched));
        FUZZ_CHECK(BuildPackageUrl(server, fetched) == prefix + fetched);
        if (system.IsWindowsXP())
            FUZZ_CHECK(fetched == name);
        else
            FUZZ_CHECK(EndsWithExe(fetched));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string payload(data, data + size);
    VersionReply reply;
    bool parsed = ParseVersionReply(payload.data(), int(payload.size()), reply);
    std::vector<std::string> fields = PlainFields(payload);
    FUZZ_CHECK(parsed == (fields.size() >= 3));
    if (parsed) {
        FUZZ_CHECK(reply.version == fields[0]);
        FUZZ_CHECK(reply.packageName == fields[1]);
        // The package name as the launcher widens it (ASCII stays; other
        // bytes become characters of their own).
        std::wstring name;
        for (unsigned char c : reply.packageName)
            name += wchar_t(c);
        CheckPackage(name);
    }

    if (size >= 8) {
        UpdatePacketHeader header = ReadUpdateHeader(data);
        FUZZ_CHECK(header.wCommand == (data[0] | data[1] << 8) && header.wLength == (data[6] | data[7] << 8));
        unsigned char written[8];
        WriteUpdateHeader(header, written);
        FUZZ_CHECK(memcmp(written, data, 8) == 0);
    }
    // The version query for a product folder of the same bytes.
    std::string query = BuildVersionQuery(payload);
    if (payload.size() + 1 > size_t(kUpdateMaxPayload)) {
        FUZZ_CHECK(query.empty());
    } else {
        FUZZ_CHECK(query.size() == kUpdateHeaderSize + payload.size() + 1);
        UpdatePacketHeader header = ReadUpdateHeader(reinterpret_cast<const unsigned char*>(query.data()));
        FUZZ_CHECK(header.wCommand == kVersionQueryCommand && header.wKind == kUpdateKindRequest &&
                   header.wReserved == 0 && header.wLength == payload.size() + 1);
        FUZZ_CHECK(query.compare(kUpdateHeaderSize, payload.size(), payload) == 0 && query.back() == '\x02');
    }
    return 0;
}
