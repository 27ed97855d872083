// The assembling program's command line against a plain reading: each '|'
// ends a field, a zero ends a field's text, text after the last '|' is no
// field, and a field longer than 38,399 bytes ends the split at its '|'; the
// number of fields chooses where each value comes from; numbers read as the
// C library's atoi for the ones an int holds; and the H.264 path keeps the
// WAV path up to its name's last dot.
#include "reelsmith/ReelsmithArgs.h"

#include "foundation/PktParser.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace {

std::vector<std::string> PlainFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '|')
            continue;
        if (i - start > CPktParserA::MaxTokenLength)
            break;
        fields.push_back(std::string(line, start, i - start).c_str());
        start = i + 1;
    }
    return fields;
}

// The number a field starts with, when it has at most nine digits (an int
// holds those whatever the sign); false for a longer one.
bool PlainNumber(const std::string& field, int& value)
{
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || (field[at] >= '\t' && field[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < field.size() && (field[at] == '+' || field[at] == '-'))
        negative = field[at++] == '-';
    long long number = 0;
    int digits = 0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at, ++digits) {
        if (digits == 9)
            return false;
        number = number * 10 + (field[at] - '0');
    }
    value = int(negative ? -number : number);
    return true;
}

void CheckNumber(const std::string& field, int parsed)
{
    int expected = 0;
    if (PlainNumber(field, expected))
        FUZZ_CHECK(parsed == expected);
}

// The H.264 path is the audio path without the extension of its name, with
// ".H264": what it drops is one dot and a text without a dot or a folder
// separator, or nothing when the name (after the drive and folders) has no dot.
void CheckH264Path(const std::string& audio, const std::string& h264)
{
    if (audio.empty()) {
        FUZZ_CHECK(h264.empty());
        return;
    }
    const std::string suffix = ".H264";
    FUZZ_CHECK(h264.size() >= suffix.size() && h264.compare(h264.size() - suffix.size(), suffix.size(), suffix) == 0);
    const std::string kept = h264.substr(0, h264.size() - suffix.size());
    FUZZ_CHECK(audio.compare(0, kept.size(), kept) == 0);
    const std::string dropped = audio.substr(kept.size());
    const size_t driveEnd = audio.size() >= 2 && audio[1] == ':' ? 2 : 0;
    const size_t slash = kept.find_last_of("\\/");
    const size_t nameStart = slash == std::string::npos || slash < driveEnd ? driveEnd : slash + 1;
    if (dropped.empty()) {
        // No extension: the name has no dot.
        FUZZ_CHECK(audio.find('.', nameStart) == std::string::npos);
    } else {
        FUZZ_CHECK(dropped[0] == '.');
        FUZZ_CHECK(dropped.find_first_of("./\\", 1) == std::string::npos);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    ReelsmithArgs args;
    args.videoPath = "untouched";
    args.language = 7;
    const bool parsed = ParseAviToolArgs(line, args);
    const std::vector<std::string> fields = PlainFields(line);
    const size_t n = fields.size();
    FUZZ_CHECK(parsed == (n >= 3));
    if (!parsed) {
        FUZZ_CHECK(args.videoPath == "untouched" && args.language == 7);
        return 0;
    }
    auto field = [&fields](size_t number) { return fields[number - 1]; };
    // Where video, audio and output stand, and which fields are numbers.
    const size_t first = n == 4 || n == 5 || n == 7 ? 2 : 1;
    FUZZ_CHECK(args.videoPath == field(first));
    FUZZ_CHECK(args.audioPath == field(first + 1));
    FUZZ_CHECK(args.outputPath == field(first + 2));
    if (n == 3 || n == 4)
        FUZZ_CHECK(args.mode == 0);
    else
        CheckNumber(field(first + 3), args.mode);
    FUZZ_CHECK(args.preCommand == (n == 6 ? field(5) : std::string()));
    if (n == 6)
        CheckNumber(field(6), args.language);
    else
        FUZZ_CHECK(args.language == 7);  // only the six-field form sets it
    if (n >= 8) {
        CheckNumber(field(5), args.upload);
        FUZZ_CHECK(args.serverAddress == field(6));
        CheckNumber(field(7), args.serverPort);
        FUZZ_CHECK(args.serverFolder == field(8));
    } else {
        FUZZ_CHECK(args.upload == 0 && args.serverAddress.empty() && args.serverPort == 0 &&
                   args.serverFolder.empty());
    }
    if (n >= 9)
        CheckNumber(field(9), args.startMinimized);
    else
        FUZZ_CHECK(args.startMinimized == 0);
    CheckH264Path(args.audioPath, args.h264Path);
    return 0;
}
