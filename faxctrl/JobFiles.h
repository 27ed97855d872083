// What the fax job control writes and names on disk for a job: the address
// file with its recipients, its name, the contents type word, and the report
// file and URL built from a job id the service sent.
//
// Pure code: no Windows header. Paths are 8-bit text with '\' separators.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum
{
    JOB_ADDRESS_NAME_TRIES = 1000,
};

// Cuts text to leave room for the terminating zero of a field of this size
// (the pending job keeps its texts in the sizes of their request fields,
// JOB_SEND_TEXT_FIELD and JOB_START_TIME_FIELD).
std::string FitJobField(const std::string& text, size_t field);

// A subject, sender, recipient or reference as it may stand in an address
// file: '|' and tab would add fields and CR or LF lines (recipients), so each
// becomes a space.
std::string AddressFileText(const std::string& text);

// The word that names a recipient's service type in the address file: "F"
// for 1 and 2, "S" for 3, "V" for 4, "M" for 6; empty for any other type.
std::string JobTypeWord(int32_t serviceType);

// The first lines of an address file, each ending CR LF:
// "[JOB]", "user|subject|from|replace|0|start", "[TASK]".
std::string AddressFileHead(const std::string& userId, const std::string& subject, const std::string& from,
                            const std::string& replace, const std::string& startTime);

// One recipient line: "type\tto\tref1\tref2\tref3\tref4" and CR LF.
std::string AddressFileRecipient(const std::string& typeWord, const std::string& to, const std::string& ref1,
                                 const std::string& ref2, const std::string& ref3, const std::string& ref4);

// A new address file's name in the folder: "<folder>\<stamp>.txt", or, when
// that exists, "<folder>\<stamp>-1.txt", "-2" and so on. Empty when every
// name tried exists.
std::string NewAddressFileName(const std::string& folder, const std::string& stamp,
                               const std::function<bool(const std::string&)>& exists);

// The contents type word of a contents path: the text after the first '.' of
// the file's name, or the whole name when it has none.
std::string ContentsTypeWord(const std::string& path);

// Whether a job id from the service may name a report file and a URL: not
// empty, no '\', '/', ':', "..", no control character, and not a name that
// Windows takes for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// CONIN$, CONOUT$, in any case, also before a '.' or blanks).
bool IsSafeJobId(const std::string& jobId);

// "<folder>\<jobId>.txt"; only for ids IsSafeJobId accepts.
std::string ReportFilePath(const std::string& folder, const std::string& jobId);

// "http://<host>/report/<jobId>.txt", the id percent-encoded (every byte but
// letters, digits, '-', '.', '_' and '~').
std::string ReportUrl(const std::string& host, const std::string& jobId);

// A report is written only when its body begins with "J".
bool IsJobReport(const char* firstBlock, size_t size);
