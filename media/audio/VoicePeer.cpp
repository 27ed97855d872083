// Test host: one conference participant with RuvoProxy.dll and RuvoAudio.dll
// in a process of its own, driven by the voice test through files.
//
//   VoicePeer.exe <server port> <id> <room> <folder>
//
// Logs in to the relay server and joins room, writes "ready" to
// <folder>\<id>.out, then runs the lines appended to <folder>\<id>.cmd, one
// by one, writing "<line> -> <result>" for each:
//   start | stop | add <id> | mute <0|1> | record <path> | stoprecord |
//   recordlocal <path> | stoprecordlocal | locale <lcid> | quit
// (UTF-8 text; "locale" sets the thread locale of the thread that runs the
// commands, as the main program's UI thread has its UI language's).
// The device-use callback writes "deviceuse <id> <inUse>", the remote level
// callback "level <id> <level>". At quit it exits the room, logs out and
// releases, and writes "done".
#include <windows.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "media/audio/RuvoAudio.h"
#include "media/proxy/RuvoProxy.h"
#include "testsupport/PeerHost.h"

using namespace peer_host;

namespace {

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(count > 0 ? count : 0), L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], count);
    return wide;
}

void __stdcall OnDeviceUse(const wchar_t* selfId, int inUse)
{
    Line("deviceuse " + Narrow(selfId) + " " + std::to_string(inUse));
}

void __stdcall OnRemoteLevel(const wchar_t* userId, int level)
{
    Line("level " + Narrow(userId) + " " + std::to_string(level));
}

int Run(const std::string& line)
{
    size_t space = line.find(' ');
    std::string verb = line.substr(0, space);
    std::string argument = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::wstring wide = Wide(argument);
    if (verb == "start")
        return RuvoAudio_Start(0, 0, true);
    if (verb == "stop") {
        RuvoAudio_Stop();
        return 1;
    }
    if (verb == "add")
        return RuvoAudio_UserAdd(wide.c_str());
    if (verb == "mute") {
        RuvoAudio_MicMute(atoi(argument.c_str()));
        return RuvoAudio_IsMicMute();
    }
    if (verb == "locale")
        return SetThreadLocale(LCID(atoi(argument.c_str()))) ? 1 : 0;
    if (verb == "record")
        return RuvoAudio_StartRecording(&wide[0]);
    if (verb == "stoprecord") {
        RuvoAudio_StopRecording();
        return 1;
    }
    if (verb == "recordlocal")
        return RuvoAudio_StartRecordingLocal(&wide[0]);
    if (verb == "stoprecordlocal") {
        RuvoAudio_StopRecordingLocal();
        return 1;
    }
    return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 2;
    PeerArgs peer = ReadPeerArgs(argv + 1);
    if (!OpenOutput(peer.base))
        return 3;

    StartProxy(peer.id, peer.port);
    RuvoAudio_Init();
    RuvoAudio_SetSelfInfo(peer.id.c_str());
    RuvoAudio_SetCallbackDeviceUse(reinterpret_cast<void*>(&OnDeviceUse));
    RuvoAudio_SetCallbackDecibel(reinterpret_cast<void*>(&OnRemoteLevel), 0);
    EnterRoom(peer.room);
    Line("ready");

    // Runs each line of the command file once, in order, until "quit"
    // (or 120 s without one).
    size_t done = 0;
    bool quit = false;
    for (int idle = 0; !quit && idle < 2400; ++idle) {
        std::ifstream in((peer.base + L".cmd").c_str());
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line);
        for (; done < lines.size() && !quit; ++done) {
            if (lines[done] == "quit") {
                quit = true;
                break;
            }
            Line(lines[done] + " -> " + std::to_string(Run(lines[done])));
        }
        if (!quit)
            Sleep(50);
    }
    RuvoAudio_Stop();
    RuvoAudio_Release();
    LeaveRoom();
    Done();
    return 0;
}
