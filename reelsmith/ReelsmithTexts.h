// Texts and numbers of the assembling program that need no window: the names
// of the AVIFile error codes, the file-client control's error texts, the
// upload percentage and the log's file name and line. No Windows header.
#pragma once

#include <cstdint>
#include <string>

// "AVIERR_..." for the AVIFile error codes, "UNKNOWN" for any other code.
const char* AviErrorName(long code);

// The control's error text; empty for 0, "Unknown error" for unknown codes.
const char* FileClientErrorText(long code);

// sent of total as a whole percentage (0 to 100), 0 when total is 0.
int UploadPercent(int64_t sent, int64_t total);

struct LogStamp
{
    int year, month, day, hour, minute, second;
};

// "<folder>\YYYYMMDD.log"; empty when the path would pass 259 characters.
std::string ToolLogFileName(const std::string& folder, const LogStamp& now);
// "[RuvoReelsmith] " and the message, cut at 1023 bytes.
std::string ToolLogText(const std::string& message);
// "[YYYY/MM/DD, hh:mm:ss] text\n".
std::string ToolLogLine(const std::string& text, const LogStamp& now);
