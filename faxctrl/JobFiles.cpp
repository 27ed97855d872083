/*
 * Turns job data into address file text, file names, report paths and URLs by plain string work,
 * with no state kept between calls. An address file is one AddressFileHead followed by a line from
 * AddressFileRecipient for each recipient, and both pass their fields through AddressFileText
 * before adding separators. A job id has to pass IsSafeJobId before ReportFilePath, which joins it
 * in unchanged; ReportUrl encodes the id itself.
 */
#include "faxctrl/JobFiles.h"

std::string FitJobField(const std::string& text, size_t field)
{
    // Without this, field - 1 would wrap to the largest size_t and the text would come back uncut.
    if (field == 0)
        return std::string();
    // With a field of 128, 300 bytes become 127, while a text of 127 stays whole.
    return text.size() < field ? text : text.substr(0, field - 1);
}

std::string AddressFileText(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        // One blank for each character, so the length stays the same: CR LF leaves two blanks.
        if (c == '|' || c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    return out;
}

std::string JobTypeWord(int32_t serviceType)
{
    switch (serviceType) {
    case 1:
    case 2:
        return "F";
    case 3:
        return "S";
    case 4:
        return "V";
    case 6:
        return "M";
    default:
        return std::string();
    }
}

std::string AddressFileHead(const std::string& userId, const std::string& subject, const std::string& from,
                            const std::string& replace, const std::string& startTime)
{
    return "[JOB]\r\n" + AddressFileText(userId) + "|" + AddressFileText(subject) + "|" + AddressFileText(from) +
           "|" + AddressFileText(replace) + "|0|" + AddressFileText(startTime) + "\r\n[TASK]\r\n";
}

std::string AddressFileRecipient(const std::string& typeWord, const std::string& to, const std::string& ref1,
                                 const std::string& ref2, const std::string& ref3, const std::string& ref4)
{
    // Empty references keep their tabs, so a line has five tabs and each column keeps its place.
    return AddressFileText(typeWord) + "\t" + AddressFileText(to) + "\t" + AddressFileText(ref1) + "\t" +
           AddressFileText(ref2) + "\t" + AddressFileText(ref3) + "\t" + AddressFileText(ref4) + "\r\n";
}

std::string NewAddressFileName(const std::string& folder, const std::string& stamp,
                               const std::function<bool(const std::string&)>& exists)
{
    std::string base = folder + "\\" + stamp;
    std::string name = base + ".txt";
    for (int n = 1; exists(name); ++n) {
        // The plain name and the suffixes -1 to -999 make 1000 names tested before giving up.
        if (n >= JOB_ADDRESS_NAME_TRIES)
            return std::string();
        name = base + "-" + std::to_string(n) + ".txt";
    }
    return name;
}

std::string ContentsTypeWord(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the name only, because a folder such as v1.0 may hold a dot too.
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

namespace {

// Whether the file name part of a report's name (the id before its first
// '.', without trailing blanks) is one that Windows takes for a device in
// any folder.
bool NamesDevice(const std::string& jobId)
{
    // Without a dot, find gives npos and substr takes the whole id. "aux .x" becomes "aux ", then
    // "aux", then "AUX", and matches.
    std::string name = jobId.substr(0, jobId.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices) {
        if (name == device)
            return true;
    }
    // Exactly four characters ending in 1 to 9, so COM0 and COM10 are ordinary names.
    return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) && name[3] >= '1'
           && name[3] <= '9';
}

} // namespace

bool IsSafeJobId(const std::string& jobId)
{
    if (jobId.empty() || jobId.find("..") != std::string::npos || NamesDevice(jobId))
        return false;
    // Unsigned, because a signed char of 0x80 or more would be negative and count as below 0x20.
    for (unsigned char c : jobId) {
        if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::string ReportFilePath(const std::string& folder, const std::string& jobId)
{
    return folder + "\\" + jobId + ".txt";
}

std::string ReportUrl(const std::string& host, const std::string& jobId)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "http://" + host + "/report/";
    for (unsigned char c : jobId) {
        // Spelled out as ASCII ranges, so the result does not depend on the locale as isalnum
        // would.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            // High half first: byte 0xC7 gives "%C7". The unsigned c keeps both indexes within 0
            // to 15.
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url + ".txt";
}

bool IsJobReport(const char* firstBlock, size_t size)
{
    // The size is tested first, so an empty block is not read.
    return size > 0 && firstBlock[0] == 'J';
}
