/*
 * Turns error codes, byte counts and local times into the words and numbers the program shows or
 * logs, working from the arguments and constant tables alone. Both error lookups share one linear
 * search and differ in their fallback text. A log entry takes separate calls: one names the day's
 * file, one tags and cuts the message, one stamps the finished line.
 */
#include "reelsmith/ReelsmithTexts.h"

#include <cstdio>

namespace {

// AVIFile's errors are MAKE_SCODE(SEVERITY_ERROR, FACILITY_ITF, 0x4000 + n).
constexpr long AviError(unsigned n)
{
    // The cast makes the value negative where long has 32 bits, as a failed HRESULT is, so the
    // codes compare equal: 101 gives 0x80044065.
    return static_cast<long>(0x80044000u + n);
}

struct Named
{
    long code;
    const char* text;
};

const Named kAviErrors[] = {
    {AviError(101), "AVIERR_UNSUPPORTED"},   {AviError(102), "AVIERR_BADFORMAT"},
    {AviError(103), "AVIERR_MEMORY"},        {AviError(104), "AVIERR_INTERNAL"},
    {AviError(105), "AVIERR_BADFLAGS"},      {AviError(106), "AVIERR_BADPARAM"},
    {AviError(107), "AVIERR_BADSIZE"},       {AviError(108), "AVIERR_BADHANDLE"},
    {AviError(109), "AVIERR_FILEREAD"},      {AviError(110), "AVIERR_FILEWRITE"},
    {AviError(111), "AVIERR_FILEOPEN"},      {AviError(112), "AVIERR_COMPRESSOR"},
    {AviError(113), "AVIERR_NOCOMPRESSOR"},  {AviError(114), "AVIERR_READONLY"},
    {AviError(115), "AVIERR_NODATA"},        {AviError(116), "AVIERR_BUFFERTOOSMALL"},
    {AviError(117), "AVIERR_CANTCOMPRESS"},  {AviError(198), "AVIERR_USERABORT"},
    {AviError(199), "AVIERR_ERROR"},
};

const Named kClientErrors[] = {
    {2, "Illegal operation"},
    {3, "Not connected"},
    {100, "Wrong CRC"},
    {101, "Broken connection"},
    {200, "User break (client)"},
    {201, "Invalid handle (client)"},
    {202, "Client is not signed in"},
    {203, "There is no assigned event handler (client)"},
    {204, "There is an error in the event handler (client)"},
    {205, "Operation is already in progress (client)"},
    {206, "Cannot get file information (client)"},
    {207, "Cannot create folder (client)"},
    {208, "Cannot delete folder (client)"},
    {209, "Cannot delete file (client)"},
    {210, "Cannot rename folder (client)"},
    {211, "Cannot rename file (client)"},
    {212, "Cannot open file (client)"},
    {213, "Cannot create file (client)"},
    {214, "Cannot read from file (client)"},
    {215, "Cannot write to file (client)"},
    {216, "Cannot rename temporary file (client)"},
    {301, "Cannot start server"},
    {302, "Access denied"},
    {303, "User break (server)"},
    {304, "Invalid handle (server)"},
    {305, "There is no assigned event handler (server)"},
    {306, "There is an error in the event handler (server)"},
    {307, "Operation is already in progress (server)"},
    {308, "Cannot get file information (server)"},
    {309, "Cannot create folder (server)"},
    {310, "Cannot delete folder (server)"},
    {311, "Cannot delete file (server)"},
    {312, "Cannot rename folder (server)"},
    {313, "Cannot rename file (server)"},
    {314, "Cannot open file (server)"},
    {315, "Cannot create file (server)"},
    {316, "Cannot read from file (server)"},
    {317, "Cannot write to file (server)"},
    {318, "Cannot rename temporary file (server)"},
};

// The array reference lets the compiler deduce N, so a table can grow without a count to update.
// The first match wins, and the caller gets a pointer to constant text that it must not free.
template <size_t N>
const char* Find(const Named (&table)[N], long code, const char* otherwise)
{
    for (const Named& entry : table) {
        if (entry.code == code)
            return entry.text;
    }
    return otherwise;
}

const size_t kMaxLogText = 1023;
const size_t kMaxLogPath = 259;

}  // namespace

const char* AviErrorName(long code)
{
    return Find(kAviErrors, code, "UNKNOWN");
}

const char* FileClientErrorText(long code)
{
    // Zero has no entry in the table, so without this test success would read "Unknown error".
    if (code == 0)
        return "";
    return Find(kClientErrors, code, "Unknown error");
}

int UploadPercent(int64_t sent, int64_t total)
{
    // Also keeps a zero total away from the division below.
    if (total <= 0 || sent <= 0)
        return 0;
    if (sent >= total)
        return 100;
    // Multiplying first keeps the fraction that integer division would drop: 1 of 3 gives 100 / 3
    // = 33. Rounding down means 100 appears only once everything is sent.
    return static_cast<int>(sent * 100 / total);
}

std::string ToolLogFileName(const std::string& folder, const LogStamp& now)
{
    char name[32];
    std::snprintf(name, sizeof(name), "\\%04d%02d%02d.log", now.year, now.month, now.day);
    std::string path = folder + name;
    // The name adds 13 characters, so a folder of 246 just fits and one of 247 yields the empty
    // string, which callers must check for.
    return path.size() > kMaxLogPath ? std::string() : path;
}

std::string ToolLogText(const std::string& message)
{
    std::string text = "[RuvoReelsmith] " + message;
    // The 16-byte tag counts towards the limit, leaving 1007 bytes for the message.
    if (text.size() > kMaxLogText)
        text.resize(kMaxLogText);
    return text;
}

std::string ToolLogLine(const std::string& text, const LogStamp& now)
{
    char stamp[48];
    std::snprintf(stamp, sizeof(stamp), "[%04d/%02d/%02d, %02d:%02d:%02d] ", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    // The stamp and newline come on top of the text's limit: 1023 bytes of text make a line of
    // 1047.
    return stamp + text + "\n";
}
