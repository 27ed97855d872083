// A job id as the fax job service sends it, on its way to a report file and
// a report URL: the id's check against a plain reading of the rule; an id it
// lets through names one file directly in the report folder, and the URL
// carries it percent-encoded, decoding back to the id.
#include "faxctrl/JobFiles.h"

#include "fuzz/FuzzSupport.h"

#include <cctype>
#include <string>

namespace {

const char kFolder[] = "C:\\Program Files\\Vistelle\\FennikReport";
const char kHost[] = "127.0.0.1:6180";

bool IsDeviceName(std::string name)
{
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name)
        c = char(toupper(static_cast<unsigned char>(c)));
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" || name == "CONOUT$")
        return true;
    return name.size() == 4 && (name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0) && name[3] >= '1'
           && name[3] <= '9';
}

bool Safe(const std::string& id)
{
    if (id.empty() || IsDeviceName(id))
        return false;
    for (size_t i = 0; i < id.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(id[i]);
        if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7F)
            return false;
        if (c == '.' && i + 1 < id.size() && id[i + 1] == '.')
            return false;
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string id(reinterpret_cast<const char*>(data), size);
    bool safe = IsSafeJobId(id);
    FUZZ_CHECK(safe == Safe(id));
    if (!safe)
        return 0;

    // One name, directly in the folder.
    const std::string folder = kFolder;
    std::string path = ReportFilePath(folder, id);
    FUZZ_CHECK(path.size() > folder.size() + 1 && path.compare(0, folder.size() + 1, folder + "\\") == 0);
    std::string name = path.substr(folder.size() + 1);
    FUZZ_CHECK(name == id + ".txt");
    FUZZ_CHECK(name.find_first_of("\\/:") == std::string::npos);

    // The URL's path holds only unreserved characters and escapes, and decodes to the id.
    std::string url = ReportUrl(kHost, id);
    const std::string head = std::string("http://") + kHost + "/report/";
    FUZZ_CHECK(url.compare(0, head.size(), head) == 0 && url.size() >= head.size() + 4);
    FUZZ_CHECK(url.compare(url.size() - 4, 4, ".txt") == 0);
    std::string encoded = url.substr(head.size(), url.size() - head.size() - 4);
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '%') {
            FUZZ_CHECK(i + 2 < encoded.size() && HexDigit(encoded[i + 1]) >= 0 && HexDigit(encoded[i + 2]) >= 0);
            decoded += char(HexDigit(encoded[i + 1]) * 16 + HexDigit(encoded[i + 2]));
            i += 2;
            continue;
        }
        FUZZ_CHECK(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~');
        decoded += c;
    }
    FUZZ_CHECK(decoded == id);
    return 0;
}
