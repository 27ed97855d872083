// avc2avi.exe: turns a raw H.264 recording into an AVI file with one 'H264'
// video stream, one access unit per frame.
//   avc2avi.exe -f <frames per second> -i <raw .H264> -o <out .avi>
// Exit code 0 on success; 1 for bad arguments, 2 for an unreadable input or
// one without access units, 3 when the AVI cannot be written.
// Knobs: OUTSIDE_AVC2AVI_FAIL=1 fails (exit 4) without writing;
// OUTSIDE_AVC2AVI_ZERO_FRAMES=1 writes the file with no frame.
// Transcript: OUTSIDE_AVC2AVI_LOG, one line per run.
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "outside/avc2avi/AccessUnits.h"

namespace {

bool Knob(const wchar_t* name)
{
    // Only the first character is compared, so 10 switches a knob on as well as 1 does.
    wchar_t value[8] = {};
    return GetEnvironmentVariableW(name, value, 8) > 0 && value[0] == L'1';
}

// Appends one line to the log file. With no log named, or one that cannot be opened, it returns
// silently and the run goes on.
void Transcript(const std::wstring& line)
{
    wchar_t path[MAX_PATH * 2] = {};
    if (GetEnvironmentVariableW(L"OUTSIDE_AVC2AVI_LOG", path, MAX_PATH * 2) == 0)
        return;
    FILE* file = _wfopen(path, L"ab");
    if (file == nullptr)
        return;
    // A length of -1 makes the count include the terminator, so the string is made one byte
    // shorter.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(bytes > 0 ? bytes - 1 : 0), '\0');
    if (bytes > 1)
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    text += "\r\n";
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

// An unreadable file and an empty one both come back as empty data, which wmain() turns into exit
// code 2.
std::vector<uint8_t> ReadAll(const std::wstring& path)
{
    std::vector<uint8_t> data;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr)
        return data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    fclose(file);
    return data;
}

// Returns 0, or 3 as soon as a step fails. The stream is released before the file and the file
// before AVIFileExit(), on the failing paths too.
int Write(const std::wstring& output, double fps, const std::vector<uint8_t>& data,
          const std::vector<AccessUnit>& units, int width, int height, bool noFrames)
{
    AVIFileInit();
    PAVIFILE file = nullptr;
    // The result is ignored, as there is usually no old file. Deleting first keeps an earlier
    // run's output from being mistaken for this one when the open fails.
    DeleteFileW(output.c_str());
    if (FAILED(AVIFileOpenW(&file, output.c_str(), OF_CREATE | OF_WRITE, nullptr))) {
        AVIFileExit();
        return 3;
    }
    AVISTREAMINFOW info = {};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = mmioFOURCC('H', '2', '6', '4');
    info.dwScale = 1000;
    // Frames per second is dwRate / dwScale, so three decimals survive: 29.97 becomes 29970 /
    // 1000. The added 0.5 rounds to the nearest.
    info.dwRate = DWORD(fps * 1000.0 + 0.5);
    SetRect(&info.rcFrame, 0, 0, width, height);
    size_t largest = 0;
    for (const AccessUnit& unit : units)
        largest = unit.length > largest ? unit.length : largest;
    info.dwSuggestedBufferSize = DWORD(largest);
    PAVISTREAM stream = nullptr;
    int result = 0;
    if (FAILED(AVIFileCreateStreamW(file, &stream, &info))) {
        result = 3;
    } else {
        // The compression code names the H.264 payload, while bit count and image size describe an
        // uncompressed 24-bit picture: 640x480 gives 921600 bytes.
        BITMAPINFOHEADER format = {};
        format.biSize = sizeof(format);
        format.biWidth = width;
        format.biHeight = height;
        format.biPlanes = 1;
        format.biBitCount = 24;
        format.biCompression = mmioFOURCC('H', '2', '6', '4');
        format.biSizeImage = DWORD(width * height * 3);
        if (FAILED(AVIStreamSetFormat(stream, 0, &format, sizeof(format))))
            result = 3;
        // The unit's index is its sample position, so frame i is shown at i / fps seconds. The
        // first failed write ends the loop. With noFrames the file still gets its stream and
        // format.
        for (size_t i = 0; result == 0 && !noFrames && i < units.size(); ++i) {
            const AccessUnit& unit = units[i];
            if (FAILED(AVIStreamWrite(stream, LONG(i), 1, const_cast<uint8_t*>(&data[unit.offset]), LONG(unit.length),
                                      unit.keyFrame ? AVIIF_KEYFRAME : 0, nullptr, nullptr)))
                result = 3;
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    AVIFileExit();
    return result;
}

}  // namespace

// Logs the arguments before checking them, so a refused run leaves its line too.
int wmain(int argc, wchar_t** argv)
{
    std::wstring line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
    Transcript(line);

    double fps = 0;
    std::wstring input, output;
    // Options come in pairs and a repeated one overrides the earlier. A last option without a
    // value is passed over here; if it was needed, the check after the loop catches it.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring option = argv[i];
        if (option == L"-f")
            fps = _wtof(argv[i + 1]);
        else if (option == L"-i")
            input = argv[i + 1];
        else if (option == L"-o")
            output = argv[i + 1];
        else
            return 1;
    }
    // _wtof() gives 0 for text that is no number, so a malformed rate ends here too.
    if (fps <= 0 || input.empty() || output.empty())
        return 1;
    if (Knob(L"OUTSIDE_AVC2AVI_FAIL"))
        return 4;

    std::vector<uint8_t> data = ReadAll(input);
    std::vector<AccessUnit> units = data.empty() ? std::vector<AccessUnit>() : SplitAccessUnits(data.data(), data.size());
    if (units.empty())
        return 2;
    int width = 0, height = 0;
    // A stream without a readable parameter set is still converted, with a picture size of 0 x 0.
    // The reset matters because a failed read may already have written to width and height.
    if (!StreamPictureSize(data.data(), data.size(), width, height))
        width = 0, height = 0;
    return Write(output, fps, data, units, width, height, Knob(L"OUTSIDE_AVC2AVI_ZERO_FRAMES"));
}
