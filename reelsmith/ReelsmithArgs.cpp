/*
 * Splits the starter's line at the bars and lets the number of fields decide what each position
 * means. The result is built in a local and assigned to the caller's args only at the end, so a
 * refused line leaves them alone. The path of the raw H.264 recording is not on the line; it is
 * derived from the audio path.
 */
#include "reelsmith/ReelsmithArgs.h"

#include <cstdlib>

#include "foundation/PktParser.h"

namespace {

int Number(const std::string& field)
{
    return std::atoi(field.c_str());
}

}  // namespace

std::string H264PathBesideAudio(const std::string& audioPath)
{
    if (audioPath.empty())
        return std::string();
    // Drive, folder and name as the C library splits a path; the extension
    // is what follows the last dot of the name.
    size_t start = audioPath.size() >= 2 && audioPath[1] == ':' ? 2 : 0;
    size_t slash = audioPath.find_last_of("\\/");
    size_t nameStart = slash == std::string::npos || slash < start ? start : slash + 1;
    size_t dot = audioPath.find_last_of('.');
    // A dot in a folder name is no extension: in "D:\t.x\rec" the name starts at 7 and the last
    // dot is at 4, so nothing is cut and ".H264" is appended.
    size_t nameEnd = dot == std::string::npos || dot < nameStart ? audioPath.size() : dot;
    return audioPath.substr(0, nameEnd) + ".H264";
}

bool ParseAviToolArgs(const std::string& line, ReelsmithArgs& args)
{
    CPktParserA parser('|', '|');
    parser.Parse(line.c_str(), static_cast<int>(line.size()));
    const int count = parser.GetCount();
    if (count < 3)
        return false;
    auto field = [&parser](int number) { return parser.GetToken(number - 1); };

    ReelsmithArgs parsed;
    parsed.language = args.language;  // only the six-field form sets it
    switch (count) {
    case 3:
        parsed.videoPath = field(1), parsed.audioPath = field(2), parsed.outputPath = field(3);
        break;
    case 4:
    // Field 1 is skipped in these forms, so each path sits one place later.
    case 5:
    case 7:
        parsed.videoPath = field(2), parsed.audioPath = field(3), parsed.outputPath = field(4);
        if (count != 4)
            parsed.mode = Number(field(5));
        break;
    case 6:
        parsed.videoPath = field(1), parsed.audioPath = field(2), parsed.outputPath = field(3);
        parsed.mode = Number(field(4));
        parsed.preCommand = field(5);
        parsed.language = Number(field(6));
        break;
    default:  // eight fields or more
        parsed.videoPath = field(1), parsed.audioPath = field(2), parsed.outputPath = field(3);
        parsed.mode = Number(field(4));
        parsed.upload = Number(field(5));
        parsed.serverAddress = field(6);
        parsed.serverPort = Number(field(7));
        parsed.serverFolder = field(8);
        if (count >= 9)
            parsed.startMinimized = Number(field(9));
        break;
    }
    parsed.h264Path = H264PathBesideAudio(parsed.audioPath);
    // Fields that the chosen form lacks fall back to their defaults here, language excepted.
    args = parsed;
    return true;
}
