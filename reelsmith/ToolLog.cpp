/*
 * Appends stamped lines to a log file under the user's documents folder. WriteToolLogF formats its
 * arguments, puts the message through ToolLogText and hands it to WriteToolLog, which takes the
 * local time once, so the file's name and the line's stamp agree even at midnight.
 */
#include "reelsmith/ToolLog.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/AppUtils.h"
#include "reelsmith/ReelsmithTexts.h"

std::string ToolLogFolder()
{
    char documents[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)))
        return std::string();
    return std::string(documents) + "\\RuvoReelsmith\\Log";
}

void WriteToolLog(const char* text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    const LogStamp stamp = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    std::string folder = ToolLogFolder();
    if (folder.empty())
        return;
    wchar_t wideFolder[MAX_PATH];
    if (AnsiToWideCopy(folder.c_str(), wideFolder, MAX_PATH) == 0)
        return;
    CreateDirectoryTree(wideFolder);
    std::string path = ToolLogFileName(folder, stamp);
    if (path.empty())
        return;
    // One write between its own open and close: lines of two threads never mix.
    FILE* file = std::fopen(path.c_str(), "a+");
    if (file == nullptr)
        return;
    std::string line = ToolLogLine(text ? text : "", stamp);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void WriteToolLogF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the pass that fills the buffer needs this copy, made
    // before it.
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message;
    // An empty result or a failed measure (a negative length) leaves message empty, and
    // WriteToolLog is called all the same.
    if (length > 0) {
        std::vector<char> buffer(size_t(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        message.assign(buffer.data(), size_t(length));
    }
    va_end(again);
    WriteToolLog(ToolLogText(message).c_str());
}
