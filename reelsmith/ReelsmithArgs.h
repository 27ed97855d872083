// The assembling program's command line: text fields, each ended by '|', in
// the starter's ANSI code page. The number of fields chooses the form:
//   3       video|audio|output|
//   4, 5    x|video|audio|output|[mode|]
//   6       video|audio|output|mode|pre-command|language|   (the form the
//           main program and the video library write)
//   7       x|video|audio|output|mode|x|x|
//   8, 9+   video|audio|output|mode|upload|address|port|folder|[minimised|]
// Text after the last '|' is ignored; a field of 38400 bytes or more ends
// the split there. Numbers read like atoi. No Windows header.
#pragma once

#include <string>

struct ReelsmithArgs
{
    std::string videoPath;
    std::string audioPath;
    std::string h264Path;  // the raw H.264 recording beside the WAV file
    std::string outputPath;
    std::string preCommand;
    int language = 0;  // 1 selects the English resources
    int mode = 0;      // 1 or 2 waits a second before the step after the merge
    int upload = 0;
    std::string serverAddress;
    int serverPort = 0;
    std::string serverFolder;
    int startMinimized = 0;
};

// Fills args from the line; false (args untouched) with fewer than three fields.
bool ParseAviToolArgs(const std::string& line, ReelsmithArgs& args);

// "<drive><folder><name>.H264" of the audio path; empty for an empty path.
std::string H264PathBesideAudio(const std::string& audioPath);
